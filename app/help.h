// The two words every desktop program answers without opening a window:
// --help and --version.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace lumara {

// "lumara VERSION", the version set in the build.
std::string version_line();

// The usage, options, keys, mouse actions and settings files (the same
// text as the manual page).
const char* help_page();

// When an argument after the program name is exactly "--help" or
// "--version", prints the help or the version line to `out`, sets `status`
// to 0 and returns true; otherwise returns false and leaves the arguments to
// the ordinary option parsing.
bool answer_info_option(const std::vector<std::string>& argv, std::ostream& out, int& status);

}  // namespace lumara
