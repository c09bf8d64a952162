// Interactor managers: between the window's pointer events and the
// interactors of the components. For every event a manager fills its event
// record, finds the interactor of its kind under the pointer by picking and
// drives that interactor's state machine. Each manager is itself an
// interactor of the kind it manages and a mouse handler of the window.
#pragma once

#include <string>

#include "lite/Interactor.h"
#include "lite/LiteWindow.h"
#include "table/field.h"

namespace lumara {

class InteractorManager : public virtual collected {
  public:
    // The event record "event" with "x", "y" (float) and "mod" (int).
    InteractorManager();
    ~InteractorManager() override = default;

    // The name of the interactor kind managed.
    virtual std::string getKindName() const = 0;
    virtual void attach(LiteWindow* w);
    virtual void detach(LiteWindow* w);
    // The interactor of this kind nearest the top under the event's
    // position, or null.
    virtual Interactor* findInteractor(Field* event);
    virtual LiteWindow* getWindow() const { return window; }

    FieldComposite* getEvent() const { return event; }

  protected:
    // Sets "x", "y" and the window's modifier bits in "mod".
    void fillEvent(float x, float y);
    // The pick of two pixels around the event's position (empty without a
    // window or a position).
    PickList pickAround(Field* event);

    LiteWindow* window = nullptr;
    FieldComposite* event;
};

// Press, drag, release: a press accepted by an interactor grabs it until the
// release, wherever the pointer goes.
class Manager3State : public Interactor3States, public InteractorManager {
  public:
    std::string getKindName() const override { return name; }

    bool acceptPress(Field* e) override;
    void onDrag(Field* e) override;
    void onRelease(Field* e) override;
    void onEnter(Field* e) override;
    void onLeave(Field* e) override;
    void onMove(Field* e) override;
    void onFinish(Field* e) override;
    void onAbort(Field* e) override;

    Interactor3States* getGrabbed() const { return grabbed; }

  protected:
    Interactor3States* grabbed = nullptr;
};

class SystemMouseHandler : public MouseHandler, public Manager3State {
  public:
    void attach(LiteWindow* w) override;
    void detach(LiteWindow* w) override;
    void mouseButton(int button, bool pressed, float x, float y) override;
    void mouseMotion(float x, float y) override;
};

// Every enter/leave interactor under the pointer is inside at once; entering
// goes outermost first, leaving innermost (last entered) first.
class ManagerEnterLeave : public InteractorEnterLeave, public InteractorManager {
  public:
    ManagerEnterLeave() { inside = true; }

    std::string getKindName() const override { return name; }

    bool onEnter(Field* e) override;
    void onLeave(Field* e) override;
    void onMove(Field* e) override;
    void onFinish(Field* e) override;
    void onAbort(Field* e) override;

    const gc_vector<InteractorEnterLeave*>& getCurrent() const { return current; }

  protected:
    gc_vector<InteractorEnterLeave*> current;
};

class SystemEnterLeaveHandler : public MouseHandler, public ManagerEnterLeave {
  public:
    void attach(LiteWindow* w) override;
    void detach(LiteWindow* w) override;
    void mouseButton(int button, bool pressed, float x, float y) override;
    void mouseMotion(float x, float y) override;
};

class ManagerIdle : public InteractorIdle, public InteractorManager {
  public:
    std::string getKindName() const override { return name; }

    bool onIdle(Field* e) override;
    void onIdleEnd(Field* e) override;
    void onFinish(Field* e) override;
    void onAbort(Field* e) override;

    InteractorIdle* getTarget() const { return target; }

  protected:
    InteractorIdle* target = nullptr;
};

// Goes idle on the fourth 250 ms tick after the last motion, unless a drag
// is in progress; the next motion ends it.
class DefaultManagerIdle : public ManagerIdle, public MouseHandler, public TimerHandler {
  public:
    void attach(LiteWindow* w) override;
    void detach(LiteWindow* w) override;
    void mouseButton(int button, bool pressed, float x, float y) override;
    void mouseMotion(float x, float y) override;
    void timerFired() override;

    void setDragSource(Manager3State* m) { dragSource = m; }
    Manager3State* getDragSource() const { return dragSource; }
    int getDelay() const { return delay; }
    int getTicks() const { return ticks; }

  protected:
    bool dragging() const {
        return dragSource && dragSource->getState() == Interactor3States::Down;
    }

    int delay = 1000;
    int ticks = 0;
    Manager3State* dragSource = nullptr;
};

}  // namespace lumara
