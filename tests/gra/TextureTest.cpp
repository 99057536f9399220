// Textures in a real context: the mipmap chain each picture size gets, that a
// minified non-square texture shows its colour, the size limit, and the
// cache's one texture per path text.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <GL/gl.h>

#include "support/GlCapture.h"
#include "support/GlWindow.h"
#include "core/Error.h"
#include "gra/Texture.h"
#include "os/Path.h"
#include "support/TempDir.h"

namespace {

using TestSupport::Pixel;

// The levels start with the size that is uploaded, so the first entry differs from width and
// height where the picture is halved beforehand.
struct ChainCase {
    unsigned width, height;
    std::vector<std::pair<int, int>> levels;
};

// GoogleTest prints a parameter through this operator, so a failing case reads as 256x64 rather
// than as raw bytes.
std::ostream& operator<<(std::ostream& out, const ChainCase& c)
{
    return out << c.width << "x" << c.height;
}

class MipChain : public ::testing::TestWithParam<ChainCase> {};

TEST_P(MipChain, EndsWhereTheMaxLevelSays)
{
    TestSupport::CleanRenderer();
    TestSupport::TempDir dir;
    const ChainCase& c = GetParam();
    const std::string file = dir.file("t.png");
    TestSupport::writeFlatPng(file, c.width, c.height, Pixel{10, 20, 30, 255});
    Gra::Texture texture(file.c_str());
    EXPECT_NE(texture.name, 0u);
    // Whole lists are compared, so a level too many fails just like a missing one.
    EXPECT_EQ(TestSupport::textureLevelSizes(texture.name), c.levels);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(unsigned(bound), texture.name) << "Load leaves the texture bound";
}

// The chain ends as soon as the shorter side is 1, not at 1x1: 256x64 has seven levels and stops
// at 4x1. Odd sides round down, so 3x5 is followed by 1x2 and ends there.
INSTANTIATE_TEST_SUITE_P(
    Sizes, MipChain,
    ::testing::Values(
        ChainCase{256, 64, {{256, 64}, {128, 32}, {64, 16}, {32, 8}, {16, 4}, {8, 2}, {4, 1}}},
        ChainCase{8, 8, {{8, 8}, {4, 4}, {2, 2}, {1, 1}}}, ChainCase{1, 1, {{1, 1}}},
        ChainCase{3, 5, {{3, 5}, {1, 2}}},
        // halved once before upload
        ChainCase{2048, 1024,
                  {{1024, 512}, {512, 256}, {256, 128}, {128, 64}, {64, 32}, {32, 16}, {16, 8}, {8, 4}, {4, 2}, {2, 1}}},
        // cannot be halved: uploaded as it is, one level
        ChainCase{4096, 1, {{4096, 1}}}, ChainCase{1, 2048, {{1, 2048}}}));

// A textured square drawn much smaller than the texture, so that sampling
// goes through the mipmap levels.
Pixel drawMinified(unsigned textureName)
{
    // The caller's texture already exists when the renderer is reset here, so the reset must leave
    // its name usable.
    Gra::Renderer& renderer = TestSupport::CleanRenderer();
    TestSupport::enterWindowPixels(renderer.width, renderer.height);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, textureName);
    // With white as the vertex colour, GL's default modulation passes the texel's colour on
    // unchanged.
    glColor3f(1, 1, 1);
    // The quad covers 16 by 4 pixels. For a 256x64 texture that is 16 texels per pixel in both
    // directions, so sampling falls around level 4, which is 16x4.
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(100, 100);
    glTexCoord2f(1, 0);
    glVertex2f(116, 100);
    glTexCoord2f(1, 1);
    glVertex2f(116, 104);
    glTexCoord2f(0, 1);
    glVertex2f(100, 104);
    glEnd();
    TestSupport::leaveWindowPixels();
    // The pixel is the middle of the quad, well away from its edges.
    return TestSupport::backBufferPixel(108, 102);
}

TEST(TextureDrawing, MinifiedNonSquareTextureShowsItsColour)
{
    TestSupport::CleanRenderer();
    TestSupport::TempDir dir;
    const std::string file = dir.file("wide.png");
    TestSupport::writeFlatPng(file, 256, 64, Pixel{0, 0, 255, 255});
    Gra::Texture texture(file.c_str());
    Pixel p = drawMinified(texture.name);
    // White would also pass the check on blue, so red and green are what tell the two apart.
    EXPECT_LT(p.r, 20) << "an incomplete mipmap chain samples as white";
    EXPECT_LT(p.g, 20);
    EXPECT_GT(p.b, 235);
    TestSupport::keepPictureIfFailed(TestSupport::SharedRenderer().width, TestSupport::SharedRenderer().height);
}

TEST(TextureDrawing, LoadFailureRaisesTheImageError)
{
    // (The texture name it generated is never bound, so GL cannot tell
    // whether it was given back; only the error is observable.)
    TestSupport::CleanRenderer();
    TestSupport::TempDir dir;
    const std::string file = dir.write("broken.png", "not a picture");
    try {
        Gra::Texture texture(file.c_str());
        // FAIL returns from the test without throwing, so the handler below sees nothing but the
        // loader's error.
        FAIL() << "a broken image must throw";
    } catch (const Error& e) {
        // One message has to carry both the cause and the file being loaded.
        EXPECT_NE(std::string(e.what()).find("Not a PNG file"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("Loading PNG file " + file), std::string::npos) << e.what();
    }
}

TEST(TextureCache, OneTexturePerPathTextAndNoEntryForFailures)
{
    Gra::Renderer& renderer = TestSupport::CleanRenderer();
    TestSupport::TempDir dir;
    const std::string file = dir.file("cached.png");
    TestSupport::writeFlatPng(file, 4, 4, Pixel{1, 2, 3, 255});
    OS::Path first(file.c_str());
    // Two Path objects with the same text: a cache keyed on the object's address would load the
    // file twice.
    OS::Path second(file.c_str());
    Gra::Texture* a = renderer.GetTexture(&first);
    EXPECT_EQ(renderer.GetTexture(&second), a);

    const std::string later = dir.file("later.png");
    OS::Path missing(later.c_str());
    const std::size_t before = renderer.textures.size();
    EXPECT_THROW(renderer.GetTexture(&missing), Error);
    // An entry left behind by the failure would be found by the retry below, which has to load the
    // file once it exists.
    EXPECT_EQ(renderer.textures.size(), before);
    TestSupport::writeFlatPng(later, 2, 2, Pixel{1, 2, 3, 255});
    Gra::Texture* retried = renderer.GetTexture(&missing);
    EXPECT_NE(retried, nullptr);
    EXPECT_NE(retried, a);

    try {
        renderer.GetTexture(nullptr);
        FAIL();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("Path is NULL"), std::string::npos);
    }
}

} // namespace
