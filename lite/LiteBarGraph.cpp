/*
 * Counts column values into bins and draws the bins as a filled strip over a range slider. A count
 * replaces the bins and their minimum and maximum, and drawing then uses those two to scale the
 * heights, so they must stay in step with the bins. The slider calls the graph from its label
 * drawing, after the inherited labels, and passes its own direction so that both run the same way.
 * The graph is held by pointer and may be shared between sliders.
 */
#include "lite/LiteBarGraph.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace lumara {

// ---- BarGraph --------------------------------------------------------------

BarGraph::BarGraph(int binCount) : bins(static_cast<size_t>(std::max(binCount, 0)), 0.0f) {}

// The range only widens: storing 5 and then 2 in the same bin leaves max at 5. Only count computes
// it afresh.
void BarGraph::setBin(int i, float value) {
    if (i < 0 || i >= getBinCount()) return;
    bins[static_cast<size_t>(i)] = value;
    if (value < min)
        min = value;
    else if (value > max)
        max = value;
}

float BarGraph::getBin(int i) const {
    return i < 0 || i >= getBinCount() ? 0.0f : bins[static_cast<size_t>(i)];
}

void BarGraph::count(const column_of<float>& c, float lo, float hi) {
    std::fill(bins.begin(), bins.end(), 0.0f);
    min = max = 0;
    const int n = getBinCount();
    if (n == 0) return;
    // Both ends count as whole unit classes: 0..9 makes 10 classes. With 20 bins a bin is then 0.5
    // wide and the spread is 2 bins.
    const float classes = hi - lo + 1;
    const float width = classes / n;
    const float spread = n / classes;
    // Each value adds one to a run of bins: noted where the run starts and
    // where it ends, the bins are the running total (a wide class would
    // otherwise cost a dozen additions for every row).
    std::vector<int64_t> edges(static_cast<size_t>(n) + 1, 0);
    const size_t rows = c.size();
    for (size_t row = 0; row < rows; ++row) {
        const float v = c[row];
        // Written as a negated test so that NaN, which fails every comparison, is skipped before
        // the conversion to int.
        if (!(lo <= v && v <= hi)) continue;
        // On a wide range (hi - lo + 1 rounding to hi - lo) the top value
        // would land one past the last bin.
        const int i0 = std::min(static_cast<int>((v - lo) / width), n - 1);
        // With 0..9 over 20 bins, the value 3 starts at bin 6 and ends at bin 8, so bins 6 to 8
        // each gain one. The value 9 starts at bin 18 and its end, 20, is cut to bin 19.
        const float end = static_cast<float>(i0) + spread;
        const int i1 = end >= static_cast<float>(n - 1) ? n - 1 : static_cast<int>(end);
        ++edges[static_cast<size_t>(i0)];
        // The run includes i1, so the decrement goes one bin further; for the last bin that is the
        // extra element n.
        --edges[static_cast<size_t>(i1) + 1];
    }
    // Summed as integers, because a float stops growing by ones at 16777216.
    int64_t running = 0;
    for (int i = 0; i < n; ++i) {
        running += edges[static_cast<size_t>(i)];
        bins[static_cast<size_t>(i)] = static_cast<float>(running);
    }
    // Seeded from the first bin, so min can rise above 0 when every bin holds something.
    min = max = bins[0];
    for (int i = 1; i < n; ++i) {
        const float b = bins[static_cast<size_t>(i)];
        if (b < min)
            min = b;
        else if (b > max)
            max = b;
    }
}

void BarGraph::count(const column_of<float>& c) {
    count(c, c.get_min(), c.get_max());
}

// The switch maps the unit square onto the box, and the scale after it maps bins and counts into
// that square. OpenGL applies the last matrix call to the vertices first, so the order of the
// calls matters.
void BarGraph::draw(const box& b, unsigned direction) {
    const int n = getBinCount();
    if (n == 0) return;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    const float w = b.xmax - b.xmin, h = b.ymax - b.ymin;
    switch (direction) {
        case 1:  // mirrored: bin 0 at the right
            glTranslatef(b.xmax, b.ymin, 0);
            glScalef(-w, h, 1);
            break;
        case 2:  // along y, counts towards +x
            glTranslatef(b.xmin, b.ymin, 0);
            glRotatef(90, 0, 0, 1);
            // The quarter turn sends the count axis towards -x; the negative scale turns it back
            // towards +x.
            glScalef(h, -w, 1);
            break;
        case 3:  // along y from the top, counts towards +x
            glTranslatef(b.xmin, b.ymax, 0);
            glRotatef(-90, 0, 0, 1);
            glScalef(h, w, 1);
            break;
        default:
            glTranslatef(b.xmin, b.ymin, 0);
            glScalef(w, h, 1);
            break;
    }
    // The added ones keep both divisors above zero, even when all bins are equal. With 9 bins and
    // counts 0..4, the last bin lies at 8/10 of the length and a count of 4 reaches 4/5 of the
    // height.
    glScalef(1.0f / (n + 1), 1.0f / (max - min + 1), 1);
    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i < n; ++i) {
        // Each bin gives a base point and a top point, and the strip joins neighbours, so tops are
        // linked by sloping lines. A single bin has no neighbour and draws nothing.
        glVertex2f(static_cast<float>(i), 0);
        glVertex2f(static_cast<float>(i), bins[static_cast<size_t>(i)] - min);
    }
    glEnd();
    glPopMatrix();
}

// ---- LiteRangeSliderGraph --------------------------------------------------

LiteRangeSliderGraph::LiteRangeSliderGraph(BoundedRangeObservable* model, const box& b,
                                           BarGraph* graph, unsigned direction, Color frameColor,
                                           Color backgroundColor, Font* font, float handleSize)
    : LiteRangeSlider(model, b, direction, frameColor, backgroundColor, font, handleSize),
      graph(graph) {}

LiteRangeSliderGraph::LiteRangeSliderGraph(const box& b, BarGraph* graph, unsigned direction,
                                           Color frameColor, Color backgroundColor, Font* font,
                                           float handleSize)
    : LiteRangeSlider(b, direction, frameColor, backgroundColor, font, handleSize), graph(graph) {}

void LiteRangeSliderGraph::drawLabels(const box& b) {
    // Saves the blend state and the current colour, both changed below, for whatever is drawn
    // next.
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    LiteRangeSlider::drawLabels(b);
    if (graph) {
        glColor4ub(0, 255, 0, 179);
        // Between the handles' outer edges, along the track.
        const box inner =
            isHorizontal()
                ? box{b.xmin + getLowerHandleSize(), b.ymin, b.xmax - getUpperHandleSize(), b.ymax}
                : box{b.xmin, b.ymin + getLowerHandleSize(), b.xmax, b.ymax - getUpperHandleSize()};
        graph->draw(inner, direction);
    }
    glPopAttrib();
}

Lite* LiteRangeSliderGraph::clone() const {
    // The copy gets the same model and graph pointers, so later changes to the bins show in both
    // sliders.
    auto* copy = new LiteRangeSliderGraph(model, bounds, graph, direction, frameColor,
                                          backgroundColor, font, lowerHandleSize);
    // The constructor takes one size for both handles, so an upper handle of a different size is
    // set afterwards.
    copy->setUpperHandleSize(upperHandleSize);
    return copy;
}

}  // namespace lumara
