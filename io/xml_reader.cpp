#include "io/xml_reader.h"

#include <expat.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "io/memory_guard.h"
#include "io/report.h"
#include "table/number.h"

namespace lumara {

namespace {

// Where the values of one attribute name go.
struct attribute_target {
    column_of<float>* number = nullptr;
    column_of<std::string>* text = nullptr;  // both null: ignored (link columns)
};

// The column an attribute fills: its own name, except that the program keeps
// "type" for the categories of files, so a document's "type" goes to
// "type_attr" and, to keep every attribute apart, any "type_attr",
// "type_attr_attr", ... gains one more "_attr".
std::string column_name(std::string_view attribute) {
    constexpr std::string_view reserved = "type", suffix = "_attr";
    if (!attribute.starts_with(reserved)) return std::string(attribute);
    std::string_view rest = attribute.substr(reserved.size());
    while (rest.starts_with(suffix)) rest.remove_prefix(suffix.size());
    std::string name(attribute);
    if (rest.empty()) name += suffix;
    return name;
}

struct string_hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct reading_state {
    tree& t;
    column_of<std::string>* tag;
    XML_Parser parser = nullptr;
    std::vector<unsigned> open;
    // The column of every attribute seen so far (and every column that
    // existed), by column name.
    std::unordered_map<std::string, attribute_target, string_hash, std::equal_to<>> by_name;
    // The target of the attribute at each position of the last element seen
    // there: documents repeat their attributes in the same order, so this
    // usually answers with one string comparison.
    std::vector<std::pair<std::string, attribute_target>> by_position;
    MemoryGuard guard;
    std::string failure;  // why reading stopped early, empty while all is well
    size_t elements = 0;

    reading_state(tree& tr, column_of<std::string>* tg) : t(tr), tag(tg) {
        for (size_t i = 0; i < t.column_count(); ++i) {
            column* c = t.get_column(i);
            attribute_target target;
            target.number = dynamic_cast<column_of<float>*>(c);
            target.text = dynamic_cast<column_of<std::string>*>(c);
            by_name.emplace(c->name, target);  // the first column of a name wins
        }
    }

    void stop(std::string why) {
        if (failure.empty()) failure = std::move(why);
        XML_StopParser(parser, XML_FALSE);
    }

    const attribute_target& target_of(size_t position, const char* name, const char* value) {
        if (position < by_position.size() &&
            std::strcmp(by_position[position].first.c_str(), name) == 0)
            return by_position[position].second;
        const std::string target_name = column_name(name);
        auto it = by_name.find(target_name);
        if (it == by_name.end()) {
            attribute_target target;
            column* c;
            if (is_number(value)) {
                c = target.number = new column_of<float>(target_name, 10, 0.0f);
            } else {
                c = target.text = new column_of<std::string>(target_name, 10, std::string());
            }
            // add_node has just sized every column to the node count, which
            // is therefore the table's row count: size the new column to it
            // directly instead of scanning every column per new name.
            t.append_column(c);
            c->resize(t.node_count());
            it = by_name.emplace(target_name, target).first;
        }
        if (position >= by_position.size()) by_position.resize(position + 1);
        by_position[position].first = name;
        by_position[position].second = it->second;
        return it->second;
    }
};

void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& s = *static_cast<reading_state*>(data);
    if (!s.failure.empty()) return;
    try {
        if (s.guard.due() && s.guard.exceeded()) {
            s.stop("after " + std::to_string(s.elements) + " elements: memory is running out (" +
                   s.guard.describe() + ")");
            return;
        }
        const unsigned n = s.t.add_node(s.open.back());
        s.open.push_back(n);
        ++s.elements;
        s.tag->set(n) = name;
        for (size_t k = 0; attributes[2 * k]; ++k) {
            const char* value = attributes[2 * k + 1];
            const attribute_target& target = s.target_of(k, attributes[2 * k], value);
            if (target.number) {
                double d;
                parse_double(value, d);
                target.number->set(n) = static_cast<float>(d);
            } else if (target.text) {
                target.text->set(n) = value;
            }
        }
    } catch (const std::bad_alloc&) {
        s.stop("after " + std::to_string(s.elements) + " elements: out of memory");
    } catch (const std::exception& e) {
        s.stop("after " + std::to_string(s.elements) + " elements: " + e.what());
    }
}

void XMLCALL on_end(void* data, const XML_Char*) {
    auto& s = *static_cast<reading_state*>(data);
    if (s.open.size() > 1) s.open.pop_back();
}

bool gzip_failed(gzFile f, const std::string& path) {
    int code = Z_OK;
    std::string message = gzerror(f, &code);
    if (code == Z_OK || code == Z_STREAM_END) return false;
    if (code == Z_ERRNO) message = std::strerror(errno);
    // zlib puts the path in front of its own messages.
    if (message.compare(0, path.size() + 2, path + ": ") == 0) message.erase(0, path.size() + 2);
    report_line(printable(path) + ": cannot read the compressed data: " + message);
    return true;
}

// After the document failed to parse, a compressed file is read to its end:
// when the real cause is a damaged stream (which zlib only notices at its
// check sum), the user is told so.
bool gzip_damaged(gzFile f, const std::string& path) {
    if (gzdirect(f)) return false;
    char sink[65536];
    int n;
    while ((n = gzread(f, sink, sizeof sink)) > 0) {
    }
    return gzip_failed(f, path);
}

}  // namespace

