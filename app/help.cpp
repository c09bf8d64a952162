/*
 * Scans the arguments for an information request and prints its answer, so the caller can exit
 * early.
 */
#include "app/help.h"

#include "app/help_text.h"

namespace lumara {

std::string version_line() {
    return std::string("lumara ") + version_text;
}

const char* help_page() {
    return help_text;
}

bool answer_info_option(const std::vector<std::string>& argv, std::ostream& out, int& status) {
    // Index 0 is the program name; the first match wins, so "--version --help" prints only the
    // version.
    for (size_t i = 1; i < argv.size(); ++i) {
        if (argv[i] == "--help") {
            out << help_text << std::flush;
        } else if (argv[i] == "--version") {
            out << version_line() << '\n' << std::flush;
        } else {
            continue;
        }
        status = 0;
        return true;
    }
    return false;
}

}  // namespace lumara
