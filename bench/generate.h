// Generated inputs for the benchmarks.
#pragma once

#include <string>

namespace lumara::bench {

// An XML document of `elements` elements in a tree of fan-out 10, each with
// the attributes name, size and mtime (about 60 bytes an element).
std::string generate_xml(unsigned elements);

// Writes text to path, gzip-compressed when `compressed`.
void write_file(const std::string& path, const std::string& text, bool compressed);

}  // namespace lumara::bench
