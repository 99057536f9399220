/*
 * Checks how images get their pixels, give them out and shrink. Pictures are described with their
 * top row first, encoded as PNG, written to a temporary directory and loaded back; the loaded
 * buffer holds four bytes per pixel with the bottom row first, so expected values are flipped
 * against the description. Other tests hand raw bytes to the second constructor, already in buffer
 * order, which leaves the PNG path out. The failure tests feed damaged files and compare the whole
 * error text.
 */
#include "res/Image.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <memory>

#include "core/Error.h"
#include "support/ErrorText.h"
#include "support/PngWriter.h"
#include "support/TempDir.h"

using TestSupport::errorTextIs;
using TestSupport::errorTextOf;

using Res::Image;
using TestSupport::PngPicture;

namespace {

using RGBA = std::array<unsigned, 4>;

// Reads the buffer directly, without the clamping of GetPixel, so both coordinates must be inside
// the picture. In a picture 2 wide, column 1 of row 1 starts at byte (1 * 2 + 1) * 4 = 12.
RGBA pixelAt(const Image& image, unsigned column, unsigned rowFromBottom)
{
    const unsigned char* p = image.data + (rowFromBottom * image.width + column) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Takes three samples per pixel, top row first. There is no alpha among them, so loaded pixels are
// expected to be opaque.
PngPicture rgb(unsigned w, unsigned h, std::vector<unsigned> samples)
{
    PngPicture p;
    p.width = w;
    p.height = h;
    p.colourType = 2;
    p.samples = std::move(samples);
    return p;
}

// Every call uses the same file name, so a directory serves for one picture at a time.
std::unique_ptr<Image> load(const TestSupport::TempDir& dir, const PngPicture& picture)
{
    const std::string path = dir.write("picture.png", TestSupport::encodePng(picture));
    return std::make_unique<Image>(path.c_str());
}

// Top row red, green; bottom row blue, white.
PngPicture twoByTwo()
{
    return rgb(2, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255});
}

} // namespace

