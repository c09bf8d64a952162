// The drawer that puts a treemap on the screen.
//
// Boxes become quads in a client-side vertex array of four floats per vertex
// (x, y, z, s): x and y in window pixels, z the node depth (the layouts mirror
// z, and the fog darkens deeper boxes), s the coordinate in a one-dimensional
// texture that holds the colour ramp. A batch is drawn with one glDrawArrays
// when the buffer is nearly full and at `end`. Leaves whose "$filter" value is
// non-zero are not drawn; their parents' borders are. Where a node's children
// are too small to draw (under a pixel, not filtered out) the layouts have
// the room they take filled in the node's colour (fillSmall).
#pragma once

#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>
#include <vector>

#include "drawing/BorderDrawer.h"
#include "drawing/ColorRamp.h"
#include "drawing/LayoutAlgorithms.h"
#include "drawing/RasterDrawer.h"
#include "lite/GlResources.h"
#include "table/column.h"

namespace lumara {

class FrameParts;

struct FastDrawer : public BorderDrawer, public null_drawer<ObservableTree, box> {
    // Size of the vertex buffer in floats (at least one quad).
    unsigned capacity;
    // The colour value of each node; none gives every node the value 0.
    column_of<float>* colorColumn;
    // Nodes deeper than this are refused.
    unsigned maxDepth = UINT_MAX;
    // The tree's "$filter" column; none filters nothing.
    column_of<unsigned int>* filterColumn;
    // A filter column in which no leaf has a non-zero word, as whoever
    // writes it (the queries) says; null when none is known. While it is
    // `filterColumn` the leaves' words are not read (the words of nodes with
    // children still are). Whoever sets it clears it as soon as it may no
    // longer hold.
    const column_of<unsigned int>* leavesPassIn = nullptr;
    std::vector<float> buffer;
    // Floats written into the current batch.
    unsigned count = 0;
    GLenum primitive = GL_QUADS;
    // The ramp texture, 0 until it is first needed, and the context that
    // made it.
    GLuint texture = 0;
    GlResources::Context textureContext = 0;
    bool smooth = false;
    Ramp ramp;
    float colorRange = 0;
    float colorMin = 0;
    // Texture coordinate per unit of colour value.
    float colorScale = 0;
    // While set nothing is written or drawn; the layouts still count boxes.
    bool suppress = false;
    // When set, the batches of the treemap layouts (drawBoxesThrough) are
    // filled by it on the processor instead of being sent to GL; other
    // batches, and those of a GL state it does not reproduce, go to GL.
    RasterDrawer* raster = nullptr;
    // Set by drawBoxesThrough around its batch; `rastering` while the
    // current batch goes to `raster`.
    bool rasterBatch = false;
    bool rastering = false;
    // The lists of the parts of frames laid out on two threads, kept for
    // the next frame; none until the first.
    FrameParts* parts = nullptr;

    FastDrawer(ObservableTree& tree, column_of<float>* color, unsigned capacity);
    FastDrawer(const FastDrawer&) = delete;
    FastDrawer& operator=(const FastDrawer&) = delete;
    // Gives the ramp texture back (GlResources::drop).
    ~FastDrawer() override;

