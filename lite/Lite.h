// Components: the tree of drawable, pickable pieces of the user interface.
//
// All geometry is in window pixels, origin at the bottom-left corner, y
// growing upwards. A component knows its children but not its parent.
// Components live on the collected heap and hold plain references to their
// children; removing a child only drops the reference.
//
// `render` draws a component and then its children in index order. While
// picking, it also keeps the OpenGL name stack equal to the path of child
// indices from the root, so that a selection hit names the component drawn.
#pragma once

#include <string>
#include <vector>

#include "table/box.h"
#include "table/collected.h"
#include "table/color.h"

namespace lumara {

class Interactor;

// Passed by pointer to every drawing call.
struct RenderContext {
    // True while the tree is drawn in OpenGL selection mode for a pick:
    // invisible regions that must be hittable are painted then, costly
    // decorations that are never hit may be skipped.
    bool picking = false;
};

class Lite : public virtual collected {
  public:
    struct Point {
        float x = 0;
        float y = 0;
        friend bool operator==(const Point&, const Point&) = default;
    };
    struct Size {
        float width = 0;
        float height = 0;
        friend bool operator==(const Size&, const Size&) = default;
    };
    using iterator = Lite**;
    using const_iterator = Lite* const*;

    Lite() = default;
    Lite(const Lite&) = default;
    Lite& operator=(const Lite&) = delete;
    ~Lite() override = default;

    virtual box getBounds() const = 0;
    virtual void setBounds(const box& b) = 0;
    // The natural extent of the component; its bounds unless it has one.
    virtual box getPreferredBounds() const;
    virtual Point getPosition() const = 0;
    virtual void setPosition(Point p) = 0;
    virtual void translate(Point delta);
    virtual Size getSize() const;
    // Keeps the lower-left corner.
    virtual void setSize(Size s);
    // Strict: rectangles that only touch do not intersect.
    virtual bool intersects(const box& other) const;
    virtual bool contains(const box& other) const;
    // Edges included.
    virtual bool containsPoint(Point p) const;
    virtual void render(const RenderContext* context);
    // A deep copy; children are cloned too.
    virtual Lite* clone() const = 0;
    // The interactor of the kind `name` this component carries, or null.
    // Callers pass false for `flag`; with true every component answers null.
    virtual Interactor* getInteractor(const std::string& name, bool flag);
    virtual int getChildCount() const;
    virtual Lite* getChild(int index) const;
    virtual void setChild(int index, Lite* child);
    virtual int indexOf(const Lite* child) const;
    // Follows the indices from this component; null as soon as a step fails.
    virtual Lite* getChildAtPath(const std::vector<int>& path) const;
    virtual void addChild(Lite* child);
    virtual void removeChild(Lite* child);
    virtual void insertChild(int index, Lite* child);
    virtual void removeChildAt(int index);
    virtual void removeAllChildren();
    virtual iterator childrenBegin();
    virtual const_iterator childrenBegin() const;
    virtual iterator childrenEnd();
    virtual const_iterator childrenEnd() const;
    // Asks for the window to be drawn again; nothing is drawn now. The
    // request goes to the repaint hook.
    virtual void repaint();
    virtual void setVisible(bool v);
    // Entry point after a change of content or size: runs doLayout.
    virtual void validate();
    virtual void doLayout();
    // What the component paints itself, before its children.
    virtual void drawSelf(const RenderContext* context);

    bool isVisible() const { return visible; }

    // Asks the window to draw another frame. The window binding sets it while
    // a window lives; without one, repaint does nothing.
    using RepaintHook = void (*)();
    static void setRepaintHook(RepaintHook hook);
    static RepaintHook getRepaintHook();

  protected:
    // Raises std::overflow_error("Lite is not a container").
    [[noreturn]] static void notAContainer();

    bool visible = true;
};

// A component that stores its own rectangle and has no children.
class LiteBounded : public Lite {
  public:
    LiteBounded() = default;
    explicit LiteBounded(const box& b) : bounds(b) {}
    LiteBounded(const LiteBounded& o) : collected(), Lite(o), bounds(o.bounds) {}

    box getBounds() const override { return bounds; }
    void setBounds(const box& b) override { bounds = b; }
    Point getPosition() const override { return {bounds.xmin, bounds.ymin}; }
    void setPosition(Point p) override;

  protected:
    box bounds;
};

// A component with any number of children. Without a rectangle at
// construction its bounds follow the union of its children's.
class LiteGroup : public LiteBounded {
  public:
    LiteGroup() = default;
    explicit LiteGroup(const box& b) : LiteBounded(b), fixedBounds(true) {}

    int getChildCount() const override { return static_cast<int>(children.size()); }
    Lite* getChild(int index) const override;
    void setChild(int index, Lite* child) override;
    void addChild(Lite* child) override;
    void insertChild(int index, Lite* child) override;
    void removeChildAt(int index) override;
    iterator childrenBegin() override { return children.data(); }
    const_iterator childrenBegin() const override { return children.data(); }
    iterator childrenEnd() override { return children.data() + children.size(); }
    const_iterator childrenEnd() const override { return children.data() + children.size(); }
    void setPosition(Point p) override;
    Lite* clone() const override;

    virtual bool isFixedBounds() const { return fixedBounds; }
    virtual void setFixedBounds(bool fixed);
    virtual void updateBounds();

  protected:
    gc_vector<Lite*> children;
    bool fixedBounds = false;
};

// Wraps at most one component and takes its geometry from it.
class LiteProxy : public Lite {
  public:
    explicit LiteProxy(Lite* content = nullptr) : content(content) {}

    box getBounds() const override;
    void setBounds(const box& b) override;
    box getPreferredBounds() const override;
    Point getPosition() const override;
    void setPosition(Point p) override;
    Size getSize() const override;
    void setSize(Size s) override;
    bool intersects(const box& other) const override;
    bool contains(const box& other) const override;
    bool containsPoint(Point p) const override;
    Interactor* getInteractor(const std::string& name, bool flag) override;
    void validate() override;
    void doLayout() override;

    int getChildCount() const override { return content ? 1 : 0; }
    Lite* getChild(int index) const override { return index == 0 ? content : nullptr; }
    void setChild(int index, Lite* child) override;
    int indexOf(const Lite* child) const override;
    void addChild(Lite* child) override;
    void removeChild(Lite* child) override;
    void insertChild(int index, Lite* child) override;
    void removeChildAt(int index) override;
    void removeAllChildren() override { content = nullptr; }
    iterator childrenBegin() override { return &content; }
    const_iterator childrenBegin() const override { return &content; }
    iterator childrenEnd() override { return content ? &content + 1 : &content; }
    const_iterator childrenEnd() const override { return content ? &content + 1 : &content; }
    Lite* clone() const override;

    virtual void setContent(Lite* c) { content = c; }
    virtual Lite* getContent() const { return content; }

  protected:
    Lite* content;
};

// A proxy that fills its content's bounds with a colour before drawing the
// content. A fully transparent background is still painted while picking.
class LiteBackground : public LiteProxy {
  public:
    LiteBackground(Lite* content, Color color) : LiteProxy(content), color(color) {}

    void drawSelf(const RenderContext* context) override;
    Lite* clone() const override;

    virtual void setColor(Color c) { color = c; }
    virtual Color getColor() const { return color; }

  protected:
    Color color;
};

}  // namespace lumara
