/*
 * Turns a listing of sizes and paths into tree nodes while holding only a sliding buffer of the
 * input. The read loop appends a piece, cuts the buffer at the separator and passes each record to
 * the state, which checks the size and hands path and value to the path tree. An unfinished record
 * waits at the front of the buffer for the next piece. The line counter in the path tree is shared
 * by record parsing, input reading and messages, so both cutting and skipping must keep it right.
 */
#include "io/listing_reader.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "io/columns.h"
#include "io/path_tree.h"
#include "io/report.h"
#include "table/number.h"
#include "table/units.h"

namespace lumara {

namespace {

struct listing_state {
    path_tree paths;

    listing_state(tree& t, std::string file, unsigned depth) : paths(t, std::move(file), depth) {
        auto* size = ensure_column<float>(t, "size");
        size->add_property(meta::unit, meta::bytes);
        paths.add_sum(size);
    }

    void record(std::string_view text) {
        // Counted before any check, so that blank and rejected records keep later messages on the
        // right line.
        ++paths.line;
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        if (text.empty()) return;  // a blank line
        size_t tab = 0;            // sizes are short: a loop beats a library call
        while (tab < text.size() && text[tab] != '\t') ++tab;
        if (tab == text.size()) {
            paths.complain("no tab between the size and the path");
            return;
        }
        // Only the first tab splits the record; further tabs stay part of the path.
        const std::string_view number = text.substr(0, tab), path = text.substr(tab + 1);
        // Sizes are whole numbers of bytes: digits alone.
        bool digits = !number.empty();
        // Nineteen nines still fit in 64 bits, so only longer numbers need the second parse below.
        uint64_t whole = 0;
        for (const char c : number) {
            digits = digits && c >= '0' && c <= '9';
            whole = whole * 10 + static_cast<unsigned char>(c - '0');
        }
        double value = static_cast<double>(whole);
        // Past 19 digits the whole number wraps: read it as a double.
        if (digits && number.size() > 19 && parse_double(number, value) != number.size())
            digits = false;
        if (!digits) {
            paths.complain("the size \"" + printable(number) + "\" is not a number of bytes");
            return;
        }
        path_tree::place where;
        if (paths.locate(path, where)) paths.give(where, &value, path);
    }
};

}  // namespace

bool looks_like_listing(std::string_view head) {
    size_t digits = 0;
    while (digits < head.size() && head[digits] >= '0' && head[digits] <= '9') ++digits;
    // Digits that run to the end of the head are not enough: "4096" fails, "4096" followed by a
    // tab passes.
    return digits > 0 && digits < head.size() && head[digits] == '\t';
}

int read_listing_tree(const std::string& path, tree& t, unsigned depth) {
    const bool standard_input = path == "-";
    const std::string file = standard_input ? std::string("standard input") : printable(path);
    gz_input input(path, file);
    // Leaves before the state is built, so a failed open adds no size column.
    if (!input.is_open()) return static_cast<int>(t.node_count());
    listing_state state(t, file, depth);
    load_progress progress;
    // Pieces are read straight after the unfinished record the last one
    // left, which moves to the front: no copy of every byte read.
    constexpr size_t piece = size_t{64} << 10;
    std::vector<char> buffer(2 * piece);
    size_t held = 0;        // bytes in the buffer: an unfinished record, then the piece
    char separator = '\n';  // or '\0', as the first record ends
    bool separated = false, skipping = false, estimated = false;
    double bytes = 0;
    try {
        for (;;) {
            // A whole piece must fit after the held bytes. With 70 KiB held in 128 KiB only 58 KiB
            // are free, so the buffer doubles to 256 KiB.
            if (buffer.size() - held < piece) buffer.resize(2 * buffer.size());
            const size_t n = input.read(buffer.data() + held, piece, state.paths.line);
            if (n == 0) break;
            bytes += static_cast<double>(n);
            held += n;
            const std::string_view pending(buffer.data(), held);
            if (!separated) {
                // Whichever of the two comes first is the separator for the rest of the input. The
                // explicit length keeps the NUL in the set.
                const size_t end = pending.find_first_of(std::string_view("\n\0", 2));
                if (end != std::string::npos) {
                    separator = pending[end];
                    separated = true;
                } else if (pending.size() <= longest_record) {
                    continue;
                }
            }
            const unsigned before = t.node_count();
            size_t from = 0;
            for (size_t end; (end = pending.find(separator, from)) != std::string::npos;
                 from = end + 1) {
                // The tail of an overlong record ends here; it is counted now and not parsed.
                if (skipping) {
                    skipping = false;
                    ++state.paths.line;
                    continue;
                }
                state.record(pending.substr(from, end - from));
            }
            held -= from;
            if (held > 0 && from > 0) std::memmove(buffer.data(), buffer.data() + from, held);
            if (!estimated && state.paths.line >= 64) {
                // The rest of a plain file holds about as many records a
                // byte as this first piece.
                estimated = true;
                // Held bytes have given no node yet, so they are left out. 1,000 nodes from 50,000
                // used bytes of a 5,000,000 byte file predict 100,000.
                const double used = bytes - static_cast<double>(held);
                if (const size_t size = input.plain_size(); size > 0 && used > 0)
                    state.paths.expect(static_cast<size_t>(
                        static_cast<double>(size) * static_cast<double>(t.node_count()) / used));
            }
            if (held > longest_record) {
                if (!skipping) {
                    // Raised only for the message, as the record is counted once its separator
                    // arrives.
                    state.paths.line += 1;
                    state.paths.complain("a record longer than 1 MiB; skipped");
                    state.paths.line -= 1;
                }
                skipping = true;
                held = 0;
            }
            progress.items(t.node_count() - before, static_cast<double>(n));
        }
        if (held > 0 && !skipping)  // the last record, unended
            state.record(std::string_view(buffer.data(), held));
        state.paths.finish();
    } catch (const std::bad_alloc&) {
        report_line("Stopped reading " + file + " at line " + std::to_string(state.paths.line) +
                    ": out of memory");
        state.paths.finish();
    }
    progress.finish(bytes);
    if (standard_input && t.node_count() == 1)
        t.note_read_error(0, "cannot read standard input: no record of a size and a path");
    return static_cast<int>(t.node_count());
}

}  // namespace lumara
