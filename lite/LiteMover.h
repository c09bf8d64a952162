// A handle that drags another component around.
#pragma once

#include <string>

#include "lite/Interactor.h"
#include "lite/Lite.h"

namespace lumara {

// Shows its content (the handle); dragging the handle moves the target, not
// the handle itself.
class LiteMover : public LiteProxy, public LiteMoveInteractor {
  public:
    LiteMover(Lite* content, Lite* target) : LiteProxy(content), LiteMoveInteractor(target) {}

    // Itself for "3States" with the flag false.
    Interactor* getInteractor(const std::string& name, bool flag) override;
    // The same content and target, neither cloned.
    Lite* clone() const override;
};

}  // namespace lumara
