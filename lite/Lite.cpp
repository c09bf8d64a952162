/*
 * Gives components their default behaviour and the three ways of holding children. The base class
 * answers as a childless leaf: queries return nothing and attempts to add a child raise. LiteGroup
 * keeps a list of children and recomputes its rectangle after each change to it, while LiteProxy
 * hands geometry, layout and interactor lookup to its single content. Rendering, layout and path
 * lookup go through the virtual getChildCount and getChild, so a container mainly has to supply
 * those two to take part. The indices used there are also the names seen by picking, so a null
 * child still occupies its slot.
 */
#include "lite/Lite.h"

#include <GL/gl.h>

#include <algorithm>
#include <stdexcept>

namespace lumara {

// ---- Lite ------------------------------------------------------------------

void Lite::notAContainer() {
    throw std::overflow_error("Lite is not a container");
}

box Lite::getPreferredBounds() const {
    return getBounds();
}

void Lite::translate(Point delta) {
    Point p = getPosition();
    setPosition({p.x + delta.x, p.y + delta.y});
}

Lite::Size Lite::getSize() const {
    box b = getBounds();
    return {b.xmax - b.xmin, b.ymax - b.ymin};
}

void Lite::setSize(Size s) {
    box b = getBounds();
    setBounds({b.xmin, b.ymin, b.xmin + s.width, b.ymin + s.height});
}

// Strict on all four sides: spans 0..10 and 10..20 fail because 10 > 10 is false.
bool Lite::intersects(const box& o) const {
    box b = getBounds();
    return o.xmax > b.xmin && b.xmax > o.xmin && o.ymax > b.ymin && b.ymax > o.ymin;
}

bool Lite::contains(const box& o) const {
    box b = getBounds();
    return b.xmin <= o.xmin && b.xmax >= o.xmax && b.ymin <= o.ymin && b.ymax >= o.ymax;
}

bool Lite::containsPoint(Point p) const {
    box b = getBounds();
    return b.xmin <= p.x && p.x <= b.xmax && b.ymin <= p.y && p.y <= b.ymax;
}

// An invisible component returns before touching the name stack, so its whole subtree is neither
// drawn nor hit.
void Lite::render(const RenderContext* context) {
    if (!visible) return;
    // Drawn before a name is pushed, so a hit on the component's own paint carries the path to the
    // component and no child index.
    drawSelf(context);
    const bool picking = context && context->picking;
    // glLoadName replaces the top entry, so a placeholder has to be there first. Each level adds
    // one entry and pops it again, which leaves the parent's path intact.
    if (picking) glPushName(static_cast<GLuint>(-1));
    // The count is read again after every child: drawing may change it.
    for (int i = 0; i < getChildCount(); ++i) {
        // Loaded before the child draws, so everything below it is recorded under this index. For
        // child 2 of child 0 the stack ends in 0, 2.
        if (picking) glLoadName(static_cast<GLuint>(i));
        if (Lite* child = getChild(i)) child->render(context);
    }
    if (picking) glPopName();
}

Interactor* Lite::getInteractor(const std::string&, bool) {
    return nullptr;
}

int Lite::getChildCount() const {
    return 0;
}
Lite* Lite::getChild(int) const {
    return nullptr;
}
void Lite::setChild(int, Lite*) {
    notAContainer();
}

int Lite::indexOf(const Lite* child) const {
    const int n = getChildCount();
    for (int i = 0; i < n; ++i)
        if (getChild(i) == child) return i;
    return -1;
}

// Turns a path of child indices, as built by render while picking, back into a component. An empty
// path yields this component.
Lite* Lite::getChildAtPath(const std::vector<int>& path) const {
    const Lite* c = this;
    for (int index : path) {
        c = c->getChild(index);
        if (!c) return nullptr;
    }
    return const_cast<Lite*>(c);
}

void Lite::addChild(Lite*) {
    notAContainer();
}
// A child that is not found is passed on as index -1; LiteGroup ignores that, while a leaf raises.
void Lite::removeChild(Lite* child) {
    removeChildAt(indexOf(child));
}
void Lite::insertChild(int, Lite*) {
    notAContainer();
}
void Lite::removeChildAt(int) {
    notAContainer();
}

void Lite::removeAllChildren() {
    while (getChildCount() != 0) removeChildAt(getChildCount() - 1);
}

Lite::iterator Lite::childrenBegin() {
    return nullptr;
}
Lite::const_iterator Lite::childrenBegin() const {
    return nullptr;
}
Lite::iterator Lite::childrenEnd() {
    return nullptr;
}
Lite::const_iterator Lite::childrenEnd() const {
    return nullptr;
}

namespace {
// Shared by all components, since none of them knows its parent or window; null means that repaint
// has nobody to ask.
Lite::RepaintHook repaintHook = nullptr;
}  // namespace

void Lite::setRepaintHook(RepaintHook hook) {
    repaintHook = hook;
}

Lite::RepaintHook Lite::getRepaintHook() {
    return repaintHook;
}

void Lite::repaint() {
    if (repaintHook) repaintHook();
}

void Lite::setVisible(bool v) {
    visible = v;
}
void Lite::validate() {
    doLayout();
}

// Recurses depth first; a container that arranges its children overrides this, and a leaf has
// nothing to loop over.
void Lite::doLayout() {
    for (int i = 0; i < getChildCount(); ++i)
        if (Lite* child = getChild(i)) child->doLayout();
}

void Lite::drawSelf(const RenderContext*) {}

// ---- LiteBounded -----------------------------------------------------------

void LiteBounded::setPosition(Point p) {
    // Both offsets are taken before any edge changes, so opposite edges shift equally and the size
    // is kept.
    const float dx = p.x - bounds.xmin;
    const float dy = p.y - bounds.ymin;
    bounds.xmin += dx;
    bounds.xmax += dx;
    bounds.ymin += dy;
    bounds.ymax += dy;
}

// ---- LiteGroup -------------------------------------------------------------

Lite* LiteGroup::getChild(int index) const {
    if (index < 0 || index >= getChildCount()) return nullptr;
    return children[static_cast<size_t>(index)];
}

void LiteGroup::setChild(int index, Lite* child) {
    // Group edits ignore an index out of range, unlike LiteProxy, which raises.
    if (index < 0 || index >= getChildCount()) return;
    children[static_cast<size_t>(index)] = child;
    updateBounds();
}

void LiteGroup::addChild(Lite* child) {
    children.push_back(child);
    updateBounds();
}

void LiteGroup::insertChild(int index, Lite* child) {
    // An index equal to the count is allowed and appends.
    if (index < 0 || index > getChildCount()) return;
    children.insert(children.begin() + index, child);
    updateBounds();
}

void LiteGroup::removeChildAt(int index) {
    if (index < 0 || index >= getChildCount()) return;
    children.erase(children.begin() + index);
    updateBounds();
}

// Children hold window coordinates, so each must move by the same offset as the group. Moving a
// group from (10, 10) to (15, 10) takes a child at (12, 20) to (17, 20).
void LiteGroup::setPosition(Point p) {
    const float dx = p.x - bounds.xmin;
    const float dy = p.y - bounds.ymin;
    for (Lite* child : children) {
        if (!child) continue;
        Point c = child->getPosition();
        child->setPosition({c.x + dx, c.y + dy});
    }
    LiteBounded::setPosition(p);
}

Lite* LiteGroup::clone() const {
    auto* copy = new LiteGroup();
    // Null entries are copied as null, so child indices mean the same in the copy.
    for (Lite* child : children) copy->addChild(child ? child->clone() : nullptr);
    return copy;
}

void LiteGroup::setFixedBounds(bool fixed) {
    fixedBounds = fixed;
    // A rectangle that was fixed may no longer fit the children, so the union is taken at once.
    if (!fixed) updateBounds();
}

// Runs after changes to the list. A child that moves or resizes by itself does not notify the
// group, so the caller must then run this again.
void LiteGroup::updateBounds() {
    if (isFixedBounds()) return;
    // The first child seeds the union; starting from the empty box would drag the result towards
    // it. Children {10, 10, 20, 20} and {15, 5, 30, 12} give {10, 5, 30, 20}.
    bool first = true;
    box u{};
    for (Lite* child : children) {
        if (!child) continue;
        box b = child->getBounds();
        if (first) {
            u = b;
            first = false;
        } else {
            u.xmin = std::min(u.xmin, b.xmin);
            u.ymin = std::min(u.ymin, b.ymin);
            u.xmax = std::max(u.xmax, b.xmax);
            u.ymax = std::max(u.ymax, b.ymax);
        }
    }
    bounds = u;
}

// ---- LiteProxy -------------------------------------------------------------

box LiteProxy::getBounds() const {
    // Without content the proxy reports an empty box, and the hit tests below answer false.
    return content ? content->getBounds() : box{};
}
void LiteProxy::setBounds(const box& b) {
    if (content) content->setBounds(b);
}
box LiteProxy::getPreferredBounds() const {
    return content ? content->getPreferredBounds() : box{};
}
Lite::Point LiteProxy::getPosition() const {
    return content ? content->getPosition() : Point{};
}
void LiteProxy::setPosition(Point p) {
    if (content) content->setPosition(p);
}
Lite::Size LiteProxy::getSize() const {
    return content ? content->getSize() : Size{};
}
void LiteProxy::setSize(Size s) {
    if (content) content->setSize(s);
}
bool LiteProxy::intersects(const box& o) const {
    return content && content->intersects(o);
}
bool LiteProxy::contains(const box& o) const {
    return content && content->contains(o);
}
bool LiteProxy::containsPoint(Point p) const {
    return content && content->containsPoint(p);
}
// Lets a wrapped component keep answering for its interactors through any number of proxies.
Interactor* LiteProxy::getInteractor(const std::string& name, bool flag) {
    return content ? content->getInteractor(name, flag) : nullptr;
}
void LiteProxy::validate() {
    if (content) content->validate();
}
void LiteProxy::doLayout() {
    if (content) content->doLayout();
}

// Replaces whatever content there was, whereas addChild and insertChild raise when the single slot
// is taken.
void LiteProxy::setChild(int index, Lite* child) {
    if (index != 0) notAContainer();
    content = child;
}

int LiteProxy::indexOf(const Lite* child) const {
    // The test on content keeps a null child from matching an empty proxy.
    return content && child == content ? 0 : -1;
}

void LiteProxy::addChild(Lite* child) {
    if (content) notAContainer();
    content = child;
}

// A component that is not the content is ignored here, without raising.
void LiteProxy::removeChild(Lite* child) {
    if (child == content) content = nullptr;
}

void LiteProxy::insertChild(int index, Lite* child) {
    if (content || index != 0) notAContainer();
    content = child;
}

void LiteProxy::removeChildAt(int index) {
    if (index != 0) notAContainer();
    content = nullptr;
}

Lite* LiteProxy::clone() const {
    return new LiteProxy(content ? content->clone() : nullptr);
}

// ---- LiteBackground --------------------------------------------------------

void LiteBackground::drawSelf(const RenderContext* context) {
    const bool picking = context && context->picking;
    // Selection mode records geometry whatever its colour, so a transparent background still has
    // to issue its rectangle to be hittable.
    if (color.a == 0 && !picking) return;
    const box b = getBounds();
    glColor4ub(color.r, color.g, color.b, color.a);
    glRectf(b.xmin, b.ymin, b.xmax, b.ymax);
}

Lite* LiteBackground::clone() const {
    return new LiteBackground(content ? content->clone() : nullptr, color);
}

}  // namespace lumara
