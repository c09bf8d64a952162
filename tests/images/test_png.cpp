// PNG reading and writing: every pixel layout the loader takes, the ones it
// refuses, damaged and oversized files, and writing frames.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "images/Image.h"
#include "images/ImagePNG.h"
#include "tests/images/png_fixture.h"
#include "tests/support/capture.h"
#include "tests/support/fixtures.h"

using lumara::Image;
using lumara::ImagePNG;
using lumara::testing_support::capture_stderr;
using lumara::testing_support::PngLayout;
using lumara::testing_support::read_file;
using lumara::testing_support::TempDir;
using lumara::testing_support::write_fixture;

namespace {

// Packed bytes of every row, top first; sample bytes follow a pattern that
// differs between rows, columns and channels.
std::vector<unsigned char> pattern_rows(int height, size_t row_bytes) {
    std::vector<unsigned char> rows(row_bytes * height);
    for (int y = 0; y < height; ++y) {
        // Row 1, byte 2 gives 37 + 22 + 5 = 64. Steps of 11 don't repeat within 256 bytes, so a
        // shifted or swapped byte shows up in a comparison.
        for (size_t i = 0; i < row_bytes; ++i)
            rows[y * row_bytes + i] = (y * 37 + i * 11 + 5) & 255;
    }
    return rows;
}

// The picture as the loader should hold it: the same rows, bottom first.
std::vector<unsigned char> bottom_up(const std::vector<unsigned char>& rows, size_t row_bytes) {
    std::vector<unsigned char> flipped;
    // Copies whole rows from the back: with 18 bytes and rows of 9, first bytes 9 to 17, then 0 to
    // 8. The size must be a multiple of row_bytes, or the unsigned end would step past 0 and wrap.
    for (size_t end = rows.size(); end > 0; end -= row_bytes) {
        flipped.insert(flipped.end(), rows.begin() + (end - row_bytes), rows.begin() + end);
    }
    return flipped;
}

// Copies the block into a vector so that == compares contents instead of addresses.
std::vector<unsigned char> pixels_of(const Image& image) {
    return {image.getPixels(), image.getPixels() + image.byteSize()};
}

// Loads through the whole loader chain and drops what is printed to stderr on the way. The image
// comes out through the captured variable because capture_stderr runs the load inside a callback.
Image* load_quietly(const std::string& path) {
    Image* image = nullptr;
    capture_stderr([&] { image = Image::load(path.c_str()); });
    return image;
}

// row_bytes must match the layout's width, depth and channels: libpng works out for itself how
// much to read from each row pointer, so too small a value would run past the end of the pattern.
// A failed write is reported with EXPECT because ASSERT can't be used in a function that returns a
// value.
std::string fixture(const TempDir& dir, const std::string& name, const PngLayout& layout,
                    size_t row_bytes) {
    const std::string path = dir / name;
    auto rows = pattern_rows(layout.height, row_bytes);
    EXPECT_TRUE(write_fixture(path.c_str(), layout, rows.data(), row_bytes)) << path;
    return path;
}

// pixel_bytes serves twice: it sizes the rows written to the file and is the size expected of the
// loaded format and type.
struct DirectLayoutCase {
    int color_type;
    int bit_depth;
    GLenum format;
    GLenum type;
    size_t pixel_bytes;
};

}  // namespace

