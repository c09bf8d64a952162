/*
 * Holds the table of layouts and hands out one shared object per maker function. A kind's number
 * is used directly as its row index, which a compile-time check guards, and `layoutFor` builds on
 * that lookup to create a layout on first use and attach it to the caller's owner.
 */
#include "drawing/Layouts.h"

#include <array>

#include "drawing/LayoutScatterPlot.h"
#include "drawing/LayoutVisu.h"

namespace lumara {

namespace {

// One instance per layout class, so rows naming the same class hold equal function pointers, which
// `layoutFor` compares.
template <class Layout>
LayoutVisu* make() {
    return new Layout();
}

constexpr LayoutRow rows[] = {
    {LayoutKind::Squarified, "squarified", make<LayoutVisuSquarified>, false},
    {LayoutKind::Strip, "strip", make<LayoutVisuSquarified>, true},
    {LayoutKind::SliceAndDice, "slice&dice", make<LayoutVisuSliceAndDice>, std::nullopt},
    {LayoutKind::ScatterPlot, "scatter plot", make<LayoutVisuScatterPlot>, std::nullopt},
};

constexpr bool numberedInOrder() {
    for (size_t i = 0; i < std::size(rows); ++i)
        if (layoutNumber(rows[i].kind) != static_cast<int>(i)) return false;
    return true;
}
static_assert(numberedInOrder(), "a layout's number is its place in the table");

}  // namespace

std::span<const LayoutRow> layoutTable() {
    return rows;
}

const LayoutRow* findLayout(LayoutKind kind) {
    const int i = layoutNumber(kind);
    // The range test comes before the indexing: with four rows, -1 and 4 both give null.
    return i >= 0 && i < static_cast<int>(std::size(rows)) ? &rows[i] : nullptr;
}

std::optional<LayoutKind> layoutKindOf(int number) {
    const auto kind = static_cast<LayoutKind>(number);
    if (!findLayout(kind)) return std::nullopt;
    return kind;
}

LayoutVisu* layoutFor(LayoutKind kind, LiteTreemap* owner) {
    const LayoutRow* row = findLayout(kind);
    if (!row) return nullptr;
    // Made once for the whole run; the static array keeps them reachable.
    static std::array<LayoutVisu*, std::size(rows)> made{};
    LayoutVisu*& layout = made[static_cast<size_t>(row - rows)];
    if (!layout) {
        // Looks for a row with the same maker that already has an object. If Strip is asked for
        // first, Squarified later finds that object in `made[1]` and shares it.
        for (size_t i = 0; i < std::size(rows) && !layout; ++i)
            if (rows[i].make == row->make && made[i]) layout = made[i];
        if (!layout) layout = row->make();
    }
    // Set on every call, since the object is shared: the latest caller's owner replaces the one
    // before.
    layout->setOwner(owner);
    return layout;
}

}  // namespace lumara
