// The hover details: a small panel beside the pointer telling what the box
// under it is (its path, size, shares, items, category, dates; see
// NodeDetails). It is the treemap's last child, drawn over the treemap in
// every frame in which the treemap has just picked, so that it always
// describes the node under the pointer's current position and costs no
// layout: on a restored frame it is a few lines of text.
//
// It sits below and right of the pointer, flips to the other side near the
// treemap's edges, and keeps clear of the box under the pointer when there
// is room for that.
#pragma once

#include <string>
#include <vector>

#include "lite/Lite.h"
#include "table/box.h"

namespace lumara {

class Font;
class LiteTreemap;
struct Color;

// A filled box with a one-pixel frame inside its edges, drawn without fog,
// textures or blending (the details, the legend).
void drawFramedBox(const box& r, const Color& fill, const Color& frame);

class LiteDetails : public LiteBounded {
  public:
    // Distance from the pointer to the panel.
    static constexpr float offset = 16;

    LiteDetails(LiteTreemap* treemap, Font* font);

    Lite* clone() const override;
    void drawSelf(const RenderContext* context) override;

    // The text of the last drawing, the path first; empty when nothing was
    // shown.
    const std::vector<std::string>& getLines() const { return lines; }
    // Where the last drawing went (all zero when nothing was shown).
    const box& getShown() const { return shown; }
    unsigned getNode() const { return node; }

    // Where a w x h panel goes for a pointer at (px, py) over `target` (the
    // box under the pointer) inside `area`: the first of below-right,
    // above-right, below-left, above-left of the pointer that fits in the
    // area and misses the target; else the first that fits; else pushed
    // inside the area.
    static box placeBeside(float px, float py, float w, float h, const box& target,
                           const box& area);

  private:
    LiteTreemap* treemap;
    Font* font;
    std::vector<std::string> lines;
    box shown;
    unsigned node = 0;
};

}  // namespace lumara
