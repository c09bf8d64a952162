// Columns the readers fill: found by name and type, or made.
#pragma once

#include <string>

#include "table/tree.h"

namespace lumara {

// The column of that name and type, added to t (default value T()) when
// absent.
template <class T>
column_of<T>* ensure_column(tree& t, const std::string& name) {
    if (auto* c = t.find_column_of<T>(name)) return c;
    auto* c = new column_of<T>(name, 10, T());
    t.add_column(c);
    return c;
}

}  // namespace lumara