    // Drawer protocol.
    [[gnu::always_inline]] bool accept(const box& b, unsigned, unsigned depth) const {
        return depth <= maxDepth && wholePixel(b);
    }
    // A box that `accept` refuses only for lying within one pixel column or
    // row, whose node passes the filter.
    [[gnu::always_inline]] bool underAPixel(const box& b, unsigned node, unsigned depth) const {
        return depth <= maxDepth && !wholePixel(b) && !filtered(node);
    }
    [[gnu::always_inline]] void beginBox(box& b, unsigned node, unsigned depth) {
        beginBoxTo(*this, b, node, depth);
    }
    [[gnu::always_inline]] void drawBox(const box& b, unsigned node, unsigned depth) {
        drawBoxTo(*this, b, node, depth);
    }
    [[gnu::always_inline]] void fillSmall(const box& b, unsigned node, unsigned depth) {
        fillSmallTo(*this, b, node, depth);
    }
    // The pixel rule of the layouts (LayoutAlgorithms.h), which accept and
    // underAPixel follow.
    [[gnu::always_inline]] bool depthAccepted(unsigned depth) const { return depth <= maxDepth; }
    [[gnu::always_inline]] bool passes(unsigned node) const { return !filtered(node); }
    // Fetches the filter values and colours of rows [lo, hi] ahead.
    void prefetchRows(unsigned lo, unsigned hi) const {
        if (colorColumn)
            layout_detail::prefetchColumn(colorColumn->values.data(), colorColumn->values.size(),
                                          lo, hi);
        // Mostly leaves, whose words are not read when they all pass.
        if (filterColumn && !leavesPass())
            layout_detail::prefetchColumn(filterColumn->values.data(), filterColumn->values.size(),
                                          lo, hi);
    }
    // The boxes of unreadable nodes in the current batch, hatched at `end`.
    struct Hatched {
        box b;
        float depth;
    };
    std::vector<Hatched> unreadable;

    // The quads of the steps above, written to `out` (this drawer, or the
    // list of a part of a frame laid out on another thread), which has
    //   void quad(float x0, float y0, float x1, float y1, unsigned depth, float colour)
    //   void hatch(const Hatched&)
    template <class Out>
    [[gnu::always_inline]] void beginBoxTo(Out& out, box& b, unsigned node, unsigned depth) const {
        if (!hasBorder(b, node)) return;
        const float w = borderWidth();
        const float c = colorOf(node);
        out.quad(b.xmin, b.ymax - w, b.xmax, b.ymax, depth, c);
        out.quad(b.xmin, b.ymin, b.xmin + w, b.ymax - w, depth, c);
        b.xmin += w;
        b.ymax -= w;
    }
    template <class Out>
    [[gnu::always_inline]] void drawBoxTo(Out& out, const box& b, unsigned node,
                                          unsigned depth) const {
        if (filtered(node)) return;
        out.quad(b.xmin, b.ymin, b.xmax, b.ymax, depth, colorOf(node));
        // Nodes the reader could not read are hatched over their colour;
        // trees without any pay one test.
        if (tree->read_error_count() > 0 && tree->read_error(node))
            out.hatch({b, static_cast<float>(depth)});
    }
    // The room of children of `node` too small to draw, in the node's colour
    // as drawBox fills a leaf. Those children passed the filter, so the
    // node's own filter value does not matter; nor is it hatched, as a node
    // with children is not.
    template <class Out>
    [[gnu::always_inline]] void fillSmallTo(Out& out, const box& b, unsigned node,
                                            unsigned depth) const {
        out.quad(b.xmin, b.ymin, b.xmax, b.ymax, depth, colorOf(node));
    }
    // The four vertices of a quad of colour value c at `depth`.
    [[gnu::always_inline]] void writeQuad(float* v, float x0, float y0, float x1, float y1,
                                          unsigned depth, float c) const {
        const float s = (c - colorMin) * colorScale;
        const float d = static_cast<float>(depth);
        v[0] = x0, v[1] = y0, v[2] = d, v[3] = s;
        v[4] = x1, v[5] = y0, v[6] = d + 0.5f, v[7] = s;
        v[8] = x1, v[9] = y1, v[10] = d, v[11] = s;
        v[12] = x0, v[13] = y1, v[14] = d - 0.5f, v[15] = s;
    }
    [[gnu::always_inline]] void quad(float x0, float y0, float x1, float y1, unsigned depth,
                                     float c) {
        if (suppress) return;
        if (capacity - count <= 16) flush();
        writeQuad(buffer.data() + count, x0, y0, x1, y1, depth, c);
        count += 16;
    }
    void hatch(const Hatched& h) { unreadable.push_back(h); }
    // Diagonal lines over each box of `unreadable`, which is emptied.
    void hatchUnreadable();
    const BorderDrawer& borders() const { return *this; }
    // A box of colour value `value` at `depth`, outside a layout: filled as
    // drawBox fills a node's box (the filter aside), between begin and end.
    void fill(const box& b, float value, unsigned depth) {
        quad(b.xmin, b.ymin, b.xmax, b.ymax, depth, value);
    }

