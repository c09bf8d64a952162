// The treemap layouts, written once for every drawer.
//
// A drawer supplies
//   bool accept(const box&, unsigned node, unsigned depth)
//   void beginBox(box&, unsigned node, unsigned depth)   (may inset the box)
//   void drawBox(const box&, unsigned node, unsigned depth)
//   const BorderDrawer& borders() const                  (its border rule)
// and may supply
//   bool underAPixel(const box&, unsigned node, unsigned depth)
//       (the box was refused only for being narrower or lower than a pixel,
//       and its node would be drawn were it bigger)
//   void fillSmall(const box&, unsigned node, unsigned depth)
//       (fills part of the node's box with the node's own colour)
//   bool depthAccepted(unsigned depth), bool passes(unsigned node)
//       (its rule is the pixel rule: accept takes a box when
//       depthAccepted(depth) and the box spans a pixel boundary in x and in
//       y (pixelOf), and underAPixel when depthAccepted(depth), the box
//       spans none in x or none in y, and passes(node); the squarified walk
//       then passes over the rows of children that lie within one pixel
//       row or column without asking for each child's box)
//   bool takePiece(const LayoutPiece&)
//       (true: the children of this node, already begun, are left out of
//       the walk; layoutSquarifiedPiece or layoutSliceAndDicePiece lays
//       them out later with the drawer given there, as the walk would have)
// and is a template argument, so these are direct calls. The walks are
// iterative over an explicit stack of frames, one per node whose children
// are being laid out; a node whose parent has nothing left to do takes over
// its parent's frame, so a chain of single children needs one frame in all.
// Nothing is allocated per node.
//
// With a drawer that fills, the room of children too small to draw is not
// left empty but filled in the node's colour: each run of such children
// between siblings drawn or left out, and in the squarified layouts the room
// of the rows after the last drawn child (all of the node's box inside its
// border when no child was drawn) when small children lie there. Children
// refused for another reason (the depth, the filter) or of size 0 leave
// their room empty.
//
// No box with a coordinate that is not finite reaches a drawer: children
// whose box would not be finite (weights that are NaN or infinite, a parent
// of weight 0 with heavier children, blending against a previous size of 0
// at node 0) are left out, and the boxes after them do not move.
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <vector>

#include "drawing/BorderDrawer.h"
#include "table/box.h"
#include "table/tree.h"

// The small steps of the walks are inlined into them whatever the number of
// drawers they are instantiated for: a call per node costs a tenth of a
// frame.
#define LUMARA_STEP [[gnu::always_inline]] inline

namespace lumara {

// The weights a layout reads: the current size column and, for blending, the
// previous one. Rows beyond a column's end weigh 0.
struct LayoutWeights {
    const float* current = nullptr;
    size_t currentSize = 0;
    const float* previous = nullptr;
    size_t previousSize = 0;
    double blend = 0;
    // current(0) / previous(0): both columns describe the same total.
    double ratio = 1;

    double cur(unsigned n) const { return n < currentSize ? current[n] : 0.0; }
    double prev(unsigned n) const { return n < previousSize ? previous[n] : 0.0; }
    double blended(unsigned n) const { return prev(n) * ratio * blend + cur(n) * (1 - blend); }

