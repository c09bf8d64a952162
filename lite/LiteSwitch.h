// A container that shows one of its children: the base of toggles, combo
// boxes and the pages of a tabbed pane.
#pragma once

#include "lite/LiteLayouts.h"

namespace lumara {

// All children are stacked at the lower-left corner; only the selected one is
// drawn and can be picked. With fitSelected the switch is exactly as large as
// the selected child, otherwise as large as its largest child.
class LiteSwitch : public LiteBox {
  public:
    explicit LiteSwitch(bool fitSelected);

    void render(const RenderContext* context) override;
    void updateBounds() override;
    Lite* clone() const override;

    virtual int getSelected() const { return selected; }
    // -1, or any index out of range, shows nothing.
    virtual void setSelected(int index);
    virtual void setFitSelected(bool fit);
    virtual bool isFitSelected() const { return fitSelected; }

  protected:
    int selected = -1;
    bool fitSelected;
};

}  // namespace lumara
