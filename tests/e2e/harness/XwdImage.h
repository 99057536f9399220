// Pictures of a whole X screen as `xwd -root -silent` writes them: a
// big-endian header, the window name, a colour map, then rows of pixels.
// The decoder trusts nothing in the file: sizes are checked before use.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace E2E {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

class XwdImage {
public:
    // Throws std::runtime_error for a file this decoder cannot read.
    static XwdImage Decode(const std::string& bytes);
    static XwdImage Load(const std::string& path);

    unsigned width() const { return w; }
    unsigned height() const { return h; }
    // x from the left, y from the top.
    Rgb at(unsigned x, unsigned y) const { return pixels[std::size_t(y) * w + x]; }

    // The part from (x0, y0), clipped to the picture.
    XwdImage Crop(unsigned x0, unsigned y0, unsigned width, unsigned height) const;
    // Writes the picture as a PNG.
    void SavePng(const std::string& path) const;

    // Pixels in [x0, x1) by [y0, y1) (clipped to the picture) that pass test.
    template <class Test>
    unsigned Count(unsigned x0, unsigned y0, unsigned x1, unsigned y1, Test test) const
    {
        unsigned n = 0;
        for (unsigned y = y0; y < y1 && y < h; ++y)
            for (unsigned x = x0; x < x1 && x < w; ++x)
                if (test(at(x, y)))
                    ++n;
        return n;
    }
    // Distinct colours in the region, with each channel cut to its upper
    // four bits so that shading noise does not count.
    unsigned CoarseColours(unsigned x0, unsigned y0, unsigned x1, unsigned y1) const;

private:
    unsigned w = 0;
    unsigned h = 0;
    std::vector<Rgb> pixels;
};

} // namespace E2E