    static LayoutWeights of(const std::vector<float>& c) {
        LayoutWeights w;
        w.current = c.data();
        w.currentSize = c.size();
        return w;
    }
    // Sets the blend and the ratio from the columns' values at node 0.
    void setBlend(double b) {
        blend = b;
        ratio = cur(0) / prev(0);
    }
};

struct LayoutInput {
    const tree* t = nullptr;
    unsigned root = 0;
    box bounds;
    bool strip = false;
    LayoutWeights weights;
};

// A node with children whose subtree a drawer takes out of a walk (see
// takePiece): the node, accepted and begun, its depth, its boxes after the
// border (a: laid out with the current weights; b: the drawn geometry, the
// same as a without blending) and, for slice-and-dice, the direction of its
// children (0: side by side along x; 2: stacked along y).
struct LayoutPiece {
    unsigned node = 0, depth = 0;
    box a, b;
    int code = 0;
};

template <class Drawer>
concept TakesPieces = requires(Drawer& d, const LayoutPiece& p) {
    { d.takePiece(p) } -> std::convertible_to<bool>;
};

// A drawer whose accept and underAPixel follow the pixel rule (above).
template <class Drawer>
concept FollowsPixelRule = requires(const Drawer& d, unsigned n) {
    { d.depthAccepted(n) } -> std::convertible_to<bool>;
    { d.passes(n) } -> std::convertible_to<bool>;
};

// A drawer that fills the room of children too small to draw.
template <class Drawer>
concept FillsSmallChildren = requires(Drawer& d, const box& b, unsigned n) {
    { d.underAPixel(b, n, n) } -> std::convertible_to<bool>;
    d.fillSmall(b, n, n);
};

namespace layout_detail {

LUMARA_STEP bool finite(const box& b) {
    return std::isfinite(b.xmin) && std::isfinite(b.ymin) && std::isfinite(b.xmax) &&
           std::isfinite(b.ymax);
}

// The truncation of a coordinate towards zero, saturated to int: the pixel
// column or row it lies in.
LUMARA_STEP int pixelOf(float v) {
    if (v >= 2147483520.0f) return INT_MAX;
    if (!(v > -2147483520.0f)) return INT_MIN;  // NaN included
    return static_cast<int>(v);
}

LUMARA_STEP box toBox(double x0, double y0, double x1, double y1) {
    return {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1),
            static_cast<float>(y1)};
}

// A child's box kept inside its parent's box p (xmin, ymin, xmax, ymax).
// Rows built on a side that is zero in exact arithmetic but a rounding
// residue in doubles (a tiny child after a huge one) get thicknesses of
// billions of pixels, and negative weights give boxes turned inside out:
// such a box becomes a degenerate one on the parent's edge.
LUMARA_STEP box clampInto(box b, const double p[4]) {
    const float x0 = static_cast<float>(p[0]), y0 = static_cast<float>(p[1]);
    const float x1 = static_cast<float>(p[2]), y1 = static_cast<float>(p[3]);
    b.xmin = std::clamp(b.xmin, x0, x1);
    b.xmax = std::clamp(b.xmax, b.xmin, x1);
    b.ymin = std::clamp(b.ymin, y0, y1);
    b.ymax = std::clamp(b.ymax, b.ymin, y1);
    return b;
}

// Builds one row of the squarified layouts from `first`: returns the first
// child not in the row (0 at the end of the chain) and sets the row's
// thickness (0 when no child from `first` on has an area). Areas that are 0,
// NaN or infinite take no part in the aspect ratios.
LUMARA_STEP unsigned buildRow(const unsigned* next, unsigned first, double side, double scale,
                              const LayoutWeights& w, double& thickness) {
    unsigned c = first;
    double a = 0;
    for (; c != 0; c = next[c]) {
        a = scale * w.cur(c);
        if (a != 0 && std::isfinite(a)) break;
    }
    if (c == 0) {
        thickness = 0;
        return 0;
    }
    double sum = a, lo = a, hi = a;
    const double s2 = side * side;
    // Aspect ratios are kept as fractions num / den and compared by cross
    // multiplication, so the row costs no division per child. The worst
    // ratio of a row is max(s2 * hi / sum^2, sum^2 / (s2 * lo)); for the
    // first child alone that is max(s2 / sum, sum / s2).
    double worstNum, worstDen;
    if (s2 * s2 >= sum * sum)
        worstNum = s2, worstDen = sum;
    else
        worstNum = sum, worstDen = s2;
    for (c = next[c]; c != 0; c = next[c]) {
        a = scale * w.cur(c);
        // Stays in the row and changes nothing; so does a weight that is not
        // finite, whose box is left out.
        if (a == 0 || !std::isfinite(a)) continue;
        const double sum2 = sum + a;
        const double lo2 = a < lo ? a : lo, hi2 = a > hi ? a : hi;
        const double sq = sum2 * sum2;
        const double wideNum = s2 * hi2, longDen = s2 * lo2;  // s2*hi2/sq and sq/(s2*lo2)
        double num, den;
        if (wideNum * longDen >= sq * sq)
            num = wideNum, den = sq;
        else
            num = sq, den = longDen;
        if (num * worstDen > worstNum * den) break;  // the row would get worse
        sum = sum2;
        lo = lo2;
        hi = hi2;
        worstNum = num;
        worstDen = den;
    }
    thickness = sum / side;
    return c;
}

// One node of the squarified layouts whose children are being laid out. Box A
// is laid out with the current weights and decides the rows; box B, with the
// blended weights, gives the geometry that reaches the drawer. Without
// blending only A is used.
struct SquarifiedFrame {
    unsigned node, depth;
    double a[4], b[4];              // xmin, ymin, xmax, ymax of the room left
    double parentA[4], parentB[4];  // the whole box the children share
    double scaleA, scaleB;
    unsigned cur;     // first child of the next row
    unsigned next;    // next child to place in the current row
    unsigned rowEnd;  // first child after the current row
    bool column;      // the row is a column along the left side
    double tA, tB;
    double perWeightA, perWeightB;  // length per unit of weight along the row
    double originA, originB;        // the row's fixed side: x (column) or y (band)
    double posA, posB;              // running coordinate along the row
    // Filling small children (drawn geometry). The run: children too small
    // to draw since the last child drawn or left out in the current row,
    // from runStart to runEnd along it; rowSmall counts the row's small
    // children. The tail: the room left at the start of the first row from
    // which on no child was drawn, and the small children of its finished
    // rows.
    unsigned runSmall, rowSmall, tailSmall;
    bool tailOpen;
    double runStart, runEnd;
    double tail[4];
};

// Fetches the cache lines of rows [lo, hi] of a column of `size` rows ahead.
template <class T>
LUMARA_STEP void prefetchColumn(const T* values, size_t size, unsigned lo, unsigned hi) {
    constexpr size_t line = 64 / sizeof(T);
    const size_t end = std::min(size, size_t{hi} + 1);
    for (size_t r = lo & ~(line - 1); r < end; r += line) __builtin_prefetch(values + r);
}

// A drawer that reads columns of its own for each child and can fetch them
// ahead for rows [lo, hi].
template <class Drawer>
concept PrefetchesRows = requires(const Drawer& d, unsigned n) {
    d.prefetchRows(n, n);
};

// The rows around `first` that are children of `node`: the readers give a
// folder's entries rows side by side, while the walks visit them in the
// order of their sizes, a line of each column missed in turn. Fetching the
// block's lines ahead, in row order, lets them come from memory together.
// At most a few thousand rows, which stay in the cache until the walk reads
// them. Only a hint: nothing but `parent` is read here, and no result
// depends on it.
template <class Drawer>
LUMARA_STEP void prefetchChildren(const tree& t, const LayoutWeights& w, const Drawer& drawer,
                                  unsigned node, unsigned first) {
    const unsigned* parent = t.parent.values.data();
    const size_t rows = std::min(t.parent.values.size(), t.next.values.size());
    if (first >= rows) return;
    constexpr long most = 2048;
    // The block's ends, taking the rows between two children for children:
    // steps doubling away from `first` to the first row that is not one,
    // then halving back, which reads a few lines of `parent` rather than
    // every row of the block.
    const auto end = [&](long step, long limit) {
        long in = first, out = limit + step;  // a child row; one beyond the block
        for (long d = step; d * step <= most; d *= 2) {
            const long r = static_cast<long>(first) + d;
            if (step < 0 ? r < limit : r > limit) break;
            if (parent[r] != node) {
                out = r;
                break;
            }
            in = r;
        }
        while ((out - in) * step > 1) {
            const long mid = in + (out - in) / 2;
            (parent[mid] == node ? in : out) = mid;
        }
        return static_cast<unsigned>(in);
    };
    const unsigned lo = end(-1, std::max(0L, static_cast<long>(first) - most));
    const unsigned hi =
        end(1, std::min(static_cast<long>(rows) - 1, static_cast<long>(first) + most));
    // A few rows take a line or two, which the walk misses as soon.
    if (hi - lo < 32) return;
    prefetchColumn(t.next.values.data(), rows, lo, hi);
    prefetchColumn(t.child.values.data(), t.child.values.size(), lo, hi);
    prefetchColumn(w.current, w.currentSize, lo, hi);
    if constexpr (PrefetchesRows<Drawer>) drawer.prefetchRows(lo, hi);
}

template <bool Blended, class Drawer>
LUMARA_STEP bool startSquarified(SquarifiedFrame& f, const tree& t, const LayoutWeights& w,
                                 const Drawer& drawer, unsigned node, unsigned depth, const box& a,
                                 const box& b) {
    const unsigned first = t.child[node];
    if (first == 0) return false;
    prefetchChildren(t, w, drawer, node, first);
    f.node = node;
    f.depth = depth;
    f.a[0] = a.xmin, f.a[1] = a.ymin, f.a[2] = a.xmax, f.a[3] = a.ymax;
    std::copy(f.a, f.a + 4, f.parentA);
    f.scaleA = (f.a[3] - f.a[1]) * (f.a[2] - f.a[0]) / w.cur(node);
    // A scale of 0 or NaN lays nothing out; so does an infinite one (a node
    // of weight 0 with heavier children), whose boxes would not be finite.
    if (f.scaleA == 0 || !std::isfinite(f.scaleA)) return false;
    if constexpr (Blended) {
        f.b[0] = b.xmin, f.b[1] = b.ymin, f.b[2] = b.xmax, f.b[3] = b.ymax;
        std::copy(f.b, f.b + 4, f.parentB);
        f.scaleB = (f.b[3] - f.b[1]) * (f.b[2] - f.b[0]) / w.blended(node);
    }
    f.cur = first;
    f.next = f.rowEnd = 0;
    f.runSmall = f.rowSmall = f.tailSmall = 0;
    f.runStart = f.runEnd = 0;
    f.tailOpen = false;
    return true;
}

// The box of the current row's run of small children.
template <bool Blended>
LUMARA_STEP box runBox(const SquarifiedFrame& f) {
    const double origin = Blended ? f.originB : f.originA, t = Blended ? f.tB : f.tA;
    return f.column ? toBox(origin, f.runStart, origin + t, f.runEnd)
                    : toBox(f.runStart, origin, f.runEnd, origin + t);
}

// Fills the current row's run of small children, if any, and ends it.
template <bool Blended, class Drawer>
LUMARA_STEP void fillRun(SquarifiedFrame& f, Drawer& drawer) {
    if (f.runSmall == 0) return;
    const double* parent = Blended ? f.parentB : f.parentA;
    drawer.fillSmall(clampInto(runBox<Blended>(f), parent), f.node, f.depth);
    f.runSmall = 0;
}

// The steps of filling small children in the squarified walk. A row starts
// (before the room shrinks): it opens the tail unless one is open.
template <bool Blended>
LUMARA_STEP void rowStarts(SquarifiedFrame& f) {
    if (f.tailOpen) return;
    const double* room = Blended ? f.b : f.a;
    std::copy(room, room + 4, f.tail);
    f.tailOpen = true;
    f.tailSmall = 0;
}

// A row is done: a run after its last drawn child is filled; in a row
// without one the small children belong to the tail.
template <bool Blended, class Drawer>
LUMARA_STEP void rowDone(SquarifiedFrame& f, Drawer& drawer) {
    if (f.tailOpen)
        f.tailSmall += f.rowSmall;
    else
        fillRun<Blended>(f, drawer);
    f.runSmall = f.rowSmall = 0;
}

// The node's children are done: the tail is filled when small children lie
// in it.
template <class Drawer>
LUMARA_STEP void childrenDone(const SquarifiedFrame& f, Drawer& drawer) {
    if (f.tailOpen && f.tailSmall > 0)
        drawer.fillSmall(toBox(f.tail[0], f.tail[1], f.tail[2], f.tail[3]), f.node, f.depth);
}

// A child from `start` to `end` along the row is too small to draw.
LUMARA_STEP void countSmall(unsigned& runSmall, unsigned& rowSmall, double& runStart,
                            double& runEnd, double start, double end) {
    if (runSmall++ == 0) runStart = start;
    runEnd = end;
    ++rowSmall;
}
LUMARA_STEP void smallChild(SquarifiedFrame& f, double start, double end) {
    countSmall(f.runSmall, f.rowSmall, f.runStart, f.runEnd, start, end);
}

// A child is left out: the run stops before it. In the tail its small
// children are filled with the tail.
template <bool Blended, class Drawer>
LUMARA_STEP void childLeftOut(SquarifiedFrame& f, Drawer& drawer) {
    if (f.tailOpen)
        f.runSmall = 0;
    else
        fillRun<Blended>(f, drawer);
}

// A child is drawn: the run before it is filled, and the tail closes. The
// rows of the tail before this one took the room from its left and bottom
// sides (a room shrinks only there): an L of two boxes, filled when small
// children lie in it.
template <bool Blended, class Drawer>
LUMARA_STEP void childDrawn(SquarifiedFrame& f, Drawer& drawer) {
    fillRun<Blended>(f, drawer);
    if (!f.tailOpen) return;
    f.tailOpen = false;
    if (f.tailSmall == 0) return;
    const double* room = Blended ? f.b : f.a;
    const double origin = Blended ? f.originB : f.originA;
    // The room at the start of this row.
    const double x = f.column ? origin : room[0], y = f.column ? room[1] : origin;
    const double* t = f.tail;
    if (x > t[0]) drawer.fillSmall(toBox(t[0], t[1], x, t[3]), f.node, f.depth);
    if (y > t[1]) drawer.fillSmall(toBox(x, t[1], t[2], y), f.node, f.depth);
}

// One axis of clampInto: [lo, hi] kept inside [p0, p1].
LUMARA_STEP void clampSpan(float& lo, float& hi, float p0, float p1) {
    lo = std::clamp(lo, p0, p1);
    hi = std::clamp(hi, lo, p1);
}

// The children of the current row from f.next on (without blending), for a
// drawer following the pixel rule: each child's box is found from its extent
// along the row and the row's extent across (the same in every child's
// box), the children refused are filled as small, left out or passed over
// and the leaves accepted are drawn, each exactly as the step of one child
// would do it, without asking the drawer about the child. Stops before a
// child with children that is accepted, which the walk's own step takes
// (false); true once the row is done. `count` counts the leaves drawn.
template <class Drawer>
LUMARA_STEP bool passRow(SquarifiedFrame& f, Drawer& drawer, const unsigned* next,
                         const unsigned* child, const LayoutWeights& w, int& count) {
    const int along = f.column ? 1 : 0, across = 1 - along;
    float a0 = static_cast<float>(f.originA), a1 = static_cast<float>(f.originA + f.tA);
    clampSpan(a0, a1, static_cast<float>(f.parentA[across]),
              static_cast<float>(f.parentA[across + 2]));
    if (!std::isfinite(a0) || !std::isfinite(a1)) {
        // No child box of the row is finite: each is passed over.
        for (unsigned c = f.next; c != f.rowEnd; c = next[c]) {
            const double length = f.perWeightA * w.cur(c);
            if (std::isfinite(length)) f.posA += length;
        }
        f.next = f.rowEnd;
        return true;
    }
    const bool room = a1 > a0;
    const unsigned depth = f.depth + 1;
    const bool depthAccepted = drawer.depthAccepted(depth);
    const bool acrossWhole = depthAccepted && pixelOf(a0) != pixelOf(a1);
    const float p0 = static_cast<float>(f.parentA[along]),
                p1 = static_cast<float>(f.parentA[along + 2]);
    const double perWeight = f.perWeightA;
    const unsigned rowEnd = f.rowEnd;
    // The frame's place in the row and its run of small children, kept here
    // while the loop runs (the frame is in memory that the drawer's columns
    // could be taken to alias) and put back around every other step.
    unsigned c = f.next;
    double pos = f.posA;
    unsigned runSmall = f.runSmall, rowSmall = f.rowSmall;
    double runStart = f.runStart, runEnd = f.runEnd;
    const auto put = [&] {
        f.next = c;
        f.posA = pos;
        f.runSmall = runSmall, f.rowSmall = rowSmall;
        f.runStart = runStart, f.runEnd = runEnd;
    };
    const auto get = [&] {
        runSmall = f.runSmall, rowSmall = f.rowSmall;
        runStart = f.runStart, runEnd = f.runEnd;
    };
    while (c != rowEnd) {
        const double length = perWeight * w.cur(c);
        if (!std::isfinite(length)) {
            c = next[c];
            continue;
        }
        const double start = pos, end = start + length;
        float lo = static_cast<float>(start), hi = static_cast<float>(end);
        clampSpan(lo, hi, p0, p1);
        const bool finite = std::isfinite(lo) && std::isfinite(hi);
        const unsigned here = c;
        if (finite && acrossWhole && pixelOf(lo) != pixelOf(hi)) {
            if (child[here] != 0) {  // the walk's step lays it out
                put();
                return false;
            }
            c = next[here];
            pos = end;
            put();
            box b = f.column ? box{a0, lo, a1, hi} : box{lo, a0, hi, a1};
            childDrawn<false>(f, drawer);
            ++count;
            drawer.beginBox(b, here, depth);
            drawer.drawBox(b, here, depth);
            get();
            continue;
        }
        c = next[here];
        pos = end;
        // Not finite, or of no room: passed over.
        if (!finite || !room || !(hi > lo)) continue;
        if (depthAccepted && drawer.passes(here)) {
            countSmall(runSmall, rowSmall, runStart, runEnd, start, end);
        } else {
            put();
            childLeftOut<false>(f, drawer);
            get();
        }
    }
    put();
    return true;
}

}  // namespace layout_detail

