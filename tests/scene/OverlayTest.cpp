// The load screen and the chat window drawn in the renderer's overlay pass of
// a 640 by 480 window, read back pixel by pixel.
#include "gra/ChatWindow.h"
#include "gra/LoadScreen.h"

#include "SceneWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include <GL/gl.h>

using TestSupport::Pixel;

namespace {

// The colour of the bar and the status text. FrameBlue matches what SceneTest::AtlasTexel puts
// into the frame cells of the atlas, so the two must change together.
const Pixel White{255, 255, 255};
const Pixel FrameBlue{0, 0, 200};
const Pixel Black{0, 0, 0};

// The middle of the frame's middle row, where the bar runs.
const int BarRow = 66;

// A plain function rather than a lambda with captures, so that countIn can take it as a pointer.
bool isWhite(const Pixel& c)
{
    return TestSupport::Near(c, White, 6);
}

void overlayFrame(Gra::Renderer& renderer)
{
    // The frame takes the colour the previous frame left, normally white.
    glColor4f(1, 1, 1, 1);
    renderer.renderOnly2D();
}

// The renderer belongs to the process, not to the fixture, and its objects2D list holds pointers
// to the overlay objects. Each test builds its screen or chat window as a local, so it is gone
// before the next test asks for the emptied renderer.
class OverlayTest : public ::testing::Test {
protected:
    OverlayTest() : renderer(SceneTest::CleanRenderer()) {}
    Gra::Renderer& renderer;
};

// Counts matching pixels with x0 <= x < x1 and y0 <= y < y1, row 0 being the bottom of the window.
// Nothing is clamped, so the ranges must stay within 640 by 480. The call with 96, 544, 57, 76
// looks at 448 * 19 = 8512 pixels.
long countIn(const std::vector<Pixel>& pixels, int x0, int x1, int y0, int y1, bool (*match)(const Pixel&))
{
    long n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += match(pixels[std::size_t(y) * SceneTest::WindowWidth + std::size_t(x)]);
    return n;
}

// One channel above 40 is enough, so the frame's blue counts as lit, while the faintest edges of
// smoothed glyphs over black do not.
bool lit(const Pixel& c)
{
    return c.r > 40 || c.g > 40 || c.b > 40;
}

// Text in the selection colour, blended over black: red and green alike,
// no blue.
bool selectionColoured(const Pixel& c)
{
    // Half-covered glyph edges such as (130, 130, 0) still pass, because only the ratio of the
    // channels matters above 60. White text fails on its blue of 255.
    return c.r > 60 && std::abs(c.r - c.g) <= 8 && c.b <= 8;
}

} // namespace

TEST_F(OverlayTest, LoadScreenStartsEmptyAndRegistered)
{
    {
        // The inner scope ends the screen's life before the last check, which needs the destructor
        // to have run.
        Gra::LoadScreen screen(&renderer);
        EXPECT_EQ(screen.getProgress(), 0.0f);
        EXPECT_EQ(screen.getStatusText(), L"Starting to load");
        // 640 less the 192 that BarQuad's callers leave out: 96 on either side.
        EXPECT_EQ(screen.getBarLength(), 448.0f);
        ASSERT_EQ(renderer.objects2D.size(), 1u);
        EXPECT_EQ(renderer.objects2D[0], &screen);
        // Blending lasts for the whole load.
        EXPECT_TRUE(glIsEnabled(GL_BLEND));
        GLint source = 0, destination = 0;
        glGetIntegerv(GL_BLEND_SRC, &source);
        glGetIntegerv(GL_BLEND_DST, &destination);
        EXPECT_EQ(source, GL_SRC_ALPHA);
        EXPECT_EQ(destination, GL_ONE_MINUS_SRC_ALPHA);
    }
    EXPECT_TRUE(renderer.objects2D.empty());
}

TEST_F(OverlayTest, LoadScreenProgressHasAnUpperLimitOnly)
{
    Gra::LoadScreen screen(&renderer);
    // Every value here has an exact binary form, so EXPECT_EQ on floats is sound. Only 1.5 is
    // changed; -0.5 is stored as given and makes the bar run to the left.
    const struct {
        float given, stored;
    } cases[] = {{0.25f, 0.25f}, {1.0f, 1.0f}, {1.5f, 1.0f}, {-0.5f, -0.5f}, {0.0f, 0.0f}};
    for (const auto& c : cases) {
        screen.setProgress(c.given);
        EXPECT_EQ(screen.getProgress(), c.stored) << c.given;
    }
}

