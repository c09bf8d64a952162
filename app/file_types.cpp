/*
 * Turns the names in a tree into file type numbers stored in a float column. The numbers come from
 * one of two sources: a table of words and numbers read from a text file, or the filename patterns
 * of the MIME database, whose media types are reduced to a handful of categories. A table that
 * opens is preferred, and the database is read when none does; the chosen source is then asked for
 * one value per name. Pattern files must be loaded in order of precedence, because an earlier file
 * beats a later one. Callers that classify many names pass the same scratch object along, which
 * remembers the last answer for names with the same ending.
 */
#include "app/file_types.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "table/number.h"

namespace lumara {

namespace {

// isspace of the classic locale.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The next white-space separated word at or after `i`, or an empty view at
// the end of the text.
std::string_view next_word(std::string_view text, size_t& i) {
    while (i < text.size() && is_space(text[i])) ++i;
    // On return `i` stands right after the word, not after the white space that follows it;
    // load_text relies on this to know where a word ended.
    size_t start = i;
    while (i < text.size() && !is_space(text[i])) ++i;
    return text.substr(start, i - start);
}

// A whole word as a decimal int with an optional sign.
bool parse_int(std::string_view word, int& out) {
    // from_chars takes a minus sign but no plus, so the plus is removed here. Without the second
    // test "+-5" would then be read as -5.
    if (!word.empty() && word[0] == '+') {
        word.remove_prefix(1);
        if (!word.empty() && word[0] == '-') return false;
    }
    if (word.empty()) return false;
    // The end pointer must reach the end of the word, which refuses "12x"; a number too large for
    // an int is refused through the error code.
    auto r = std::from_chars(word.data(), word.data() + word.size(), out);
    return r.ec == std::errc() && r.ptr == word.data() + word.size();
}

// A word for a one-line message: quoted, escaped and cut to a sane length.
std::string quoted(std::string_view word) {
    // The cut is made on the raw bytes before escaping, so that it cannot split an escape
    // sequence; the text shown may therefore be longer than 60 characters.
    constexpr size_t longest = 60;
    std::string shown = printable(word.substr(0, longest));
    return "\"" + shown + (word.size() > longest ? "...\"" : "\"");
}

// An empty result is ambiguous, so `opened` tells a file that could not be opened from one with
// nothing in it.
std::string read_whole(const std::string& path, bool& opened) {
    std::ifstream in(path, std::ios::binary);
    opened = static_cast<bool>(in);
    if (!opened) return std::string();
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Bytes outside A to Z stay as they are, so UTF-8 sequences survive and the length does not
// change. mime_globs::find needs that, since it uses the same offsets in a name and in its
// lower-case form.
char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

void lower_into(std::string_view text, std::string& out) {
    out.assign(text);
    for (char& c : out) c = ascii_lower(c);
}

// The backslash counts too: a pattern with an escape cannot be compared literally, so it must not
// pass for plain text.
bool has_wildcard(std::string_view pattern) {
    return pattern.find_first_of("*?[\\") != std::string_view::npos;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// An environment variable, or empty when unset.
std::string environment(const char* name) {
    // getenv returns null for an unset variable, which std::string must not be built from. Unset
    // and set to nothing look the same to callers.
    const char* v = std::getenv(name);
    return v ? v : "";
}

// A base folder of the XDG rules: the variable when it holds an absolute
// path, else HOME followed by `fallback` (nothing without HOME).
std::string xdg_home(const char* variable, const char* fallback) {
    // A relative path is treated as if the variable were unset, so the fallback under HOME is used
    // instead.
    std::string v = environment(variable);
    if (!v.empty() && v[0] == '/') return v;
    std::string home = environment("HOME");
    return home.empty() ? std::string() : home + fallback;
}

bool in_list(std::string_view word, std::initializer_list<std::string_view> list) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

bool starts_with_any(std::string_view word, std::initializer_list<std::string_view> prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](std::string_view p) { return word.starts_with(p); });
}

// The subtypes of "application/" and "text/" by category.
int application_category(std::string_view sub) {
    // The tests run from here down and the first hit decides. The font test looks anywhere in the
    // subtype, so it has to be borne in mind when a subtype containing "font" is added to a list
    // below.
    if (sub.find("font") != std::string_view::npos || sub == "vnd.ms-opentype")
        return file_category::font;
    if (in_list(sub, {"x-executable", "x-pie-executable", "x-sharedlib", "x-shared-library-la",
                      "x-object", "x-archive", "x-ms-dos-executable", "x-msdownload",
                      "vnd.microsoft.portable-executable", "x-msi", "x-mach-binary", "x-java",
                      "x-python-bytecode", "vnd.appimage", "x-iso9660-appimage",
                      "x-nintendo-3ds-executable", "x-elf", "x-dosexec"}))
        return file_category::program;
    // Exact names first, then prefixes for the office families with many variants:
    // "vnd.oasis.opendocument.text" matches through its prefix without being listed.
    if (in_list(sub, {"pdf",
                      "postscript",
                      "rtf",
                      "msword",
                      "msword-template",
                      "epub+zip",
                      "vnd.ms-xpsdocument",
                      "oxps",
                      "x-dvi",
                      "x-bzdvi",
                      "x-gzdvi",
                      "x-bzpdf",
                      "x-gzpdf",
                      "x-lzpdf",
                      "x-xzpdf",
                      "x-bzpostscript",
                      "x-gzpostscript",
                      "x-mobipocket-ebook",
                      "vnd.amazon.mobi8-ebook",
                      "x-fictionbook+xml",
                      "x-zip-compressed-fb2",
                      "vnd.comicbook+zip",
                      "vnd.comicbook-rar",
                      "x-cbt",
                      "x-cb7",
                      "x-abiword",
                      "x-mswrite",
                      "vnd.wordperfect",
                      "vnd.lotus-wordpro",
                      "vnd.ms-works",
                      "vnd.ms-publisher",
                      "vnd.ms-access",
                      "x-lyx",
                      "x-troff-man",
                      "json",
                      "xml",
                      "x-yaml",
                      "toml",
                      "xhtml+xml",
                      "x-docbook+xml",
                      "vnd.apple.pages",
                      "vnd.apple.numbers",
                      "vnd.apple.keynote",
                      "x-gnumeric",
                      "x-tex-gf",
                      "x-tex-pk",
                      "mbox",
                      "x-subrip",
                      "x-gettext-translation-template"}) ||
        starts_with_any(sub, {"vnd.oasis.opendocument.", "vnd.openxmlformats-officedocument.",
                              "vnd.ms-excel", "vnd.ms-powerpoint", "vnd.ms-word", "vnd.ms-visio",
                              "vnd.sun.xml.", "vnd.stardivision."}))
        return file_category::document;
    if (in_list(
            sub,
            {"javascript", "ecmascript",    "x-javascript",   "x-shellscript", "x-csh",
             "x-perl",     "x-ruby",        "x-php",          "x-awk",         "x-m4",
             "sql",        "x-gdscript",    "x-godot-shader", "x-asp",         "vnd.coffeescript",
             "x-glade",    "x-gtk-builder", "x-designer",     "x-ipynb+json",  "x-markaby",
             "x-tcl"}))
        return file_category::source;
    // The two endings after the list catch compressed forms that are not named in it:
    // "x-bzip-compressed-tar" is an archive through "-compressed-tar".
    if (in_list(sub, {"zip",
                      "gzip",
                      "x-gzip",
                      "x-tar",
                      "x-gtar",
                      "x-ustar",
                      "x-bzip",
                      "x-bzip2",
                      "x-bzip3",
                      "x-xz",
                      "x-lzma",
                      "x-lzip",
                      "x-lz4",
                      "x-lzop",
                      "x-tzo",
                      "x-lrzip",
                      "zstd",
                      "x-zstd",
                      "x-compress",
                      "x-tarz",
                      "x-7z-compressed",
                      "vnd.rar",
                      "x-rar",
                      "x-rar-compressed",
                      "x-cpio",
                      "x-bcpio",
                      "x-sv4cpio",
                      "x-sv4crc",
                      "x-arj",
                      "x-lha",
                      "x-lhz",
                      "x-ace",
                      "x-alz",
                      "x-stuffit",
                      "x-zoo",
                      "x-xar",
                      "x-shar",
                      "x-dar",
                      "x-pak",
                      "x-qpress",
                      "x-par2",
                      "zlib",
                      "x-rpm",
                      "x-source-rpm",
                      "vnd.debian.binary-package",
                      "x-java-archive",
                      "java-archive",
                      "vnd.android.package-archive",
                      "vnd.ms-cab-compressed",
                      "x-cd-image",
                      "x-apple-diskimage",
                      "vnd.flatpak",
                      "vnd.snap",
                      "vnd.squashfs",
                      "x-ms-wim",
                      "x-xpinstall",
                      "x-java-pack200",
                      "x-asar"}) ||
        sub.ends_with("-compressed-tar") || sub.ends_with("-compressed"))
        return file_category::archive;
    // Reached by subtypes no list knows, "octet-stream" for one.
    return file_category::other;
}

// Text is a document unless it is recognised as source code: "x-csrc" and "x-chdr" match by their
// endings, "x-python" by the list, while "plain" falls through to document.
int text_category(std::string_view sub) {
    // RPM package build recipes ("x-rpm-" followed by the recipe's kind).
    if (sub.ends_with("src") || sub.ends_with("hdr") || sub.ends_with("-src") ||
        sub.starts_with("x-rpm-") ||
        in_list(sub, {"css",          "rust",      "tcl",          "vbscript",
                      "javascript",   "x-python",  "x-python3",    "x-java",
                      "x-go",         "x-lua",     "x-csharp",     "x-dart",
                      "x-kotlin",     "x-scala",   "x-haskell",    "x-literate-haskell",
                      "x-ocaml",      "x-erlang",  "x-elixir",     "x-common-lisp",
                      "x-emacs-lisp", "x-scheme",  "x-fortran",    "x-pascal",
                      "x-vala",       "x-genie",   "x-groovy",     "x-gradle",
                      "x-makefile",   "x-cmake",   "x-meson",      "x-scons",
                      "x-matlab",     "x-crystal", "x-eiffel",     "x-cobol",
                      "x-idl",        "x-moc",     "x-qml",        "x-sass",
                      "x-scss",       "x-twig",    "x-verilog",    "x-vhdl",
                      "x-sagemath",   "x-patch",   "x-modelica",   "x-ooc",
                      "x-uil",        "x-dcl",     "x-dsl",        "x-kaitai-struct",
                      "x-gherkin",    "x-ocl",     "x-mof",        "x-nim",
                      "x-zig",        "x-swift",   "x-typescript", "x-perl",
                      "x-ruby",       "x-php",     "x-shellscript"}))
        return file_category::source;
    return file_category::document;
}

// Whether the comma-separated flags hold "cs".
bool case_sensitive_flag(std::string_view flags) {
    // Each turn compares one whole flag, so "cs" is found in "a,cs" but not in "acs". With no
    // comma left, substr takes the rest and the loop ends after that comparison.
    while (!flags.empty()) {
        size_t comma = flags.find(',');
        if (flags.substr(0, comma) == "cs") return true;
        if (comma == std::string_view::npos) break;
        flags.remove_prefix(comma + 1);
    }
    return false;
}

}  // namespace

namespace file_category {
const std::string& names() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The names are separated by newlines, with none after the last.
    static const std::string text =
        "other\nfolder\narchive\nimage\naudio\nvideo\ndocument\nsource code\n"
        "program or library\nfont";
    return text;
}
}  // namespace file_category