// The walk below the node of the frame on `stack`: answers the number of
// nodes accepted.
template <bool Blended, class Drawer>
int walkSquarified(const LayoutInput& in, Drawer& drawer,
                   std::vector<layout_detail::SquarifiedFrame>& stack) {
    using namespace layout_detail;
    const tree& t = *in.t;
    const unsigned* next = t.next.values.data();
    const unsigned* child = t.child.values.data();
    const LayoutWeights& w = in.weights;
    const bool strip = in.strip;
    constexpr bool fills = FillsSmallChildren<Drawer>;
    int count = 0;

    while (!stack.empty()) {
        SquarifiedFrame& f = stack.back();
        if (f.next == f.rowEnd) {  // the row is done: start the next one
            if constexpr (fills) rowDone<Blended>(f, drawer);
            if (f.cur == 0) {
                if constexpr (fills) childrenDone(f, drawer);
                stack.pop_back();
                continue;
            }
            f.column = !strip && (f.a[2] - f.a[0]) > (f.a[3] - f.a[1]);
            const double sideA = f.column ? f.a[3] - f.a[1] : f.a[2] - f.a[0];
            const unsigned rowEnd = buildRow(next, f.cur, sideA, f.scaleA, w, f.tA);
            if constexpr (!Blended) {
                if (f.tA == 0) {  // nothing from here on weighs anything
                    f.cur = f.next = f.rowEnd = rowEnd;
                    continue;
                }
            } else {
                const double sideB = f.column ? f.b[3] - f.b[1] : f.b[2] - f.b[0];
                double sum = 0;
                for (unsigned c = f.cur; c != rowEnd; c = next[c]) {
                    const double b = w.blended(c);
                    if (std::isfinite(b)) sum += b;
                }
                f.tB = sum * f.scaleB / sideB;
            }
            if constexpr (fills) rowStarts<Blended>(f);
            f.perWeightA = f.tA != 0 ? f.scaleA / f.tA : 0.0;
            if constexpr (Blended) f.perWeightB = f.scaleB / f.tB;
            f.next = f.cur;
            f.rowEnd = rowEnd;
            f.cur = rowEnd;
            const int along = f.column ? 1 : 0;  // the coordinate the row runs along
            const int across = 1 - along;
            f.originA = f.a[across];
            f.posA = f.a[along];
            f.a[across] += f.tA;
            if constexpr (Blended) {
                f.originB = f.b[across];
                f.posB = f.b[along];
                f.b[across] += f.tB;
            }
        }
        if constexpr (!Blended && fills && FollowsPixelRule<Drawer>) {
            if (passRow(f, drawer, next, child, w, count)) continue;
        }

        const unsigned c = f.next;
        f.next = next[c];
        const double lengthA = f.perWeightA * w.cur(c);
        double lengthB = lengthA;
        if constexpr (Blended) lengthB = f.perWeightB * w.blended(c);
        if (!std::isfinite(lengthA) || !std::isfinite(lengthB)) continue;

        const double startB = Blended ? f.posB : f.posA;
        box boxA, boxB;
        if (f.column) {
            boxA = toBox(f.originA, f.posA, f.originA + f.tA, f.posA + lengthA);
            if constexpr (Blended)
                boxB = toBox(f.originB, f.posB, f.originB + f.tB, f.posB + lengthB);
        } else {
            boxA = toBox(f.posA, f.originA, f.posA + lengthA, f.originA + f.tA);
            if constexpr (Blended)
                boxB = toBox(f.posB, f.originB, f.posB + lengthB, f.originB + f.tB);
        }
        f.posA += lengthA;
        boxA = clampInto(boxA, f.parentA);
        if constexpr (Blended) {
            f.posB += lengthB;
            boxB = clampInto(boxB, f.parentB);
        } else {
            boxB = boxA;
        }
        if (!finite(boxB)) continue;
        const unsigned depth = f.depth + 1;
        if (!drawer.accept(boxB, c, depth)) {
            // A box of size 0 (a child weighing nothing) takes no room.
            if constexpr (fills) {
                if (boxB.xmax > boxB.xmin && boxB.ymax > boxB.ymin) {
                    if (drawer.underAPixel(boxB, c, depth))
                        smallChild(f, startB, Blended ? f.posB : f.posA);
                    else
                        childLeftOut<Blended>(f, drawer);
                }
            }
            continue;
        }
        if constexpr (fills) childDrawn<Blended>(f, drawer);
        ++count;
        drawer.beginBox(boxB, c, depth);
        if (child[c] == 0) {
            drawer.drawBox(boxB, c, depth);
            continue;
        }
        if constexpr (Blended) {
            drawer.borders().inset(boxA, c);
        } else {
            boxA = boxB;
        }
        // A piece taken out leaves the parent's frame as it is after a drawn
        // child: when this was its last child, finishing it draws nothing.
        if constexpr (TakesPieces<Drawer>) {
            if (drawer.takePiece(LayoutPiece{c, depth, boxA, boxB, 0})) continue;
        }
        // The parent is finished when this was its last child: the child
        // takes over its frame.
        if (f.next == f.rowEnd && f.cur == 0) {
            if (!startSquarified<Blended>(f, t, w, drawer, c, depth, boxA, boxB)) stack.pop_back();
        } else {
            SquarifiedFrame g;
            if (startSquarified<Blended>(g, t, w, drawer, c, depth, boxA, boxB)) stack.push_back(g);
        }
    }
    return count;
}

