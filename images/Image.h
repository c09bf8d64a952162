// Raster images in OpenGL pixel layouts: drawn at the raster position, filled
// from the frame buffer, read from files by a chain of loaders.
//
// Rows are stored bottom row first (the order glDrawPixels and glReadPixels
// use) and tightly, width * pixelSize bytes each with no padding; drawing and
// reading use a pixel alignment of 1 to match.
//
// The pixel block is taken from the collector as memory it never scans, so
// that the collector counts it: a program that captures a frame after frame
// and drops each image gets them collected in step with their size, not with
// the few bytes of the image objects. The destructor frees it at once. An
// image therefore lives where the collector looks: on its heap (made with
// new), on the stack or in static data.
#pragma once

#include <GL/gl.h>

#include <cstddef>

#include "table/collected.h"

namespace lumara {

class Image : public virtual collected {
  public:
    // An empty image: 0 x 0, GL_RGB, GL_UNSIGNED_BYTE, no pixels.
    Image();
    // Allocates width * pixelSize(format, type) * height bytes (left
    // uninitialised). A size of 0 or less on either side gives no pixels.
    Image(int width, int height, GLenum format = GL_RGB, GLenum type = GL_UNSIGNED_BYTE);
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    ~Image() override;

    virtual int getWidth() const { return width; }
    virtual int getHeight() const { return height; }
    virtual GLenum getFormat() const { return format; }
    virtual GLenum getType() const { return type; }
    virtual unsigned char* getPixels() const { return pixels; }
    // Draws the pixels at the current raster position.
    virtual void draw();
    virtual void drawAt(float x, float y);
    // Fills the image from the frame buffer's rectangle at (x, y) of the
    // image's size. With another format the image takes that format (its
    // block resized when the pixel size differs); a format this type has no
    // known size for leaves the image as it is.
    virtual void readPixels(int x, int y, GLenum format);
    virtual void readPixels(int x, int y);

    // Bytes per pixel: components times component size; 0 for an unknown
    // format.
    static std::size_t pixelSize(GLenum format, GLenum type);
    // Bytes of the whole block for this image's size and layout.
    std::size_t byteSize() const;

    // A pixel block of that many bytes (unscanned collector memory), null
    // when there is no memory for it or bytes is 0; and its release.
    static unsigned char* allocatePixels(std::size_t bytes);
    static void freePixels(unsigned char* block);

    // The first image that a loader of the chain makes of the file, or null.
    static Image* load(const char* file_name);
    // A new image of that size and layout filled from the frame buffer.
    static Image* capture(int x, int y, int width, int height, GLenum format = GL_RGB,
                          GLenum type = GL_UNSIGNED_BYTE);

    // A reader of some kind of image file. Each loader puts itself at the
    // head of the chain when made and takes itself out when destroyed.
    class Loader : public virtual collected {
      public:
        Loader();
        Loader(const Loader&) = delete;
        Loader& operator=(const Loader&) = delete;
        ~Loader() override;
        // The image in the file, or null when this loader cannot read it.
        virtual Image* load(const char* file_name) = 0;

        Loader* next = nullptr;
        static Loader* first;
    };

  protected:
    // Takes ownership of a block from allocatePixels (or null).
    void adopt(int width, int height, GLenum format, GLenum type, unsigned char* pixels);

    int width = 0;
    int height = 0;
    GLenum format = GL_RGB;
    GLenum type = GL_UNSIGNED_BYTE;
    unsigned char* pixels = nullptr;
};

}  // namespace lumara