// Splits at the first slash and compares in the case given: "application/zip" has the major part
// "application" and the subtype "zip", which makes it an archive. A type without a slash, or with
// a major part not tested here, such as "inode/directory", is other.
int category_of_media_type(std::string_view type) {
    const size_t slash = type.find('/');
    if (slash == std::string_view::npos) return file_category::other;
    const std::string_view major = type.substr(0, slash), sub = type.substr(slash + 1);
    if (major == "image") return file_category::image;
    if (major == "audio") return file_category::audio;
    if (major == "video") return file_category::video;
    if (major == "font") return file_category::font;
    if (major == "text") return text_category(sub);
    if (major == "message") return file_category::document;
    if (major == "application") return application_category(sub);
    return file_category::other;
}

// ---- the MIME database's patterns --------------------------------------------

bool mime_globs::load(const std::string& path) {
    // The result says whether the file could be opened, not whether it held a usable pattern. A
    // file that cannot be opened leaves the patterns and the generation untouched.
    bool opened = false;
    const std::string text = read_whole(path, opened);
    if (opened) load_text(text);
    return opened;
}

// Adds the patterns of one file to those already held. One call must stand for one file, because
// the generation counted up here is what decides between weight and file order when two patterns
// collide.
void mime_globs::load_text(std::string_view text) {
    ++generation_;
    // Types marked "__NOGLOBS__" are collected here and join cleared_ after the loop. The mark
    // thus shuts out patterns of later files while this file's own patterns for the type are still
    // taken, whether they stand before or after the mark.
    std::vector<std::string> cleared_here;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline uses up all the remaining text, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;
        // weight:type:pattern[:flags[:...]]
        std::string_view fields[4];
        size_t n = 0;
        // Splits off at most four fields; whatever follows the fourth colon is ignored. A line
        // that ends early leaves n below 4, and the test below refuses it when n is below 3.
        for (; n < 4 && !line.empty(); ++n) {
            size_t colon = line.find(':');
            fields[n] = line.substr(0, colon);
            line.remove_prefix(colon == std::string_view::npos ? line.size() : colon + 1);
        }
        int weight = 0;
        if (n < 3 || !parse_int(fields[0], weight) || fields[1].empty() || fields[2].empty())
            continue;
        const std::string type(fields[1]);
        // An earlier file has withdrawn this type from the files after it.
        if (cleared_.count(type)) continue;
        if (fields[2] == "__NOGLOBS__") {
            cleared_here.push_back(type);
            continue;
        }
        // The index is the size of types_ before the push, so types_ and categories_ must grow
        // together: a match carries this one number for both. The category is worked out once per
        // type here, which leaves a plain array read for each name later.
        auto [it, added] = type_index_.emplace(type, static_cast<std::uint32_t>(types_.size()));
        if (added) {
            types_.push_back(type);
            categories_.push_back(static_cast<signed char>(category_of_media_type(type)));
        }
        // For "50:text/x-c++src:*.C:cs" this passes the pattern "*.C", true for case sensitivity,
        // and a match of weight 50.
        add(fields[2], n > 3 && case_sensitive_flag(fields[3]),
            match{weight, generation_, it->second});
    }
    cleared_.insert(cleared_here.begin(), cleared_here.end());
}

