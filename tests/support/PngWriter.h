// Builds small PNG files for tests: any colour type and bit depth, with an
// optional palette, transparency chunk and interlacing.
#pragma once

#include <string>
#include <vector>

namespace TestSupport {

struct PngPicture {
    unsigned width = 0;
    unsigned height = 0;
    int colourType = 2; // PNG_COLOR_TYPE_* value: 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
    int bitDepth = 8;
    bool interlaced = false;
    // Palette entries as r, g, b triples (colour type 3).
    std::vector<unsigned char> palette;
    // tRNS: one alpha per palette entry (type 3), or the one transparent
    // grey value (type 0, one entry) or RGB value (type 2, three entries).
    std::vector<unsigned> transparency;
    // One value per channel per pixel, top row first, each within the bit
    // depth's range (palette indices for type 3).
    std::vector<unsigned> samples;
};

// The encoded file; throws std::runtime_error when libpng refuses.
std::string encodePng(const PngPicture& picture);

} // namespace TestSupport