int read_xml_tree(const std::string& path, tree& t) {
    column_of<std::string>* tag = t.find_column_of<std::string>("tag");
    if (!tag) {
        tag = new column_of<std::string>("tag", 10, std::string());
        t.add_column(tag);
    }
    if (tag->size() == 0) tag->resize(1);
    tag->set(0) = path;

    struct stat st {};
    if (path.empty() || (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
        return static_cast<int>(t.node_count());
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return static_cast<int>(t.node_count());

    reading_state state(t, tag);
    state.open.push_back(0);
    state.parser = XML_ParserCreate(nullptr);
    if (!state.parser) {
        report_line(printable(path) + ": out of memory");
        gzclose(f);
        return static_cast<int>(t.node_count());
    }
    XML_SetUserData(state.parser, &state);
    XML_SetElementHandler(state.parser, on_start, on_end);

    bool compressed_error = false;
    char buffer[1024];
    for (;;) {
        int n = gzread(f, buffer, sizeof buffer);
        if (n < 0) {
            compressed_error = gzip_failed(f, path);
            break;
        }
        const bool last = n < static_cast<int>(sizeof buffer);
        // A truncated compressed file reads like a clean end: ask zlib.
        if (last && gzip_failed(f, path)) {
            compressed_error = true;
            break;
        }
        if (XML_Parse(state.parser, buffer, n, last) == XML_STATUS_ERROR) {
            if (!state.failure.empty()) {
                report_line("Stopped reading " + printable(path) + " " + state.failure);
            } else {
                char line[512];
                std::snprintf(line, sizeof line, "%s at line %lu",
                              XML_ErrorString(XML_GetErrorCode(state.parser)),
                              static_cast<unsigned long>(XML_GetCurrentLineNumber(state.parser)));
                report_line(line);
            }
            compressed_error = gzip_damaged(f, path);
            break;
        }
        if (last) break;
    }
    const int closed = gzclose(f);
    if (!compressed_error && closed == Z_BUF_ERROR)
        report_line(printable(path) + ": cannot read the compressed data: unexpected end of file");
    XML_ParserFree(state.parser);

    tag->invalidate_range();
    for (auto& [name, target] : state.by_name) {
        if (target.number) target.number->invalidate_range();
        if (target.text) target.text->invalidate_range();
    }
    return static_cast<int>(t.node_count());
}

}  // namespace lumara
