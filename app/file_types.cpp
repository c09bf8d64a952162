#include "app/file_types.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iostream>
#include <iterator>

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
    size_t start = i;
    while (i < text.size() && !is_space(text[i])) ++i;
    return text.substr(start, i - start);
}

// A whole word as a decimal int with an optional sign.
bool parse_int(std::string_view word, int& out) {
    if (!word.empty() && word[0] == '+') {
        word.remove_prefix(1);
        if (!word.empty() && word[0] == '-') return false;
    }
    if (word.empty()) return false;
    auto r = std::from_chars(word.data(), word.data() + word.size(), out);
    return r.ec == std::errc() && r.ptr == word.data() + word.size();
}

// A word for a one-line message: quoted, escaped and cut to a sane length.
std::string quoted(std::string_view word) {
    constexpr size_t longest = 60;
    std::string shown = printable(word.substr(0, longest));
    return "\"" + shown + (word.size() > longest ? "...\"" : "\"");
}

}  // namespace

bool file_type_table::load(const std::string& file_name) {
    std::ifstream in(file_name, std::ios::binary);
    if (!in) return false;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    load_text(text, file_name);
    return true;
}

void file_type_table::load_text(std::string_view text, const std::string& source) {
    size_t i = 0;
    for (;;) {
        std::string_view word = next_word(text, i);
        if (word.empty()) return;
        size_t word_end = i;
        std::string_view number_word = next_word(text, i);
        int number = 0;
        if (parse_int(number_word, number)) {
            set(word, number);
            continue;
        }
        size_t at = number_word.empty() ? word_end : i;
        size_t line = 1 + std::count(text.begin(), text.begin() + at, '\n');
        std::cerr << printable(source) << ":" << line << ": reading stopped at ";
        if (number_word.empty()) {
            std::cerr << quoted(word) << ", which has no number after it\n";
        } else {
            std::cerr << quoted(number_word) << ", which is not a number (after " << quoted(word)
                      << ")\n";
        }
        return;
    }
}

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
    types.load(table_path);
    classify_names(*names, *type, types);
    return true;
}

column_of<float>* type_column(tree& t) {
    const column_of<std::string>* names = t.find_column_of<std::string>("name");
    if (!names) return nullptr;
    column_of<float>* type = t.find_column_of<float>(meta::type);
    if (!type) {
        type = new column_of<float>(meta::type, 10, 0.0f);
        int existing = t.index_of_column(meta::type);  // a "type" column of another kind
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
    const size_t n = names.size();
    for (size_t i = 0; i < n; ++i) {
        names.define(i);
        int k = types.classify(names.values[i]);
        type.set(i) = k == 0 ? 0.0f : static_cast<float>(k - 1);
    }
    type.invalidate_range();
}

}  // namespace lumara
