/*
 * Provides the single renderer that drawing tests share, along with helpers to write pictures,
 * read the back buffer, compare colours and place a camera. The first CleanRenderer call writes
 * the atlas, font and splash picture into a scratch directory, makes that the working directory
 * and only then opens the window, because the renderer finds its files by fixed names. Later calls
 * reset the same renderer. The pixel readers use the current GL context, so CleanRenderer has to
 * come before them.
 */
#include "SceneGL.h"

#include "GlCapture.h"
#include "GlTestEnvironment.h"
#include "support/TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace SceneTest {

namespace {

// Created on first use. makeRenderer asks for it while the static renderer is still being built,
// so it is finished earlier and, statics being destroyed in reverse order, outlives the renderer.
TestSupport::TempDir& scratch()
{
    static TestSupport::TempDir dir;
    return dir;
}

// The overlay atlas: the frame cells (u below 0.5, v from 0.5) blue, every
// other cell white, so the flat texel at (0.375, 0.125) is white.
void writeAtlas(const std::string& path)
{
    const unsigned side = 64;
    std::vector<std::uint8_t> rgba(side * side * 4);
    for (unsigned row = 0; row < side; ++row)
        for (unsigned column = 0; column < side; ++column) {
            std::uint8_t* p = &rgba[(row * side + column) * 4];
            // Rows count from the bottom, so row 32 is v = 0.5. The flat texel (0.375, 0.125) is
            // column 24, row 8: left half but lower half, hence white.
            const bool frame = column < side / 2 && row >= side / 2;
            p[0] = frame ? 0 : 255;
            p[1] = frame ? 0 : 255;
            p[2] = frame ? 200 : 255;
            p[3] = 255;
        }
    WritePng(path, side, side, rgba);
}

void copyFile(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
}

// Prefers the font in the resource directory and falls back to a system font when the variable is
// unset or the file cannot be opened. Either is copied under the same name, so the renderer sees
// no difference.
std::string fontSource()
{
    const char* resources = std::getenv("VORTELIA_RESOURCES");
    if (resources) {
        const std::string built = std::string(resources) + "/Futuran.ttf";
        if (std::ifstream(built).good())
            return built;
    }
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

std::unique_ptr<Gra::Renderer> makeRenderer()
{
    const std::string& dir = scratch().path();
    writeAtlas(dir + "/hudbackground.png");
    copyFile(fontSource(), dir + "/Futuran.ttf");
    WriteFlatPng(dir + "/splash.png", Rgb{40, 40, 40});
    // The renderer's fixed file names resolve against the working directory.
    if (chdir(dir.c_str()) != 0)
        throw std::runtime_error("cannot enter " + dir);

    std::unique_ptr<Gra::Renderer> renderer =
        GraTest::OpenRenderer(dir + "/config", WindowWidth, WindowHeight, dir + "/splash.png");
    // One overlay pass leaves the state every frame starts from.
    renderer->renderOnly2D();
    return renderer;
}

} // namespace

// If makeRenderer throws, the static stays uninitialised and the next call tries again from the
// start.
Gra::Renderer& CleanRenderer()
{
    static std::unique_ptr<Gra::Renderer> renderer = makeRenderer();
    GraTest::ResetRenderer(*renderer);
    glColor4f(1, 1, 1, 1);
    return *renderer;
}

const std::string& WorkDir()
{
    return scratch().path();
}

void WritePng(const std::string& path, unsigned width, unsigned height, const std::vector<std::uint8_t>& rgba)
{
    TestSupport::writePng(path, width, height, rgba);
}

void WriteFlatPng(const std::string& path, Rgb colour, unsigned side)
{
    TestSupport::writeFlatPng(path, side, side, TestSupport::Pixel{colour.r, colour.g, colour.b, 255});
}

Rgb PixelAt(int x, int y)
{
    const TestSupport::Pixel p = TestSupport::backBufferPixel(x, y);
    return Rgb{p.r, p.g, p.b};
}

std::vector<Rgb> BackBuffer()
{
    std::vector<std::uint8_t> rgba(std::size_t(WindowWidth) * WindowHeight * 4);
    // Rows are packed without padding, which the 4 * i indexing below relies on. Pixel (320, 30)
    // is entry 30 * 640 + 320 = 19520, its bytes starting at 78080.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, WindowWidth, WindowHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<Rgb> pixels(std::size_t(WindowWidth) * WindowHeight);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = Rgb{rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]};
    return pixels;
}

bool Near(const Rgb& a, const Rgb& b, int tolerance)
{
    // The limit holds for each channel separately and is inclusive: with 3, blue 197 still matches
    // 200 and 196 does not.
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string Describe(const Rgb& c)
{
    char text[48];
    std::snprintf(text, sizeof text, "(%d, %d, %d)", c.r, c.g, c.b);
    return text;
}

LookCamera::LookCamera(Math::Vector eye_, Math::Vector target_, Math::Vector up_)
    : eye(eye_), target(target_), up(up_)
{
}

// gluLookAt multiplies onto the current matrix, so the caller must have set the base matrix. The
// up vector must not be parallel to the line of sight, or no sideways axis can be derived.
void LookCamera::ApplyTransformation()
{
    gluLookAt(eye.x, eye.y, eye.z, target.x, target.y, target.z, up.x, up.y, up.z);
}

void LookCamera::GetCameraPosition(Math::Vector& position)
{
    position = eye;
}

} // namespace SceneTest
