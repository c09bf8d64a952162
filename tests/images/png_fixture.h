// Writes PNG files for the tests with libpng itself, in any layout the
// format has.
#pragma once

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstddef>
#include <cstdio>

namespace lumara::testing_support {

struct PngLayout {
    int width;
    int height;
    int color_type;
    int bit_depth;
    bool interlaced = false;
    const png_color* palette = nullptr;
    int palette_size = 0;
    const png_byte* alphas = nullptr;  // tRNS entries of a palette
    int alpha_count = 0;
    int compression = Z_DEFAULT_COMPRESSION;
};

// Writes a PNG file whose rows (top first) are the packed bytes of `rows`,
// each row_bytes long. Kept free of objects with destructors, like any code
// that libpng may longjmp out of.
inline bool write_fixture(const char* path, const PngLayout& layout, const unsigned char* rows,
                          size_t row_bytes) {
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, layout.compression);
    png_set_IHDR(png, info, layout.width, layout.height, layout.bit_depth, layout.color_type,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (layout.palette) png_set_PLTE(png, info, layout.palette, layout.palette_size);
    if (layout.alphas) png_set_tRNS(png, info, layout.alphas, layout.alpha_count, nullptr);
    png_write_info(png, info);
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < layout.height; ++y) png_write_row(png, rows + y * row_bytes);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

}  // namespace lumara::testing_support
