/*
 * Collects boxes as quads in a vertex buffer and draws them in batches, coloured through a
 * one-dimensional ramp texture. A batch opens with begin, is sent by flush whenever the buffer
 * runs full, and closes with end; a raster drawer may take the buffers in place of GL. The texture
 * is made on first need, so setting the ramp, range or smoothing already calls GL and needs a
 * current context. Ramp and colour range depend on each other: a new ramp always leads to a new
 * scale from value to texture coordinate.
 */
#include "drawing/FastDrawer.h"

#include <algorithm>

namespace lumara {

// Compares characters, so "1.1.0" fails and "1.4" passes. A null or empty string counts as old,
// which makes setRamp choose the bordered upload.
bool glVersionAtLeast12(const char* version) {
    if (!version || !version[0]) return false;
    if (version[0] > '1') return true;
    return version[0] == '1' && version[1] == '.' && version[2] >= '2';
}

unsigned rampTextureSize(unsigned n) {
    unsigned t = 1;
    while (t < n) t <<= 1;
    return t;
}

// Three colours A B C give t = 4: plain A B C C, bordered A A B C C C.
Ramp rampTexels(const Ramp& ramp, bool bordered) {
    Ramp texels;
    if (ramp.empty()) return texels;
    const unsigned t = rampTextureSize(static_cast<unsigned>(ramp.size()));
    const unsigned total = bordered ? t + 2 : t;
    texels.reserve(total);
    if (bordered) texels.push_back(ramp.front());
    texels.insert(texels.end(), ramp.begin(), ramp.end());
    texels.resize(total, ramp.back());
    return texels;
}

// The buffer is sized from the member, already raised to at least 16 floats, not from the
// parameter of the same name.
FastDrawer::FastDrawer(ObservableTree& tree, column_of<float>* color, unsigned capacity)
    : BorderDrawer(tree),
      capacity(std::max(capacity, 16u)),
      colorColumn(color),
      filterColumn(tree.find_column_of<unsigned int>("$filter")),
      buffer(this->capacity) {
    // LUMARA_DRAWER=raster puts every drawer on the processor, tests included.
    if (drawerFromEnvironment(DrawerChoice::Gl) == DrawerChoice::Raster) raster = new RasterDrawer;
}

FastDrawer::~FastDrawer() {
    if (texture != 0) GlResources::drop(this, textureContext, &texture, 1);
}

// The context is remembered with the name because the destructor needs both to give the texture
// back.
void FastDrawer::makeTexture() {
    if (texture != 0) return;
    glGenTextures(1, &texture);
    textureContext = GlResources::currentContext();
}

void FastDrawer::begin(GLenum p) {
    primitive = p;
    // The filter column may have been added after this drawer was made.
    if (!filterColumn) filterColumn = tree->find_column_of<unsigned int>("$filter");
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    count = 0;
    // Saved before the texture and blend changes so that end can undo them; client array state is
    // not covered and is switched off by hand there.
    glPushAttrib(GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_1D);
    glDisable(GL_BLEND);
    ensureTexture();
    glVertexPointer(3, GL_FLOAT, 16, buffer.data());
    glTexCoordPointer(1, GL_FLOAT, 16, buffer.data() + 3);
    // Comes after ensureTexture, which fills an empty ramp.
    rastering = raster && rasterBatch && !suppress && primitive == GL_QUADS && raster->begin(ramp);
}

void FastDrawer::flush() {
    if (rastering)
        raster->take(buffer, count);
    else if (count > 0 && !suppress)
        glDrawArrays(primitive, 0, static_cast<GLsizei>(count / 4));
    count = 0;
}

void FastDrawer::end() {
    flush();
    if (rastering) {
        raster->finish();
        rastering = false;
        // The batches went out in exchange for other buffers.
        glVertexPointer(3, GL_FLOAT, 16, buffer.data());
        glTexCoordPointer(1, GL_FLOAT, 16, buffer.data() + 3);
    }
    if (!unreadable.empty()) hatchUnreadable();
    glPopAttrib();
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

void FastDrawer::hatchUnreadable() {
    if (!suppress) {
        constexpr float gap = 6;
        // With the texture on, GL_REPLACE would paint the lines in a ramp colour instead of the
        // grey.
        glDisable(GL_TEXTURE_1D);
        glColor4ub(40, 40, 40, 255);
        glBegin(GL_LINES);
        for (const Hatched& h : unreadable) {
            const float w = h.b.xmax - h.b.xmin, ht = h.b.ymax - h.b.ymin;
            // Lines rising at 45 degrees, x = xmin + k + t, y = ymin + t,
            // cut to the box.
            for (float k = -ht; k < w; k += gap) {
                // For a box 10 wide and 4 high, k = -4 gives an empty line and is skipped, k = 2
                // runs the full height, and k = 8 stops at t = 2 on the right edge.
                const float t0 = std::max(0.0f, -k), t1 = std::min(ht, w - k);
                if (t1 <= t0) continue;
                glVertex3f(h.b.xmin + k + t0, h.b.ymin + t0, h.depth);
                glVertex3f(h.b.xmin + k + t1, h.b.ymin + t1, h.depth);
            }
        }
        glEnd();
        glEnable(GL_TEXTURE_1D);
    }
    // Emptied even when suppressed, so no box carries over into the next batch.
    unreadable.clear();
}

void FastDrawer::ensureTexture() {
    makeTexture();
    if (ramp.empty()) {
        setRamp(rampFor(0));
        setSmooth(false);
    }
    glBindTexture(GL_TEXTURE_1D, texture);
}

// An empty list ends up as ramp 0, installed by setColorRange.
void FastDrawer::setRamp(const Ramp& colours) {
    ramp = colours;
    makeTexture();
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    loadRampTexture(!glVersionAtLeast12(version));
    setColorRange(colorMin, colorRange);
}

void FastDrawer::loadRampTexture(bool bordered) {
    if (ramp.empty()) return;
    const Ramp texels = rampTexels(ramp, bordered);
    glBindTexture(GL_TEXTURE_1D, texture);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (bordered) {
        glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP);
        glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, static_cast<GLsizei>(texels.size()), 1, GL_RGBA,
                     GL_UNSIGNED_BYTE, texels.data());
    } else {
        glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, static_cast<GLsizei>(texels.size()), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, texels.data());
    }
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}

