// Distribution graphs: a histogram of a numeric column drawn as a
// translucent area chart over a range slider's track.
#pragma once

#include <vector>

#include "lite/LiteRangeSlider.h"
#include "table/box.h"
#include "table/collected.h"
#include "table/column.h"

namespace lumara {

// Counts values into a fixed number of bins.
class BarGraph : public virtual collected {
  public:
    explicit BarGraph(int binCount);

    // Draws the bins as a filled area into the box in the current colour:
    // direction 0 puts bin 0 at the left and counts upwards, 1 mirrors it
    // (bin 0 at the right), 2 puts bin 0 at the bottom and counts towards
    // +x, 3 mirrors that (bin 0 at the top).
    virtual void draw(const box& b, unsigned direction);
    // bins[i] = value, widening [min, max] to take it in. Ignores an index
    // outside the bins.
    virtual void setBin(int i, float value);
    // 0 for an index outside the bins.
    virtual float getBin(int i) const;
    // Fills the bins from every value of the column (defined or not) in
    // [lo, hi], each value spread over the bins of its unit-wide class.
    virtual void count(const column_of<float>& c, float lo, float hi);
    // Over the column's defined range.
    virtual void count(const column_of<float>& c);

    int getBinCount() const { return static_cast<int>(bins.size()); }
    float getMin() const { return min; }
    float getMax() const { return max; }

  protected:
    std::vector<float> bins;
    float min = 0;
    float max = 0;
};

// A range slider that draws a bar graph over its track, over the thumb and
// the handles, between the handles' outer edges.
class LiteRangeSliderGraph : public LiteRangeSlider {
  public:
    LiteRangeSliderGraph(BoundedRangeObservable* model, const box& bounds, BarGraph* graph,
                         unsigned direction, Color frameColor, Color backgroundColor, Font* font,
                         float handleSize);
    // With a model of its own: 0..100, value 0, extent 0.
    LiteRangeSliderGraph(const box& bounds, BarGraph* graph, unsigned direction, Color frameColor,
                         Color backgroundColor, Font* font, float handleSize);

    void drawLabels(const box& b) override;
    Lite* clone() const override;

    BarGraph* getGraph() const { return graph; }

  protected:
    BarGraph* graph;
};

}  // namespace lumara