TEST(Image, BottomRowComesFirstInTheBuffer)
{
    TestSupport::TempDir dir;
    auto image = load(dir, twoByTwo());
    ASSERT_EQ(image->width, 2u);
    ASSERT_EQ(image->height, 2u);
    // The blue and white row was described last but sits at the start of the buffer.
    EXPECT_EQ(pixelAt(*image, 0, 0), (RGBA{0, 0, 255, 255}));
    EXPECT_EQ(pixelAt(*image, 1, 0), (RGBA{255, 255, 255, 255}));
    EXPECT_EQ(pixelAt(*image, 0, 1), (RGBA{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(*image, 1, 1), (RGBA{0, 255, 0, 255}));
}

// The first argument is the row counted from the bottom and the second the column, and the outputs
// come as red, blue, green, alpha. Callers that assume x, y and RGBA get the wrong pixel with two
// channels swapped.
TEST(Image, GetPixelTakesXAsRowAndGivesRedBlueGreenAlpha)
{
    unsigned char bytes[] = {1, 2, 3, 4, 10, 20, 30, 40, 5, 6, 7, 8, 9, 11, 12, 13};
    Image image(bytes, 2, 2);
    unsigned char a, b, c, d;
    // Row 0, column 1 starts at byte 4, which holds 10 20 30 40; blue comes before green, so the
    // result is 10 30 20 40.
    image.GetPixel(0, 1, a, b, c, d); // bottom row, second pixel
    EXPECT_EQ((RGBA{a, b, c, d}), (RGBA{10, 30, 20, 40}));
    // Row 1, column 0 starts at byte (1 * 2 + 0) * 4 = 8, which holds 5 6 7 8.
    image.GetPixel(1, 0, a, b, c, d); // top row, first pixel
    EXPECT_EQ((RGBA{a, b, c, d}), (RGBA{5, 7, 6, 8}));
}

TEST(Image, GetPixelFromTheLoadedPicture)
{
    TestSupport::TempDir dir;
    auto image = load(dir, twoByTwo());
    unsigned char r, b, g, a;
    // The variables are passed in the order the method fills them; the comparison below puts them
    // back into RGBA.
    image->GetPixel(0, 1, r, b, g, a);
    EXPECT_EQ((RGBA{r, g, b, a}), (RGBA{255, 255, 255, 255}));
    image->GetPixel(1, 0, r, b, g, a);
    EXPECT_EQ((RGBA{r, g, b, a}), (RGBA{255, 0, 0, 255}));
}

TEST(Image, GetPixelClampsToThePicture)
{
    // Square 4x4 and non-square 5 wide by 3 high: every clamped read must
    // land on the expected pixel (and, under the sanitizer, inside the buffer).
    struct Case {
        // x is limited to h - 1 and y to w - 1. The non-square cases tell the two limits apart: in
        // a picture 5 wide and 3 high, (2, 4) is in range and must stay row 2, column 4, while (3,
        // 0) goes back to row 2.
        unsigned w, h, x, y, expectRow, expectColumn;
    } cases[] = {
        {4, 4, 7, 9, 3, 3},      {4, 4, 3, 3, 3, 3},     {4, 4, 0, 100, 0, 3},  {5, 3, 2, 4, 2, 4},
        {5, 3, 100, 100, 2, 4},  {5, 3, 3, 0, 2, 0},     {5, 3, 0, 7, 0, 4},    {3, 5, 4, 2, 4, 2},
        {3, 5, 100, 100, 4, 2},  {1, 64, 63, 5, 63, 0},  {64, 1, 5, 63, 0, 63},
    };
    for (const Case& k : cases) {
        std::vector<unsigned char> bytes(k.w * k.h * 4);
        for (unsigned row = 0; row < k.h; ++row)
            for (unsigned col = 0; col < k.w; ++col) {
                unsigned char* p = &bytes[(row * k.w + col) * 4];
                // Each pixel records its own row in red and column in green, so the value read
                // tells where the read landed. The largest side is 64, so both fit a byte.
                p[0] = static_cast<unsigned char>(row);
                p[1] = static_cast<unsigned char>(col);
                p[2] = 7;
                p[3] = 9;
            }
        Image image(bytes.data(), k.w, k.h);
        unsigned char r, b, g, a;
        image.GetPixel(k.x, k.y, r, b, g, a);
        EXPECT_EQ(r, k.expectRow) << k.w << "x" << k.h << " at " << k.x << "," << k.y;
        EXPECT_EQ(g, k.expectColumn) << k.w << "x" << k.h << " at " << k.x << "," << k.y;
        EXPECT_EQ(b, 7);
        EXPECT_EQ(a, 9);
    }
}

TEST(Image, ConstructorCopiesThePixels)
{
    unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    Image image(bytes, 2, 1);
    // Changing the source afterwards must not show in the image, so a caller may reuse or free its
    // bytes.
    bytes[0] = 99;
    EXPECT_NE(image.data, bytes);
    EXPECT_EQ(image.data[0], 1);
    EXPECT_EQ(image.data[7], 8);
}

TEST(Image, EveryColourTypeAndDepthArrivesAsRGBA)
{
    struct Case {
        const char* name;
        PngPicture picture;
        std::vector<RGBA> bottomRowFirst; // expected pixels, buffer order
    };
    // Samples are given at the stated depth, top row first; palette and transparency are filled in
    // afterwards by the cases that need them.
    auto picture = [](unsigned w, unsigned h, int type, int depth, std::vector<unsigned> samples) {
        PngPicture p;
        p.width = w;
        p.height = h;
        p.colourType = type;
        p.bitDepth = depth;
        p.samples = std::move(samples);
        return p;
    };
    std::vector<Case> cases;
    cases.push_back({"grey 1 bit", picture(3, 1, 0, 1, {1, 0, 1}), {{255, 255, 255, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}}});
    // Low depths are stretched to the full range: with 2 bits the top value is 3, so 1 becomes 255
    // / 3 = 85 and 2 becomes 170.
    cases.push_back({"grey 2 bits", picture(4, 1, 0, 2, {0, 1, 2, 3}),
                     {{0, 0, 0, 255}, {85, 85, 85, 255}, {170, 170, 170, 255}, {255, 255, 255, 255}}});
    cases.push_back({"grey 4 bits", picture(2, 1, 0, 4, {5, 15}), {{85, 85, 85, 255}, {255, 255, 255, 255}}});
    cases.push_back({"grey 8 bits", picture(2, 2, 0, 8, {10, 20, 30, 40}),
                     {{30, 30, 30, 255}, {40, 40, 40, 255}, {10, 10, 10, 255}, {20, 20, 20, 255}}});
    // Both bytes of each 16-bit sample are equal, so dropping the low byte and scaling by 255 /
    // 65535 give the same answer, 0xab for 0xabab.
    cases.push_back({"grey 16 bits", picture(2, 1, 0, 16, {0xabab, 0x1212}), {{0xab, 0xab, 0xab, 255}, {0x12, 0x12, 0x12, 255}}});
    cases.push_back({"grey and alpha", picture(2, 1, 4, 8, {100, 50, 200, 0}), {{100, 100, 100, 50}, {200, 200, 200, 0}}});
    cases.push_back({"RGBA 16 bits", picture(1, 1, 6, 16, {0xabab, 0x1212, 0xfefe, 0x3434}), {{0xab, 0x12, 0xfe, 0x34}}});
    cases.push_back({"RGB 16 bits", picture(1, 1, 2, 16, {0x0101, 0x8080, 0xffff}), {{1, 0x80, 0xff, 255}}});
    {
        PngPicture p = picture(3, 1, 3, 8, {0, 1, 2});
        p.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
        p.transparency = {0, 128}; // the third entry has no alpha: opaque
        cases.push_back({"palette with tRNS", p, {{255, 0, 0, 0}, {0, 255, 0, 128}, {0, 0, 255, 255}}});
    }
    {
        // The indices run backwards, so the first pixel takes the last palette entry. Four indices
        // of 2 bits share one byte, which also tests the order of unpacking.
        PngPicture p = picture(4, 1, 3, 2, {3, 2, 1, 0});
        p.palette = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
        cases.push_back({"palette 2 bits",
                         p,
                         {{100, 110, 120, 255}, {70, 80, 90, 255}, {40, 50, 60, 255}, {10, 20, 30, 255}}});
    }
    {
        PngPicture p = picture(2, 1, 0, 8, {7, 8});
        // For grey and RGB pictures the transparency names one colour rather than a list of
        // alphas: pixels equal to it get alpha 0 and keep their colour, the others become opaque.
        p.transparency = {8};
        cases.push_back({"grey with tRNS", p, {{7, 7, 7, 255}, {8, 8, 8, 0}}});
    }
    {
        PngPicture p = picture(2, 1, 2, 8, {1, 2, 3, 4, 5, 6});
        p.transparency = {4, 5, 6};
        cases.push_back({"RGB with tRNS", p, {{1, 2, 3, 255}, {4, 5, 6, 0}}});
    }

    TestSupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = load(dir, c.picture);
        // The sizes are asserted before the pixels are read, so that a picture of the wrong size
        // ends the test instead of sending the loop past its buffer.
        ASSERT_EQ(image->width, c.picture.width);
        ASSERT_EQ(image->height, c.picture.height);
        for (std::size_t i = 0; i < c.bottomRowFirst.size(); ++i) {
            const unsigned char* p = image->data + i * 4;
            EXPECT_EQ((RGBA{p[0], p[1], p[2], p[3]}), c.bottomRowFirst[i]) << "pixel " << i;
        }
    }
}

TEST(Image, InterlacedAndNonSquarePicturesLoadInFull)
{
    // 13 wide, 7 high: every Adam7 pass holds pixels, and the sides differ.
    const unsigned w = 13, h = 7;
    // Every pixel has its own row and column in it, and the largest value is 255, so nothing wraps
    // in a byte.
    std::vector<unsigned> samples;
    for (unsigned row = 0; row < h; ++row)
        for (unsigned col = 0; col < w; ++col)
            samples.insert(samples.end(), {row * 20, col * 10, 255 - row - col, 100 + row});
    // Interlacing changes only the order of pixels in the file, so both rounds expect the same
    // result.
    for (bool interlaced : {false, true}) {
        PngPicture p;
        p.width = w;
        p.height = h;
        p.colourType = 6;
        p.interlaced = interlaced;
        p.samples = samples;
        TestSupport::TempDir dir;
        auto image = load(dir, p);
        ASSERT_EQ(image->width, w);
        ASSERT_EQ(image->height, h);
        for (unsigned row = 0; row < h; ++row)
            for (unsigned col = 0; col < w; ++col)
                ASSERT_EQ(pixelAt(*image, col, h - 1 - row), (RGBA{row * 20, col * 10, 255 - row - col, 100 + row}))
                    << "interlaced " << interlaced << " at " << col << "," << row;
    }
}

namespace {

// Most significant byte first, as PNG stores its numbers: 13 becomes 00 00 00 0d.
void appendU32(std::string& s, unsigned v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        s.push_back(static_cast<char>(v >> shift));
}

// A PNG whose header claims the given size, with one empty data chunk.
std::string pngHeaderClaiming(unsigned width, unsigned height)
{
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr = "IHDR";
    appendU32(ihdr, width);
    appendU32(ihdr, height);
    // The length is given because the bytes include zeros, which would otherwise end the string
    // early. They stand for 8 bits per channel, RGBA, and no interlacing.
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    // The length counts only the chunk's data, 4 + 4 + 5 bytes, and not its type name.
    appendU32(png, 13);
    png += ihdr;
    // The checksum covers the type name and the data but not the length. It is computed properly
    // so that the claimed size, not a damaged header, is what the loader meets.
    appendU32(png, static_cast<unsigned>(crc32(0, reinterpret_cast<const Bytef*>(ihdr.data()), ihdr.size())));
    std::string idat = "IDAT";
    appendU32(png, 0);
    png += idat;
    appendU32(png, static_cast<unsigned>(crc32(0, reinterpret_cast<const Bytef*>(idat.data()), idat.size())));
    return png;
}

} // namespace

TEST(Image, LoadFailuresNameTheFile)
{
    TestSupport::TempDir dir;
    const std::string valid = TestSupport::encodePng(twoByTwo());
    // The message depends on the signature: without its eight bytes the file is not a PNG, with
    // them any later trouble is a failed load. The cut at 20 bytes falls after the width inside
    // the header. The cut of 20 from the end takes the 12-byte end chunk and 8 bytes before it.
    // The picture of 16384 by 16384 would need 1 GiB at four bytes per pixel.
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"three bytes", "\x89PN", "Not a PNG file"},
        {"empty", "", "Not a PNG file"},
        {"jpeg", std::string("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00", 14), "Not a PNG file"},
        {"signature only", valid.substr(0, 8), "Can't load PNG file"},
        {"cut in the header", valid.substr(0, 20), "Can't load PNG file"},
        {"cut in the data", valid.substr(0, valid.size() - 20), "Can't load PNG file"},
        {"wider than the limit", pngHeaderClaiming(100000, 1), "Can't load PNG file"},
        {"too many pixels", pngHeaderClaiming(16384, 16384), "Can't load PNG file"},
        {"size overflowing 32 bits", pngHeaderClaiming(0x7fffffff, 0x7fffffff), "Can't load PNG file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("bad.png", c.bytes);
        // The image is built inside the lambda so that the exception reaches the helper, which
        // returns its text for comparison with the context and message.
        EXPECT_TRUE(errorTextIs(errorTextOf([&] { Image image(path.c_str()); }), {"Loading PNG file " + path},
                                c.message));
    }
    // Nothing is written under this name, so opening fails, with its own message but the same
    // context.
    const std::string missing = dir.file("missing.png");
    EXPECT_TRUE(errorTextIs(errorTextOf([&] { Image image(missing.c_str()); }), {"Loading PNG file " + missing},
                            "Could not open file"));
    // The picture is whole once its rows are read; a missing end chunk
    // after them takes nothing away.
    const std::string noEnd = dir.write("no-end.png", valid.substr(0, valid.size() - 12));
    // The end chunk is a length, a type and a checksum of four bytes each, so its type starts 8
    // bytes from the end. This confirms that the cut above removed that chunk exactly.
    ASSERT_EQ(valid.substr(valid.size() - 8, 4), "IEND");
    Image withoutEnd(noEnd.c_str());
    EXPECT_EQ(pixelAt(withoutEnd, 1, 0), (RGBA{255, 255, 255, 255}));
    // The context is gone once the load has failed.
    EXPECT_EQ(std::string(VT_ERROR("after").what()).find("Loading PNG file"), std::string::npos);
}

