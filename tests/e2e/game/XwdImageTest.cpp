// Reading screen pictures as xwd writes them, and refusing files that do
// not hold what their header claims.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "harness/XwdImage.h"

namespace {

// The defaults describe a picture of 2 by 2 pixels at 32 bits each, so 8 bytes per row, least
// significant byte first. Each test changes only the fields it is about.
struct Header {
    std::uint32_t version = 7, format = 2, depth = 24, width = 2, height = 2, byteOrder = 0;
    std::uint32_t bitsPerPixel = 32, bytesPerLine = 8;
    std::uint32_t red = 0xff0000, green = 0x00ff00, blue = 0x0000ff;
    std::uint32_t colours = 0;
    std::string windowName = "root";
};

// Appends v most significant byte first, so 0x00ff0000 becomes 00 ff 00 00. The header fields are
// always written this way, whatever byteOrder says about the pixels.
void put(std::string& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((v >> shift) & 0xff);
}

// An xwd file with the header, the name, the colour entries and the given
// pixel bytes after them.
std::string xwd(const Header& h, const std::string& pixelBytes)
{
    std::string out;
    // The 25 fields of four bytes make 100, then come the name and its ending zero: "root" gives
    // 105.
    const std::uint32_t headerSize = 100 + std::uint32_t(h.windowName.size()) + 1;
    // The order is the one the xwd format fixes. byteOrder fills both the byte order and the bit
    // order field.
    const std::uint32_t fields[25] = {headerSize, h.version, h.format, h.depth, h.width, h.height, 0, h.byteOrder, 32,
                                      h.byteOrder, 32, h.bitsPerPixel, h.bytesPerLine, 4, h.red, h.green, h.blue, 8,
                                      256, h.colours, h.width, h.height, 0, 0, 0};
    for (std::uint32_t f : fields)
        put(out, f);
    out += h.windowName;
    // The zero is counted in headerSize, so the colour entries of 12 bytes start exactly at that
    // offset.
    out += '\0';
    // A count too large for the file gets a few entries only.
    out += std::string(std::size_t(std::min<std::uint32_t>(h.colours, 16)) * 12, '\x55');
    return out + pixelBytes;
}

// Four pixels as little-endian 32-bit values: red, green / blue, white.
std::string fourPixelsLsb()
{
    std::string p;
    // The low byte goes first: red, 0x00ff0000, is written as 00 00 ff 00.
    for (std::uint32_t v : {0x00ff0000u, 0x0000ff00u, 0x000000ffu, 0x00ffffffu})
        for (int i = 0; i < 4; ++i)
            p += char((v >> (8 * i)) & 0xff);
    return p;
}

void expectFourPixels(const E2E::XwdImage& image)
{
    // A fatal assertion leaves this helper only, but that is enough to keep at() from being called
    // on a picture of the wrong size.
    ASSERT_EQ(2u, image.width());
    ASSERT_EQ(2u, image.height());
    const E2E::Rgb expected[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (unsigned i = 0; i < 4; ++i) {
        // Pixels run along the rows: i = 2 is x 0, y 1, the blue one.
        const E2E::Rgb p = image.at(i % 2, i / 2);
        EXPECT_EQ(expected[i].r, p.r) << i;
        EXPECT_EQ(expected[i].g, p.g) << i;
        EXPECT_EQ(expected[i].b, p.b) << i;
    }
}

TEST(XwdImage, ReadsLeastSignificantFirstPixelsAfterNameAndColourMap)
{
    Header h;
    // Three entries put 36 filler bytes before the pixels; a reader that did not skip them would
    // return filler as colours.
    h.colours = 3;
    expectFourPixels(E2E::XwdImage::Decode(xwd(h, fourPixelsLsb())));
}

TEST(XwdImage, ReadsMostSignificantFirstPixels)
{
    Header h;
    h.byteOrder = 1;
    std::string p;
    for (std::uint32_t v : {0x00ff0000u, 0x0000ff00u, 0x000000ffu, 0x00ffffffu})
        put(p, v);
    expectFourPixels(E2E::XwdImage::Decode(xwd(h, p)));
}

TEST(XwdImage, RowPaddingIsSkipped)
{
    Header h;
    h.bytesPerLine = 12;
    std::string p = fourPixelsLsb();
    // Each row has 8 bytes of pixels and 4 of filler. The first filler goes in at offset 8, the
    // second at the end, giving two rows of 12.
    p.insert(8, 4, '\x7f');
    p += std::string(4, '\x7f');
    expectFourPixels(E2E::XwdImage::Decode(xwd(h, p)));
}

TEST(XwdImage, ReadsPackedThreeBytePixelsInPaddedRows)
{
    Header h;
    h.bitsPerPixel = 24;
    h.bytesPerLine = 8; // six bytes of pixels and two of padding
    std::string p;
    for (std::uint32_t v : {0xff0000u, 0x00ff00u, 0x0000ffu, 0xffffffu}) {
        for (int i = 0; i < 3; ++i)
            p += char((v >> (8 * i)) & 0xff);
        // The size reaches 6 after two pixels and is padded to 8, then reaches 14 after four (14 %
        // 8 is 6) and is padded to 16.
        if (p.size() % 8 == 6)
            p += std::string(2, '\x7f');
    }
    expectFourPixels(E2E::XwdImage::Decode(xwd(h, p)));
}

TEST(XwdImage, MasksOfFewerBitsScaleToFullChannels)
{
    Header h;
    h.width = 1;
    h.height = 1;
    h.bytesPerLine = 4;
    h.red = 0xf800, h.green = 0x07e0, h.blue = 0x001f; // 5-6-5
    // The length is given because the bytes include zeros, which would otherwise end the string.
    // The low 16 bits are all set, so the channels hold 31, 63 and 31, and each must scale to 255.
    const E2E::XwdImage image = E2E::XwdImage::Decode(xwd(h, std::string("\xff\xff\0\0", 4)));
    EXPECT_EQ(255, image.at(0, 0).r);
    EXPECT_EQ(255, image.at(0, 0).g);
    EXPECT_EQ(255, image.at(0, 0).b);
}

TEST(XwdImage, RefusesWhatItCannotRead)
{
    const std::string pixels = fourPixelsLsb();
    struct Case {
        const char* what;
        Header header;
        std::string pixels;
    };
    // Every case starts again from a default Header, so nothing carries over from the one before
    // and the label names the single thing that is wrong.
    std::vector<Case> cases;
    Header h;
    // The header promises 16 bytes of pixels and only 15 follow.
    cases.push_back({"pixels cut off", h, pixels.substr(0, 15)});
    h = Header();
    h.version = 6;
    cases.push_back({"old version", h, pixels});
    h = Header();
    h.format = 1;
    cases.push_back({"not a ZPixmap", h, pixels});
    h = Header();
    h.bitsPerPixel = 24;
    // Two packed pixels need 6 bytes.
    h.bytesPerLine = 5;
    cases.push_back({"rows shorter than packed pixels", h, pixels});
    h = Header();
    h.bitsPerPixel = 8;
    cases.push_back({"palette pixels", h, pixels});
    h = Header();
    h.bytesPerLine = 4;
    cases.push_back({"rows shorter than pixels", h, pixels});
    h = Header();
    // The row length fits the width (0x10000000 * 4), so only the total gives the case away. It is
    // 2^58 bytes, which would wrap to 0 in 32-bit arithmetic and seem to fit.
    h.width = h.height = 0x10000000;
    h.bytesPerLine = 0x40000000;
    cases.push_back({"enormous size", h, pixels});
    h = Header();
    h.colours = 0xffffffff;
    cases.push_back({"colour map past the end", h, pixels});
    for (const Case& c : cases)
        EXPECT_THROW(E2E::XwdImage::Decode(xwd(c.header, c.pixels)), std::runtime_error) << c.what;
    // Forty bytes end well inside the 100 bytes of fixed fields.
    EXPECT_THROW(E2E::XwdImage::Decode(std::string(40, '\0')), std::runtime_error);
}

} // namespace
