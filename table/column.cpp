/*
 * Holds what columns share whatever their value type: copying, the text form and the property map.
 * print and read reach the values through virtual string methods, which column_of overrides for
 * each type.
 */
#include "table/column.h"

namespace lumara {

column::column(std::string n, size_t initial_reserve) : name(std::move(n)) {
    defined.reserve(initial_reserve);
}

column::column(const column& other) : collected(), name(other.name), defined(other.defined) {}

column& column::operator=(const column& other) {
    if (this != &other) {
        name = other.name;
        defined = other.defined;
    }
    return *this;
}

void column::print(std::ostream& out) const {
    out << name << "={\n";
    for (size_t i = 0, n = size(); i < n; ++i) out << get_value_string(i) << '\n';
    out << "}\n";
}

bool column::read(std::istream& in) {
    std::string line;
    if (!std::getline(in, line)) return false;
    size_t brace = line.find("={");
    if (brace == std::string::npos) return false;
    name = line.substr(0, brace);
    // Parsed values are appended to those already present, while the name is replaced.
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '}') break;
        add_value_string(line);
    }
    return true;
}

const std::string& column::get_property(const std::string& key) const {
    // Static, so the returned reference stays valid after the call.
    static const std::string empty;
    auto it = properties.find(key);
    return it == properties.end() ? empty : it->second;
}

void column::add_property(const std::string& key, const std::string& value) {
    properties.emplace(key, value);
}

// Matches the extern declarations in the header, so these three types are instantiated here once.
template class column_of<float>;
template class column_of<unsigned int>;
template class column_of<std::string>;

}  // namespace lumara
