// Animation objects: each knows how to draw one frame of a transition for a
// parameter t between 0 and 1. The treemap component owns the clock and calls
// `step` once per frame; the controls panel builds the transitions.
#pragma once

#include <GL/gl.h>

#include <vector>

#include "table/box.h"
#include "table/collected.h"

namespace lumara {

struct FastDrawer;
class LayoutVisu;
class ObservableTree;

class Animate : public virtual collected {
  public:
    ~Animate() override = default;
    virtual void step(float t) = 0;
};

// The first animation over [0, split), the second over [split, 1].
class AnimateCompose : public Animate {
  public:
    AnimateCompose(Animate* first, Animate* second, float split)
        : first(first), second(second), split(split) {}
    void step(float t) override;

  private:
    Animate* first;
    Animate* second;
    float split;
};

// What a layout-blend animation hands its last step to: the controls panel,
// which applies the state the transition was heading for.
class AnimationTarget : public virtual collected {
  public:
    virtual void applyTarget() = 0;
};

// Morphs the sizes through the blended layout: draws with blend 1 - t, and at
// t >= 1 lets the target apply its state.
class AnimateVisu : public Animate {
  public:
    AnimateVisu(LayoutVisu* layout, AnimationTarget* target) : layout(layout), target(target) {}
    void step(float t) override;

  private:
    LayoutVisu* layout;
    AnimationTarget* target;
};

// Every node's box moves from its start box to its end box carrying the
// piece of the old picture its texture box shows.
class AnimateBoxList : public Animate {
  public:
    explicit AnimateBoxList(size_t nodes);
    void step(float t) override;
    virtual void setStartBoxes(const std::vector<box>& list);
    virtual void setEndBoxes(const std::vector<box>& list);
    virtual void setTextureBoxes(const std::vector<box>& list);
    // Run once the start boxes are known: fills in the missing start or end
    // boxes and maps the start boxes into `area` as texture coordinates. A
    // node new to the picture has no piece of it and keeps an empty texture
    // box, as does every node when the area has no extent.
    virtual void prepare(const box& area);
    virtual void setTexture(GLuint name) { texture = name; }
    virtual void swapBoxes() { startBoxes.swap(endBoxes); }
    void reset();

    std::vector<box>& getStartBoxes() { return startBoxes; }
    std::vector<box>& getEndBoxes() { return endBoxes; }
    std::vector<box>& getTextureBoxes() { return textureBoxes; }
    GLuint getTexture() const { return texture; }

  protected:
    std::vector<box> startBoxes;
    std::vector<box> endBoxes;
    std::vector<box> textureBoxes;
    GLuint texture = 0;
    // Entries each list has at least after a reset.
    size_t nodes;

    void stepTexture(float t);
};

// Without a texture, draws every node as a half-transparent box in its ramp
// colour through the fast drawer, growing from or shrinking to a centre when
// it has only one of its two boxes.
class AnimateTree : public AnimateBoxList {
  public:
    AnimateTree(size_t nodes, ObservableTree& tree, FastDrawer* drawer)
        : AnimateBoxList(nodes), tree(&tree), drawer(drawer) {}
    void step(float t) override;

  private:
    ObservableTree* tree;
    FastDrawer* drawer;
};

}  // namespace lumara
