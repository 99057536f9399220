/*
 * Decodes a screen dump into Rgb values with channels from 0 to 255, which can then be cropped,
 * counted or saved as a PNG. Load reads a file and hands its bytes to Decode, which checks the
 * header against the real length before it touches a pixel and reports a bad file through fail().
 * Pixels are stored row by row from the top, w times h of them. at() does not check its arguments,
 * so Crop and CoarseColours clip to the picture before they call it.
 */
#include "harness/XwdImage.h"

#include "support/PngWriter.h"
#include "support/TempDir.h"

#include <algorithm>
#include <fstream>
#include <set>

namespace E2E {

namespace {

// The header fields xwd writes, in file order, each a 32-bit big-endian word.
enum Field {
    HeaderSize,
    FileVersion,
    PixmapFormat,
    PixmapDepth,
    PixmapWidth,
    PixmapHeight,
    XOffset,
    ByteOrder,
    BitmapUnit,
    BitmapBitOrder,
    BitmapPad,
    BitsPerPixel,
    BytesPerLine,
    VisualClass,
    RedMask,
    GreenMask,
    BlueMask,
    BitsPerRgb,
    ColormapEntries,
    NColors,
    // The last named field has index 19, but the fixed header is 25 words, so 100 bytes must be
    // present.
    FieldCount = 25
};

constexpr std::uint32_t ZPixmap = 2;
constexpr std::uint32_t FileVersion7 = 7;
constexpr std::size_t ColourEntrySize = 12;
constexpr std::uint32_t MaxSide = 16384;

// The caller makes sure that four bytes follow at. The cast to unsigned char stops bytes from 0x80
// up from being sign-extended into the higher bits.
std::uint32_t word(const std::string& bytes, std::size_t at)
{
    const auto b = [&](std::size_t i) { return std::uint32_t(static_cast<unsigned char>(bytes[at + i])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

[[noreturn]] void fail(const std::string& why)
{
    throw std::runtime_error("not a screen picture xwd writes: " + why);
}

// Counts the zero bits below the lowest set bit: 0x00ff0000 gives 16. An empty mask gives 32, too
// far to shift a 32-bit value, which is why channel() returns early for it.
int shiftOf(std::uint32_t mask)
{
    int shift = 0;
    while (shift < 32 && !(mask >> shift & 1u))
        ++shift;
    return shift;
}

// Scales the masked bits to 0..255 whatever the mask's width. With mask 0xf800 and value 0x8000
// the shift is 11, top is 31 and the field is 16, so the result is 16 * 255 / 31 = 131.
int channel(std::uint32_t value, std::uint32_t mask)
{
    if (mask == 0)
        return 0;
    const int shift = shiftOf(mask);
    const std::uint32_t top = mask >> shift;
    return int(((value & mask) >> shift) * 255u / top);
}

} // namespace

XwdImage XwdImage::Decode(const std::string& bytes)
{
    if (bytes.size() < FieldCount * 4)
        fail("shorter than its header");
    std::uint32_t f[FieldCount];
    for (int i = 0; i < FieldCount; ++i)
        f[i] = word(bytes, std::size_t(i) * 4);
    if (f[FileVersion] != FileVersion7)
        fail("file version " + std::to_string(f[FileVersion]));
    if (f[PixmapFormat] != ZPixmap)
        fail("pixmap format " + std::to_string(f[PixmapFormat]));
    if (f[BitsPerPixel] != 32 && f[BitsPerPixel] != 24)
        fail(std::to_string(f[BitsPerPixel]) + " bits per pixel");
    // The limit on each side keeps the pixel vector below to at most 16384 * 16384 entries,
    // however large the header's numbers are.
    if (f[PixmapWidth] == 0 || f[PixmapHeight] == 0 || f[PixmapWidth] > MaxSide || f[PixmapHeight] > MaxSide)
        fail("size " + std::to_string(f[PixmapWidth]) + " by " + std::to_string(f[PixmapHeight]));
    // Xvfb's depth-24 screens pack pixels in three bytes, in rows padded
    // to the length the header gives.
    const std::uint64_t bytesPerPixel = f[BitsPerPixel] / 8;
    if (std::uint64_t(f[BytesPerLine]) < bytesPerPixel * f[PixmapWidth])
        fail("rows shorter than their pixels");
    if (f[HeaderSize] < FieldCount * 4)
        fail("header size " + std::to_string(f[HeaderSize]));
    // The header size covers the window name too, so it can exceed 100 bytes; the colour map
    // follows it. The sums are done in 64 bits because products of two header words could wrap in
    // 32 and slip past the length check.
    const std::uint64_t start = std::uint64_t(f[HeaderSize]) + std::uint64_t(f[NColors]) * ColourEntrySize;
    const std::uint64_t size = std::uint64_t(f[BytesPerLine]) * f[PixmapHeight];
    if (start + size > bytes.size())
        fail("pixels cut off");

    XwdImage image;
    image.w = f[PixmapWidth];
    image.h = f[PixmapHeight];
    image.pixels.resize(std::size_t(image.w) * image.h);
    const bool msbFirst = f[ByteOrder] != 0;
    for (unsigned y = 0; y < image.h; ++y) {
        const std::size_t row = std::size_t(start) + std::size_t(y) * f[BytesPerLine];
        for (unsigned x = 0; x < image.w; ++x) {
            const std::size_t at = row + std::size_t(x) * bytesPerPixel;
            std::uint32_t value = 0;
            for (std::size_t i = 0; i < bytesPerPixel; ++i) {
                const std::uint32_t byte = static_cast<unsigned char>(bytes[at + i]);
                // The bytes 11 22 33 (hex) become 0x112233 when the most significant comes first,
                // and 0x332211 otherwise.
                value |= msbFirst ? byte << (8 * (bytesPerPixel - 1 - i)) : byte << (8 * i);
            }
            image.pixels[std::size_t(y) * image.w + x] =
                Rgb{channel(value, f[RedMask]), channel(value, f[GreenMask]), channel(value, f[BlueMask])};
        }
    }
    return image;
}

XwdImage XwdImage::Load(const std::string& path)
{
    return Decode(TestSupport::readFile(path));
}

void XwdImage::SavePng(const std::string& path) const
{
    TestSupport::PngPicture picture;
    picture.width = w;
    picture.height = h;
    // PNG colour type 2 is truecolour without alpha: three samples for each pixel.
    picture.colourType = 2;
    picture.samples.reserve(pixels.size() * 3);
    for (const Rgb& p : pixels)
        picture.samples.insert(picture.samples.end(), {unsigned(p.r), unsigned(p.g), unsigned(p.b)});
    const std::string png = TestSupport::encodePng(picture);
    std::ofstream out(path, std::ios::binary);
    out.write(png.data(), std::streamsize(png.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

XwdImage XwdImage::Crop(unsigned x0, unsigned y0, unsigned width, unsigned height) const
{
    XwdImage part;
    if (x0 >= w || y0 >= h)
        return part;
    // Subtracting from w cannot wrap, since x0 < w here, while x0 + width could. In a picture 800
    // wide, x0 = 700 and width = 200 leave 100.
    part.w = std::min(width, w - x0);
    part.h = std::min(height, h - y0);
    part.pixels.reserve(std::size_t(part.w) * part.h);
    for (unsigned y = 0; y < part.h; ++y)
        for (unsigned x = 0; x < part.w; ++x)
            part.pixels.push_back(at(x0 + x, y0 + y));
    return part;
}

unsigned XwdImage::CoarseColours(unsigned x0, unsigned y0, unsigned x1, unsigned y1) const
{
    std::set<int> seen;
    for (unsigned y = y0; y < y1 && y < h; ++y)
        for (unsigned x = x0; x < x1 && x < w; ++x) {
            const Rgb& p = at(x, y);
            // Packs the upper four bits of each channel into one 12-bit key: (0x12, 0x34, 0x56)
            // becomes 0x135. 0x10 and 0x1f fall together, but 0x1f and 0x20 stay apart.
            seen.insert((p.r >> 4) << 8 | (p.g >> 4) << 4 | (p.b >> 4));
        }
    return unsigned(seen.size());
}

} // namespace E2E
