// The rectangle of the whole program: window pixels, y growing upwards, so
// ymax is the top edge. All four values 0 stand for "no box". It bounds
// components, text and treemap boxes.
#pragma once

namespace lumara {

template <class X, class Y>
struct box_min_max {
    X xmin{};
    Y ymin{};
    X xmax{};
    Y ymax{};

    X width() const { return xmax - xmin; }
    Y height() const { return ymax - ymin; }
    bool empty() const { return xmin == 0 && ymin == 0 && xmax == 0 && ymax == 0; }
    friend bool operator==(const box_min_max&, const box_min_max&) = default;
};

using box = box_min_max<float, float>;

}  // namespace lumara