// Gives a key's place in a small filter: the length, capped at 31, picks the word and the low six
// bits of the first byte pick the bit. "tar.gz" has length 6 and 't' is 116, so its bit is 52. The
// digit '4' shares that bit, which is harmless: a set bit means "perhaps", and the map then
// decides. The key must be in lower case both when stored and when looked up.
std::pair<size_t, std::uint64_t> mime_globs::filter_bit(std::string_view key) {
    const size_t length = std::min<size_t>(key.size(), 31);
    return {length,
            std::uint64_t{1} << (key.empty() ? 0 : static_cast<unsigned char>(key[0]) & 63)};
}

// Reduces a pattern to a literal key in one of three maps, so that a lookup needs hash searches
// rather than pattern matching. The key is filed in lower case while its original spelling goes to
// patterns::add, which needs it for case-sensitive patterns.
void mime_globs::add(std::string_view pattern, bool case_sensitive, const match& m) {
    pattern_map* map = nullptr;
    key_filter* filter = nullptr;
    std::string_view key;
    constexpr std::string_view digits = ".[0-9]*";
    if (!has_wildcard(pattern)) {
        map = &whole_;
        filter = &whole_keys_;
        key = pattern;
    } else if (pattern.starts_with("*.") && !has_wildcard(pattern.substr(2))) {
        map = &suffix_;
        filter = &suffix_keys_;
        // "*.tar.gz" is kept under "tar.gz", without the star and its dot.
        key = pattern.substr(2);
    } else if (pattern.starts_with("*.") && pattern.ends_with(digits) &&
               pattern.size() > 2 + digits.size() &&
               !has_wildcard(pattern.substr(2, pattern.size() - 2 - digits.size()))) {
        map = &versioned_;
        filter = &versioned_keys_;
        // "*.so.[0-9]*" has 11 characters; without the leading 2 and the 7 of `digits` the key is
        // "so". The size test above keeps this subtraction from wrapping for "*.[0-9]*", which has
        // 8 characters and no key between.
        key = pattern.substr(2, pattern.size() - 2 - digits.size());
    } else {
        return;  // a form not worth a matcher of its own
    }
    std::string lower;
    lower_into(key, lower);
    (*map)[lower].add(key, case_sensitive, m);
    // Any change to the patterns needs a new name: a name_scratch filled earlier holds a pointer
    // to a match and an answer that may no longer apply.
    name_ = patterns_name();
    // The filter must learn of the key as well as the map, otherwise find would skip the map and
    // never see this pattern.
    const auto [length, bit] = filter_bit(lower);
    (*filter)[length] |= bit;
}

