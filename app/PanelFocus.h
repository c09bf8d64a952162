// Which parts of the controls panel show, as its controls are used and the
// pointer comes and goes.
//
// While a control is in use (from its begin to its end: a slider dragged, a
// menu open) it shows alone with its label, so that it floats over the
// treemap. When the pointer leaves the panel it collapses to its outline,
// unless a control is in use; when the pointer comes back, or a control's use
// ends with the pointer inside, everything shows.
#pragma once

namespace lumara {

class BeginEndObservable;

class PanelFocus {
  public:
    enum class Shown { Everything, OneControl, Outline };

    // Events: a control's use begins or ends, the pointer enters or leaves.
    void begin(BeginEndObservable* control);
    void end(bool pointerInside);
    void enter();
    void leave();

    Shown shown() const { return state; }
    // The control in use (shown alone), or null.
    BeginEndObservable* inUse() const { return control; }

  private:
    Shown state = Shown::Everything;
    BeginEndObservable* control = nullptr;
};

}  // namespace lumara
