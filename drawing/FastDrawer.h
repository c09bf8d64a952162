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

#include <climits>
#include <vector>

#include "drawing/BorderDrawer.h"
#include "drawing/ColorRamp.h"
#include "drawing/RasterDrawer.h"
#include "lite/GlResources.h"
#include "table/column.h"

namespace lumara {

struct FastDrawer : public BorderDrawer, public null_drawer<ObservableTree, box> {
    // Size of the vertex buffer in floats (at least one quad).
    unsigned capacity;
    // The colour value of each node; none gives every node the value 0.
    column_of<float>* colorColumn;
    // Nodes deeper than this are refused.
    unsigned maxDepth = UINT_MAX;
    // The tree's "$filter" column; none filters nothing.
    column_of<unsigned int>* filterColumn;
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

    FastDrawer(ObservableTree& tree, column_of<float>* color, unsigned capacity);
    FastDrawer(const FastDrawer&) = delete;
    FastDrawer& operator=(const FastDrawer&) = delete;
    // Gives the ramp texture back (GlResources::drop).
    ~FastDrawer() override;

    // Drawer protocol.
    bool accept(const box& b, unsigned, unsigned depth) const {
        return depth <= maxDepth && wholePixel(b);
    }
    // A box that `accept` refuses only for lying within one pixel column or
    // row, whose node passes the filter.
    bool underAPixel(const box& b, unsigned node, unsigned depth) const {
        return depth <= maxDepth && !wholePixel(b) && !filtered(node);
    }
    void beginBox(box& b, unsigned node, unsigned depth) {
        if (!hasBorder(b, node)) return;
        const float w = borderWidth();
        const float c = colorOf(node);
        quad(b.xmin, b.ymax - w, b.xmax, b.ymax, depth, c);
        quad(b.xmin, b.ymin, b.xmin + w, b.ymax - w, depth, c);
        b.xmin += w;
        b.ymax -= w;
    }
    void drawBox(const box& b, unsigned node, unsigned depth) {
        if (filtered(node)) return;
        quad(b.xmin, b.ymin, b.xmax, b.ymax, depth, colorOf(node));
        // Nodes the reader could not read are hatched over their colour;
        // trees without any pay one test.
        if (tree->read_error_count() > 0 && tree->read_error(node))
            unreadable.push_back({b, static_cast<float>(depth)});
    }
    // The room of children of `node` too small to draw, in the node's colour
    // as drawBox fills a leaf. Those children passed the filter, so the
    // node's own filter value does not matter; nor is it hatched, as a node
    // with children is not.
    void fillSmall(const box& b, unsigned node, unsigned depth) {
        quad(b.xmin, b.ymin, b.xmax, b.ymax, depth, colorOf(node));
    }
    // The boxes of unreadable nodes in the current batch, hatched at `end`.
    struct Hatched {
        box b;
        float depth;
    };
    std::vector<Hatched> unreadable;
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
    static int pixel(float v) {
        if (v >= 2147483520.0f) return INT_MAX;
        if (!(v > -2147483520.0f)) return INT_MIN;  // NaN included
        return static_cast<int>(v);
    }

  private:
    bool wholePixel(const box& b) const {
        return pixel(b.xmax) != pixel(b.xmin) && pixel(b.ymax) != pixel(b.ymin);
    }
    bool filtered(unsigned node) const {
        return filterColumn && node < filterColumn->values.size() &&
               filterColumn->values[node] != 0;
    }
    float colorOf(unsigned node) const {
        return colorColumn && node < colorColumn->values.size() ? colorColumn->values[node] : 0.0f;
    }
    void quad(float x0, float y0, float x1, float y1, unsigned depth, float c) {
        if (suppress) return;
        if (capacity - count <= 16) flush();
        const float s = (c - colorMin) * colorScale;
        const float d = static_cast<float>(depth);
        float* v = buffer.data() + count;
        v[0] = x0, v[1] = y0, v[2] = d, v[3] = s;
        v[4] = x1, v[5] = y0, v[6] = d + 0.5f, v[7] = s;
        v[8] = x1, v[9] = y1, v[10] = d, v[11] = s;
        v[12] = x0, v[13] = y1, v[14] = d - 0.5f, v[15] = s;
        count += 16;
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
