// The dynamic queries over a tree's rows.
//
// One query per numeric column, in table order, each with a value range held
// in a range model (the one its slider on the controls panel moves): the
// query keeps the rows whose value lies in [value, value + extent]. Query i
// owns bit i % 32 of the words of the "$filter" column (queries 32 apart
// share a bit, and the later one decides it): set on every row the query
// leaves out (an undefined value, no value because the column ends before
// the row, or a value outside the range, NaN included), cleared on the rows
// it keeps. The treemap draws the rows whose word is 0.
#pragma once

#include <cstddef>
#include <vector>

#include "table/collected.h"
#include "table/column.h"
#include "table/observable.h"

namespace lumara {

class tree;

class QueryFilter : public virtual collected {
  public:
    // Writes into the tree's "$filter" column of unsigned words, added when
    // it has none. A "$filter" of another type is not ours to change: the
    // queries then write into a column of their own that nobody reads.
    // Queries the tree's numeric columns; none is applied yet.
    explicit QueryFilter(tree& rows);

    // A numeric column that is not one of the program's own ("$...").
    static bool isQueryable(const column* c);

    int count() const { return static_cast<int>(columns.size()); }
    // The column and range model of query i; null out of range.
    column_of<float>* getColumn(int i) const;
    DefaultBoundedRangeObservable* getModel(int i) const;
    // The query whose model is `model`, or -1.
    int find(const BoundedRangeObservable* model) const;
    // The range of query i: false out of range.
    bool bounds(int i, float& lo, float& hi) const;
    column_of<unsigned int>* getFilterColumn() const { return filterColumn; }

    // Sets query i's bit on the rows it leaves out and clears it on the
    // others; rows below the tree's node count or the column's size.
    void apply(int i);
    // Every query at once, in one pass over the rows: the same words as
    // apply on each query in turn.
    void applyAll();
    // True when, after the last apply or applyAll, no leaf of the tree has a
    // non-zero word (the rows with children may have): a drawer may then
    // take every leaf as passing without reading its word. False before the
    // first.
    bool leavesPass() const { return noLeafFiltered; }

  private:
    // A query over the column's whole range ("degree": its minimum alone).
    void add(column_of<float>* c);
    // What the pass over the rows reads of query i; false out of range.
    struct Pass;
    bool passOf(int i, Pass& out) const;
    // The words of the rows the queries reach, in one branch-free pass that
    // sees the queries in order on every row (queries 32 apart share a bit
    // and the later one wins).
    void write(const std::vector<Pass>& passes);
    static void writeFlags(const Pass& q, unsigned* words, size_t begin, size_t end);

    tree& rows;
    column_of<unsigned int>* filterColumn = nullptr;
    bool noLeafFiltered = false;
    gc_vector<column_of<float>*> columns;
    gc_vector<DefaultBoundedRangeObservable*> models;
};

}  // namespace lumara
