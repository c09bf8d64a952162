/*
 * Sets a window property through Xlib on the drawable that GLX has current.
 */
#include "app/window_name.h"

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace lumara {

void name_window_in_utf8(const std::string& title) {
    Display* display = glXGetCurrentDisplay();
    const GLXDrawable window = glXGetCurrentDrawable();
    if (!display || !window) return;
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    // Format 8 makes the length a count of bytes: "é" counts as 2.
    XChangeProperty(display, window, name, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
    // Xlib queues requests, so without this the change could wait.
    XFlush(display);
}

}  // namespace lumara
