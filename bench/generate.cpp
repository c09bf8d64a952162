/*
 * Builds a reproducible XML tree of a given number of elements in memory and writes such text to
 * disk, either plain or gzip-compressed.
 */
#include "bench/generate.h"

#include <zlib.h>

#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

namespace lumara::bench {

std::string generate_xml(unsigned elements) {
    std::string out = "<?xml version=\"1.0\"?>\n";
    out.reserve(static_cast<size_t>(elements) * 64);
    // The fixed seed makes repeated runs of one build give the same attributes.
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> size(1, 1000000), time(1500000000, 1700000000);
    // Breadth-first numbering, written depth-first: node i has children
    // 10i+1 .. 10i+10.
    std::vector<unsigned> stack{0};
    // A parent stays on the stack beneath its children: its first visit writes the start tag, its
    // second the end tag.
    std::vector<bool> opened(elements, false);
    while (!stack.empty()) {
        unsigned n = stack.back();
        if (!opened[n]) {
            opened[n] = true;
            // With 25 elements, node 2 is a parent (21 < 25) but node 3 is a leaf (31 >= 25);
            // 10ull avoids unsigned wraparound.
            const bool leaf = 10ull * n + 1 >= elements;
            out += "<n name=\"file" + std::to_string(n) + "\" size=\"" + std::to_string(size(rng)) +
                   "\" mtime=\"" + std::to_string(time(rng)) + (leaf ? "\"/>\n" : "\">\n");
            if (leaf) {
                stack.pop_back();
                continue;
            }
            // Pushed highest first, so the lowest-numbered child is popped and written first.
            for (unsigned k = 10; k >= 1; --k)
                if (10ull * n + k < elements) stack.push_back(10 * n + k);
        } else {
            out += "</n>\n";
            stack.pop_back();
        }
    }
    return out;
}

void write_file(const std::string& path, const std::string& text, bool compressed) {
    if (compressed) {
        gzFile f = gzopen(path.c_str(), "wb6");
        if (!f || gzwrite(f, text.data(), static_cast<unsigned>(text.size())) !=
                      static_cast<int>(text.size()))
            throw std::runtime_error("cannot write " + path);
        gzclose(f);
    } else {
        std::ofstream out(path, std::ios::binary);
        out << text;
        // One check covers a failed open too, since that also sets the stream's fail state.
        if (!out) throw std::runtime_error("cannot write " + path);
    }
}

}  // namespace lumara::bench
