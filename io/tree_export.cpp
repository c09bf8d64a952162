/*
 * Turns a tree into XML text and provides the way back for its escapes and declarations.
 * export_tree first declares each column other than the links and keeps a written_column for it,
 * then walks the nodes and writes their attributes from that list. The text gathers in the buffer
 * of a sink, which passes it on in pieces of about 1 MiB. A failure stays inside the sink and
 * comes out at close, so close must follow the last piece of text.
 */
#include "io/tree_export.h"

#include <zlib.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

#include "table/number.h"

namespace lumara {

namespace {

// The length of the valid UTF-8 sequence of a character XML 1.0 allows at
// the start of s (2 to 4 bytes), or 0.
size_t utf8_sequence(std::string_view s) {
    // Reads past the end give 0, which is no continuation byte, so a sequence cut off by the end
    // of s is rejected without separate length checks.
    auto byte = [&](size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
    auto tail = [&](size_t i) { return (byte(i) & 0xC0) == 0x80; };
    const unsigned b0 = byte(0), b1 = byte(1);
    // Lead bytes 0xC0 and 0xC1 are left out because they could only start overlong forms. The
    // bytes E2 82 AC give 3 in the next branch, while E2 82 alone gives 0.
    if (b0 >= 0xC2 && b0 <= 0xDF) return tail(1) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (!tail(1) || !tail(2)) return 0;
        if (b0 == 0xE0 && b1 < 0xA0) return 0;                      // overlong
        if (b0 == 0xED && b1 >= 0xA0) return 0;                     // surrogates
        if (b0 == 0xEF && b1 == 0xBF && byte(2) >= 0xBE) return 0;  // U+FFFE, U+FFFF
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (!tail(1) || !tail(2) || !tail(3)) return 0;
        if (b0 == 0xF0 && b1 < 0x90) return 0;   // overlong
        if (b0 == 0xF4 && b1 >= 0x90) return 0;  // beyond U+10FFFF
        return 4;
    }
    return 0;
}

// Two digits are written even for small values, so 0x09 becomes \x09; unescape_export_text relies
// on that fixed length.
void append_hex(std::string& out, unsigned char b) {
    static const char digits[] = "0123456789abcdef";
    out += "\\x";
    out += digits[b >> 4];
    out += digits[b & 15];
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A name expat takes as an attribute without further thought.
bool plain_name(const std::string& name) {
    if (name.empty()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        const bool other = (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!letter && (i == 0 || !other)) return false;
    }
    return true;
}

// The document, written in pieces to a plain or gzip-compressed file.
class sink {
  public:
    explicit sink(const std::string& path) : path_(path) {
        // The length test means that a path of just ".gz" is written uncompressed.
        compressed_ = path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0;
        if (compressed_)
            gz_ = gzopen(path.c_str(), "wb6");
        else
            file_ = std::fopen(path.c_str(), "wb");
        // A failed open is only noted here. Text can still be added, flush discards it because
        // error_ is set, and so neither null handle is ever written to.
        if (!gz_ && !file_) fail(errno ? std::strerror(errno) : "cannot open");
        buffer_.reserve(piece + 4096);
    }
    ~sink() {
        if (gz_) gzclose(gz_);
        if (file_) std::fclose(file_);
    }
    // The reference stays good for the life of the sink, since flush empties this same string and
    // does not replace it.
    std::string& out() { return buffer_; }
    void flush_if_full() {
        if (buffer_.size() >= piece) flush();
    }
    // Closing can fail even when the writes succeeded, because both libraries hold data back until
    // then. The handles are set to null so that the destructor does not close them a second time.
    bool close(std::string& error) {
        flush();
        if (gz_) {
            const int status = gzclose(gz_);
            gz_ = nullptr;
            if (status != Z_OK)
                fail(status == Z_ERRNO ? std::strerror(errno) : "compression failed");
        }
        if (file_) {
            const int status = std::fclose(file_);
            file_ = nullptr;
            if (status != 0) fail(std::strerror(errno));
        }
        error = error_;
        return error_.empty();
    }

  private:
    static constexpr size_t piece = size_t{1} << 20;

    // The buffer is emptied after a failure too, so a long export to a full disk does not grow in
    // memory.
    void flush() {
        if (error_.empty() && !buffer_.empty()) {
            if (gz_) {
                if (gzwrite(gz_, buffer_.data(), static_cast<unsigned>(buffer_.size())) !=
                    static_cast<int>(buffer_.size())) {
                    int code = 0;
                    const char* why = gzerror(gz_, &code);
                    fail(code == Z_ERRNO ? std::strerror(errno) : why);
                }
            } else if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
                fail(std::strerror(errno));
            }
        }
        buffer_.clear();
    }
    // Keeps the first reason only; later failures are mostly consequences of it.
    void fail(const std::string& why) {
        if (error_.empty()) error_ = "cannot write " + printable(path_) + ": " + why;
    }

    std::string path_;
    bool compressed_ = false;
    gzFile gz_ = nullptr;
    std::FILE* file_ = nullptr;
    std::string buffer_;
    std::string error_;
};

// At most one of number and text is set. With both null, as for an unsigned column, the value goes
// through get_value_string. The column belongs to the tree, which must outlive this record.
struct written_column {
    const column* c;
    const column_of<float>* number;
    const column_of<std::string>* text;
    std::string attribute;
};

void append_float(std::string& out, float v) {
    // NaN gets one fixed spelling here, since to_chars may add a sign to it.
    if (std::isnan(v)) {
        out += "nan";
        return;
    }
    char buf[64];
    // Without a precision, to_chars gives the shortest digits that read back to the same float:
    // 0.1f becomes 0.1. It adds no terminating zero, hence the append up to r.ptr.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

}  // namespace

std::string escape_export_text(std::string_view text, bool in_declaration) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b >= 0x80) {
            const size_t n = utf8_sequence(text.substr(i));
            // An invalid byte is escaped alone and the scan resumes at the next one, so a valid
            // character right after it is kept whole.
            if (n == 0) {
                append_hex(out, b);
                ++i;
            } else {
                out.append(text.substr(i, n));
                i += n;
            }
            continue;
        }
        ++i;
        // Doubled in both modes, so that a literal \x41 in the text is not read back as the letter
        // A.
        if (b == '\\') {
            out += "\\\\";
        } else if (in_declaration) {
            // export_declaration_pairs looks for =" and the closing quote, and "?>" would end the
            // instruction, so these bytes cannot stand as they are. References are not expanded
            // inside an instruction, which is why a tab becomes \x09 here but &#9; in an
            // attribute.
            if (b <= ' ' || b == '=' || b == '"' || b == '>' || b == 0x7f)
                append_hex(out, b);
            else
                out += static_cast<char>(b);
        } else if (b == '\t' || b == '\n' || b == '\r') {
            out += "&#" + std::to_string(b) + ";";
        } else if (b < 0x20) {
            // XML 1.0 forbids these even as character references, so the backslash form is the
            // only way to carry them.
            append_hex(out, b);
        } else if (b == '&') {
            out += "&amp;";
        } else if (b == '<') {
            out += "&lt;";
        } else if (b == '>') {
            out += "&gt;";
        } else if (b == '"') {
            out += "&quot;";
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

// Works from left to right and consumes each escape whole: \\x41 gives \x41, not a backslash and
// A. Entities such as &amp; are left alone, being the XML parser's business.
std::string unescape_export_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            if (text[i + 1] == '\\') {
                out += '\\';
                ++i;
                continue;
            }
            // Both digits must be present; \x4 at the end of the text stays as written. With the
            // loop's own step, i += 3 skips all four characters.
            if (text[i + 1] == 'x' && i + 3 < text.size()) {
                const int hi = hex_digit(text[i + 2]), lo = hex_digit(text[i + 3]);
                if (hi >= 0 && lo >= 0) {
                    out += static_cast<char>(hi * 16 + lo);
                    i += 3;
                    continue;
                }
            }
        }
        out += text[i];
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> export_declaration_pairs(std::string_view data) {
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t i = 0;
    for (;;) {
        while (i < data.size() &&
               (data[i] == ' ' || data[i] == '\t' || data[i] == '\n' || data[i] == '\r'))
            ++i;
        // For name="size" kind="number", eq is 4 and end is 10, giving name and size; i moves to
        // 11 and the blank there is skipped in the next round.
        const size_t eq = data.find("=\"", i);
        if (i >= data.size() || eq == std::string_view::npos) break;
        const size_t end = data.find('"', eq + 2);
        if (end == std::string_view::npos) break;
        const std::string_view key = data.substr(i, eq - i);
        // Tested before unescaping, so a blank written as \x20 is accepted in a key while a raw
        // one ends the list.
        if (key.empty() || key.find_first_of(" \t\r\n\"") != std::string_view::npos) break;
        pairs.emplace_back(unescape_export_text(key),
                           unescape_export_text(data.substr(eq + 2, end - eq - 2)));
        i = end + 1;
    }
    return pairs;
}

bool export_tree(const tree& t, const std::string& path, std::string& error) {
    sink file(path);
    std::string& out = file.out();
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?";
    out += export_target;
    out += " version=\"1\"?>\n";

    std::vector<written_column> columns;
    std::set<std::string> attributes;
    for (size_t i = 0; i < t.column_count(); ++i) {
        const column* c = t.get_column(i);
        if (c == &t.child || c == &t.next || c == &t.last || c == &t.parent) continue;
        written_column w{c, dynamic_cast<const column_of<float>*>(c),
                         dynamic_cast<const column_of<std::string>*>(c), c->name};
        // Unsigned columns are declared as numbers although w.number is null for them.
        const bool number = w.number || dynamic_cast<const column_of<unsigned>*>(c);
        // The first column with a given name keeps it. A second "size" at place 7 is written as
        // c7, where the place also counts the link columns skipped above.
        if (!plain_name(w.attribute) || attributes.count(w.attribute))
            w.attribute = std::to_string(i).insert(0, 1, 'c');
        attributes.insert(w.attribute);
        out += "<?";
        out += export_column_target;
        out += " name=\"" + escape_export_text(c->name, true) + "\" kind=\"" +
               (number ? "number" : "text") + "\"";
        if (w.attribute != c->name) out += " attribute=\"" + w.attribute + "\"";
        for (const auto& [key, value] : c->properties) {
            out += ' ';
            out += escape_export_text(key, true);
            out += "=\"";
            out += escape_export_text(value, true);
            out += '"';
        }
        out += "?>\n";
        columns.push_back(std::move(w));
    }

    unsigned open = 0;  // elements open, which are the ancestors of the next node
    t.walk(0, [&](unsigned node, unsigned level) {
        // Closes the elements that are not ancestors of this node. For levels 0, 1, 2, 1 with a
        // leaf at level 2, two elements are open at the last node and one is closed. This needs
        // parents to be visited before their children.
        for (; open > level; --open) out += "</node>\n";
        out += "<node";
        for (const written_column& w : columns) {
            if (!w.c->is_defined(node)) continue;
            out += ' ';
            out += w.attribute;
            out += "=\"";
            if (w.number)
                append_float(out, (*w.number)[node]);
            else if (w.text)
                out += escape_export_text((*w.text)[node]);
            else
                out += escape_export_text(w.c->get_value_string(node));
            out += '"';
        }
        if (t.is_leaf(node)) {
            out += "/>\n";
        } else {
            out += ">\n";
            ++open;
        }
        file.flush_if_full();
    });
    // The walk ends inside the last branch, so its ancestors, up to the root, are closed here.
    for (; open > 0; --open) out += "</node>\n";
    return file.close(error);
}

}  // namespace lumara
