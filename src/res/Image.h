// The game's one picture type: 8-bit RGBA in memory, bottom row first so it
// can go to OpenGL unchanged (t = 0 at the bottom). Loaded from PNG files.
#pragma once

namespace Res {

class Image {
public:
    // Loads a PNG file of any colour type and depth as 8-bit RGBA; throws
    // Error on every failure.
    explicit Image(const char* path);
    // Copies width * height * 4 bytes; the caller keeps its buffer.
    Image(unsigned char* pixels, unsigned width, unsigned height);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // x picks the buffer row (from the bottom), y the column within it; the
    // terrain reads its maps in this order. Coordinates past the edge are
    // clamped, so the read always stays inside the picture. out1..out4 get
    // the bytes red, blue, green, alpha.
    void GetPixel(unsigned x, unsigned y, unsigned char& out1, unsigned char& out2,
                  unsigned char& out3, unsigned char& out4);

    // A new image with both sides shifted right by shift bits, scaled down
    // with a box filter, or null when a side would become 0. Caller owns it.
    Image* CreateSmallerVersion(unsigned shift);

    unsigned char* data = nullptr;
    unsigned width = 0;
    unsigned height = 0;

    // Largest picture we accept from a file, per side and in total pixels.
    static constexpr unsigned maxSide = 16384;
    static constexpr unsigned long long maxPixels = 64ull * 1024 * 1024;
};

} // namespace Res
