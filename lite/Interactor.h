// Interactors: small state machines of a named kind that the input managers
// find under the pointer and drive. A component makes one known by answering
// getInteractor with it when asked for its kind's name.
//
// Events are FieldComposite records named "event" with the pointer position
// "x", "y" (FieldFloat, window pixels, y upwards) and the modifier bits "mod"
// (FieldInt: 1 shift, 2 ctrl, 4 alt).
#pragma once

#include <string>

#include "lite/Lite.h"
#include "table/collected.h"
#include "table/field.h"

namespace lumara {

// One code space for keys: characters are 0-255, other keys from 256 on.
struct EventCodes {
    static constexpr int KeyShift = 256;
    static constexpr int KeyCtrl = 257;
    static constexpr int KeyAlt = 258;
    static constexpr int KeyHome = 259;
    static constexpr int KeyLeft = 260;
    static constexpr int KeyUp = 261;  // also Page Up
    static constexpr int KeyRight = 262;
    static constexpr int KeyDown = 263;  // also Page Down
    static constexpr int KeyEnd = 268;
    static constexpr int KeyInsert = 270;
    static constexpr int KeyF1 = 271;  // F1 to F12 are 271 to 282
    static constexpr int KeyF12 = 282;
    static constexpr int KeyOther = 0;  // any other special key

    // Modifier bits of the "mod" field.
    static constexpr int ModShift = 1;
    static constexpr int ModCtrl = 2;
    static constexpr int ModAlt = 4;
};

// The pointer position of an event; 0 for a missing field or event.
float eventX(Field* event);
float eventY(Field* event);

class Interactor : public virtual collected, public EventCodes {
  public:
    explicit Interactor(std::string name) : name(std::move(name)) {}
    ~Interactor() override = default;

    virtual bool start(Field* event);
    virtual void finish(Field* event);
    virtual void abort(Field* event);
    virtual bool onStart(Field* event);
    virtual void onFinish(Field* event);
    virtual void onAbort(Field* event);
    virtual bool isNamed(const std::string& n) const { return name == n; }

    const std::string& getName() const { return name; }
    bool isActive() const { return active; }

  protected:
    std::string name;
    bool active = false;
};

// Press, drag, release. State 0 is out, 1 up, 2 down.
class Interactor3States : public Interactor {
  public:
    static constexpr int Out = 0;
    static constexpr int Up = 1;
    static constexpr int Down = 2;

    Interactor3States() : Interactor("3States") {}

    void abort(Field* event) override;

    virtual void onEnter(Field* event);
    virtual void onLeave(Field* event);
    virtual void onMove(Field* event);
    virtual bool acceptPress(Field* event);
    virtual void onDrag(Field* event);
    virtual void onRelease(Field* event);

    // Driving operations; each acts only in the state it belongs to.
    void enter(Field* event);
    void leave(Field* event);
    void move(Field* event);
    bool press(Field* event);
    void drag(Field* event);
    void release(Field* event);

    int getState() const { return state; }
    float getPressX() const { return pressX; }
    float getPressY() const { return pressY; }
    float getLastX() const { return lastX; }
    float getLastY() const { return lastY; }

  protected:
    int state = Up;
    float pressX = 0;
    float pressY = 0;
    float lastX = 0;
    float lastY = 0;
};

// The pointer enters, moves inside, leaves.
class InteractorEnterLeave : public Interactor {
  public:
    InteractorEnterLeave() : Interactor("EnterLeave") {}

    virtual bool enter(Field* event);
    virtual bool leave(Field* event);
    virtual bool move(Field* event);
    virtual bool isInside() const { return inside; }
    virtual bool onEnter(Field* event);
    virtual void onLeave(Field* event);
    virtual void onMove(Field* event);

  protected:
    bool inside = false;
};

// The pointer has rested over a component.
class InteractorIdle : public Interactor {
  public:
    InteractorIdle() : Interactor("Idle") {}

    virtual bool startIdle(Field* event);
    virtual bool stopIdle(Field* event);
    virtual bool isIdle() const { return idle; }
    // Answering false keeps the interactor from going idle.
    virtual bool onIdle(Field* event);
    virtual void onIdleEnd(Field* event);

  protected:
    bool idle = false;
};

// Drags a component around: the target follows the pointer from where it
// was when the press was accepted.
class LiteMoveInteractor : public Interactor3States {
  public:
    explicit LiteMoveInteractor(Lite* target) : target(target) {}

    bool acceptPress(Field* event) override;
    void onDrag(Field* event) override;
    void onRelease(Field* event) override;
    // Itself when asked for its kind with the flag false.
    virtual Interactor* getInteractor(const std::string& name, bool flag);

    Lite* getTarget() const { return target; }

  protected:
    Lite* target;
    float startX = 0;
    float startY = 0;
};

}  // namespace lumara
