// The treemap's layouts by kind, in one table.
//
// Each row names a kind, the label the controls panel's menu shows for it and
// the function that makes its layout. The menu lists the rows in order, the
// treemap finds its layout here and recorded view states store the kind's
// number.
//
// Adding a layout: a LayoutVisu subclass in a file of its own (see
// LayoutVisu.h), a kind with the next number, and its row at the end of the
// table in Layouts.cpp.
#pragma once

#include <optional>
#include <span>

namespace lumara {

class LayoutVisu;
class LiteTreemap;

// The numbers are stored in recorded view states (lite/Recorder.h) and are
// the layouts' places in the table: they never change, and a new kind takes
// the next one.
enum class LayoutKind : int {
    Squarified = 0,
    // Squarified with its rows kept in one direction, in tree order.
    Strip = 1,
    SliceAndDice = 2,
    ScatterPlot = 3,
};

struct LayoutRow {
    LayoutKind kind;
    // The menu's text.
    const char* label;
    // Makes the layout. Rows with the same function share one layout.
    LayoutVisu* (*make)();
    // The treemap's strip flag while this layout shows, or none to leave it
    // as it is (a layout that does not read it).
    std::optional<bool> strip;
};

// Every layout, in menu order.
std::span<const LayoutRow> layoutTable();

// The row of a kind: null for a number that no kind has.
const LayoutRow* findLayout(LayoutKind kind);

// The kind a stored number stands for, or none.
std::optional<LayoutKind> layoutKindOf(int number);
constexpr int layoutNumber(LayoutKind kind) {
    return static_cast<int>(kind);
}

// The shared layout of a kind, made at its first use and now working for
// `owner`; null for a number that no kind has.
LayoutVisu* layoutFor(LayoutKind kind, LiteTreemap* owner);

}  // namespace lumara