void FastDrawer::setColorRange(float minimum, float range) {
    if (ramp.empty()) {
        // Nothing to map onto yet: keep the values and install ramp 0, which
        // applies them.
        colorMin = minimum;
        colorRange = range;
        setRamp(rampFor(0));
        return;
    }
    const unsigned n = static_cast<unsigned>(ramp.size());
    const unsigned t = rampTextureSize(n);
    // The range is kept as given, so that a range of 0 keeps meaning "one
    // unit per colour" when the ramp changes.
    colorMin = minimum;
    colorRange = range;
    // Eight colours give a range of 7 and a scale of 7 / (7 * 7) = 1/7, so value 7 above the
    // minimum reaches coordinate 1.
    if (range == 0) range = static_cast<float>(n - 1);
    // A single colour has nowhere to go: every value takes it.
    colorScale = n > 1 ? static_cast<float>(n - 1) / (static_cast<float>(t - 1) * range) : 0.0f;
    // Two colours over a range of 1 give a scale of exactly 1 and clear the flag.
    setSmooth(colorScale != 1.0f);
}

void FastDrawer::setSmooth(bool s) {
    smooth = s;
    makeTexture();
    if (ramp.empty()) setRamp(rampFor(0));
    glBindTexture(GL_TEXTURE_1D, texture);
    // Linear in both states: the ramp texture interpolates between colours.
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
}

}  // namespace lumara