    // Batch control: `begin` sets up the arrays and the ramp texture inside
    // a glPushAttrib, `end` draws what is left and restores the state.
    void begin(GLenum primitive);
    void flush();
    void end();

    void setColorColumn(column_of<float>* c) { colorColumn = c; }
    // Copies the colours, rebuilds the texture and re-applies the colour range.
    void setRamp(const Ramp& colours);
    const Ramp& getRamp() const { return ramp; }
    // A range of 0 spans the ramp one unit per colour (range = n - 1).
    void setColorRange(float minimum, float range);
    void getColorRange(float& minimum, float& range) const {
        minimum = colorMin;
        range = colorRange;
    }
    void setSmooth(bool s);
    bool isSmooth() const { return smooth; }

    // Uploads the ramp into the bound texture: t texels clamped to the edge
    // when `bordered` is false (OpenGL 1.2 and later), or t + 2 texels with a
    // one-texel border and GL_CLAMP (OpenGL 1.1).
    void loadRampTexture(bool bordered);

    // The truncation of a coordinate towards zero, saturated to int.
    [[gnu::always_inline]] static int pixel(float v) { return layout_detail::pixelOf(v); }

  private:
    [[gnu::always_inline]] bool wholePixel(const box& b) const {
        return pixel(b.xmax) != pixel(b.xmin) && pixel(b.ymax) != pixel(b.ymin);
    }
    [[gnu::always_inline]] bool leavesPass() const {
        return leavesPassIn && leavesPassIn == filterColumn;
    }
    [[gnu::always_inline]] bool filtered(unsigned node) const {
        if (!filterColumn) return false;
        if (leavesPass() && node < tree->child.values.size() && tree->child.values[node] == 0)
            return false;
        return node < filterColumn->values.size() && filterColumn->values[node] != 0;
    }
    [[gnu::always_inline]] float colorOf(unsigned node) const {
        return colorColumn && node < colorColumn->values.size() ? colorColumn->values[node] : 0.0f;
    }
    void ensureTexture();
    // Makes the ramp texture if there is none yet.
    void makeTexture();
};

// The drawing state of the layouts around `run`, which sends boxes through
// the drawer: z is the node depth, mirrored so that deeper boxes lie further
// away in the fog (linear from 0 to 15), smooth shading, one batch from
// begin to end. Answers what `run` answers.
template <class Run>
auto drawThrough(FastDrawer& drawer, Run run) {
    glPushAttrib(GL_FOG_BIT);
    glFogi(GL_FOG_START, 0);
    glFogi(GL_FOG_END, 15);
    glShadeModel(GL_SMOOTH);
    glPushMatrix();
    glScalef(1, 1, -1);
    drawer.begin(GL_QUADS);
    const auto result = run();
    drawer.end();
    glShadeModel(GL_FLAT);
    glPopMatrix();
    glPopAttrib();
    return result;
}

// drawThrough for the boxes of a treemap layout, which the drawer's raster
// drawer fills when it has one.
template <class Run>
auto drawBoxesThrough(FastDrawer& drawer, Run run) {
    struct Flag {
        bool& flag;
        explicit Flag(bool& f) : flag(f) { flag = true; }
        ~Flag() { flag = false; }
    } batch(drawer.rasterBatch);
    return drawThrough(drawer, run);
}

// Quads in the fast drawer's vertex format and boxes to hatch, written by one
// thread: the list of a part of a frame.
struct QuadList {
    // Floats a chunk, whole quads; chunks are kept from frame to frame, so
    // a list grows without copying and is written without being cleared.
    static constexpr unsigned chunkFloats = 1u << 15;
    std::vector<std::unique_ptr<float[]>> chunks;
    // Floats written.
    unsigned count = 0;
    std::vector<FastDrawer::Hatched> hatched;

