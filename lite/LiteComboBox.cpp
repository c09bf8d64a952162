/*
 * Runs a menu as a pop-up that shares a switch with the face. A press is moved to the combo box's
 * position and handed to the menu; drags and the release follow unchanged, and the release brings
 * the face back. The choice returns through rangeChanged, since the combo box observes its menu,
 * and showFace then puts a clone of the item in place.
 */
#include "lite/LiteComboBox.h"

namespace lumara {

namespace {
void setCoordinate(Field* event, const char* name, float value) {
    if (event->has(name))
        event->get(name)->setFloat(value);
    else
        event->add(new FieldFloat(name, value));
}
}  // namespace

LiteComboBox::LiteComboBox(LiteMenuSimple* menu, int current)
    : LiteSwitch(true), menu(menu), current(current) {
    if (current < 0 || current >= menu->getChildCount()) this->current = -1;
    Lite* item = menu->getChild(this->current);
    addChild(item ? item->clone() : new LiteGroup());
    setSelected(0);
    // A press makes a hidden menu move to the press point and hide again on release, so the menu
    // has to start hidden.
    menu->setVisible(false);
    menu->setHighlighted(this->current);
    menu->addObserver(static_cast<BoundedRangeObserver*>(this));
    addChild(menu);
}

Interactor* LiteComboBox::getInteractor(const std::string& n, bool flag) {
    return !flag && isNamed(n) ? static_cast<Interactor3States*>(this) : nullptr;
}

box LiteComboBox::getPreferredBounds() const {
    const Lite* face = getChild(0);
    const Size s = face ? face->getSize() : Size{};
    return {bounds.xmin, bounds.ymin, bounds.xmin + s.width, bounds.ymin + s.height};
}

Lite* LiteComboBox::clone() const {
    return new LiteComboBox(static_cast<LiteMenuSimple*>(menu->clone()), current);
}

bool LiteComboBox::acceptPress(Field* event) {
    Field* copy = event ? event->clone() : new FieldComposite("event");
    // Read while the face is still selected; once the menu is open, the bounds are the menu's.
    const Point at = getPosition();
    setCoordinate(copy, "x", at.x);
    setCoordinate(copy, "y", at.y);
    setSelected(1);
    if (menu->press(copy)) return true;
    setSelected(0);
    return false;
}

void LiteComboBox::onDrag(Field* event) {
    menu->drag(event);
}

void LiteComboBox::onRelease(Field* event) {
    menu->release(event);
    setSelected(0);
    repaint();
}

void LiteComboBox::rangeChanged(BoundedRangeObservable*) {
    const int chosen = menu->getHighlighted();
    // A release off the items gives -1 and keeps the old choice.
    if (chosen < 0 || chosen == current) return;
    current = chosen;
    showFace(chosen);
}

void LiteComboBox::setMenu(LiteMenuSimple* m) {
    if (!m || m == menu) return;
    menu->removeObserver(static_cast<BoundedRangeObserver*>(this));
    removeChild(menu);
    menu = m;
    menu->setVisible(false);
    menu->addObserver(static_cast<BoundedRangeObserver*>(this));
    addChild(menu);
    // Without this reset, a new menu highlighting the same index as the old choice would be taken
    // as unchanged, and the face would stay empty.
    current = -1;
    showFace(-1);
    rangeChanged(menu);
}

void LiteComboBox::setCurrent(int index) {
    if (index < 0 || index >= menu->getChildCount() || index == current) return;
    menu->setHighlighted(index);
    current = index;
    showFace(index);
}

void LiteComboBox::showFace(int index) {
    Lite* item = menu->getChild(index);
    // The item itself stays a child of the menu, so the face gets a clone.
    setChild(0, item ? item->clone() : new LiteGroup());
}

}  // namespace lumara
