// The scatter plot: every row of the table as a square point, x from the X
// attribute, y from the Y attribute, half-size from the size attribute, colour
// through the drawer like a treemap box at depth 1.
//
// The points go to a drawer through `drawBox`(box, row, 1) only: a point has
// no border and no children, so `accept` and `beginBox` take no part. With the
// fast drawer that draws the point (its filter test included); with the
// box-list recorder it records the point when the recorded depth is more than
// 1; with `ScatterPicker` it labels the points under the pointer.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "drawing/LayoutVisu.h"
#include "drawing/PickCollector.h"
#include "table/box.h"

namespace lumara {

// What a scatter plot run reads. Rows beyond the end of a column have no
// point; so have rows whose filter value is not 0 and rows with a value that
// is not finite.
struct ScatterInput {
    const float* x = nullptr;
    const float* y = nullptr;
    const float* size = nullptr;
    size_t xSize = 0, ySize = 0, sizeSize = 0;
    const unsigned* filter = nullptr;
    size_t filterSize = 0;
    float xMin = 0, xMax = 0, yMin = 0, yMax = 0, sizeMin = 0, sizeMax = 0;
    box bounds;
    // The plot range: value v and extent e. Half-sizes run from v + 1 to
    // v + e; the centres keep e pixels from the left and bottom edges.
    float value = 1, extent = 14;

    // Number of rows: the size of the X column.
    size_t rows() const { return xSize; }
    bool filtered(size_t i) const { return filter && i < filterSize && filter[i] != 0; }
};

// The scales of one run, computed once.
struct ScatterGeometry {
    double sx = 0, sy = 0, ss = 0;
    const ScatterInput* in = nullptr;

    explicit ScatterGeometry(const ScatterInput& input) : in(&input) {
        const double range = static_cast<double>(input.value) + input.extent;
        sx = (input.bounds.xmax - input.bounds.xmin - 2 * range) / nonZero(input.xMax - input.xMin);
        sy = (input.bounds.ymax - input.bounds.ymin - 2 * range) / nonZero(input.yMax - input.yMin);
        // The owner keeps the size range from being 0; a zero range left
        // here gives every point the smallest half-size instead of infinity.
        ss = (input.extent - 1.0) / nonZero(input.sizeMax - input.sizeMin);
    }

    // The box of row i; false when the row has no point.
    bool pointBox(size_t i, box& b) const {
        const ScatterInput& p = *in;
        if (i >= p.xSize || i >= p.ySize || i >= p.sizeSize || p.filtered(i)) return false;
        const double px = p.extent + p.bounds.xmin + (p.x[i] - p.xMin) * sx;
        const double py = p.extent + p.bounds.ymin + (p.y[i] - p.yMin) * sy;
        const float r = static_cast<float>((p.size[i] - p.sizeMin) * ss + p.value + 1);
        b = {static_cast<float>(px - r), static_cast<float>(py - r), static_cast<float>(px + r),
             static_cast<float>(py + r)};
        return std::isfinite(b.xmin) && std::isfinite(b.ymin) && std::isfinite(b.xmax) &&
               std::isfinite(b.ymax);
    }

  private:
    static double nonZero(double d) { return d == 0 ? 1.0 : d; }
};

// Hands every point to drawer.drawBox(box, row, 1), in row order or in reverse
// row order. Returns the number of rows.
template <class Drawer>
int layoutScatterPlot(const ScatterInput& in, Drawer& drawer, bool reverse) {
    const ScatterGeometry g(in);
    const size_t n = in.rows();
    box b;
    if (reverse) {
        for (size_t k = n; k-- > 0;)
            if (g.pointBox(k, b)) drawer.drawBox(b, static_cast<unsigned>(k), 1);
    } else {
        for (size_t k = 0; k < n; ++k)
            if (g.pointBox(k, b)) drawer.drawBox(b, static_cast<unsigned>(k), 1);
    }
    return static_cast<int>(n);
}

// The smallest and largest finite values of a column over the rows whose
// filter value is 0; both 0 when there is none. The treemap's attribute
// ranges, which the scatter plot reads, are made with it.
void scatterRange(const float* values, size_t n, const unsigned* filter, size_t filterSize,
                  float& lo, float& hi);

// Records a label in the collector, at the centre of its box, for every point
// whose box contains the collector's pick point (all four sides included).
// Run it in reverse row order: the first label is that of the point drawn on
// top.
struct ScatterPicker : public null_drawer<ObservableTree, box> {
    PickCollector* collector;
    float x, y;

    explicit ScatterPicker(PickCollector& c)
        : collector(&c), x(static_cast<float>(c.getPickX())), y(static_cast<float>(c.getPickY())) {}

    bool accept(const box&, unsigned, unsigned) const { return true; }
    void beginBox(box&, unsigned, unsigned) {}
    void drawBox(const box& b, unsigned node, unsigned) {
        if (x < b.xmin || x > b.xmax || y < b.ymin || y > b.ymax) return;
        collector->addLabel((b.xmin + b.xmax) * 0.5f, (b.ymin + b.ymax) * 0.5f, node);
    }
};

// Reads everything from its owner: the X, Y and size columns by name (found
// or created), the owner's attribute ranges (over the rows that pass the
// filter), the "$filter" column, the transparency model (percent) and the
// plot range model (value and extent).
class LayoutVisuScatterPlot : public LayoutVisu {
  public:
    int draw(float blend) override;
    // Labels the points under the collector's pick point, placed around a
    // clip box of the plot range value (truncated) on each side of the
    // pointer. Picks no node and leaves the pick path empty.
    int pick(float blend) override;
    void computeBoxList(float blend, std::vector<box>& list, unsigned depth) override;

    // The owner's inputs. False without an owner.
    bool scatterInput(ScatterInput& in);
};

}  // namespace lumara
