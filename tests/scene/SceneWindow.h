// The scene tests draw with the shared test window (support/GlWindow.h) at
// 640 by 480, working in a scratch directory whose interface atlas has known
// colours: the frame cells (u below 0.5, v from 0.5) blue, every other cell
// white, so the flat texel at (0.375, 0.125) is white.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/GlCapture.h"
#include "support/GlWindow.h"

namespace SceneTest {

constexpr unsigned WindowWidth = 640;
constexpr unsigned WindowHeight = 480;

inline void WriteAtlas(const std::string& path)
{
    const unsigned side = 64;
    std::vector<std::uint8_t> rgba(side * side * 4);
    for (unsigned row = 0; row < side; ++row)
        for (unsigned column = 0; column < side; ++column) {
            std::uint8_t* p = &rgba[(row * side + column) * 4];
            const bool frame = column < side / 2 && row >= side / 2;
            p[0] = frame ? 0 : 255;
            p[1] = frame ? 0 : 255;
            p[2] = frame ? 200 : 255;
            p[3] = 255;
        }
    TestSupport::writePng(path, side, side, rgba);
}

// The renderer at the scene tests' size, emptied; the first call fills the
// working directory (atlas and font) before the window opens.
inline Gra::Renderer& CleanRenderer()
{
    static const bool prepared = [] {
        const std::string& dir = TestSupport::ScratchDir();
        WriteAtlas(dir + "/hudbackground.png");
        const char* resources = std::getenv("VORTELIA_RESOURCES");
        std::ifstream font(std::string(resources ? resources : ".") + "/Futuran.ttf", std::ios::binary);
        std::ofstream(dir + "/Futuran.ttf", std::ios::binary) << font.rdbuf();
        TestSupport::SetRendererDirectory(dir);
        TestSupport::CleanRenderer(WindowWidth, WindowHeight);
        // One overlay pass leaves the state every frame starts from.
        TestSupport::SharedRenderer().renderOnly2D();
        return true;
    }();
    (void)prepared;
    return TestSupport::CleanRenderer(WindowWidth, WindowHeight);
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
