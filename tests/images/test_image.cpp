// Images in memory: pixel sizes, the loader chain, and the round trips
// through the frame buffer on the GL test window.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "images/Image.h"
#include "images/ImagePNG.h"
#include "tests/images/png_fixture.h"
#include "tests/support/fixtures.h"
#include "tests/support/gl_context.h"

using lumara::Image;
using lumara::ImagePNG;
using lumara::testing_support::read_pixel;
using lumara::testing_support::TempDir;
using lumara::testing_support::use_gl_window;

// Checks Image from three sides: the size of its pixel block, the static list of loaders that
// Image::load walks, and pixel transfer to and from a 64 by 64 GL window. The GL tests draw known
// colours or a PNG fixture, then compare the bytes from capture, readPixels or read_pixel with the
// values that went in. The loader test works on shared state: a loader joins the list when
// constructed and leaves it when destroyed, so scopes decide what the list holds at each check.
TEST(Image, PixelSizeIsComponentsTimesComponentSize) {
    struct Case {
        GLenum format, type;
        size_t size;
    };
    // GL_RGB with GL_3_BYTES is 3 * 3 = 9 and GL_RGBA with GL_2_BYTES is 4 * 2 = 8. The GL_BGRA
    // row pins the answer for a format outside the supported set: 0.
    const Case cases[] = {
        {GL_RGBA, GL_FLOAT, 16},        {GL_LUMINANCE, GL_UNSIGNED_BYTE, 1},
        {GL_RGB, GL_UNSIGNED_SHORT, 6}, {GL_LUMINANCE_ALPHA, GL_UNSIGNED_SHORT, 4},
        {GL_RGB, GL_3_BYTES, 9},        {GL_COLOR_INDEX, GL_DOUBLE, 8},
        {GL_ALPHA, GL_INT, 4},          {GL_RGBA, GL_2_BYTES, 8},
        {GL_BGRA, GL_UNSIGNED_BYTE, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Image::pixelSize(c.format, c.type), c.size)
            << std::hex << "format 0x" << c.format << " type 0x" << c.type;
    }
}

TEST(Image, ConstructionSizesTheBlock) {
    Image empty;
    EXPECT_EQ(empty.getWidth(), 0);
    EXPECT_EQ(empty.getHeight(), 0);
    EXPECT_EQ(empty.getFormat(), static_cast<GLenum>(GL_RGB));
    EXPECT_EQ(empty.getType(), static_cast<GLenum>(GL_UNSIGNED_BYTE));
    EXPECT_EQ(empty.getPixels(), nullptr);

    // Two components of two bytes make 4 bytes a pixel, so the block is 60 bytes.
    Image sized(5, 3, GL_LUMINANCE_ALPHA, GL_UNSIGNED_SHORT);
    EXPECT_EQ(sized.byteSize(), 5u * 3u * 4u);
    EXPECT_NE(sized.getPixels(), nullptr);

    // A negative side becomes 0 and leaves the image without a block.
    Image negative(-4, 3, GL_RGB, GL_UNSIGNED_BYTE);
    EXPECT_EQ(negative.getWidth(), 0);
    EXPECT_EQ(negative.getPixels(), nullptr);
}

TEST(Image, DroppedImagesAreCollectedInStepWithTheirPixels) {
    auto resident = [] {
        long size = 0, pages = 0;
        FILE* f = std::fopen("/proc/self/statm", "r");
        if (!f || std::fscanf(f, "%ld %ld", &size, &pages) != 2) pages = 0;
        if (f) std::fclose(f);
        return pages * sysconf(_SC_PAGESIZE);
    };
    const long before = resident();
    // The lambda answers 0 when statm can't be read, and growth measured from 0 would mean
    // nothing.
    ASSERT_GT(before, 0);
    // 600 MiB of frames, each dropped at once, as a frame recorder does.
    for (int i = 0; i < 300; ++i) {
        // Each frame is 1024 * 512 * 4 bytes = 2 MiB. Nothing deletes it, so only the collector
        // can give the pixels back.
        Image* frame = new Image(1024, 512, GL_RGBA, GL_UNSIGNED_BYTE);
        // Writing to the block makes its pages resident; untouched pages would not show in the
        // measurement.
        std::memset(frame->getPixels(), i, frame->byteSize());
    }
    EXPECT_LT(resident() - before, 200L << 20);
}

namespace {

// Answers a fixed image for one file name.
class NamedLoader : public Image::Loader {
  public:
    explicit NamedLoader(std::string name) : name(std::move(name)) {}
    // Counts misses as well as hits, so the test can tell which loaders were asked before one
    // answered.
    Image* load(const char* file_name) override {
        ++asked;
        return name == file_name ? new Image(2, 2) : nullptr;
    }
    std::string name;
    int asked = 0;
};

bool in_chain(const Image::Loader* loader) {
    for (auto* l = Image::Loader::first; l; l = l->next) {
        if (l == loader) return true;
    }
    return false;
}

}  // namespace