TEST(PngLoad, ReadsEveryDirectLayoutBottomRowFirstInFileByteOrder) {
    TempDir dir;
    const DirectLayoutCase cases[] = {
        {PNG_COLOR_TYPE_GRAY, 8, GL_LUMINANCE, GL_UNSIGNED_BYTE, 1},
        {PNG_COLOR_TYPE_GRAY, 16, GL_LUMINANCE, GL_UNSIGNED_SHORT, 2},
        {PNG_COLOR_TYPE_RGB, 8, GL_RGB, GL_UNSIGNED_BYTE, 3},
        {PNG_COLOR_TYPE_RGB, 16, GL_RGB, GL_UNSIGNED_SHORT, 6},
        {PNG_COLOR_TYPE_GRAY_ALPHA, 8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 2},
        {PNG_COLOR_TYPE_GRAY_ALPHA, 16, GL_LUMINANCE_ALPHA, GL_UNSIGNED_SHORT, 4},
        {PNG_COLOR_TYPE_RGB_ALPHA, 8, GL_RGBA, GL_UNSIGNED_BYTE, 4},
        {PNG_COLOR_TYPE_RGB_ALPHA, 16, GL_RGBA, GL_UNSIGNED_SHORT, 8},
    };
    for (const auto& c : cases) {
        // Interlacing changes only the order in which the file stores the pixels, so both runs
        // must give the same block.
        for (bool interlaced : {false, true}) {
            SCOPED_TRACE(testing::Message() << "colour type " << c.color_type << ", depth "
                                            << c.bit_depth << ", interlaced " << interlaced);
            const PngLayout layout{7, 5, c.color_type, c.bit_depth, interlaced};
            // Rows are packed without padding: 7 pixels of 8-bit RGB are 21 bytes, an odd length
            // that a reader assuming aligned rows would get wrong.
            const size_t row_bytes = 7 * c.pixel_bytes;
            const std::string path = dir / "direct.png";
            auto rows = pattern_rows(5, row_bytes);
            ASSERT_TRUE(write_fixture(path.c_str(), layout, rows.data(), row_bytes));
            Image* image = Image::load(path.c_str());
            ASSERT_NE(image, nullptr);
            // Image::load returns the base type; the cast shows that the PNG loader made the
            // object.
            EXPECT_NE(dynamic_cast<ImagePNG*>(image), nullptr);
            EXPECT_EQ(image->getWidth(), 7);
            EXPECT_EQ(image->getHeight(), 5);
            EXPECT_EQ(image->getFormat(), c.format);
            EXPECT_EQ(image->getType(), c.type);
            EXPECT_EQ(Image::pixelSize(image->getFormat(), image->getType()), c.pixel_bytes);
            // Compares raw bytes, so 16-bit samples must stay high byte first, as in the file, and
            // not be swapped to the machine's order.
            EXPECT_EQ(pixels_of(*image), bottom_up(rows, row_bytes));
        }
    }
}

TEST(PngLoad, TopFileRowOfSmallRgbLandsInTheLastRowOfTheBlock) {
    TempDir dir;
    const unsigned char rows[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  // top
                                  10, 11, 12, 13, 14, 15, 16, 17, 18};
    const std::string path = dir / "small.png";
    ASSERT_TRUE(write_fixture(path.c_str(), {3, 2, PNG_COLOR_TYPE_RGB, 8}, rows, 9));
    Image* image = Image::load(path.c_str());
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->byteSize(), 18u);
    // Written out by hand instead of calling bottom_up, so a mistake in that helper can't hide one
    // in the loader.
    const std::vector<unsigned char> expected = {10, 11, 12, 13, 14, 15, 16, 17, 18,
                                                 1,  2,  3,  4,  5,  6,  7,  8,  9};
    EXPECT_EQ(pixels_of(*image), expected);
}

TEST(PngLoad, PalettesExpandToRgbaWithOpaqueDefaultAlpha) {
    TempDir dir;
    const png_color palette[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}};
    const png_byte alphas[2] = {0, 128};  // entries 2 and 3 stay opaque
    // 5 x 5 pixels at 2 bits: index (x + y) % 4, packed four to a byte.
    std::vector<unsigned char> rows(5 * 2, 0);
    // The leftmost pixel takes the highest bits. For x = 2, y = 1 the index is 3, shifted by 6 - 4
    // = 2 within the row's first byte; x = 4 starts the second byte, whose low 6 bits stay unused.
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) rows[y * 2 + x / 4] |= ((x + y) % 4) << (6 - 2 * (x % 4));
    }
    for (bool transparent : {false, true}) {
        SCOPED_TRACE(transparent ? "with tRNS" : "without tRNS");
        PngLayout layout{5, 5, PNG_COLOR_TYPE_PALETTE, 2};
        layout.palette = palette;
        layout.palette_size = 4;
        // alphas covers only the first two of the four palette entries, which the format allows.
        if (transparent) {
            layout.alphas = alphas;
            layout.alpha_count = 2;
        }
        const std::string path = dir / "palette.png";
        ASSERT_TRUE(write_fixture(path.c_str(), layout, rows.data(), 2));
        Image* image = Image::load(path.c_str());
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->getFormat(), static_cast<GLenum>(GL_RGBA));
        EXPECT_EQ(image->getType(), static_cast<GLenum>(GL_UNSIGNED_BYTE));
        // Every index becomes four bytes, with or without tRNS, so a row is 5 * 4 = 20 bytes.
        ASSERT_EQ(image->byteSize(), 5u * 20u);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 5; ++x) {
                const int index = (x + y) % 4;
                // The block is bottom row first: file row 0 starts at 4 * 20 = 80 and file row 4
                // at 0.
                const unsigned char* p = image->getPixels() + (4 - y) * 20 + x * 4;
                EXPECT_EQ(p[0], palette[index].red);
                EXPECT_EQ(p[1], palette[index].green);
                EXPECT_EQ(p[2], palette[index].blue);
                EXPECT_EQ(p[3], transparent && index < 2 ? alphas[index] : 255)
                    << "x " << x << " y " << y;
            }
        }
    }
}

