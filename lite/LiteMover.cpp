/*
 * Looks interactors up in the move behaviour rather than in the proxied handle content.
 */
#include "lite/LiteMover.h"

namespace lumara {

Interactor* LiteMover::getInteractor(const std::string& n, bool flag) {
    return LiteMoveInteractor::getInteractor(n, flag);
}

Lite* LiteMover::clone() const {
    return new LiteMover(content, target);
}

}  // namespace lumara