void mime_globs::patterns::add(std::string_view spelling, bool case_sensitive, const match& m) {
    // Within one file the heavier pattern wins; an earlier file always does.
    auto replaces = [&](const match& old) {
        // With equal weights the first one stays. Weights 50 and then 60 in one file leave 60; a
        // weight of 80 from a later file changes nothing, because its generation differs.
        return old.generation == m.generation && m.weight > old.weight;
    };
    // Patterns that ignore case share a single slot, since their spellings differ at most in
    // capitals under this key.
    if (!case_sensitive) {
        if (!any_case || replaces(ignoring_case)) ignoring_case = m;
        any_case = true;
        return;
    }
    // Case-sensitive patterns compete only with the same spelling, so "C" and "c" can lead to
    // different types under the one key "c".
    for (auto& [s, old] : exact)
        if (s == spelling) {
            if (replaces(old)) old = m;
            return;
        }
    exact.emplace_back(std::string(spelling), m);
}

// An exact spelling wins over the pattern that ignores case, whatever their weights or files. The
// pointer refers to storage inside this object and must not be kept across a later add.
const mime_globs::match* mime_globs::patterns::find(std::string_view spelling) const {
    for (const auto& [s, m] : exact)
        if (s == spelling) return &m;
    return any_case ? &ignoring_case : nullptr;
}

