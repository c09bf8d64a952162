/*
 * Keeps settings as text in a map and converts them only when a getter asks, so nothing converted
 * is cached. Files pass from load through loadText, which cuts them into lines and words, to set,
 * where a later entry replaces an earlier one with the same key. The getters build on find, which
 * looks in one store; getString also walks the parent chain, while integers, numbers and colours
 * come from this store alone.
 */
#include "lite/Properties.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>

#include "table/number.h"

namespace lumara {

namespace {

// isspace of the classic locale.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Scans a key or a value starting at `i`: up to the first unescaped white
// space character or the end of the line. A backslash makes the next
// character literal; a backslash at the end of the line is dropped.
std::string scanWord(std::string_view line, size_t& i) {
    std::string word;
    while (i < line.size() && !isSpace(line[i])) {
        if (line[i] == '\\') {
            ++i;
            if (i == line.size()) break;
        }
        // Reached with an escaped character too, whatever it is, so an escaped blank or a second
        // backslash joins the word instead of ending it.
        word += line[i++];
    }
    return word;
}

void skipSpace(std::string_view line, size_t& i) {
    while (i < line.size() && isSpace(line[i])) ++i;
}

// One component of a colour: the number truncated towards zero, reduced to
// its low 8 bits (so 300 gives 44 and -1 gives 255). A number that cannot be
// read, or is not finite, gives 0.
unsigned char colorComponent(std::string_view text, size_t& i) {
    double v = 0;
    size_t n = parse_double(text.substr(i), v);
    i += n;
    if (n == 0 || !std::isfinite(v)) return 0;
    // The reduction happens in double because casting an out-of-range value straight to unsigned
    // char is undefined. fmod keeps the sign: 300 gives 44, but -1 gives -1 and needs the 256
    // added below to become 255.
    double low = std::fmod(std::trunc(v), 256.0);
    if (low < 0) low += 256.0;
    return static_cast<unsigned char>(low);
}

}  // namespace

Properties& Properties::instance() {
    // Never deleted, so destructors of other static objects can still read settings during exit.
    static Properties* store = new Properties();  // lives until exit
    return *store;
}

std::string Properties::userConfigFile(const std::string& name) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config == '/') return std::string(config) + "/lumara/" + name;
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.config/lumara/" + name;
    return std::string();
}

void Properties::load() {
    load(".properties");
    const std::string xdg = userConfigFile("lumara.properties");
    if (!xdg.empty()) load(xdg);
    const char* home = std::getenv("HOME");
    if (home && *home) load(std::string(home) + "/.properties");
}

bool Properties::load(const std::string& path) {
    // Binary mode leaves the '\r' of CRLF files in the text; isSpace counts it as white space, so
    // it ends a word and never gets into a value.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    loadText(text, path);
    return true;
}

void Properties::loadText(std::string_view text, const std::string& source) {
    size_t line_number = 0;
    size_t start = 0;
    while (start < text.size()) {
        ++line_number;
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Without a final line break, end is the text's size, so start passes it and the loop
        // stops.
        start = end + 1;
        // Tested before the comment check, so an overlong comment also ends the reading. Entries
        // stored from earlier lines stay.
        if (line.size() > max_line_length) {
            std::cerr << printable(source) << ":" << line_number << ": line longer than "
                      << max_line_length << " characters; the rest of the file is ignored\n";
            return;
        }
        // Only the first character counts: an indented '#' begins a key.
        if (line.empty() || line[0] == '#' || line[0] == '!') continue;
        size_t i = 0;
        skipSpace(line, i);
        std::string key = scanWord(line, i);
        // Catches lines of nothing but blanks, including the lone '\r' of an empty CRLF line.
        if (key.empty()) continue;
        skipSpace(line, i);
        set(key, scanWord(line, i));
    }
}

std::string Properties::set(const std::string& key, const std::string& value) {
    // try_emplace changes nothing when the key exists, so the old value is still there to be
    // returned. An empty result can mean a new key or an empty old value.
    auto [it, inserted] = entries_.try_emplace(key, value);
    if (inserted) return std::string();
    std::string previous = std::move(it->second);
    it->second = value;
    return previous;
}