TEST(Image, SmallerVersionSizes)
{
    std::vector<unsigned char> bytes(5 * 3 * 4, 50);
    Image image(bytes.data(), 5, 3);
    // The argument is a shift: each side is divided by 2 to that power and rounded down, here 5 to
    // 2 and 3 to 1. The caller owns the result.
    std::unique_ptr<Image> half(image.CreateSmallerVersion(1));
    ASSERT_TRUE(half);
    EXPECT_EQ(half->width, 2u);
    EXPECT_EQ(half->height, 1u);
    // A flat picture stays flat whatever the ratio.
    for (unsigned i = 0; i < 2 * 4; ++i)
        EXPECT_EQ(half->data[i], 50);
    // A side that would shrink to nothing gives null: 3 >> 2 is 0. The count of 40 below must give
    // null too, though shifting a 32-bit value that far is undefined in C++.
    EXPECT_EQ(image.CreateSmallerVersion(2), nullptr);
    EXPECT_EQ(image.CreateSmallerVersion(40), nullptr);

    std::vector<unsigned char> tall(1 * 64 * 4, 1);
    Image thin(tall.data(), 1, 64);
    // One side is enough to refuse: the height would be 32, but the width 1 >> 1 is 0.
    EXPECT_EQ(thin.CreateSmallerVersion(1), nullptr);
    // A shift of 0 must give a separate image of the same size, since both this pointer and the
    // local image free what they hold.
    std::unique_ptr<Image> same(thin.CreateSmallerVersion(0));
    ASSERT_TRUE(same);
    EXPECT_EQ(same->width, 1u);
    EXPECT_EQ(same->height, 64u);
}