// Lists the user's own folder before the system ones, because load_text lets the earlier file win.
// Returns the paths that were opened, in that order.
std::vector<std::string> mime_globs::load_system() {
    std::vector<std::string> folders;
    const std::string home = xdg_home("XDG_DATA_HOME", "/.local/share");
    if (!home.empty()) folders.push_back(home);
    std::string dirs = environment("XDG_DATA_DIRS");
    if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
    // Splits at colons; the bound includes the size itself so that the last piece is handled like
    // the others. Empty and relative pieces are dropped.
    for (size_t start = 0; start <= dirs.size();) {
        size_t colon = dirs.find(':', start);
        if (colon == std::string::npos) colon = dirs.size();
        std::string folder = dirs.substr(start, colon - start);
        if (!folder.empty() && folder[0] == '/') folders.push_back(folder);
        start = colon + 1;
    }
    std::vector<std::string> read;
    // Trailing slashes go first, so that "/usr/share/" and "/usr/share" give the same path and the
    // file is not read twice.
    for (std::string& folder : folders) {
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        const std::string path = folder + "/mime/globs2";
        if (std::find(read.begin(), read.end(), path) == read.end() && load(path))
            read.push_back(path);
    }
    return read;
}

// Tries the whole name, then its endings from longest to shortest, then the versioned form, and
// returns the first hit or null. The pointer leads into the maps and holds until the patterns
// change. The scratch is written to, so threads must not share one.
const mime_globs::match* mime_globs::find(std::string_view name, name_scratch& scratch) const {
    // Most names have no capital: they serve as their own lower case.
    std::string_view low = name;
    if (std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
        lower_into(name, scratch.lower);
        low = scratch.lower;
    }
    // The same part of the name in its own spelling and in lower case.
    auto look = [&](const pattern_map& map, const key_filter& filter, size_t from,
                    size_t length) -> const match* {
        // Offsets found in `name` are valid in `low` because both have the same length. The map is
        // searched in lower case, and the original spelling is handed on to choose between
        // case-sensitive patterns.
        const std::string_view key = low.substr(from, length);
        const auto [size, bit] = filter_bit(key);
        if (!(filter[size] & bit)) return nullptr;
        auto it = map.find(key);
        return it == map.end() ? nullptr : it->second.find(name.substr(from, length));
    };
    // This comes before the remembered answer because it depends on the whole name, which the
    // scratch does not record.
    if (const match* m = look(whole_, whole_keys_, 0, name.size())) return m;
    // Past the whole name, only the part from the first dot counts: the
    // last name's answer holds for the same part.
    const size_t first_dot = name.find('.');
    if (first_dot == std::string_view::npos) return nullptr;
    const std::string_view tail = name.substr(first_dot);
    // After "a.tar.gz", the name "b.tar.gz" has the same tail and is answered here. The stamp must
    // match as well, since the scratch may have been used with other patterns. A remembered null
    // is an answer too.
    if (scratch.of == name_.value && scratch.tail == tail)
        return static_cast<const match*>(scratch.match);
    auto by_suffix = [&]() -> const match* {
        // The longest suffix first: "a.tar.gz" is a compressed tar before
        // it is a gzip file.
        for (size_t dot = first_dot; dot != std::string_view::npos; dot = name.find('.', dot + 1))
            if (const match* m = look(suffix_, suffix_keys_, dot + 1, std::string_view::npos))
                return m;
        // "libz.so.1.2.13": a dot followed by a digit, after ".so".
        if (versioned_.empty()) return nullptr;
        // Holds the dot before the current one, so that the part between the two can be looked up.
        // In "libz.so.1.2.13" the dots are at 4, 7, 9 and 11; at 7 a digit follows and the part
        // from 5 to 6 is "so".
        size_t previous = std::string_view::npos;
        for (size_t dot = first_dot; dot != std::string_view::npos;
             previous = dot, dot = name.find('.', dot + 1)) {
            // The first dot is skipped because the pattern also wants a dot in front of the key:
            // "so.1" does not match "*.so.[0-9]*". The step of the loop still records that dot as
            // `previous`.
            if (previous == std::string_view::npos || dot + 1 >= name.size() ||
                !is_digit(name[dot + 1]))
                continue;
            if (const match* m =
                    look(versioned_, versioned_keys_, previous + 1, dot - previous - 1))
                return m;
        }
        return nullptr;
    };
    const match* m = by_suffix();
    // The tail is copied, as the scratch outlives the name it came from.
    scratch.tail.assign(tail);
    scratch.match = m;
    scratch.of = name_.value;
    return m;
}

