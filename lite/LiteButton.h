// Clickable components: a button around any content, and toggles that switch
// between an "on" and an "off" face. Observers learn of a click or a toggle
// through `changed`.
#pragma once

#include <string>

#include "lite/Interactor.h"
#include "lite/Lite.h"
#include "lite/LiteSwitch.h"
#include "table/observable.h"

namespace lumara {

// Shows its content and clicks when a press on it is released inside it
// (edges included). A press dragged off and released outside does not click.
class LiteButton : public LiteProxy, public DefaultChangeObservable, public Interactor3States {
  public:
    explicit LiteButton(Lite* content) : LiteProxy(content) {}

    Interactor* getInteractor(const std::string& name, bool flag) override;
    void onRelease(Field* event) override;
    // Observers are not copied.
    Lite* clone() const override;
};

// Face 0 is "on", face 1 "off"; a new toggle is on.
class LiteToggle : public LiteSwitch, public DefaultChangeObservable {
  public:
    LiteToggle(Lite* onFace, Lite* offFace);

    // Shows the other face, then notifies the observers.
    virtual void toggle();
    bool isOn() const { return selected == 0; }
    // Starts on; observers are not copied.
    Lite* clone() const override;
};

// A check box: a red cross when on, a white square when off, either face
// inside the box's outline, so that an empty box shows on a white ground.
class LiteToggleButton : public LiteToggle, public Interactor3States {
  public:
    explicit LiteToggleButton(float side);

    // The face, then the outline of the face's box on its outermost pixels.
    void render(const RenderContext* context) override;
    Interactor* getInteractor(const std::string& name, bool flag) override;
    void onRelease(Field* event) override;
    // Same side, starts on.
    Lite* clone() const override;

    float getSide() const { return side; }

  protected:
    float side;
};

}  // namespace lumara
