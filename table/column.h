// Columns: named, typed arrays of row values with a defined flag per row, a
// cached range of the defined values and a small metadata map.
//
// Rows have no objects of their own: a row is an index shared by all columns
// of a table. Numbers are stored contiguously so that layouts and drawers can
// index them directly with operator[] (no bounds or defined check); texts are
// read as std::string_view (see string_store) and written through set(i).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "table/collected.h"
#include "table/number.h"
#include "table/storage.h"

namespace lumara {

// Metadata keys and values used by the program.
namespace meta {
inline const std::string aggregate = "aggregate";
inline const std::string sum = "sum";
inline const std::string type = "type";
inline const std::string nominal = "nominal";
inline const std::string categorical = "categorical";
inline const std::string ordinal = "ordinal";
inline const std::string user_type = "user_type";
inline const std::string unix_time = "unix_time";
}  // namespace meta

class column : public virtual collected {
  public:
    std::string name;
    bit_array defined;
    std::map<std::string, std::string> properties;

    column(std::string name, size_t initial_reserve);
    column(const column& other);

    // Copies the name and the defined flags only; values and properties stay.
    column& operator=(const column& other);
    // A new column of the same type with the same name, flags, values and
    // default; empty properties and an invalid range cache.
    virtual column* clone() const = 0;
    virtual size_t size() const = 0;
    // New rows are undefined and hold the default value.
    virtual void resize(size_t n) = 0;
    virtual void reserve(size_t n) = 0;
    virtual size_t capacity() const = 0;
    // Empty for an undefined row or one beyond the flags.
    virtual std::string get_value_string(size_t i) const = 0;
    // Does nothing when i > size(); appends when i == size().
    virtual void set_value_string(size_t i, const std::string& text) = 0;
    virtual void add_value_string(const std::string& text) = 0;
    // Removes all values (the flags stay) and invalidates the range.
    virtual void clear() = 0;
    virtual std::string min_value_string() const = 0;
    virtual std::string max_value_string() const = 0;
    // Text form: "name={", one line per row, "}".
    virtual void print(std::ostream& out) const;
    virtual bool read(std::istream& in);

    bool is_defined(size_t i) const { return i < defined.size() && defined[i] != 0; }
    void define(size_t i) {
        // The flags can be shorter than the values (after operator=): grow
        // them without dropping any value.
        if (i >= defined.size()) resize(std::max(i + 1, size()));
        defined.set(i);
    }
    void undefine(size_t i) {
        if (i < defined.size()) defined.reset(i);
    }

    // The value stored under key, or the empty string.
    const std::string& get_property(const std::string& key) const;
    // Inserts the pair unless key is already present.
    void add_property(const std::string& key, const std::string& value);
};

// How the values of one type are read and written as text.
template <class T>
struct value_text;

template <>
struct value_text<float> {
    static std::string format(float v) { return format_float(v); }
    static float parse(const std::string& s) { return stream_parse_float(s); }
    static bool ignored_by_range(float v) { return std::isnan(v); }
};

template <>
struct value_text<unsigned int> {
    static std::string format(unsigned v) { return std::to_string(v); }
    static unsigned parse(const std::string& s) { return stream_parse_unsigned(s); }
    static bool ignored_by_range(unsigned) { return false; }
};

template <>
struct value_text<std::string> {
    static std::string format(std::string_view v) { return std::string(v); }
    static std::string parse(const std::string& s) { return stream_parse_word(s); }
    static bool ignored_by_range(std::string_view) { return false; }
};

template <class T>
class column_of : public column {
  public:
    using value_type = T;
    // T& and const T& for numbers; for texts an assignable row and a
    // std::string_view.
    using reference = decltype(std::declval<column_storage<T>&>()[0]);
    using const_reference = decltype(std::declval<const column_storage<T>&>()[0]);

    column_storage<T> values;
    T default_value;

    explicit column_of(std::string name, size_t initial_reserve = 10, T default_value = T())
        : column(std::move(name), initial_reserve), default_value(std::move(default_value)) {
        values.reserve(initial_reserve);
    }

