/*
 * Owns blocks of pixels and moves them between files, memory and the OpenGL frame buffer. Width,
 * height, format and type together give the block's size, so whatever changes one of them must
 * keep the block in step. Allocation, drawing and reading all rely on that agreement. Loading
 * walks a linked chain of loaders and takes the first image offered.
 */
#include "images/Image.h"

#include <gc/gc.h>

#include <limits>
#include <new>

#include "images/ImagePNG.h"

namespace lumara {

namespace {

std::size_t components(GLenum format) {
    switch (format) {
        case GL_RGB:
            return 3;
        case GL_RGBA:
            return 4;
        case GL_LUMINANCE_ALPHA:
            return 2;
        default:
            // The range holds the one-component formats. GL_RGB and GL_RGBA lie inside it too, so
            // their cases must stay above.
            return format >= GL_COLOR_INDEX && format <= GL_LUMINANCE ? 1 : 0;
    }
}

std::size_t componentSize(GLenum type) {
    switch (type) {
        case GL_SHORT:
        case GL_UNSIGNED_SHORT:
        case GL_2_BYTES:
            return 2;
        case GL_INT:
        case GL_UNSIGNED_INT:
        case GL_FLOAT:
        case GL_4_BYTES:
            return 4;
        case GL_3_BYTES:
            return 3;
        case GL_DOUBLE:
            return 8;
        default:
            return 1;
    }
}

// Bytes of a width x height block, or max() when that does not fit in memory.
std::size_t blockSize(int width, int height, std::size_t pixel_size) {
    if (width <= 0 || height <= 0 || pixel_size == 0) return 0;
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    const std::size_t max = std::numeric_limits<std::size_t>::max();
    // Dividing keeps the test itself from overflowing, and w * h is computed only once it is known
    // to fit.
    if (w > max / h || w * h > max / pixel_size) return max;
    return w * h * pixel_size;
}

// Turns a refused block into bad_alloc. Zero bytes is an ordinary empty image, not a failure.
unsigned char* allocate(std::size_t bytes) {
    if (bytes == 0) return nullptr;
    unsigned char* block = Image::allocatePixels(bytes);
    if (!block) throw std::bad_alloc();
    return block;
}

}  // namespace

Image::Image() = default;

// One bad side clears both: 640 by 0 becomes 0 by 0. The block is sized from the members, so they
// must be set first; 640 by 480 in 8-bit RGB takes 921600 bytes.
Image::Image(int width, int height, GLenum format, GLenum type)
    : width(width > 0 && height > 0 ? width : 0),
      height(width > 0 && height > 0 ? height : 0),
      format(format),
      type(type) {
    pixels = allocate(byteSize());
}

Image::~Image() {
    freePixels(pixels);
}

unsigned char* Image::allocatePixels(std::size_t bytes) {
    if (bytes == 0) return nullptr;
    // Only the start of the block is ever pointed at.
    return static_cast<unsigned char*>(GC_malloc_atomic_ignore_off_page(bytes));
}

void Image::freePixels(unsigned char* block) {
    if (block) GC_free(block);
}

std::size_t Image::pixelSize(GLenum format, GLenum type) {
    return components(format) * componentSize(type);
}

std::size_t Image::byteSize() const {
    return blockSize(width, height, pixelSize(format, type));
}

// The old block is freed first, so the new one must be a different block. Its real size must fit
// the given layout, which is not checked here.
void Image::adopt(int width, int height, GLenum format, GLenum type, unsigned char* pixels) {
    freePixels(this->pixels);
    this->width = width;
    this->height = height;
    this->format = format;
    this->type = type;
    this->pixels = pixels;
}

void Image::draw() {
    if (!pixels) return;
    // The caller's pixel store settings come back with the pop. Alignment 1 matters for a row such
    // as 5 RGB pixels, 15 bytes, which the default of 4 would step over as 16. Byte swapping is
    // left alone because ImagePNG::draw sets it around this call.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glDrawPixels(width, height, format, type, pixels);
    glPopClientAttrib();
}

void Image::drawAt(float x, float y) {
    glRasterPos2f(x, y);
    draw();
}

void Image::readPixels(int x, int y, GLenum format) {
    if (format != this->format) {
        const std::size_t new_size = blockSize(width, height, pixelSize(format, type));
        if (new_size == 0 && width > 0) return;  // no known size for that layout
        if (new_size != byteSize()) {
            // Taken before the old block is freed, so that bad_alloc leaves the image unchanged.
            unsigned char* block = allocate(new_size);
            freePixels(pixels);
            pixels = block;
        }
        this->format = format;
    }
    if (!pixels) return;
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glReadPixels(x, y, width, height, format, type, pixels);
    glPopClientAttrib();
}

void Image::readPixels(int x, int y) {
    readPixels(x, y, format);
}

Image* Image::load(const char* file_name) {
    // Being made last, it goes ahead of loaders registered before the first load.
    static ImagePNG::Loader png_loader;  // registered once, on the first load
    for (Loader* loader = Loader::first; loader; loader = loader->next) {
        if (Image* image = loader->load(file_name)) return image;
    }
    return nullptr;
}

Image* Image::capture(int x, int y, int width, int height, GLenum format, GLenum type) {
    Image* image = new Image(width, height, format, type);
    image->readPixels(x, y);
    return image;
}

// Constant initialisation sets this before any constructor runs, so static loaders in other files
// can register.
Image::Loader* Image::Loader::first = nullptr;

Image::Loader::Loader() : next(first) {
    first = this;
}

Image::Loader::~Loader() {
    // Walking the links rather than the loaders lets the head be removed like any other entry.
    for (Loader** link = &first; *link; link = &(*link)->next) {
        if (*link == this) {
            *link = next;
            break;
        }
    }
}

}  // namespace lumara
