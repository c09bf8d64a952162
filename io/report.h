// Console messages of the loaders.
#pragma once

#include <string>

namespace lumara {

// Writes text and a newline to standard error in one write, so that lines of
// the loaders are never interleaved or lost in a buffer.
void report_line(const std::string& text);

}  // namespace lumara
