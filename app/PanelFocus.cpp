#include "app/PanelFocus.h"

namespace lumara {

void PanelFocus::begin(BeginEndObservable* c) {
    control = c;
    state = c ? Shown::OneControl : Shown::Outline;
}

void PanelFocus::end(bool pointerInside) {
    control = nullptr;
    // A drag that ends away from the panel leaves it collapsed, as the
    // pointer found it when it left.
    state = pointerInside ? Shown::Everything : Shown::Outline;
}

void PanelFocus::enter() {
    // A control in use stays alone until its use ends.
    state = control ? Shown::OneControl : Shown::Everything;
}

void PanelFocus::leave() {
    state = control ? Shown::OneControl : Shown::Outline;
}

}  // namespace lumara