// Lays out the children of the display root and below. With `askRoot` the
// root box goes through `accept` first (refused: nothing, result 0); the
// result is the number of accepted nodes, the root included. With Blended
// the root goes through the full per-node steps.
template <bool Blended, class Drawer>
int layoutSquarified(const LayoutInput& in, Drawer& drawer, bool askRoot) {
    using namespace layout_detail;
    const tree& t = *in.t;
    const LayoutWeights& w = in.weights;
    box rootB = in.bounds;

    if (askRoot || Blended) {
        if (!drawer.accept(rootB, in.root, 0)) return 0;
    }
    int count = 1;
    drawer.beginBox(rootB, in.root, 0);
    if (t.child[in.root] == 0) {
        drawer.drawBox(rootB, in.root, 0);
        return count;
    }
    box rootA = rootB;
    if constexpr (Blended) {
        rootA = in.bounds;
        drawer.borders().inset(rootA, in.root);
    }

    std::vector<SquarifiedFrame> stack;
    stack.reserve(64);
    stack.emplace_back();
    if (!startSquarified<Blended>(stack.back(), t, w, drawer, in.root, 0, rootA, rootB))
        return count;
    return count + walkSquarified<Blended>(in, drawer, stack);
}

// Lays out the subtree of a piece taken out of a walk of layoutSquarified:
// answers the number of nodes accepted below the piece's node.
template <bool Blended, class Drawer>
int layoutSquarifiedPiece(const LayoutInput& in, Drawer& drawer, const LayoutPiece& piece) {
    std::vector<layout_detail::SquarifiedFrame> stack;
    stack.reserve(64);
    stack.emplace_back();
    if (!layout_detail::startSquarified<Blended>(stack.back(), *in.t, in.weights, drawer,
                                                 piece.node, piece.depth, piece.a, piece.b))
        return 0;
    return walkSquarified<Blended>(in, drawer, stack);
}