// Numbers start at 1 and are unique in the process; the atomic keeps two threads that build
// patterns at the same time from getting the same one.
std::uint64_t mime_globs::patterns_name::next() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

std::string_view mime_globs::media_type(std::string_view name) const {
    // A scratch of its own makes each call independent, at the price of remembering nothing
    // between calls; loops over many names should pass theirs.
    name_scratch scratch;
    return media_type(name, scratch);
}

// The view points into types_, so it must not be kept across a later load. It is empty when no
// pattern matches.
std::string_view mime_globs::media_type(std::string_view name, name_scratch& scratch) const {
    const match* m = find(name, scratch);
    return m ? std::string_view(types_[m->type]) : std::string_view();
}

int mime_globs::category(std::string_view name, name_scratch& scratch) const {
    if (name.empty()) return file_category::other;
    // A trailing slash marks a folder and is tested before the patterns, so "old.zip/" is a folder
    // and not an archive.
    if (name.back() == '/') return file_category::folder;
    const match* m = find(name, scratch);
    return m ? static_cast<int>(categories_[m->type]) : static_cast<int>(file_category::other);
}

int mime_globs::category(std::string_view name) const {
    name_scratch scratch;
    return category(name, scratch);
}

// Counts what is kept, not the lines read: patterns that replaced one another count once, and
// forms that add() turned away do not count.
size_t mime_globs::size() const {
    size_t n = 0;
    for (const pattern_map* map : {&whole_, &suffix_, &versioned_})
        for (const auto& [key, p] : *map) n += (p.any_case ? 1 : 0) + p.exact.size();
    return n;
}