TEST(Image, SmallerVersionAveragesBoxes)
{
    // 4 x 2, channels differ so that a mixed-up channel shows.
    std::vector<unsigned char> bytes;
    const unsigned char row[4][4] = {{0, 10, 200, 255}, {100, 30, 200, 255}, {200, 50, 0, 0}, {255, 70, 100, 0}};
    for (int r = 0; r < 2; ++r)
        for (auto& p : row)
            bytes.insert(bytes.end(), p, p + 4);
    bytes[0] = 40; // bottom-left pixel red differs from the one above it
    Image image(bytes.data(), 4, 2);
    std::unique_ptr<Image> half(image.CreateSmallerVersion(1));
    ASSERT_TRUE(half);
    ASSERT_EQ(half->width, 2u);
    ASSERT_EQ(half->height, 1u);
    EXPECT_EQ(pixelAt(*half, 0, 0), (RGBA{60, 20, 200, 255})); // (40 + 100 + 0 + 100) / 4
    // Red is (200 + 255) / 2 = 227.5 in both rows. Every pixel in this box has alpha 0, yet the
    // colours are averaged in full: alpha is a channel like the others and not a weight.
    EXPECT_EQ(pixelAt(*half, 1, 0), (RGBA{228, 60, 50, 0}));   // 227.5 rounds up

    // 3 -> 1 across: one box over all three pixels.
    const unsigned char line[3 * 4] = {0, 0, 0, 0, 30, 60, 90, 120, 60, 120, 180, 240};
    std::vector<unsigned char> twoRows(line, line + 12);
    twoRows.insert(twoRows.end(), line, line + 12);
    Image wide(twoRows.data(), 3, 2);
    std::unique_ptr<Image> one(wide.CreateSmallerVersion(1));
    ASSERT_TRUE(one);
    // The width 3 >> 1 is 1, so the box must cover all three columns: (0 + 30 + 60) / 3 = 30.
    // Leaving out the last column would give 15.
    EXPECT_EQ(pixelAt(*one, 0, 0), (RGBA{30, 60, 90, 120}));
}