TEST(PngLoad, LowDepthGreyIsRefused) {
    TempDir dir;
    for (int depth : {1, 2, 4}) {
        // Rounds the bits up to whole bytes: 9 pixels take 2 bytes at depth 1, 3 at depth 2 and 5
        // at depth 4. A width of 9 leaves the last byte partly filled at each depth.
        const size_t row_bytes = (9 * depth + 7) / 8;
        const std::string path = fixture(dir, "grey" + std::to_string(depth) + ".png",
                                         {9, 4, PNG_COLOR_TYPE_GRAY, depth}, row_bytes);
        EXPECT_EQ(load_quietly(path), nullptr) << depth << "-bit grey";
    }
}

TEST(PngLoad, MissingNonPngAndTruncatedFilesGiveNull) {
    TempDir dir;
    EXPECT_EQ(load_quietly(dir / "missing.png"), nullptr);
    EXPECT_EQ(load_quietly(dir.write("text.png", "not a picture at all")), nullptr);
    // Three correct bytes of a signature that is eight long: the file ends before it can be
    // recognised.
    EXPECT_EQ(load_quietly(dir.write("short.png", "\x89PN")), nullptr);

    const std::string whole =
        read_file(fixture(dir, "whole.png", {16, 16, PNG_COLOR_TYPE_RGB, 8}, 48));
    // Keeps the cut lengths below valid: without it, subtracting 20 could wrap and the fixed
    // offsets could lie past the end.
    ASSERT_GT(whole.size(), 100u);
    // Cut inside the signature, the header, the image data and the end chunk.
    for (size_t length : {size_t{8}, size_t{20}, size_t{40}, whole.size() / 2, whole.size() - 20,
                          whole.size() - 6}) {
        // The end chunk is 12 bytes, so cutting 6 leaves all the pixel data intact. The loader
        // must read on to the end of the file to notice.
        const std::string path = dir.write("cut.png", whole.substr(0, length));
        EXPECT_EQ(load_quietly(path), nullptr) << "cut at " << length << " of " << whole.size();
    }
    // The uncut bytes written the same way do load, so the nulls above come from the cuts.
    EXPECT_NE(load_quietly(dir.write("again.png", whole)), nullptr);
}

TEST(PngLoad, HeaderClaimingAHugeSizeIsRefused) {
    TempDir dir;
    std::string bytes = read_file(fixture(dir, "one.png", {1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8}, 4));
    // The header chunk: length at 8, type at 12, width and height at 16 and
    // 20, its checksum (over type and data) at 29.
    ASSERT_EQ(bytes.substr(12, 4), "IHDR");
    // PNG stores integers high byte first: 1000000 is 0x000f4240 and is written as 00 0f 42 40.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (24 - 8 * i));
    };
    // At 4 bytes a pixel these sides claim 4 * 10^12 bytes of pixels.
    put32(16, 1000000);
    put32(20, 1000000);
    // The checksum covers 17 bytes from offset 12: 4 of type and 13 of header data. Left stale, it
    // would get the file refused for a bad checksum, and the size would not be what is tested.
    put32(29,
          static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()) + 12, 17)));
    EXPECT_EQ(load_quietly(dir.write("huge.png", bytes)), nullptr);
}