TEST_F(OverlayTest, LoadScreenBarEndsAtItsProgress)
{
    Gra::LoadScreen screen(&renderer);
    // Without a status text, white pixels can come from the bar alone.
    screen.setStatusText(L"");

    screen.setProgress(0.5f);
    overlayFrame(renderer);
    // 96 + 0.5 * 448 = 320.
    EXPECT_TRUE(isWhite(TestSupport::backBufferPixel(100, BarRow)));
    // Two pixels short of the edge at 320, and the next check two pixels past it, so the rounding
    // of the edge itself cannot decide the result.
    EXPECT_TRUE(isWhite(TestSupport::backBufferPixel(318, BarRow)));
    EXPECT_TRUE(TestSupport::Near(TestSupport::backBufferPixel(322, BarRow), FrameBlue)) << TestSupport::Describe(TestSupport::backBufferPixel(322, BarRow));
    EXPECT_TRUE(TestSupport::Near(TestSupport::backBufferPixel(500, BarRow), FrameBlue));
    // Outside the frame, nothing.
    EXPECT_TRUE(TestSupport::Near(TestSupport::backBufferPixel(60, BarRow), Black));
    // The frame covers x from 80 to 560 and y from 40 to 92; the four points lie at least 8 pixels
    // outside it, one on each side.
    EXPECT_TRUE(TestSupport::Near(TestSupport::backBufferPixel(580, BarRow), Black));
    EXPECT_TRUE(TestSupport::Near(TestSupport::backBufferPixel(320, 30), Black));
    EXPECT_TRUE(TestSupport::Near(TestSupport::backBufferPixel(320, 100), Black));

    screen.setProgress(1.0f);
    overlayFrame(renderer);
    // A full bar ends at 96 + 448 = 544, again probed two pixels to either side.
    EXPECT_TRUE(isWhite(TestSupport::backBufferPixel(542, BarRow)));
    EXPECT_TRUE(TestSupport::Near(TestSupport::backBufferPixel(546, BarRow), FrameBlue));
}

TEST_F(OverlayTest, LoadScreenWithoutProgressShowsNoBar)
{
    // No setProgress call here: the test rests on the starting progress of 0, whose quad has both
    // ends at 96 and so covers no pixel.
    Gra::LoadScreen screen(&renderer);
    screen.setStatusText(L"");
    overlayFrame(renderer);
    const std::vector<Pixel> pixels = SceneTest::BackBuffer();
    // The whole inside of the frame is the frame's own colour.
    EXPECT_EQ(countIn(pixels, 96, 544, 57, 76, isWhite), 0);
    EXPECT_TRUE(TestSupport::Near(TestSupport::backBufferPixel(97, BarRow), FrameBlue));
    EXPECT_TRUE(TestSupport::Near(TestSupport::backBufferPixel(320, BarRow), FrameBlue));
}

TEST_F(OverlayTest, LoadScreenNegativeProgressReachesLeftOfTheFrame)
{
    Gra::LoadScreen screen(&renderer);
    screen.setStatusText(L"");
    // With its right end at -128 the quad's corners run clockwise, unlike those of an ordinary
    // bar. The white pixels therefore also show that face culling does not drop it.
    screen.setProgress(-0.5f);
    overlayFrame(renderer);
    // From 96 down to 96 - 224 = -128: the whole row left of the bar's start.
    EXPECT_TRUE(isWhite(TestSupport::backBufferPixel(2, BarRow)));
    EXPECT_TRUE(isWhite(TestSupport::backBufferPixel(60, BarRow)));
    EXPECT_TRUE(TestSupport::Near(TestSupport::backBufferPixel(200, BarRow), FrameBlue));
}