namespace layout_detail {

struct SliceFrame {
    unsigned node, depth;
    int code;  // 0: children side by side along x; 2: stacked along y
    double x0, y0, x1, y1;
    double weight;
    unsigned next;
    double pos;
    // Filling small children: the run of them since the last child drawn or
    // left out, from runStart to runEnd.
    unsigned runSmall;
    double runStart, runEnd;
};

template <bool Blended>
LUMARA_STEP bool startSlice(SliceFrame& f, const tree& t, const LayoutWeights& w, unsigned node,
                            unsigned depth, int code, const box& b) {
    const unsigned first = t.child[node];
    if (first == 0) return false;
    f.node = node;
    f.depth = depth;
    f.code = code;
    f.x0 = b.xmin, f.y0 = b.ymin, f.x1 = b.xmax, f.y1 = b.ymax;
    f.weight = Blended ? w.blended(node) : w.cur(node);
    f.next = first;
    f.pos = code == 0 ? f.x0 : f.y0;
    f.runSmall = 0;
    return true;
}

// Fills the run of small children, if any, and ends it.
template <class Drawer>
LUMARA_STEP void fillRun(SliceFrame& f, Drawer& drawer) {
    if (f.runSmall == 0) return;
    const double parent[4] = {f.x0, f.y0, f.x1, f.y1};
    const box b = f.code == 0 ? toBox(f.runStart, f.y0, f.runEnd, f.y1)
                              : toBox(f.x0, f.runStart, f.x1, f.runEnd);
    drawer.fillSmall(clampInto(b, parent), f.node, f.depth);
    f.runSmall = 0;
}

}  // namespace layout_detail