TEST(Image, HalvingAveragesEachTwoByTwoBlock)
{
    const unsigned w = 16, h = 10;
    std::vector<unsigned char> bytes(w * h * 4);
    // A fixed seed gives the same bytes on each run, so a failure can be repeated. Unsigned
    // overflow in the generator wraps by definition.
    unsigned seed = 12345;
    for (unsigned char& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        // Takes bits 16 to 23, because the low bits of such a generator repeat after short cycles.
        b = static_cast<unsigned char>(seed >> 16);
    }
    Image image(bytes.data(), w, h);
    for (unsigned shift : {1u, 2u}) {
        std::unique_ptr<Image> small(image.CreateSmallerVersion(shift));
        ASSERT_TRUE(small);
        const unsigned n = 1u << shift;
        // Shift 1 gives 8 x 5 and shift 2 gives 4 x 2. The block means below are compared for
        // shift 1; for shift 2 the test stops at the sizes.
        ASSERT_EQ(small->width, w / n);
        ASSERT_EQ(small->height, h / n);
        // 10 rows do not divide by 4: there the boxes are 2.5 rows high.
        if (h % n)
            continue;
        for (unsigned y = 0; y < small->height; ++y)
            for (unsigned x = 0; x < small->width; ++x)
                for (unsigned c = 0; c < 4; ++c) {
                    // Adds up the n by n source block whose first pixel is at column x * n, row y
                    // * n. For x = 3, y = 1, n = 2 that is pixel 2 * 16 + 6 = 38.
                    unsigned total = 0;
                    for (unsigned dy = 0; dy < n; ++dy)
                        for (unsigned dx = 0; dx < n; ++dx)
                            total += bytes[((y * n + dy) * w + x * n + dx) * 4 + c];
                    const double mean = double(total) / (n * n);
                    // Rounding to the nearest byte moves the mean by at most 0.5; the extra
                    // thousandth allows for floating-point error at exact halves.
                    EXPECT_NEAR(small->data[(y * small->width + x) * 4 + c], mean, 0.5 + 1e-3)
                        << "shift " << shift << " at " << x << "," << y << " channel " << c;
                }
    }
}
