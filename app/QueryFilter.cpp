#include "app/QueryFilter.h"

#include <algorithm>
#include <vector>

#include "table/tree.h"

namespace lumara {

QueryFilter::QueryFilter(tree& rows) : rows(rows) {
    if (column* c = rows.find_column("$filter")) {
        filterColumn = dynamic_cast<column_of<unsigned int>*>(c);
    } else {
        filterColumn = new column_of<unsigned int>("$filter", 10, 0);
        rows.add_column(filterColumn);
    }
    if (!filterColumn) filterColumn = new column_of<unsigned int>("$filter", 10, 0);
    for (size_t i = 0; i < rows.column_count(); ++i) {
        column* c = rows.get_column(i);
        if (isQueryable(c)) add(static_cast<column_of<float>*>(c));
    }
}

bool QueryFilter::isQueryable(const column* c) {
    return c && dynamic_cast<const column_of<float>*>(c) && (c->name.empty() || c->name[0] != '$');
}

void QueryFilter::add(column_of<float>* c) {
    const float lo = c->get_min();
    const float hi = c->get_max();
    columns.push_back(c);
    models.push_back(
        new DefaultBoundedRangeObservable(lo, hi, lo, c->name == "degree" ? 0.0f : hi - lo));
}

column_of<float>* QueryFilter::getColumn(int i) const {
    return i >= 0 && i < count() ? columns[static_cast<size_t>(i)] : nullptr;
}

DefaultBoundedRangeObservable* QueryFilter::getModel(int i) const {
    return i >= 0 && i < count() ? models[static_cast<size_t>(i)] : nullptr;
}

int QueryFilter::find(const BoundedRangeObservable* model) const {
    for (size_t i = 0; i < models.size(); ++i)
        if (static_cast<const BoundedRangeObservable*>(models[i]) == model)
            return static_cast<int>(i);
    return -1;
}

bool QueryFilter::bounds(int i, float& lo, float& hi) const {
    DefaultBoundedRangeObservable* model = getModel(i);
    if (!model) return false;
    lo = model->getValue();
    hi = lo + model->getExtent();
    return true;
}

// One query as the pass over the rows reads it.
struct QueryFilter::Pass {
    const float* values;
    const bit_array::word* defined;  // one bit a row
    size_t known;                    // rows with a value and a flag
    size_t rows;                     // rows the query writes
    float lo, hi;
    unsigned bit;
    // Every defined value lies in [lo, hi] (none is NaN): the flags alone
    // then tell which rows pass.
    bool whole;
};

// Rows [begin, end) of a query whose range holds every defined value: a
// row passes when it is defined. A word of flags all set clears the bit on
// its 64 rows at once; begin is a multiple of the word's bits.
void QueryFilter::writeFlags(const Pass& q, unsigned* words, size_t begin, size_t end) {
    constexpr size_t bits = bit_array::word_bits;
    for (size_t first = begin; first < end; first += bits) {
        const size_t stop = std::min(end, first + bits);
        const bit_array::word flags = q.defined[first / bits];
        if (flags == ~bit_array::word(0)) {
            for (size_t row = first; row < stop; ++row) words[row] &= ~q.bit;
            continue;
        }
        for (size_t row = first; row < stop; ++row) {
            const auto pass = static_cast<unsigned>(flags >> (row - first)) & 1u;
            words[row] = (words[row] & ~q.bit) | (q.bit & (pass - 1u));
        }
    }
}

void QueryFilter::write(const std::vector<Pass>& passes) {
    column_of<unsigned int>& filter = *filterColumn;
    size_t end = 0;
    for (const Pass& q : passes) end = std::max(end, q.rows);
    if (end == 0) return;
    // The column grows once, and every row below `end` is defined: the
    // longest query writes it.
    filter.set(end - 1);
    filter.defined.fill(0, end, true);
    unsigned* words = filter.values.data();
    // The leaves' words are looked at while their block is in the cache;
    // the nodes are rows below the node count, which `end` reaches.
    const unsigned* child = rows.child.values.data();
    const size_t nodes = std::min<size_t>(rows.child.size(), end);
    unsigned leafWords = 0;
    constexpr size_t block = 4096;
    for (size_t begin = 0; begin < end; begin += block) {
        const size_t stop = std::min(end, begin + block);
        for (const Pass& q : passes) {
            const size_t known = std::clamp(q.known, begin, stop);
            if (q.whole) {
                writeFlags(q, words, begin, known);
            } else {
                for (size_t row = begin; row < known; ++row) {
                    const float v = q.values[row];
                    const auto flag = static_cast<unsigned>(q.defined[row / bit_array::word_bits] >>
                                                            (row % bit_array::word_bits));
                    const unsigned pass = flag & (q.lo <= v) & (v <= q.hi);
                    // pass: the bit cleared; otherwise set.
                    words[row] = (words[row] & ~q.bit) | (q.bit & (pass - 1u));
                }
            }
            // Rows the column does not reach, undefined rows alike.
            const size_t written = std::min(q.rows, stop);
            for (size_t row = known; row < written; ++row) words[row] |= q.bit;
        }
        for (size_t row = begin, last = std::min(stop, nodes); row < last; ++row)
            leafWords |= words[row] & (0u - static_cast<unsigned>(child[row] == 0));
    }
    noLeafFiltered = leafWords == 0;
    filter.invalidate_range();
}

bool QueryFilter::passOf(int i, Pass& out) const {
    float lo = 0, hi = 0;
    if (!bounds(i, lo, hi)) return false;
    // The column stays referenced by `columns` while the pass runs.
    const column_of<float>* c = columns[static_cast<size_t>(i)];
    // Only a range known already: finding it would cost a pass of its own.
    const bool whole =
        c->range_valid() && !c->has_unordered() && lo <= c->get_min() && c->get_max() <= hi;
    out = {c->values.data(),
           c->defined.words(),
           std::min<size_t>(c->size(), c->defined.size()),
           std::max<size_t>(c->size(), rows.node_count()),
           lo,
           hi,
           1u << (static_cast<unsigned>(i) % 32),
           whole};
    return true;
}

void QueryFilter::apply(int i) {
    Pass q{};
    if (passOf(i, q)) write({q});
}

void QueryFilter::applyAll() {
    std::vector<Pass> passes(columns.size());
    for (int i = 0; i < count(); ++i) passOf(i, passes[static_cast<size_t>(i)]);
    write(passes);
}

}  // namespace lumara
