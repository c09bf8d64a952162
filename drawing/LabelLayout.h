// Placement of many labels at once so that they do not cover each other.
//
// Every label starts on its anchor. `LabelLayoutSimple` only pushes labels
// back inside the bounds; `LabelLayoutRect` arranges the labels of a circular
// focus area in two columns, one on each side of the circle, stacked without
// overlap near the height of their anchors, each with a leader line.
#pragma once

#include <vector>

#include "drawing/LiteDisplacedLabel.h"
#include "table/box.h"
#include "table/collected.h"

namespace lumara {

class LabelLayout : public virtual collected {
  public:
    using Point = Lite::Point;
    using LabelList = gc_vector<LiteDisplacedLabel*>;

    explicit LabelLayout(const box_min_max<float, float>& bounds) : bounds(bounds) {}
    ~LabelLayout() override = default;

    // Moves the labels; answers 1.
    virtual int layout() = 0;
    virtual box_min_max<float, float> getBounds() const { return bounds; }
    virtual void setBounds(const box_min_max<float, float>& b) { bounds = b; }
    virtual const LabelList& getLabels() const { return labels; }
    // Copies the list; the labels themselves are not owned.
    virtual void setLabels(const LabelList& l) { labels = l; }
    virtual Point getFocus() const { return focus; }
    virtual void setFocus(Point p) { focus = p; }
    virtual float getRadius() const { return radius; }
    virtual void setRadius(float r) { radius = r; }
    // Null when i is out of range.
    virtual LiteDisplacedLabel* getLabel(int i) const;
    virtual int getLabelCount() const { return static_cast<int>(labels.size()); }

    // Stores the labels, focus and radius, then runs layout.
    int layoutLabels(const LabelList& l, Point f, float r);

  protected:
    box_min_max<float, float> bounds;
    LabelList labels;
    Point focus;
    float radius = 0;
};

// Pushes every label that sticks out of the bounds back inside them.
class LabelLayoutSimple : public LabelLayout {
  public:
    explicit LabelLayoutSimple(const box_min_max<float, float>& bounds) : LabelLayout(bounds) {}
    int layout() override;
};

// Two columns of labels beside the focus circle.
class LabelLayoutRect : public LabelLayout {
  public:
    LabelLayoutRect(const box_min_max<float, float>& bounds, bool keepOffsets)
        : LabelLayout(bounds), keepOffsets(keepOffsets) {}

    int layout() override;
    virtual bool getKeepOffsets() const { return keepOffsets; }
    virtual void setKeepOffsets(bool k) { keepOffsets = k; }

    // Bottom positions for the labels of a column (indices into the labels,
    // sorted by anchor height) of height h each: in anchor order, without
    // overlap, never below the bounds, crowds centred on their anchors' mean.
    std::vector<float> stackColumn(const std::vector<int>& column, float h) const;

  protected:
    float columnWidth(const std::vector<int>& column) const;
    void sortColumn(std::vector<int>& column) const;
    float labelHeight() const;
    void placeLeft(float w);
    void placeRight(float w);
    float offsetOf(int i) const { return keepOffsets ? offsets[i] : 0.0f; }

    bool keepOffsets;
    std::vector<float> offsets;
    std::vector<int> left;
    std::vector<int> right;
};

}  // namespace lumara
