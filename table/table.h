// A table: an ordered list of named columns sharing row indices.
//
// The columns live on the collected heap; the table only refers to them, so
// removing a column from the list does not destroy it.
#pragma once

#include <ostream>
#include <string>

#include "table/collected.h"
#include "table/column.h"

namespace lumara {

class table : public virtual collected {
  public:
    table() = default;
    // Adds a clone of each column of other, in order.
    table(const table& other);
    table& operator=(const table&) = delete;
    ~table() override;

    // Column i, or null when i is not below column_count().
    virtual column* get_column(size_t i) const;
    // Throws std::out_of_range("column out of range") for a bad index.
    virtual void set_column(size_t i, column* c);
    // Appends c, then resizes it to row_count() (computed after the append).
    virtual void add_column(column* c);
    virtual void remove_column(size_t i);
    // Index of the first column with exactly that name, or -1.
    virtual int index_of_column(const std::string& name) const;
    virtual column* find_column(const std::string& name) const;
    virtual size_t column_count() const;
    // By name, ascending byte order.
    virtual void sort_columns();
    // The largest size of all columns.
    virtual size_t row_count() const;
    virtual void resize(size_t n);
    virtual void reserve(size_t n);
    // True when every column has row i defined.
    virtual bool is_row_defined(size_t i) const;
    virtual void clear();
    virtual void print(std::ostream& out) const;
    virtual void changed();

    // The column of that name when it exists and holds values of type T.
    template <class T>
    column_of<T>* find_column_of(const std::string& name) const {
        return dynamic_cast<column_of<T>*>(find_column(name));
    }

    // Appends c without resizing it: for a caller that has already sized the
    // column to the table's rows and cannot afford row_count() per column
    // (a document with a hundred thousand attribute names).
    void append_column(column* c) { columns_.push_back(c); }

  protected:
    gc_vector<column*> columns_;
};

}  // namespace lumara
