// The scene tests draw with the shared test window (support/GlWindow.h) at
// 640 by 480, working in a scratch directory whose interface atlas has known
// colours: the frame cells (u below 0.5, v from 0.5) blue, every other cell
// white, so the flat texel at (0.375, 0.125) is white.
#pragma once

#include <string>
#include <vector>

#include "support/GlCapture.h"
#include "support/GlWindow.h"

namespace SceneTest {

constexpr unsigned WindowWidth = 640;
constexpr unsigned WindowHeight = 480;

inline TestSupport::Pixel AtlasTexel(unsigned column, unsigned row)
{
    const bool frame = column < 32 && row >= 32;
    return frame ? TestSupport::Pixel{0, 0, 200, 255} : TestSupport::Pixel{255, 255, 255, 255};
}

// The renderer at the scene tests' size, emptied; the first call writes the
// atlas above and copies the font before the window opens.
inline Gra::Renderer& CleanRenderer()
{
    return TestSupport::CleanRendererWithAtlas(WindowWidth, WindowHeight, AtlasTexel);
}

// A flat colour picture of side by side pixels.
inline void WriteFlatPng(const std::string& path, TestSupport::Pixel colour, unsigned side = 4)
{
    colour.a = 255;
    TestSupport::writeFlatPng(path, side, side, colour);
}

inline std::vector<TestSupport::Pixel> BackBuffer()
{
    return TestSupport::backBuffer(WindowWidth, WindowHeight);
}

} // namespace SceneTest