// ---- where the categories come from ------------------------------------------

file_categories file_categories::of_table(file_type_table table, std::string path) {
    file_categories c;
    // Held by shared pointer to const, so copies of the file_categories share one table instead of
    // duplicating it.
    c.table_ = std::make_shared<const file_type_table>(std::move(table));
    c.sources_.push_back(std::move(path));
    return c;
}

file_categories file_categories::of_globs(mime_globs globs, std::vector<std::string> files) {
    file_categories c;
    c.globs_ = std::make_shared<const mime_globs>(std::move(globs));
    c.sources_ = std::move(files);
    return c;
}

// The current folder's table comes first, then the one in the configuration folder, then the MIME
// database. The first table that opens ends the search, even if reading it stopped early. With
// `complaint` given, messages are put there, and it is empty when there is nothing to say; without
// it they go to standard error.
file_categories file_categories::find(std::string* complaint) {
    if (complaint) complaint->clear();
    std::vector<std::string> tables{"file_types.txt"};
    const std::string config = xdg_home("XDG_CONFIG_HOME", "/.config");
    if (!config.empty()) tables.push_back(config + "/lumara/file_types.txt");
    std::ostringstream messages;
    for (const std::string& path : tables) {
        file_type_table table;
        if (complaint ? table.load(path, messages) : table.load(path)) {
            if (complaint) *complaint = messages.str();
            return of_table(std::move(table), path);
        }
    }
    mime_globs globs;
    std::vector<std::string> files = globs.load_system();
    // The result is still usable without any patterns: files become other, and names ending in a
    // slash are still folders.
    if (files.empty()) {
        const char* missing =
            "No file_types.txt and no MIME database (mime/globs2 under XDG_DATA_HOME or "
            "XDG_DATA_DIRS): every file is of the type \"other\"\n";
        if (complaint)
            *complaint = missing;
        else
            std::cerr << missing;
    }
    return of_globs(std::move(globs), std::move(files));
}

float file_categories::value(std::string_view name, name_scratch& scratch) const {
    if (table_) {
        const int k = table_->classify(name);
        // Table numbers are shifted down by one: 5 gives 4, while 0 and 1 both give 0.
        return k == 0 ? 0.0f : static_cast<float>(k - 1);
    }
    return static_cast<float>(globs_ ? globs_->category(name, scratch) : file_category::other);
}

bool file_type_table::load(const std::string& file_name) {
    return load(file_name, std::cerr);
}

// False means the file could not be opened. A file whose reading stopped at a bad entry still
// returns true, with the reason written to `messages`.
bool file_type_table::load(const std::string& file_name, std::ostream& messages) {
    std::ifstream in(file_name, std::ios::binary);
    if (!in) return false;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    load_text(text, file_name, messages);
    return true;
}

void file_type_table::load_text(std::string_view text, const std::string& source) {
    load_text(text, source, std::cerr);
}

// Reads pairs of a word and a number, with line ends counting as plain white space. It stops at
// the first word without a proper number, and the pairs before it stay in the table.
void file_type_table::load_text(std::string_view text, const std::string& source,
                                std::ostream& messages) {
    size_t i = 0;
    for (;;) {
        std::string_view word = next_word(text, i);
        if (word.empty()) return;
        // Kept because the search for the number moves `i` over any white space after the word,
        // even when no number follows.
        size_t word_end = i;
        std::string_view number_word = next_word(text, i);
        int number = 0;
        if (parse_int(number_word, number)) {
            set(word, number);
            continue;
        }
        size_t at = number_word.empty() ? word_end : i;
        size_t line = 1 + std::count(text.begin(), text.begin() + at, '\n');
        messages << printable(source) << ":" << line << ": reading stopped at ";
        if (number_word.empty()) {
            messages << quoted(word) << ", which has no number after it\n";
        } else {
            messages << quoted(number_word) << ", which is not a number (after " << quoted(word)
                     << ")\n";
        }
        return;
    }
}