const std::string* Properties::find(const std::string& key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
}

std::string Properties::getString(const std::string& key, const std::string& default_value) const {
    for (const Properties* p = this; p; p = p->parent_) {
        // A key present with an empty value ends the search, hiding the parent's value.
        if (const std::string* v = p->find(key)) return *v;
    }
    return default_value;
}

std::string Properties::getString(const std::string& key) const {
    return getString(key, std::string());
}

int Properties::getInt(const std::string& key, int default_value) const {
    const std::string* v = find(key);
    if (!v) return default_value;
    // As atoi, without its undefined behaviour on overflow.
    size_t i = 0;
    while (i < v->size() && isSpace((*v)[i])) ++i;
    bool negative = false;
    if (i < v->size() && ((*v)[i] == '+' || (*v)[i] == '-')) negative = (*v)[i++] == '-';
    long long n = 0;
    for (; i < v->size() && (*v)[i] >= '0' && (*v)[i] <= '9'; ++i) {
        n = n * 10 + ((*v)[i] - '0');
        // Capping at every digit keeps n * 10 within long long. The cap is INT_MAX + 1 so that
        // INT_MIN stays reachable: "-99999999999" stops at 2147483648 and negates to -2147483648,
        // while the positive form is lowered to 2147483647 below.
        if (n > static_cast<long long>(INT_MAX) + 1) n = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) n = -n;
    if (n > INT_MAX) n = INT_MAX;
    return static_cast<int>(n);
}

double Properties::getDouble(const std::string& key, double default_value) const {
    const std::string* v = find(key);
    if (!v) return default_value;
    double d = 0;
    // The default serves absent keys only; unreadable text does not bring it back.
    parse_double(*v, d);
    return d;
}

Color Properties::parseColor(std::string_view text) {
    Color c = Color::white;
    if (text.substr(0, 5) != "rgba:") return c;
    size_t i = 5;
    unsigned char* parts[4] = {&c.r, &c.g, &c.b, &c.a};
    for (int k = 0; k < 4; ++k) {
        if (k > 0) {
            // Two characters allow for one stray character before the slash: in "rgba:x/10/20/30"
            // red is unreadable and gives 0, then 'x' and '/' are skipped and green reads 10. If
            // the text ends early, the remaining components become 0, alpha included.
            for (int skipped = 0; skipped < 2 && i < text.size(); ++skipped) {
                if (text[i++] == '/') break;
            }
        }
        *parts[k] = colorComponent(text, i);
    }
    return c;
}

Color Properties::getColor(const std::string& key, Color default_value) const {
    const std::string* v = find(key);
    if (!v) return default_value;
    // Tests four characters where parseColor wants five, so a value such as "rgbared" is not
    // looked up as a key and gives white.
    if (v->compare(0, 4, "rgba") == 0) return parseColor(*v);
    // With "text ink" and "ink rgba:0/0/0/255", asking for "text" gives opaque black. The second
    // value is never followed further, so keys naming each other cannot loop.
    const std::string* named = find(*v);
    return named ? parseColor(*named) : default_value;
}

Font* Properties::getFont(const std::string& key, Font* default_font) const {
    // Walks the same chain as getString, so a name or style set only in a parent counts as
    // present.
    auto in_chain = [this](const std::string& k) {
        for (const Properties* p = this; p; p = p->parent_)
            if (p->find(k)) return true;
        return false;
    };
    const std::string name_key = key + ".name", style_key = key + ".style",
                      size_key = key + ".size";
    // The size is looked up with find because getDouble ignores parents; a size set only in a
    // parent would not be used.
    bool any = in_chain(name_key) || in_chain(style_key) || find(size_key);
    if (!any && default_font) return default_font;
    Font* font = Font::getFont(getString(name_key, "Arial"), getString(style_key, "plain"),
                               static_cast<float>(getDouble(size_key, 12.0)));
    return font ? font : default_font;
}

}  // namespace lumara
