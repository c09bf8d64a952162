// Proxies that make their content react to the pointer entering and leaving.
#pragma once

#include <string>

#include "lite/Interactor.h"
#include "lite/Lite.h"
#include "lite/LiteShape.h"
#include "table/color.h"  // Color

namespace lumara {

// Makes its content an enter/leave target. The hooks do nothing here;
// subclasses give them a meaning.
class LiteEnterLeave : public LiteProxy, public InteractorEnterLeave {
  public:
    explicit LiteEnterLeave(Lite* content) : LiteProxy(content) {}

    // Itself for "EnterLeave", whatever the flag; null for other names.
    Interactor* getInteractor(const std::string& name, bool flag) override;
    Lite* clone() const override;
};

// Gives its shape one colour while the pointer is over it and another
// otherwise.
class LiteEnterLeaveShape : public LiteEnterLeave {
  public:
    LiteEnterLeaveShape(LiteShape* shape, Color enterColor, Color leaveColor)
        : LiteEnterLeave(shape), shape(shape), enterColor(enterColor), leaveColor(leaveColor) {}

    bool onEnter(Field* event) override;
    void onLeave(Field* event) override;
    Lite* clone() const override;

    LiteShape* getShape() const { return shape; }
    Color getEnterColor() const { return enterColor; }
    Color getLeaveColor() const { return leaveColor; }

  protected:
    LiteShape* shape;
    Color enterColor;
    Color leaveColor;
};

}  // namespace lumara
