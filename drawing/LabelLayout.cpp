/*
 * Moves a list of labels either back inside the bounds or into columns beside a circle.
 * layoutLabels stores its input and runs the virtual layout. The column variant splits the label
 * indices into left and right, sorts each side by anchor height, checks which sides have room,
 * then stacks the heights and sets positions and leader points. Its offsets and index lists are
 * members shared by those steps and refilled by layout, so the placing helpers depend on layout
 * having run the earlier steps first.
 */
#include "drawing/LabelLayout.h"

#include <algorithm>
#include <cmath>

namespace lumara {

LiteDisplacedLabel* LabelLayout::getLabel(int i) const {
    if (i < 0 || i >= getLabelCount()) return nullptr;
    return labels[static_cast<size_t>(i)];
}

int LabelLayout::layoutLabels(const LabelList& l, Point f, float r) {
    setLabels(l);
    focus = f;
    radius = r;
    return layout();
}

int LabelLayoutSimple::layout() {
    const box& b = bounds;
    for (LiteDisplacedLabel* label : labels) {
        if (!label) continue;
        const box l = label->getBounds();
        if (l.xmin >= b.xmin && l.xmax <= b.xmax && l.ymin >= b.ymin && l.ymax <= b.ymax) continue;
        // One edge per axis is corrected, the lower one first. With bounds from 0 to 100, a label
        // from 95 to 110 gets dx = -10; one wider than the bounds, from -5 to 120, gets dx = 5 and
        // ends up from 0 to 125.
        float dx = 0;
        if (l.xmin < b.xmin)
            dx = b.xmin - l.xmin;
        else if (l.xmax > b.xmax)
            dx = b.xmax - l.xmax;
        float dy = 0;
        if (l.ymin < b.ymin)
            dy = b.ymin - l.ymin;
        else if (l.ymax > b.ymax)
            dy = b.ymax - l.ymax;
        label->translate({dx, dy});
    }
    return 1;
}

int LabelLayoutRect::layout() {
    // Null entries cannot be placed: they are left out of both columns.
    const int n = getLabelCount();
    if (n == 0) return 1;
    offsets.assign(static_cast<size_t>(n), 0.0f);
    // The offsets must be read before the next loop, which overwrites each label's x with the
    // circle's edge.
    if (keepOffsets) {
        for (int i = 0; i < n; ++i)
            if (labels[i]) offsets[i] = labels[i]->getPosition().x - focus.x;
    }
    left.clear();
    right.clear();
    for (int i = 0; i < n; ++i) {
        LiteDisplacedLabel* label = labels[i];
        if (!label) continue;
        const Point p = label->getPosition();
        if (p.x - focus.x >= 0) {
            right.push_back(i);
            label->setPosition({focus.x + radius, p.y});
        } else {
            left.push_back(i);
            label->setPosition({focus.x - radius, p.y});
        }
    }
    sortColumn(left);
    sortColumn(right);
    const float lw = columnWidth(left);
    const float rw = columnWidth(right);
    const bool leftFits = focus.x - radius - lw >= bounds.xmin;
    const bool rightFits = focus.x + radius + rw <= bounds.xmax;
    // Both columns stay when both sides fit or neither does; otherwise the side with room takes
    // all labels. With focus.x 50, radius 20, bounds from 0 to 100 and widths 25 and 35, the left
    // column starts at 5 and fits, the right one would end at 105, so everything goes left.
    if (leftFits == rightFits) {
        placeLeft(lw);
        placeRight(rw);
    } else if (leftFits) {
        left.insert(left.end(), right.begin(), right.end());
        right.clear();
        // Appending breaks the anchor order that stackColumn relies on, so the joined column is
        // sorted again.
        sortColumn(left);
        placeLeft(std::max(lw, rw));
    } else {
        right.insert(right.end(), left.begin(), left.end());
        left.clear();
        sortColumn(right);
        placeRight(std::max(lw, rw));
    }
    return 1;
}

void LabelLayoutRect::sortColumn(std::vector<int>& column) const {
    // Stable, so that labels on one height keep their list order.
    std::stable_sort(column.begin(), column.end(), [this](int a, int b) {
        return labels[a]->getAnchor().y < labels[b]->getAnchor().y;
    });
}

float LabelLayoutRect::columnWidth(const std::vector<int>& column) const {
    float w = 0;
    for (int i : column) {
        const box l = labels[i]->getBounds();
        float lw = l.xmax - l.xmin;
        // A kept offset counts by its size whatever its sign: a label 30 wide with offset -12
        // needs 42.
        if (keepOffsets) lw += std::fabs(offsets[i]);
        w = std::max(w, lw);
    }
    return w;
}

// Each label starts as its own cluster at its anchor; passes from the bottom up join a cluster to
// the one before when it starts below that one's top, until nothing changes. For anchors 10, 12
// and 30, h = 10 and a bottom edge of 0, the first two join with mean 11 and base 11 - 10 = 1,
// which gives 1, 11 and 30.
std::vector<float> LabelLayoutRect::stackColumn(const std::vector<int>& column, float h) const {
    const size_t n = column.size();
    std::vector<float> ys(n);
    std::vector<float> desired(n);
    for (size_t i = 0; i < n; ++i) {
        ys[i] = labels[column[i]]->getAnchor().y;
        // The truncated heights only enter the means of joined clusters; a label left alone keeps
        // its exact anchor unless it is lifted to the bottom edge.
        desired[i] = std::trunc(ys[i]);
    }
    struct Cluster {
        size_t first;
        size_t count;
        double sum;  // of the members' desired heights
        float base;
    };
    std::vector<Cluster> clusters;
    clusters.reserve(n);
    for (size_t i = 0; i < n; ++i) clusters.push_back({i, 1, desired[i], ys[i]});

    // Every pass that changes something merges clusters or lifts the first
    // one to the bottom edge, and a merged base is never below that edge: at
    // most n + 1 passes change something.
    std::vector<Cluster> merged;
    merged.reserve(n);
    bool changed = true;
    // One pass is not enough: centring a joined cluster can lower its base into the cluster before
    // it, which only the next pass notices.
    while (changed) {
        changed = false;
        merged.clear();
        float limit = bounds.ymin;
        for (const Cluster& c : clusters) {
            if (c.base < limit) {
                changed = true;
                if (merged.empty()) {
                    merged.push_back(c);
                    merged.back().base = limit;
                } else {
                    Cluster& m = merged.back();
                    m.count += c.count;
                    m.sum += c.sum;
                    const float count = static_cast<float>(m.count);
                    float base =
                        static_cast<float>(m.sum / static_cast<double>(m.count)) - count * h * 0.5f;
                    if (base < bounds.ymin) base = bounds.ymin;
                    m.base = base;
                }
            } else {
                merged.push_back(c);
            }
            const Cluster& current = merged.back();
            limit = static_cast<float>(current.count) * h + current.base;
        }
        clusters.swap(merged);
    }
    for (const Cluster& c : clusters) {
        ys[c.first] = c.base;
        for (size_t j = 1; j < c.count; ++j) ys[c.first + j] = ys[c.first + j - 1] + h;
    }
    return ys;
}

// Needs at least one filled column, since a null first entry makes it look there; placeLeft and
// placeRight return before calling it when their own column is empty.
float LabelLayoutRect::labelHeight() const {
    // One height serves all labels: the first label's, or, when that entry
    // is null, the first placed label's.
    const LiteDisplacedLabel* first = labels.front();
    if (!first) first = labels[!left.empty() ? left.front() : right.front()];
    const box b = first->getBounds();
    return b.ymax - b.ymin;
}

void LabelLayoutRect::placeLeft(float w) {
    if (left.empty()) return;
    float x = focus.x - radius - w;
    if (x < bounds.xmin) x = bounds.xmin;
    const std::vector<float> ys = stackColumn(left, labelHeight());
    for (size_t i = 0; i < left.size(); ++i) {
        LiteDisplacedLabel* label = labels[left[i]];
        const float y = ys[i];
        label->setAlignment(LiteLabel::AlignLeft);
        label->setPosition({x + offsetOf(left[i]), y});
        const box l = label->getBounds();
        // Labels in this column differ in width, so the gap to the column's inner edge is bridged
        // by two points at one height: with x = 5, w = 50 and a label 30 wide, they lie at 55 and
        // 35.
        label->addLeaderPoint({x + w, y});
        label->addLeaderPoint({x + (l.xmax - l.xmin), y});
    }
}

void LabelLayoutRect::placeRight(float w) {
    if (right.empty()) return;
    float x = focus.x + radius;
    // Staying inside the right bound wins over clearing the circle: with its edge at 70, a bound
    // of 100 and w = 35, the column starts at 65.
    if (x + w > bounds.xmax) x = bounds.xmax - w;
    const std::vector<float> ys = stackColumn(right, labelHeight());
    for (size_t i = 0; i < right.size(); ++i) {
        LiteDisplacedLabel* label = labels[right[i]];
        const float y = ys[i];
        const float offset = offsetOf(right[i]);
        label->setAlignment(LiteLabel::AlignLeft);
        label->setPosition({x + offset, y});
        // The label's left edge already faces the circle, so one point is enough here.
        label->addLeaderPoint({x + offset, y});
    }
}

}  // namespace lumara
