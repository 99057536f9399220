// Picture helpers for tests that draw: flat-colour PNG fixtures, reading the
// back buffer, and keeping the picture of a failed test in the build tree.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace TestSupport {

// Channels 0 to 255, as ints so that failures print numbers.
struct Pixel {
    int r = 0, g = 0, b = 0, a = 0;
};

// Channels within tolerance of each other, alpha left out; "(r, g, b)".
bool Near(const Pixel& a, const Pixel& b, int tolerance = 3);
std::string Describe(const Pixel& c);

// Writes a PNG of one colour.
void writeFlatPng(const std::string& path, unsigned width, unsigned height, Pixel colour);
// Writes RGBA rows, bottom row first (as GL reads them), as a PNG.
void writePng(const std::string& path, unsigned width, unsigned height, const std::vector<std::uint8_t>& rgba);

// Width and height of every level of a texture up to its GL_TEXTURE_MAX_LEVEL;
// binds the texture.
std::vector<std::pair<int, int>> textureLevelSizes(unsigned name);

// Clears the picture to opaque black and sets up drawing in window pixels
// (origin at the lower left) without depth test or culling; the projection
// is pushed, and leaveWindowPixels() pops it again.
void enterWindowPixels(unsigned width, unsigned height);
void leaveWindowPixels();

// One pixel of the back buffer, x and y from the lower left.
Pixel backBufferPixel(int x, int y);

// The back buffer (width by height from the lower left), bottom row first.
std::vector<Pixel> backBuffer(unsigned width, unsigned height);

// Saves the back buffer (width by height from the lower left) as
// <executable's dir>/gl-pictures/<name>.png and returns that path.
std::string saveBackBuffer(const std::string& name, unsigned width, unsigned height);

// In a test body: when the test has failed so far, saves the back buffer
// under the test's own name so the wrong picture can be looked at.
void keepPictureIfFailed(unsigned width, unsigned height);

} // namespace TestSupport
