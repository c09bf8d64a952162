// PNG images: the loader of the image chain for PNG files and the writer of
// RGB frames.
#pragma once

#include <cstddef>

#include "images/Image.h"

namespace lumara {

class ImagePNG : public Image {
  public:
    // Largest picture the loader accepts, in pixels (8192 x 8192). A file
    // whose header claims more is refused before any pixel memory is taken.
    static constexpr std::size_t max_pixels = std::size_t{1} << 26;
    // The largest ancillary chunk read (text, colour profile), and how many
    // of them one file may hold.
    static constexpr std::size_t max_chunk_bytes = std::size_t{8} << 20;
    static constexpr unsigned maxAncillaryChunks = 1000;

    // 16-bit samples are kept in the file's byte order (most significant
    // byte first); drawing tells OpenGL so.
    void draw() override;

    // Writes an image of 8-bit RGB pixels (GL_RGB, GL_UNSIGNED_BYTE, bottom
    // row first) as a PNG file, top row first. False when the image is not
    // of that layout or the file cannot be written completely.
    static bool save(const char* file_name, const Image* image);

    class Loader : public Image::Loader {
      public:
        // Reads 8- and 16-bit grey, grey and alpha, RGB and RGBA and
        // palette files (palettes expanded to 8-bit RGBA); null for anything
        // else, a damaged file or one over the pixel budget.
        Image* load(const char* file_name) override;
    };

  private:
    ImagePNG() = default;
    friend class Loader;
};

}  // namespace lumara