TEST_F(OverlayTest, LoadScreenStatusTextStandsAboveTheFrame)
{
    Gra::LoadScreen screen(&renderer);
    screen.setStatusText(L"");
    overlayFrame(renderer);
    // This empty pass is the baseline: once it shows nothing above the frame, whatever is lit
    // there later must be the text.
    EXPECT_EQ(countIn(SceneTest::BackBuffer(), 0, 640, 100, 480, lit), 0);

    // The letter H has no part below its base line, so the rows from 93 to 107, between the
    // frame's top at 92 and the origin at 110, must stay dark.
    screen.setStatusText(L"HHHH");
    overlayFrame(renderer);
    const std::vector<Pixel> pixels = SceneTest::BackBuffer();
    // A 30-point line from the origin (80, 110) up.
    EXPECT_GT(countIn(pixels, 80, 200, 110, 140, isWhite), 50);
    EXPECT_EQ(countIn(pixels, 0, 78, 100, 480, lit), 0);
    EXPECT_EQ(countIn(pixels, 0, 640, 93, 108, lit), 0);
    EXPECT_EQ(countIn(pixels, 0, 640, 150, 480, lit), 0);
}

TEST_F(OverlayTest, LoadScreensLeaveTheMatrixStacksAsTheyWere)
{
    // A push without its pop would raise a depth with every frame. OpenGL guarantees only two
    // levels for the projection stack, so even a small leak soon overflows it; hence two frames
    // for each of three screens, compared with the depth at the start.
    GLint projectionBefore = 0, modelviewBefore = 0;
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projectionBefore);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelviewBefore);
    for (int i = 0; i < 3; ++i) {
        auto screen = std::make_unique<Gra::LoadScreen>(&renderer);
        screen->setProgress(0.3f * float(i));
        overlayFrame(renderer);
        overlayFrame(renderer);
        GLint depth = 0;
        glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
        EXPECT_EQ(depth, projectionBefore) << "after drawing screen " << i;
    }
    GLint projectionAfter = 0, modelviewAfter = 0;
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projectionAfter);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelviewAfter);
    EXPECT_EQ(projectionAfter, projectionBefore);
    EXPECT_EQ(modelviewAfter, modelviewBefore);
    EXPECT_TRUE(renderer.objects2D.empty());
}

TEST_F(OverlayTest, ChatWindowWithoutMessagesDrawsNothing)
{
    Gra::ChatWindow chat(&renderer);
    // The window registers itself even with no lines, so the dark picture below comes from a
    // drawing pass that did include it.
    ASSERT_EQ(renderer.objects2D.size(), 1u);
    overlayFrame(renderer);
    EXPECT_EQ(countIn(SceneTest::BackBuffer(), 0, 640, 0, 480, lit), 0);
}

TEST_F(OverlayTest, ChatWindowListsLinesDownFromTheUpperLeft)
{
    Gra::ChatWindow chat(&renderer);
    // Three equal texts also show that repeated messages are kept as separate lines.
    chat.AddMessage(L"HHHH");
    chat.AddMessage(L"HHHH");
    chat.AddMessage(L"HHHH");
    ASSERT_EQ(chat.getLines().size(), 3u);
    for (const Gra::ChatWindow::Line& line : chat.getLines()) {
        EXPECT_EQ(line.flag, 0);
        EXPECT_EQ(line.text, L"HHHH");
    }
    overlayFrame(renderer);
    const std::vector<Pixel> pixels = SceneTest::BackBuffer();
    // Origins (20, 440), (20, 420), (20, 400); a 15-point capital stands
    // about 11 pixels above its origin.
    for (int origin : {440, 420, 400})
        EXPECT_GT(countIn(pixels, 20, 120, origin, origin + 13, selectionColoured), 20) << "line at " << origin;
    // Nothing between the lines, left of the margin, above the first or
    // below the last line.
    for (int gap : {434, 414})
        EXPECT_EQ(countIn(pixels, 0, 640, gap, gap + 5, lit), 0) << "gap at " << gap;
    // The bounds follow from the origins: text starts at x = 20, the first line reaches to about
    // 440 + 11 = 451, and the last one stands on 400.
    EXPECT_EQ(countIn(pixels, 0, 19, 0, 480, lit), 0);
    EXPECT_EQ(countIn(pixels, 0, 640, 455, 480, lit), 0);
    EXPECT_EQ(countIn(pixels, 0, 640, 0, 398, lit), 0);
}

TEST_F(OverlayTest, ChatWindowUnregistersWhenDestroyed)
{
    auto chat = std::make_unique<Gra::ChatWindow>(&renderer);
    chat->AddMessage(L"x");
    ASSERT_EQ(renderer.objects2D.size(), 1u);
    // The renderer outlives the window, so an entry left in objects2D would point to a destroyed
    // object in the next overlay pass.
    chat.reset();
    EXPECT_TRUE(renderer.objects2D.empty());
}
