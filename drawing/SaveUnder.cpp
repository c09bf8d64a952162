/*
 * Copies a rectangle of the back buffer into a grid of textures or into one block of client
 * memory, and draws it back at the same position. Storage is allocated by the first save that ends
 * up with a non-zero capacity, and later saves reuse it without growing it. A non-zero
 * storage_count marks the set-up as done, and both save and restore stop without it. The two walk
 * the same tile grid over the saved_ fields, so their loops and their tile index must change
 * together.
 */
#include "drawing/SaveUnder.h"

#include <algorithm>
#include <iostream>
#include <sstream>

namespace lumara {

namespace {

// The smallest power of two not below n (n itself when it is one).
unsigned raiseToPowerOfTwo(unsigned n) {
    // The second test in the loop stops p at the top bit: for a larger n one more shift would make
    // p 0 and the loop would never end. 600 gives 1024, and 0 gives 1.
    unsigned p = 1;
    while (p < n && p < 0x80000000u) p <<= 1;
    return p;
}

// The largest power of two not above n (n > 0).
unsigned lowerToPowerOfTwo(unsigned n) {
    // Comparing with n / 2 instead of doubling p first avoids overflow for large n. For 100, p =
    // 32 is still within 50 and becomes 64, where the loop stops.
    unsigned p = 1;
    while (p <= n / 2) p <<= 1;
    return p;
}

unsigned nonNegative(int n) {
    // A plain cast would turn -1 into a huge unsigned size that then passes for a full-capacity
    // rectangle; here it counts as empty.
    return n > 0 ? static_cast<unsigned>(n) : 0;
}

}  // namespace

// Makes no OpenGL call, so no context has to be current until the first save.
SaveUnder::SaveUnder(unsigned capacity_width, unsigned capacity_height, bool textures)
    : textures(textures), capacity_width(capacity_width), capacity_height(capacity_height) {}

SaveUnder::~SaveUnder() {
    // In pixel mode, or before set-up, this passes a count of 0 and the context value 0.
    GlResources::drop(this, texture_context, texture_names.data(), texture_names.size());
}

unsigned SaveUnder::getTilesAcross() const {
    // The tile width stays 0 in pixel mode and before set-up, so this test also prevents a
    // division by zero.
    if (tile_width == 0) return 0;
    return std::max(1u, capacity_width / tile_width);
}

// Returns string literals, so the result stays valid and must not be freed.
const char* SaveUnder::errorName(GLenum error) {
    switch (error) {
        case GL_NO_ERROR:
            return "GL_NO_ERROR";
        case GL_INVALID_ENUM:
            return "GL_INVALID_ENUM";
        case GL_INVALID_VALUE:
            return "GL_INVALID_VALUE";
        case GL_INVALID_OPERATION:
            return "GL_INVALID_OPERATION";
        case GL_STACK_OVERFLOW:
            return "GL_STACK_OVERFLOW";
        case GL_STACK_UNDERFLOW:
            return "GL_STACK_UNDERFLOW";
        case GL_OUT_OF_MEMORY:
            return "GL_OUT_OF_MEMORY";
        default:
            return "GL_UNDOCUMENTED_ERROR";
    }
}

// glGetError returns and clears a recorded error, which may come from an earlier OpenGL call than
// the bind just before this one. In the message, ht is the number of tiles in a row, the factor
// that turns a tile row into an index.
void SaveUnder::reportError(unsigned tile, unsigned u, unsigned v) const {
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR) return;
    std::ostringstream line;
    line << "lumara\\drawing\\SaveUnder(210) : gl error: " << errorName(error)
         << " for texture data[" << tile << "]=" << texture_names[tile]
         << " ht=" << getTilesAcross() << " y=" << v << " x=" << u << " tile_width=" << tile_width
         << '\n';
    std::cerr << line.str() << std::flush;
}