    column* clone() const override { return new column_of(*this); }
    size_t size() const override { return values.size(); }

    void resize(size_t n) override {
        const size_t old = values.size();
        if (n == old + 1 && defined.size() == old) {  // the common case: one node appended
            values.push_back(default_value);
            defined.push_back(0);
            return;
        }
        values.resize(n, default_value);
        // Flags left behind by clear() or operator= do not belong to the new
        // rows: those start undefined.
        if (old < defined.size()) defined.fill(old, std::min(n, defined.size()), false);
        defined.resize(n, false);
    }
    void reserve(size_t n) override {
        values.reserve(n);
        defined.reserve(n);
    }
    size_t capacity() const override { return values.capacity(); }

    std::string get_value_string(size_t i) const override {
        if (!is_defined(i) || i >= values.size()) return std::string();
        return value_text<T>::format(values[i]);
    }
    void set_value_string(size_t i, const std::string& text) override {
        if (i > values.size()) return;
        set(i) = value_text<T>::parse(text);
        range_valid_ = false;
    }
    void add_value_string(const std::string& text) override {
        T v = value_text<T>::parse(text);
        values.push_back(v);
        if (defined.size() < values.size()) defined.resize(values.size(), false);
        defined.set(values.size() - 1);
        if (range_valid_ && value_text<T>::ignored_by_range(v)) unordered_ = true;
        if (range_valid_ && !value_text<T>::ignored_by_range(v)) {
            if (v < min_)
                min_ = v;
            else if (max_ < v)
                max_ = v;
        }
    }
    void clear() override {
        values.clear();
        range_valid_ = false;
    }
    std::string min_value_string() const override {
        compute_range();
        return value_text<T>::format(min_);
    }
    std::string max_value_string() const override {
        compute_range();
        return value_text<T>::format(max_);
    }

    // Write access to row i: grows the column when needed and marks the row
    // defined. The range cache is left alone; see invalidate_range.
    reference set(size_t i) {
        if (i >= values.size()) {
            resize(i + 1);
        } else if (i >= defined.size()) {
            resize(values.size());  // flags shorter than the values
        }
        defined.set(i);
        return values[i];
    }
    const_reference operator[](size_t i) const { return values[i]; }

    T get_min() const {
        compute_range();
        return min_;
    }
    T get_max() const {
        compute_range();
        return max_;
    }
    // Whether a defined value lies outside every range (NaN): one that
    // get_min and get_max leave out.
    bool has_unordered() const {
        compute_range();
        return unordered_;
    }
    bool range_valid() const { return range_valid_; }
    void invalidate_range() { range_valid_ = false; }

  protected:
    column_of(const column_of& other)
        : collected(), column(other), values(other.values), default_value(other.default_value) {}

  private:
    mutable T min_{};
    mutable T max_{};
    mutable bool range_valid_ = false;
    mutable bool unordered_ = false;

    // The range of the defined values. Values the range cannot order (NaN)
    // are left out, so one NaN cannot make the whole range NaN.
    void compute_range() const {
        if (range_valid_) return;
        size_t n = std::min(values.size(), defined.size());
        size_t i = 0;
        unordered_ = false;
        for (; i < n; ++i) {
            if (!defined[i]) continue;
            if (!value_text<T>::ignored_by_range(values[i])) break;
            unordered_ = true;
        }
        if (i == n) return;
        T lo(values[i]), hi(values[i]);
        for (++i; i < n; ++i) {
            if (!defined[i]) continue;
            const_reference v = values[i];
            if (value_text<T>::ignored_by_range(v)) {
                unordered_ = true;
                continue;
            }
            if (v < lo)
                lo = v;
            else if (hi < v)
                hi = v;
        }
        min_ = lo;
        max_ = hi;
        range_valid_ = true;
    }
};

using float_column = column_of<float>;
using unsigned_column = column_of<unsigned int>;
using string_column = column_of<std::string>;

extern template class column_of<float>;
extern template class column_of<unsigned int>;
extern template class column_of<std::string>;

}  // namespace lumara