TEST(PngLoad, AncillaryChunkAnnouncingGigabytesTakesNoMemory) {
    TempDir dir;
    const std::string one =
        read_file(fixture(dir, "one.png", {1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8}, 4));
    // Signature and header chunk (33 bytes), then a text chunk whose length
    // says 2 GB, with a few bytes of it: a 66-byte file.
    std::string bytes = one.substr(0, 33);
    // 0x7ffffff0 is just under the format's limit of 2^31 - 1, so the length is legal in itself
    // and must be judged against what the file holds.
    for (uint32_t v : {0x7ffffff0u})
        bytes += std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    bytes += "tEXtComment";
    // 33 + 4 + 11 bytes are in place, so 18 more fill the file to 66.
    bytes += std::string(66 - bytes.size(), 'x');
    ASSERT_EQ(bytes.size(), 66u);
    rusage before{}, after{};
    // ru_maxrss is a peak that doesn't fall again, so a large buffer that was filled and freed
    // during the load still counts.
    getrusage(RUSAGE_SELF, &before);
    EXPECT_EQ(load_quietly(dir.write("text.png", bytes)), nullptr);
    getrusage(RUSAGE_SELF, &after);
    // Peak resident memory in KiB: it grew by far less than the 2 GB announced.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024);

    // Ordinary text chunks still load.
    std::string with_text = one.substr(0, 33);
    // The keyword and the text are separated by a zero byte, added as its own string because a
    // zero inside the literal would end it early.
    const std::string data = "tEXtComment" + std::string(1, '\0') + "hello";
    // The length field leaves out the 4 type bytes: 17 - 4 = 13.
    const uint32_t length = static_cast<uint32_t>(data.size() - 4);
    with_text +=
        std::string{char(length >> 24), char(length >> 16), char(length >> 8), char(length)};
    with_text += data;
    // Unlike the length, the checksum does include the type, so it runs over all of data.
    const uint32_t crc =
        static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
    with_text += std::string{char(crc >> 24), char(crc >> 16), char(crc >> 8), char(crc)};
    // The chunk sits between the header chunk and the image data; everything after byte 33 follows
    // unchanged.
    with_text += one.substr(33);
    Image* loaded = load_quietly(dir.write("text_ok.png", with_text));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getWidth(), 1);
    delete loaded;
}

TEST(PngLoad, PixelBudgetStopsCompleteOversizedPictures) {
    // A whole, valid picture one row over the budget is refused; the same
    // picture at the budget loads.
    TempDir dir;
    const size_t side = 8192;
    // Ties the test to the limit: 8192 * 8192 = 67108864. If max_pixels changes, this fails first
    // and side has to follow.
    ASSERT_EQ(side * side, ImagePNG::max_pixels);
    // Has room for the extra row; the picture at the budget later uses the first 8192 rows of the
    // same buffer.
    std::vector<unsigned char> rows(side * (side + 1), 0);
    rows[0] = 200;  // top-left pixel of the picture at the budget below
    PngLayout layout{static_cast<int>(side), static_cast<int>(side) + 1, PNG_COLOR_TYPE_GRAY, 8};
    // The fastest level, as some 64 MiB are compressed twice and the file size doesn't matter
    // here.
    layout.compression = 1;
    const std::string over = dir / "over.png";
    ASSERT_TRUE(write_fixture(over.c_str(), layout, rows.data(), side));
    EXPECT_EQ(load_quietly(over), nullptr);

    layout.height = static_cast<int>(side);
    const std::string at = dir / "at.png";
    ASSERT_TRUE(write_fixture(at.c_str(), layout, rows.data(), side));
    rows = {};
    Image* image = Image::load(at.c_str());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getHeight(), static_cast<int>(side));
    // With one byte a pixel, the top file row starts the last row of the block, at 8191 * 8192.
    EXPECT_EQ(image->getPixels()[(side - 1) * side], 200);
}