    void clear() {
        rewind();
        hatched.clear();
    }
    // Forgets the quads written, not the boxes to hatch.
    void rewind() {
        count = 0;
        at = stop = nullptr;
    }
    // Room for one more quad, written before the next call.
    [[gnu::always_inline]] float* room() {
        if (at == stop) nextChunk();
        float* v = at;
        at += 16;
        count += 16;
        return v;
    }
    // Passes floats [from, to) to send(const float*, unsigned), a span per
    // chunk.
    template <class Send>
    void pass(unsigned from, unsigned to, Send& send) const {
        while (from < to) {
            const unsigned chunk = from / chunkFloats, offset = from % chunkFloats;
            const unsigned n = std::min(to - from, chunkFloats - offset);
            send(chunks[chunk].get() + offset, n);
            from += n;
        }
    }

  private:
    float* at = nullptr;
    float* stop = nullptr;

    [[gnu::noinline]] void nextChunk() {
        const size_t chunk = count / chunkFloats;
        if (chunk == chunks.size())
            chunks.push_back(std::make_unique_for_overwrite<float[]>(chunkFloats));
        at = chunks[chunk].get();
        stop = at + chunkFloats;
    }
};

// The fast drawer's steps for the nodes of a part of a frame, each quad
// handed to Out::quad: many of them may run at once, as long as the fast
// drawer and the tree do not change. The boxes to hatch go to `list`.
template <class Out>
struct PartSteps : public null_drawer<ObservableTree, box> {
    const FastDrawer* fast;
    QuadList* list;

    PartSteps(const FastDrawer& f, QuadList& l) : fast(&f), list(&l) {}

    [[gnu::always_inline]] bool accept(const box& b, unsigned node, unsigned depth) const {
        return fast->accept(b, node, depth);
    }
    [[gnu::always_inline]] bool underAPixel(const box& b, unsigned node, unsigned depth) const {
        return fast->underAPixel(b, node, depth);
    }
    [[gnu::always_inline]] bool depthAccepted(unsigned depth) const {
        return fast->depthAccepted(depth);
    }
    [[gnu::always_inline]] bool passes(unsigned node) const { return fast->passes(node); }
    void prefetchRows(unsigned lo, unsigned hi) const { fast->prefetchRows(lo, hi); }
    [[gnu::always_inline]] void beginBox(box& b, unsigned node, unsigned depth) {
        fast->beginBoxTo(out(), b, node, depth);
    }
    [[gnu::always_inline]] void drawBox(const box& b, unsigned node, unsigned depth) {
        fast->drawBoxTo(out(), b, node, depth);
    }
    [[gnu::always_inline]] void fillSmall(const box& b, unsigned node, unsigned depth) {
        fast->fillSmallTo(out(), b, node, depth);
    }
    const BorderDrawer& borders() const { return *fast; }
    void hatch(const FastDrawer::Hatched& h) { list->hatched.push_back(h); }

  private:
    [[gnu::always_inline]] Out& out() { return static_cast<Out&>(*this); }
};

// The steps of a part of a frame into a list of its own.
struct PartDrawer : public PartSteps<PartDrawer> {
    PartDrawer(const FastDrawer& f, QuadList& l) : PartSteps(f, l) {}
    [[gnu::always_inline]] void quad(float x0, float y0, float x1, float y1, unsigned depth,
                                     float c) {
        fast->writeQuad(list->room(), x0, y0, x1, y1, depth, c);
    }
};

// The steps of a part of a frame filled into a raster drawer's picture as
// they come, as filling the list of a PartDrawer afterwards would.
struct PartFiller : public PartSteps<PartFiller> {
    RasterDrawer::Filler* filler;
    PartFiller(const FastDrawer& f, QuadList& l, RasterDrawer::Filler& r)
        : PartSteps(f, l), filler(&r) {}
    [[gnu::always_inline]] void quad(float x0, float y0, float x1, float y1, unsigned depth,
                                     float c) {
        float v[16];
        fast->writeQuad(v, x0, y0, x1, y1, depth, c);
        filler->quad(v);
    }
};

// A piece of a frame's layout taken out at the top, with where its quads
// belong among the top's and where they were written.
struct PieceMark {
    LayoutPiece piece;
    // The top's floats and hatched boxes written before it.
    unsigned at = 0, hatchedAt = 0;
    // Its own, in `list`.
    const QuadList* list = nullptr;
    unsigned begin = 0, end = 0, hatchedBegin = 0, hatchedEnd = 0;
    // Nodes accepted below the piece's node.
    int count = 0;
};

// The top of a frame's layout: takes out the subtrees whose box is at most
// `pieceArea` square pixels.
struct TopDrawer : public PartDrawer {
    std::vector<PieceMark>* marks;
    double pieceArea;