void SaveUnder::setUp(unsigned width, unsigned height) {
    if (storage_count != 0) return;
    // One zero side is enough to replace both: a capacity of 800 x 0 with a first rectangle of 300
    // x 200 becomes 300 x 200.
    if (capacity_width == 0 || capacity_height == 0) {
        capacity_width = width;
        capacity_height = height;
    }
    // An empty first rectangle leaves storage_count at 0, so the next save tries the set-up again.
    if (capacity_width == 0 || capacity_height == 0) return;
    if (textures) {
        setUpTextures();
    } else {
        // Widening before the multiplication keeps the product out of unsigned arithmetic. 640 x
        // 480 gives 307200 pixels and a buffer of 1228800 bytes.
        const std::size_t pixels = std::size_t{capacity_width} * capacity_height;
        buffer.assign(pixels * 4, 0);
        storage_count = pixels;
    }
}

void SaveUnder::setUpTextures() {
    // Must come before the tile size is chosen: with capacity and tiles both powers of two, tiles
    // divide the capacity exactly. 1000 x 600 becomes 1024 x 1024.
    capacity_width = raiseToPowerOfTwo(capacity_width);
    capacity_height = raiseToPowerOfTwo(capacity_height);
    const GLsizei width = static_cast<GLsizei>(capacity_width);
    const GLsizei height = static_cast<GLsizei>(capacity_height);

    bool one_tile = false;
    if (texture_limit == 0 ||
        (capacity_width <= texture_limit && capacity_height <= texture_limit)) {
        // A proxy texture allocates nothing; OpenGL reports its width as 0 when it could not hold
        // such an image. With a texture limit set, this probe is made only if both sides are
        // within the limit.
        glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        GLint proxy_width = 0;
        glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &proxy_width);
        one_tile = proxy_width == width;
    }
    if (one_tile) {
        tile_width = capacity_width;
        tile_height = capacity_height;
    } else {
        GLint max_size = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
        // The floor of 64 also covers a query that leaves max_size at 0. With a maximum of 2048, a
        // capacity of 4096 x 1024 gets two tiles of 2048 x 1024; a texture limit of 100 would
        // count as 64.
        unsigned m = lowerToPowerOfTwo(max_size > 64 ? static_cast<unsigned>(max_size) : 64);
        if (texture_limit != 0) m = std::min(m, lowerToPowerOfTwo(texture_limit));
        // A side smaller than a tile gets tiles of its own length, so that
        // texture coordinates always span whole textures.
        tile_width = std::min(m, capacity_width);
        tile_height = std::min(m, capacity_height);
    }
    const unsigned across = getTilesAcross();
    const unsigned up = std::max(1u, capacity_height / tile_height);
    texture_names.assign(std::size_t{across} * up, 0);
    glGenTextures(static_cast<GLsizei>(texture_names.size()), texture_names.data());
    // Texture names mean something only in the context that made them (or one sharing with it), so
    // the destructor hands this value on with them.
    texture_context = GlResources::currentContext();
    for (unsigned r = 0; r < up; ++r) {
        for (unsigned c = 0; c < across; ++c) {
            glBindTexture(GL_TEXTURE_2D, texture_names[c + r * across]);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            // The default minifying filter expects mipmaps; with only level 0 defined, the texture
            // would be incomplete and would not be applied.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            const unsigned w = std::min(tile_width, capacity_width - c * tile_width);
            const unsigned h = std::min(tile_height, capacity_height - r * tile_height);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(w),
                         static_cast<GLsizei>(h), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        }
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    // Set last, so isSetUp turns true only once the tiles have been created.
    storage_count = texture_names.size();
}