// The walk below the node of the frame on `stack`: answers the number of
// nodes accepted.
template <bool Blended, class Drawer>
int walkSliceAndDice(const LayoutInput& in, Drawer& drawer,
                     std::vector<layout_detail::SliceFrame>& stack) {
    using namespace layout_detail;
    const tree& t = *in.t;
    const unsigned* next = t.next.values.data();
    const unsigned* child = t.child.values.data();
    const LayoutWeights& w = in.weights;
    constexpr bool fills = FillsSmallChildren<Drawer>;
    int count = 0;

    while (!stack.empty()) {
        SliceFrame& f = stack.back();
        if (f.next == 0) {
            if constexpr (fills) fillRun(f, drawer);
            stack.pop_back();
            continue;
        }
        const unsigned c = f.next;
        f.next = next[c];
        const double wc = Blended ? w.blended(c) : w.cur(c);
        const double start = f.pos;
        box b;
        if (f.code == 0) {
            const double length = (f.x1 - f.x0) * wc / f.weight;
            if (!std::isfinite(length)) continue;
            b = toBox(f.pos, f.y0, f.pos + length, f.y1);
            f.pos += length;
        } else {
            const double length = (f.y1 - f.y0) * wc / f.weight;
            if (!std::isfinite(length)) continue;
            b = toBox(f.x0, f.pos, f.x1, f.pos + length);
            f.pos += length;
        }
        const double parent[4] = {f.x0, f.y0, f.x1, f.y1};
        b = clampInto(b, parent);
        if (!finite(b)) continue;
        const unsigned depth = f.depth + 1;
        if (!drawer.accept(b, c, depth)) {
            // A box of size 0 (a child weighing nothing) takes no room.
            if constexpr (fills) {
                if (b.xmax > b.xmin && b.ymax > b.ymin) {
                    if (!drawer.underAPixel(b, c, depth)) {
                        fillRun(f, drawer);  // the run stops at a child left out
                    } else if (f.runSmall++ == 0) {
                        f.runStart = start;
                    }
                    f.runEnd = f.pos;
                }
            }
            continue;
        }
        if constexpr (fills) fillRun(f, drawer);
        ++count;
        drawer.beginBox(b, c, depth);
        if (child[c] == 0) {
            drawer.drawBox(b, c, depth);
            continue;
        }
        const int code = 2 - f.code;
        if constexpr (TakesPieces<Drawer>) {
            if (drawer.takePiece(LayoutPiece{c, depth, b, b, code})) continue;
        }
        if (f.next == 0) {
            startSlice<Blended>(f, t, w, c, depth, code, b);
        } else {
            SliceFrame g;
            startSlice<Blended>(g, t, w, c, depth, code, b);
            stack.push_back(g);
        }
    }
    return count;
}

