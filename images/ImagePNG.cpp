#include "images/ImagePNG.h"

#include <png.h>

#include <bit>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace lumara {

namespace {

// libpng reports its errors with longjmp. The functions that call it are
// kept C-like: between their setjmp and any libpng call they hold nothing
// that has a destructor, only plain pointers and a pixel block that the
// error path frees.

// A picture read from a file, its block from Image::allocatePixels.
struct png_picture {
    png_uint_32 width;
    png_uint_32 height;
    GLenum format;
    GLenum type;
    unsigned char* pixels;
};

// The layout a file's colour type and bit depth are read into; false for
// the ones the loader does not take.
bool layoutOf(int color_type, int bit_depth, GLenum* format, GLenum* type, unsigned* pixel_bytes) {
    if (color_type == PNG_COLOR_TYPE_PALETTE) {
        *format = GL_RGBA;  // expanded to 8-bit RGBA at any depth
        *type = GL_UNSIGNED_BYTE;
        *pixel_bytes = 4;
        return true;
    }
    if (bit_depth != 8 && bit_depth != 16) return false;
    unsigned channels = 0;
    switch (color_type) {
        case PNG_COLOR_TYPE_GRAY:
            *format = GL_LUMINANCE;
            channels = 1;
            break;
        case PNG_COLOR_TYPE_RGB:
            *format = GL_RGB;
            channels = 3;
            break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            *format = GL_LUMINANCE_ALPHA;
            channels = 2;
            break;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            *format = GL_RGBA;
            channels = 4;
            break;
        default:
            return false;
    }
    *type = bit_depth == 16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE;
    *pixel_bytes = channels * static_cast<unsigned>(bit_depth / 8);
    return true;
}

// libpng's own memory. Its blocks are rows, tables and ancillary chunks, all
// small; a header that announces gigabytes of text would otherwise have
// that much taken and cleared before the file turns out to hold none (this
// libpng only warns about its chunk limit, then allocates anyway). A refused
// block makes libpng skip the chunk or stop reading.
png_voidp boundedMalloc(png_structp, png_alloc_size_t size) {
    if (size > ImagePNG::max_chunk_bytes) return nullptr;
    return std::malloc(size);
}

void plainFree(png_structp, png_voidp block) {
    std::free(block);
}

// Reads the rest of a PNG file whose 8 signature bytes have been read.
// The rows land bottom row first; 16-bit samples stay most significant byte
// first. On failure nothing stays allocated and out->pixels is null.
bool readPng(std::FILE* file, png_picture* out) {
    out->pixels = nullptr;
    png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr,
                                               nullptr, boundedMalloc, plainFree);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    png_infop end_info = info ? png_create_info_struct(png) : nullptr;
    if (!end_info) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        Image::freePixels(out->pixels);
        out->pixels = nullptr;
        png_destroy_read_struct(&png, &info, &end_info);
        return false;
    }
    png_init_io(png, file);
    png_set_sig_bytes(png, 8);
    // Ancillary chunks (text, profiles) are bounded like the pixels: a
    // header may announce gigabytes that the file never holds, and libpng
    // would take and clear that memory before finding out.
    png_set_chunk_malloc_max(png, ImagePNG::max_chunk_bytes);
    png_set_chunk_cache_max(png, ImagePNG::maxAncillaryChunks);
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int color_type = png_get_color_type(png, info);
    unsigned pixel_bytes = 0;
    bool accepted =
        layoutOf(color_type, png_get_bit_depth(png, info), &out->format, &out->type, &pixel_bytes);
    // libpng lets sizes of up to a million on a side through; the pixel
    // budget is checked here, before any block is taken.
    const std::uint64_t pixel_count = std::uint64_t{width} * height;
    accepted = accepted && width > 0 && height > 0 && pixel_count <= ImagePNG::max_pixels;

    const std::size_t row_bytes = std::size_t{width} * pixel_bytes;
    int passes = 1;
    if (accepted) {
        if (color_type == PNG_COLOR_TYPE_PALETTE) {
            png_set_expand(png);
            if (!png_get_valid(png, info, PNG_INFO_tRNS)) {
                png_set_filler(png, 0xff, PNG_FILLER_AFTER);
            }
        }
        passes = png_set_interlace_handling(png);
        png_read_update_info(png, info);
        // The rows libpng delivers must be exactly the rows of the block.
        accepted = png_get_rowbytes(png, info) == row_bytes;
    }
    if (accepted) out->pixels = Image::allocatePixels(row_bytes * height);
    if (!out->pixels) {
        png_destroy_read_struct(&png, &info, &end_info);
        return false;
    }
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 row = 0; row < height; ++row) {
            png_read_row(png, out->pixels + std::size_t{height - 1 - row} * row_bytes, nullptr);
        }
    }
    png_read_end(png, end_info);
    png_destroy_read_struct(&png, &info, &end_info);
    out->width = width;
    out->height = height;
    return true;
}

void abortWrite(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void ignoreWarning(png_structp, png_const_charp) {}

// Writes 8-bit RGB rows of 3 * width bytes, stored bottom row first, as a
// PNG stream with the top row first. False on any libpng error.
bool writePng(std::FILE* file, const unsigned char* pixels, png_uint_32 width, png_uint_32 height) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, abortWrite, ignoreWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color_8 significant{};
    significant.red = significant.green = significant.blue = 8;
    png_set_sBIT(png, info, &significant);
    png_write_info(png, info);
    const std::size_t row_bytes = std::size_t{width} * 3;
    for (png_uint_32 row = 0; row < height; ++row) {
        png_write_row(png, pixels + std::size_t{height - 1 - row} * row_bytes);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

void ImagePNG::draw() {
    const bool wide = type == GL_UNSIGNED_SHORT;
    if (wide && std::endian::native == std::endian::little) {
        glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
        glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_TRUE);
        Image::draw();
        glPopClientAttrib();
    } else {
        Image::draw();
    }
}

bool ImagePNG::save(const char* file_name, const Image* image) {
    if (!file_name || !image || image->getFormat() != GL_RGB ||
        image->getType() != GL_UNSIGNED_BYTE || !image->getPixels() || image->getWidth() <= 0 ||
        image->getHeight() <= 0) {
        return false;
    }
    std::FILE* file = std::fopen(file_name, "wb");
    if (!file) return false;
    bool written = writePng(file, image->getPixels(), static_cast<png_uint_32>(image->getWidth()),
                            static_cast<png_uint_32>(image->getHeight()));
    // Buffered bytes meet a full disk only here.
    if (std::fflush(file) != 0 || std::ferror(file)) written = false;
    if (std::fclose(file) != 0) written = false;
    return written;
}

Image* ImagePNG::Loader::load(const char* file_name) {
    if (!file_name) return nullptr;
    std::FILE* file = std::fopen(file_name, "rb");
    if (!file) return nullptr;
    unsigned char signature[8];
    const bool is_png = std::fread(signature, 1, sizeof signature, file) == sizeof signature &&
                        png_sig_cmp(signature, 0, sizeof signature) == 0;
    png_picture picture{};
    const bool read = is_png && readPng(file, &picture);
    std::fclose(file);
    if (!read) return nullptr;
    ImagePNG* image = nullptr;
    try {
        image = new ImagePNG();
    } catch (...) {
        Image::freePixels(picture.pixels);
        throw;
    }
    image->adopt(static_cast<int>(picture.width), static_cast<int>(picture.height), picture.format,
                 picture.type, picture.pixels);
    return image;
}

}  // namespace lumara