// A repeated key takes the newest number, so a later line overrides an earlier one.
void file_type_table::set(std::string_view key, int number) {
    auto it = entries_.find(key);
    if (it != entries_.end()) {
        it->second = number;
    } else {
        entries_.emplace(std::string(key), number);
    }
}

const int* file_type_table::find(std::string_view key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
}

// Looks up the part after the last dot, or the whole name when it has no dot, so that "Makefile"
// can be an entry. The comparison respects case.
int file_type_table::classify(std::string_view name) const {
    if (name.empty()) return none;
    if (name.back() == '/') return directory;
    size_t e = name.rfind('.');
    std::string_view key = e == std::string_view::npos ? name : name.substr(e + 1);
    const int* found = find(key);
    if (!found) return none;
    if (*found != wrapper) return *found;
    // One level of unwrapping: the extension before the wrapper decides.
    if (e == std::string_view::npos || e == 0) return wrapper;
    size_t d = name.rfind('.', e - 1);
    if (d == std::string_view::npos) return wrapper;
    // With "gz" as a wrapper and "c" as 8, "a.c.gz" looks up "c" and gives 8. "README.gz" has no
    // second dot and stays a wrapper, as does "a.gz.gz", because the inner result is not unwrapped
    // again.
    const int* inner = find(name.substr(d + 1, e - d - 1));
    return inner ? *inner : wrapper;
}

bool apply_file_types(tree& t) {
    return apply_file_types(t, "file_types.txt");
}

bool apply_file_types(tree& t, const std::string& table_path) {
    column_of<float>* type = type_column(t);
    if (!type) return false;
    column_of<std::string>* names = t.find_column_of<std::string>("name");
    file_type_table types;
    // The result is deliberately not part of the return value: without the file the table is
    // empty, and the names are classified all the same.
    types.load(table_path);
    classify_names(*names, *type, types);
    return true;
}

// Finds or makes the float column for the types, with room for the names there are. `rows` is a
// hint for a tree still being filled: when it exceeds the present number of names, a new column
// reserves that much at once. Null means the tree has no "name" column of strings.
column_of<float>* type_column(tree& t, size_t rows) {
    const column_of<std::string>* names = t.find_column_of<std::string>("name");
    if (!names) return nullptr;
    column_of<float>* type = t.find_column_of<float>(meta::type);
    if (!type) {
        type = new column_of<float>(meta::type, 10, 0.0f);
        if (rows > names->size()) type->reserve(rows);
        int existing = t.index_of_column(meta::type);  // a "type" column of another kind
        // A column of another kind is replaced at its own index, so the positions of the other
        // columns do not shift; the new one is brought to the tree's row count to match them.
        if (existing >= 0) {
            t.set_column(static_cast<size_t>(existing), type);
            type->resize(t.row_count());
        } else {
            t.add_column(type);
        }
    }
    type->add_property(meta::type, meta::categorical);
    type->reserve(names->size());
    return type;
}

void classify_names(column_of<std::string>& names, column_of<float>& type,
                    const file_type_table& types) {
    // The table is copied for this call, so the caller's table stays as it is.
    classify_names(names, type, file_categories::of_table(types, std::string()));
}

void classify_names(column_of<std::string>& names, column_of<float>& type,
                    const file_categories& categories) {
    const size_t n = names.size();
    // One scratch for the whole loop, so that neighbouring names with the same ending are answered
    // without a new search.
    name_scratch scratch;
    for (size_t i = 0; i < n; ++i) {
        names.define(i);
        type.set(i) = categories.value(names.values[i], scratch);
    }
    // Values were written directly through the reference from set(), so a range worked out before
    // the loop would no longer fit them.
    type.invalidate_range();
}

}  // namespace lumara
