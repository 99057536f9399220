// The menu drawing tests draw with the shared test window at 640 by 480 in a
// scratch directory whose interface atlas tells its cells apart by colour:
// the four quarters of the frame cells red (lower left), green (lower
// right), blue (upper left) and magenta (upper right); the battery cell
// cyan, the mains cell orange, the no-battery cell purple, the check-box
// cell grey; everything else white, so the flat texel and the tick are white.
#pragma once

#include <vector>

#include "gra/GLContext.h"
#include "support/GlCapture.h"
#include "support/GlWindow.h"

namespace MenuTest {

using TestSupport::Pixel;

constexpr unsigned WindowWidth = 640;
constexpr unsigned WindowHeight = 480;

const Pixel Red{200, 0, 0, 255};
const Pixel Green{0, 200, 0, 255};
const Pixel Blue{0, 0, 200, 255};
const Pixel Magenta{200, 0, 200, 255};
const Pixel Cyan{0, 200, 200, 255};
const Pixel Orange{255, 128, 0, 255};
const Pixel Purple{128, 0, 255, 255};
const Pixel Grey{100, 100, 100, 255};
const Pixel White{255, 255, 255, 255};
const Pixel Black{0, 0, 0, 255};
// The selection colour as the picture holds it.
const Pixel Selected{197, 196, 0, 255};

inline Pixel AtlasTexel(unsigned column, unsigned row)
{
    if (column < 32 && row >= 32) {
        const bool right = column >= 16, top = row >= 48;
        return top ? (right ? Magenta : Blue) : (right ? Green : Red);
    }
    if (column < 32 && row >= 16)
        return Cyan;
    if (row < 8 && column >= 48)
        return column < 56 ? Orange : Purple;
    if (row < 16 && column < 16)
        return Grey;
    return White;
}

// The renderer at the tests' size, emptied; the first call writes the atlas
// above and copies the font before the window opens.
inline Gra::Renderer& CleanRenderer()
{
    return TestSupport::CleanRendererWithAtlas(WindowWidth, WindowHeight, AtlasTexel);
}

// One overlay pass, from the white the previous frame leaves.
inline void DrawOverlays(Gra::Renderer& renderer)
{
    glColor4f(1, 1, 1, 1);
    renderer.renderOnly2D();
}

// Pixels of a rectangle [x0, x1) x [y0, y1) near a colour.
inline int CountNear(const std::vector<Pixel>& picture, int x0, int x1, int y0, int y1, const Pixel& colour,
                     int tolerance = 3)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += TestSupport::Near(picture[std::size_t(y) * WindowWidth + std::size_t(x)], colour, tolerance);
    return n;
}

} // namespace MenuTest