namespace {

// The file as libpng's simplified reader sees it: RGB rows, top first.
struct Decoded {
    // Colour type 0 is a real one, grey, so -1 marks a file that wasn't decoded.
    png_uint_32 width = 0, height = 0;
    int color_type = -1, bit_depth = 0;
    std::vector<unsigned char> rgb;
};

// Reads through libpng's own simplified interface, so files from ImagePNG::save are checked
// without ImagePNG's loader. On failure width and height stay 0, since they are set only after the
// pixels have been read; rgb may already have its size by then.
Decoded decode(const std::string& path) {
    Decoded d;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return d;
    image.format = PNG_FORMAT_RGB;
    d.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, d.rgb.data(), 0, nullptr)) return d;
    d.width = image.width;
    d.height = image.height;
    // Colour type and depth from the header itself.
    const std::string bytes = read_file(path);
    // The simplified reader converts to RGB whatever the file holds, so the stored layout has to
    // come from the raw bytes. After 8 bytes of signature, 8 of length and type and 8 of width and
    // height, the depth is at 24 and the colour type at 25.
    d.bit_depth = static_cast<unsigned char>(bytes[24]);
    d.color_type = static_cast<unsigned char>(bytes[25]);
    return d;
}

}  // namespace

TEST(PngSave, WritesRgbTopRowFirstAndLoadsBack) {
    TempDir dir;
    Image image(4, 3, GL_RGB, GL_UNSIGNED_BYTE);
    // The last value is 35 * 7 = 245, so all 36 bytes differ and a misplaced one can't go
    // unnoticed.
    for (size_t i = 0; i < image.byteSize(); ++i)
        image.getPixels()[i] = static_cast<unsigned char>(i * 7);
    const std::string path = dir / "frame.png";
    ASSERT_TRUE(ImagePNG::save(path.c_str(), &image));

    Decoded d = decode(path);
    EXPECT_EQ(d.width, 4u);
    EXPECT_EQ(d.height, 3u);
    EXPECT_EQ(d.bit_depth, 8);
    EXPECT_EQ(d.color_type, PNG_COLOR_TYPE_RGB);
    ASSERT_EQ(d.rgb.size(), 36u);
    // The file's first row is the image's top row, its last row.
    for (int row = 0; row < 3; ++row) {
        // Rows are 4 * 3 = 12 bytes; file row 0 is compared with the block from byte 24.
        const unsigned char* from = image.getPixels() + (2 - row) * 12;
        EXPECT_EQ(
            std::vector<unsigned char>(d.rgb.begin() + row * 12, d.rgb.begin() + row * 12 + 12),
            std::vector<unsigned char>(from, from + 12))
            << "file row " << row;
    }
    Image* back = Image::load(path.c_str());
    ASSERT_NE(back, nullptr);
    // The round trip alone would pass if saving and loading both skipped the row flip, so the
    // check through decode comes first.
    EXPECT_EQ(pixels_of(*back), pixels_of(image));
}

TEST(PngSave, FailuresAnswerFalse) {
    TempDir dir;
    Image rgb(5, 2, GL_RGB, GL_UNSIGNED_BYTE);
    std::fill(rgb.getPixels(), rgb.getPixels() + rgb.byteSize(), 9);
    // The parent folders don't exist, so the file can't be created.
    EXPECT_FALSE(ImagePNG::save((dir / "no/such/folder/f.png").c_str(), &rgb));
    EXPECT_FALSE(ImagePNG::save(dir.path().c_str(), &rgb));  // a folder
    // A full disk: every byte fits in the stream's buffer, so only closing
    // the file finds out.
    EXPECT_FALSE(ImagePNG::save("/dev/full", &rgb));

    // Layouts other than 8-bit RGB and empty images are not written at all.
    Image rgba(5, 2, GL_RGBA, GL_UNSIGNED_BYTE);
    Image wide(5, 2, GL_RGB, GL_UNSIGNED_SHORT);
    Image empty;
    for (const Image* image : {&rgba, &wide, &empty}) {
        const std::string path = dir / "refused.png";
        EXPECT_FALSE(ImagePNG::save(path.c_str(), image));
        // Refusal has to come before the file is opened, or an empty file would be left behind.
        // The three images share one name, so a file left by one would show in the later checks
        // too.
        EXPECT_FALSE(std::ifstream(path).good());
    }
    // A null image is answered with false like the other refusals, not dereferenced.
    EXPECT_FALSE(ImagePNG::save((dir / "null.png").c_str(), nullptr));
}