void SaveUnder::save(int x, int y, int width, int height) {
    // Has to run before the sizes are clamped below, since it may set or raise the capacity. A
    // first save 300 wide in texture mode leaves room for 512, so a later one 400 wide is kept
    // whole.
    setUp(nonNegative(width), nonNegative(height));
    glReadBuffer(GL_BACK);
    saved_x = x;
    saved_y = y;
    saved_width = std::min(capacity_width, nonNegative(width));
    saved_height = std::min(capacity_height, nonNegative(height));
    if (!isSetUp()) return;

    if (!textures) {
        // The push and pop keep the caller's pack settings. Rows are packed without padding,
        // saved_width * 4 bytes apart, which is the layout restore unpacks; a rectangle below
        // capacity uses just the front of the buffer.
        glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glPixelStorei(GL_PACK_SKIP_ROWS, 0);
        glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
        glReadPixels(x, y, static_cast<GLsizei>(saved_width), static_cast<GLsizei>(saved_height),
                     GL_RGBA, GL_UNSIGNED_BYTE, buffer.data());
        glPopClientAttrib();
        return;
    }
    const unsigned across = getTilesAcross();
    for (unsigned v = 0; v < saved_height; v += tile_height) {
        for (unsigned u = 0; u < saved_width; u += tile_width) {
            // The row stride comes from the capacity, not from the saved width, so a small
            // rectangle uses the same grid. With 1024-pixel tiles, two across, and 1500 x 700
            // saved, u = 1024 selects tile 1 and copies 1500 - 1024 = 476 columns.
            const unsigned tile = u / tile_width + (v / tile_height) * across;
            glBindTexture(GL_TEXTURE_2D, texture_names[tile]);
            reportError(tile, u, v);
            // Fills the tile from its lower-left corner; texels beyond the copied part keep their
            // old contents, and restore's texture coordinates leave them out.
            glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x + static_cast<GLint>(u),
                                y + static_cast<GLint>(v),
                                static_cast<GLsizei>(std::min(saved_width, u + tile_width) - u),
                                static_cast<GLsizei>(std::min(saved_height, v + tile_height) - v));
        }
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

void SaveUnder::restore() {
    if (!isSetUp()) return;
    if (!textures) {
        glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
        // The position goes through the current matrices, as do the vertices in texture mode, so
        // the caller must have one unit per window pixel with the origin at the lower left.
        glRasterPos2i(saved_x, saved_y);
        glDrawPixels(static_cast<GLsizei>(saved_width), static_cast<GLsizei>(saved_height), GL_RGBA,
                     GL_UNSIGNED_BYTE, buffer.data());
        glPopClientAttrib();
        return;
    }
    // The texture bit brings the caller's environment mode and binding back.
    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT);
    glEnable(GL_TEXTURE_2D);
    // Otherwise the saved alpha could mix the copy with what is already on screen.
    glDisable(GL_BLEND);
    // The default mode would multiply the copy by the current colour; decal uses the texel's alpha
    // to weigh the texel against that colour.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    const unsigned across = getTilesAcross();
    const GLfloat tw = static_cast<GLfloat>(tile_width);
    const GLfloat th = static_cast<GLfloat>(tile_height);
    for (unsigned v = 0; v < saved_height; v += tile_height) {
        const unsigned ry = std::min(saved_height, v + tile_height);
        for (unsigned u = 0; u < saved_width; u += tile_width) {
            const unsigned cx = std::min(saved_width, u + tile_width);
            glBindTexture(GL_TEXTURE_2D,
                          texture_names[u / tile_width + (v / tile_height) * across]);
            // The part of the tile that was filled: 476 of 1024 columns gives s = 0.465, while a
            // full tile gives 1.
            const GLfloat s = static_cast<GLfloat>(cx - u) / tw;
            const GLfloat t = static_cast<GLfloat>(ry - v) / th;
            const GLint x0 = saved_x + static_cast<GLint>(u);
            const GLint x1 = saved_x + static_cast<GLint>(cx);
            const GLint y0 = saved_y + static_cast<GLint>(v);
            const GLint y1 = saved_y + static_cast<GLint>(ry);
            glBegin(GL_QUADS);
            glTexCoord2f(0, 0);
            glVertex2i(x0, y0);
            glTexCoord2f(0, t);
            glVertex2i(x0, y1);
            glTexCoord2f(s, t);
            glVertex2i(x1, y1);
            glTexCoord2f(s, 0);
            glVertex2i(x1, y0);
            glEnd();
        }
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glPopAttrib();
}

}  // namespace lumara