TEST(Image, LoadAsksTheChainUntilOneAnswers) {
    TempDir dir;
    // This lookup comes before any test loader exists, which puts the PNG loader at the end of the
    // chain. The length of 3 and the single loader left at the end depend on it.
    EXPECT_EQ(Image::load((dir / "nothing.png").c_str()), nullptr);  // PNG loader now in
    {
        NamedLoader outer("outer.img");
        NamedLoader inner("inner.img");
        // A new loader goes to the front, so inner is asked before outer.
        EXPECT_EQ(Image::Loader::first, &inner);
        Image* image = Image::load("outer.img");
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->getWidth(), 2);
        EXPECT_EQ(inner.asked, 1);
        EXPECT_EQ(outer.asked, 1);
        // Nobody answers this name, so the request passes through the whole chain and raises
        // outer's count to 2.
        EXPECT_EQ(Image::load("neither.img"), nullptr);
        EXPECT_EQ(outer.asked, 2);
        {
            NamedLoader middle("x");
            EXPECT_TRUE(in_chain(&middle));
        }
        // Unlinked from the middle of the chain too.
        EXPECT_TRUE(in_chain(&inner));
        EXPECT_TRUE(in_chain(&outer));
        int length = 0;
        for (auto* l = Image::Loader::first; l; l = l->next) ++length;
        EXPECT_EQ(length, 3);  // inner, outer, PNG
    }
    EXPECT_NE(Image::Loader::first, nullptr);
    EXPECT_EQ(Image::Loader::first->next, nullptr);  // only the PNG loader is left
}

namespace {

// The upper corner is exclusive: x, y to x + 1, y + 1 fills one pixel, given one unit a pixel.
void fill_rect(int x0, int y0, int x1, int y1, unsigned char r, unsigned char g, unsigned char b) {
    glColor3ub(r, g, b);
    glRecti(x0, y0, x1, y1);
}

}  // namespace

TEST(ImageGl, CaptureDrawAndSaveKeepRowsAndOddWidths) {
    ASSERT_TRUE(use_gl_window(64, 64));
    // Five columns (15 bytes a row, not a multiple of 4), three rows, each
    // pixel its own colour.
    for (int y = 0; y < 3; ++y) {
        // The largest values are 40 * 4 + 10 = 170 and 80 * 2 + 20 = 180, so no colour wraps in
        // its byte.
        for (int x = 0; x < 5; ++x) fill_rect(x, y, x + 1, y + 1, 40 * x + 10, 80 * y + 20, 99);
    }
    Image* shot = Image::capture(0, 0, 5, 3);
    ASSERT_NE(shot, nullptr);
    // 5 * 3 * 3 bytes with no padding; GL's default row alignment of 4 would make each row 16
    // bytes.
    EXPECT_EQ(shot->byteSize(), 45u);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            const unsigned char* p = shot->getPixels() + y * 15 + x * 3;
            EXPECT_EQ(p[0], 40 * x + 10);
            EXPECT_EQ(p[1], 80 * y + 20);
        }
    }

    // Drawn elsewhere it shows the same picture.
    shot->drawAt(20, 30);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            auto p = read_pixel(20 + x, 30 + y);
            EXPECT_EQ(p[0], 40 * x + 10) << x << "," << y;
            EXPECT_EQ(p[1], 80 * y + 20) << x << "," << y;
        }
    }

    // Saved as a file, the first row is the window's top row.
    TempDir dir;
    const std::string path = dir / "shot.png";
    ASSERT_TRUE(ImagePNG::save(path.c_str(), shot));
    png_image file{};
    file.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&file, path.c_str()));
    file.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(file));
    ASSERT_TRUE(png_image_finish_read(&file, nullptr, rgb.data(), 0, nullptr));
    EXPECT_EQ(file.width, 5u);
    EXPECT_EQ(file.height, 3u);
    // Index 1 is the green byte of the first pixel, which encodes the window row: 180 for y = 2.
    EXPECT_EQ(rgb[1], 80 * 2 + 20);  // top row of the window
    EXPECT_EQ(rgb[2 * 15 + 1], 20);  // bottom row
}

TEST(ImageGl, ReadPixelsInAnotherFormatTakesThatFormat) {
    ASSERT_TRUE(use_gl_window(64, 64));
    fill_rect(0, 0, 3, 3, 200, 100, 50);
    Image image(3, 3, GL_RGB, GL_UNSIGNED_BYTE);
    // The block was made for 27 bytes of RGB; reading RGBA has to enlarge it to 36.
    image.readPixels(0, 0, GL_RGBA);
    EXPECT_EQ(image.getFormat(), static_cast<GLenum>(GL_RGBA));
    ASSERT_EQ(image.byteSize(), 36u);
    // The ninth pixel starts at 8 * 4 = 32.
    const unsigned char* last = image.getPixels() + 32;
    EXPECT_EQ(last[0], 200);
    EXPECT_EQ(last[2], 50);
    EXPECT_EQ(last[3], 255);
    image.readPixels(0, 0, GL_LUMINANCE);  // 1 byte a pixel now
    EXPECT_EQ(image.byteSize(), 9u);
}

TEST(ImageGl, LoadedPicturesDrawAsTheFileShowsThem) {
    ASSERT_TRUE(use_gl_window(64, 64));
    TempDir dir;
    // 16-bit grey, most significant byte first in the file: 0x80 shows.
    const unsigned char rows[] = {0x80, 0x40, 0x20, 0xff, 0x80, 0x40, 0x20, 0xff};
    const std::string grey_path = dir / "grey16.png";
    // Both rows are equal, so this test depends on byte order alone and not on row order.
    ASSERT_TRUE(lumara::testing_support::write_fixture(grey_path.c_str(),
                                                       {2, 2, PNG_COLOR_TYPE_GRAY, 16}, rows, 4));
    Image* image = Image::load(grey_path.c_str());
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->getType(), static_cast<GLenum>(GL_UNSIGNED_SHORT));
    // The block keeps the file's byte order, so drawing must take the first byte as the high one.
    // Swapped, 0x8040 would be read as 0x4080 and show about 0x40.
    image->drawAt(10, 10);
    // Scaling 16 bits to 8 may round up: 0x20ff becomes 32.87, shown as 33, one above 0x20.
    EXPECT_NEAR(read_pixel(10, 10)[0], 0x80, 1);
    EXPECT_NEAR(read_pixel(11, 10)[0], 0x20, 1);
}