template <bool Blended, class Drawer>
int layoutSliceAndDice(const LayoutInput& in, Drawer& drawer, bool askRoot) {
    using namespace layout_detail;
    const tree& t = *in.t;
    box rootBox = in.bounds;
    if (askRoot || Blended) {
        if (!drawer.accept(rootBox, in.root, 0)) return 0;
    }
    int count = 1;
    drawer.beginBox(rootBox, in.root, 0);
    if (t.child[in.root] == 0) {
        drawer.drawBox(rootBox, in.root, 0);
        return count;
    }
    // The direction follows the depth in the whole tree, not below the root.
    const int rootCode = t.depth(in.root) % 2 == 0 ? 0 : 2;

    std::vector<SliceFrame> stack;
    stack.reserve(64);
    stack.emplace_back();
    startSlice<Blended>(stack.back(), t, in.weights, in.root, 0, rootCode, rootBox);
    return count + walkSliceAndDice<Blended>(in, drawer, stack);
}

// Lays out the subtree of a piece taken out of a walk of layoutSliceAndDice:
// answers the number of nodes accepted below the piece's node.
template <bool Blended, class Drawer>
int layoutSliceAndDicePiece(const LayoutInput& in, Drawer& drawer, const LayoutPiece& piece) {
    std::vector<layout_detail::SliceFrame> stack;
    stack.reserve(64);
    stack.emplace_back();
    layout_detail::startSlice<Blended>(stack.back(), *in.t, in.weights, piece.node, piece.depth,
                                       piece.code, piece.b);
    return walkSliceAndDice<Blended>(in, drawer, stack);
}

}  // namespace lumara
