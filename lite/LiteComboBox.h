// A combo box: shows the chosen item of a menu and opens the menu over
// itself while the button is held on it.
#pragma once

#include <string>

#include "lite/Interactor.h"
#include "lite/LiteMenu.h"
#include "lite/LiteSwitch.h"
#include "table/observable.h"

namespace lumara {

// Child 0 is the face (a copy of the chosen item, or an empty group), child 1
// the menu, hidden except during a press.
class LiteComboBox : public LiteSwitch, public Interactor3States, public BoundedRangeObserver {
  public:
    // An index outside the menu's items means no choice (-1).
    LiteComboBox(LiteMenuSimple* menu, int current);

    Interactor* getInteractor(const std::string& name, bool flag) override;
    // The face's size at the combo box's corner, also while the menu is
    // open: the menu pops up over what lies around the combo box and takes
    // no room in a layout. (While it is open the combo box's bounds are the
    // menu's, and a layout run then, by anyone hearing of the choice, would
    // otherwise keep the menu's height for the row.)
    box getPreferredBounds() const override;
    // A combo box of a copy of the menu, showing the same choice.
    Lite* clone() const override;

    // Opens the menu with its lower-left corner on the combo box's and
    // passes the press on to it.
    bool acceptPress(Field* event) override;
    void onDrag(Field* event) override;
    // The menu makes the choice and hides; the face shows again.
    void onRelease(Field* event) override;
    // The menu's choice: a new item becomes the face.
    void rangeChanged(BoundedRangeObservable* observable) override;

    virtual LiteMenuSimple* getMenu() const { return menu; }
    // Shows the new menu's highlighted item, or nothing.
    virtual void setMenu(LiteMenuSimple* m);
    virtual int getCurrent() const { return current; }
    // Chooses an item without telling anybody; invalid indices are ignored.
    virtual void setCurrent(int index);

  protected:
    void showFace(int index);

    LiteMenuSimple* menu;
    int current;
};

}  // namespace lumara
