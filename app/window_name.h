// The window's name for window managers, apart from the rest of the program:
// the X headers it needs clash with the collector's.
#pragma once

#include <string>

namespace lumara {

// GLUT names the window in WM_NAME only, which holds Latin-1 text; window
// managers read the UTF-8 name (_NET_WM_NAME) first, so setting it shows the
// title as it is. Acts on the window of the current GLX context; nothing
// without one.
void name_window_in_utf8(const std::string& title);

}  // namespace lumara