    TopDrawer(const FastDrawer& f, QuadList& l, std::vector<PieceMark>& m, double area)
        : PartDrawer(f, l), marks(&m), pieceArea(area) {}

    bool takePiece(const LayoutPiece& p) {
        const double area =
            (static_cast<double>(p.b.xmax) - p.b.xmin) * (static_cast<double>(p.b.ymax) - p.b.ymin);
        if (!(area <= pieceArea)) return false;
        PieceMark m;
        m.piece = p;
        m.at = list->count;
        m.hatchedAt = static_cast<unsigned>(list->hatched.size());
        marks->push_back(m);
        return true;
    }
};

// What a frame laid out in parts keeps for the next one.
class FrameParts : public virtual collected {
  public:
    QuadList top;
    QuadList lists[2];
    std::vector<PieceMark> marks;
    // The pieces, largest first.
    std::vector<unsigned> order;
};

// The layouts as types, for running a whole walk or a piece of one.
template <bool Blended>
struct SquarifiedLayout {
    template <class Drawer>
    static int whole(const LayoutInput& in, Drawer& d) {
        return layoutSquarified<Blended>(in, d, true);
    }
    template <class Drawer>
    static int piece(const LayoutInput& in, Drawer& d, const LayoutPiece& p) {
        return layoutSquarifiedPiece<Blended>(in, d, p);
    }
};
template <bool Blended>
struct SliceAndDiceLayout {
    template <class Drawer>
    static int whole(const LayoutInput& in, Drawer& d) {
        return layoutSliceAndDice<Blended>(in, d, true);
    }
    template <class Drawer>
    static int piece(const LayoutInput& in, Drawer& d, const LayoutPiece& p) {
        return layoutSliceAndDicePiece<Blended>(in, d, p);
    }
};

// The pieces of a frame are at most this share of the bounds' area.
constexpr double pieceShareOfFrame = 1.0 / 40;

// Lays out a frame through `drawer` in parts: the top of the tree on this
// thread, down to the subtrees whose boxes are small enough to be pieces,
// then the pieces, the largest first, on this thread and on `helper`'s
// (when it lends its thread). `send(const float* quads, unsigned floats)`
// then gets the quads in the order of a walk on one thread, in spans; the
// boxes to hatch join drawer.unreadable in that order. Answers the number
// of nodes accepted, as the walk does. Pieces are at most `pieceShare` of
// the bounds' area.
//
// With `inPlace` the helper, a raster drawer that has begun a picture,
// fills each part's quads as soon as they are written, on the thread that
// wrote them, and `send` gets nothing: the boxes of a treemap never share a
// pixel (siblings meet on a common edge, children lie within their parent's
// box inside its border), so the picture is the one filled in order.
template <class Layout, class Send>
int layoutInParts(FastDrawer& drawer, const LayoutInput& in, RasterDrawer* helper, bool inPlace,
                  Send&& send, double pieceShare = pieceShareOfFrame) {
    if (!drawer.parts) drawer.parts = new FrameParts;
    FrameParts& p = *drawer.parts;
    p.top.clear();
    p.marks.clear();
    const double area = (static_cast<double>(in.bounds.xmax) - in.bounds.xmin) *
                        (static_cast<double>(in.bounds.ymax) - in.bounds.ymin);
    TopDrawer top(drawer, p.top, p.marks, area * pieceShare);
    int count = Layout::whole(in, top);
    if (inPlace) {
        helper->waitCleared();
        const auto fill = [helper](const float* q, unsigned n) { helper->fillPart(q, n, 0); };
        p.top.pass(0, p.top.count, fill);
    }

    p.order.resize(p.marks.size());
    for (unsigned i = 0; i < p.order.size(); ++i) p.order[i] = i;
    const auto areaOf = [&](unsigned i) {
        const box& b = p.marks[i].piece.b;
        return (static_cast<double>(b.xmax) - b.xmin) * (static_cast<double>(b.ymax) - b.ymin);
    };
    std::stable_sort(p.order.begin(), p.order.end(),
                     [&](unsigned i, unsigned j) { return areaOf(i) > areaOf(j); });
    std::atomic<size_t> taken{0};
    const auto pieces = [&](QuadList& list, auto& d) {
        for (size_t k; (k = taken.fetch_add(1)) < p.order.size();) {
            PieceMark& m = p.marks[p.order[k]];
            m.list = &list;
            m.begin = list.count;
            m.hatchedBegin = static_cast<unsigned>(list.hatched.size());
            m.count = Layout::piece(in, d, m.piece);
            m.end = list.count;
            m.hatchedEnd = static_cast<unsigned>(list.hatched.size());
        }
    };
    const auto work = [&](QuadList& list, unsigned part) {
        list.clear();
        if (inPlace) {
            // Each quad filled as it is made: no list to write and read.
            RasterDrawer::Filler filler(*helper, helper->part(part));
            PartFiller d(drawer, list, filler);
            pieces(list, d);
        } else {
            PartDrawer d(drawer, list);
            pieces(list, d);
        }
    };
    const bool lent = p.marks.size() > 1 && helper && helper->lend([&] { work(p.lists[1], 1); });
    work(p.lists[0], 0);
    if (lent) helper->waitLent();

    const auto pass = [&](const QuadList& list, unsigned from, unsigned to, unsigned hatchedFrom,
                          unsigned hatchedTo) {
        if (!inPlace) list.pass(from, to, send);
        drawer.unreadable.insert(drawer.unreadable.end(), list.hatched.begin() + hatchedFrom,
                                 list.hatched.begin() + hatchedTo);
    };
    unsigned at = 0, hatchedAt = 0;
    for (const PieceMark& m : p.marks) {
        pass(p.top, at, m.at, hatchedAt, m.hatchedAt);
        pass(*m.list, m.begin, m.end, m.hatchedBegin, m.hatchedEnd);
        at = m.at;
        hatchedAt = m.hatchedAt;
        count += m.count;
    }
    pass(p.top, at, p.top.count, hatchedAt, static_cast<unsigned>(p.top.hatched.size()));
    return count;
}

// A treemap layout drawn through the drawer as drawBoxesThrough draws it; when
// the raster drawer fills the boxes, laid out in parts on two threads and
// filled in place.
template <class Layout>
int drawLayout(FastDrawer& drawer, const LayoutInput& in) {
    return drawBoxesThrough(drawer, [&] {
        if (!drawer.rastering) return Layout::whole(in, drawer);
        return layoutInParts<Layout>(drawer, in, drawer.raster, true,
                                     [](const float*, unsigned) {});
    });
}

// Helpers of the ramp texture, shared with the tests.
// True for an OpenGL version string of 1.2 or later.
bool glVersionAtLeast12(const char* version);
// The smallest power of two >= n (1 for n <= 1).
unsigned rampTextureSize(unsigned n);
// The texels uploaded for a ramp: the ramp, then its last colour up to the
// texture size; bordered, with the first colour in front and the last colour
// repeated up to t + 2 texels.
Ramp rampTexels(const Ramp& ramp, bool bordered);

}  // namespace lumara
