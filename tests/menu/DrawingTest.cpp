// The menu box and its rows, the error box and the battery indicator drawn
// in the renderer's overlay pass of a 640 by 480 window and read back.
#include "menu/BatteryDisplay.h"
#include "menu/Bar.h"
#include "menu/Button.h"
#include "menu/Checkbox.h"
#include "menu/Chooser.h"
#include "menu/ErrorBox.h"
#include "menu/InputField.h"
#include "menu/Menu.h"
#include "menu/TextField.h"

#include "os/Battery.h"
#include "support/TempDir.h"

#include "MenuWindow.h"
#include "RecordingHost.h"

#include <FTGL/ftgl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace MenuTest;
using TestSupport::Describe;
using TestSupport::Near;

class Drawing : public ::testing::Test {
protected:
    Drawing() : renderer(CleanRenderer()), host(&renderer) {}
    ~Drawing() override { TestSupport::keepPictureIfFailed(WindowWidth, WindowHeight); }

    std::vector<Pixel> draw()
    {
        DrawOverlays(renderer);
        return TestSupport::backBuffer(WindowWidth, WindowHeight);
    }
    static Pixel at(const std::vector<Pixel>& picture, int x, int y)
    {
        return picture[std::size_t(y) * WindowWidth + std::size_t(x)];
    }

    Gra::Renderer& renderer;
    RecordingHost host;
};

class SettingsMenu : public Game::Menu {
public:
    explicit SettingsMenu(RecordingHost* host) : Menu(host)
    {
        pages["settings"] = std::make_unique<Page>(L"Settings", this);
        Page* page = pages["settings"].get();
        page->addItem(new Game::Button(L"Yes", this, nullptr, nullptr));              // y 320
        page->addItem(new Game::Button(L"No", this, nullptr, nullptr));               // y 300
        page->addItem(new Game::Checkbox(L"Off", this, nullptr, nullptr));            // y 280
        auto* ticked = new Game::Checkbox(L"On", this, nullptr, nullptr);             // y 260
        ticked->isChecked = true;
        page->addItem(ticked);
        auto* bar = new Game::Bar(L"Vol", this, nullptr, nullptr);                    // y 240
        bar->value = 0.5f;
        page->addItem(bar);
        page->addItem(new Game::Chooser(L"Map", this, {L"A", L"B"}, nullptr, nullptr)); // y 220
        page->addSpacer();                                                           // y 200
        page->addItem(new Game::TextField(L"Name", this, L"abc"));                   // y 180
        page->addItem(new Game::InputField(L"Fire", this, nullptr));                 // y 160
        page->addItem(new Game::Chooser(L"Mode", this, {}, nullptr, nullptr));        // y 140
        page->selectFirst();
        currentPage = pages.begin();
    }
};

TEST_F(Drawing, MenuBoxAndRows)
{
    SettingsMenu menu(&host);
    renderer.add2DObject(&menu);
    const std::vector<Pixel> picture = draw();
    renderer.remove2DObject(&menu);

    // The box spans x 120 to 520 and y 70 to 410; its corners show the four
    // quarters of the frame cells the right way round.
    struct Probe {
        int x, y;
        Pixel colour;
    };
    const Probe probes[] = {
        {120, 78, Red},     {519, 78, Green},  {520, 78, Black},
        {128, 78, Red},     {512, 78, Green},  {128, 402, Blue},  {512, 402, Magenta},
        {119, 240, Black},  {521, 240, Black}, {320, 69, Black},  {320, 411, Black},
        {300, 100, {100, 50, 100, 255}}, // the middle stretches the texel where the quarters meet
    };
    for (const Probe& p : probes)
        EXPECT_TRUE(Near(at(picture, p.x, p.y), p.colour, 4))
            << p.x << "," << p.y << ": " << Describe(at(picture, p.x, p.y)) << " wanted " << Describe(p.colour);

    // Title at (140, 360), white.
    EXPECT_GT(CountNear(picture, 140, 400, 358, 395, White), 30);
    // The selected row is in the selection colour, the next one white.
    EXPECT_GT(CountNear(picture, 160, 260, 318, 336, Selected), 10);
    EXPECT_EQ(CountNear(picture, 160, 260, 318, 336, White, 20), 0);
    EXPECT_GT(CountNear(picture, 160, 260, 298, 316, White), 10);
    EXPECT_EQ(CountNear(picture, 160, 260, 296, 316, Selected, 20), 0);

    // Check boxes: the empty box cell, and the tick over it.
    EXPECT_TRUE(Near(at(picture, 166, 286), Grey, 4)) << Describe(at(picture, 166, 286));
    EXPECT_TRUE(Near(at(picture, 166, 266), White, 4)) << Describe(at(picture, 166, 266));
    // The bar at one half fills x 322 to 393 of the window, y 242 to 250.
    EXPECT_TRUE(Near(at(picture, 350, 246), White, 4)) << Describe(at(picture, 350, 246));
    EXPECT_TRUE(Near(at(picture, 400, 246), {100, 50, 100, 255}, 4)) << Describe(at(picture, 400, 246));
    // The chooser's arrows at x 320 to 336 and 450 to 466.
    EXPECT_TRUE(Near(at(picture, 328, 228), White, 4)) << Describe(at(picture, 328, 228));
    EXPECT_TRUE(Near(at(picture, 458, 228), White, 4)) << Describe(at(picture, 458, 228));
    // The spacer's row shows nothing but the box.
    EXPECT_EQ(CountNear(picture, 160, 500, 198, 216, White, 40), 0);
    // The text field's frame runs from x 298 to 510, y 176 to 194, and its
    // text is in the selection colour.
    EXPECT_GT(CountNear(picture, 296, 301, 178, 192, White, 4), 5);
    EXPECT_GT(CountNear(picture, 300, 340, 178, 192, Selected), 5);
    // The empty chooser draws its frame and arrows but no option.
    EXPECT_TRUE(Near(at(picture, 328, 148), White, 4)) << Describe(at(picture, 328, 148));
    EXPECT_EQ(CountNear(picture, 340, 440, 142, 154, White, 40), 0);
}

TEST_F(Drawing, MenuBoxCentresWithoutRounding)
{
    // 641 wide: the box starts half a pixel in, so the column at 120 shows
    // the very edge of the atlas (where 640 shows a texel's centre) and the
    // column at 520 stays empty.
    renderer.SetVideoMode(641, 480, false);
    SettingsMenu menu(&host);
    renderer.add2DObject(&menu);
    DrawOverlays(renderer);
    renderer.remove2DObject(&menu);
    const Pixel left = TestSupport::backBufferPixel(120, 78);
    EXPECT_FALSE(Near(left, Red, 20)) << Describe(left);
    EXPECT_FALSE(Near(left, Black, 20)) << Describe(left);
    EXPECT_TRUE(Near(TestSupport::backBufferPixel(121, 78), Red, 4));
    EXPECT_TRUE(Near(TestSupport::backBufferPixel(519, 78), Green, 4));
    EXPECT_TRUE(Near(TestSupport::backBufferPixel(520, 78), Black, 4));
    renderer.SetVideoMode(WindowWidth, WindowHeight, false);
}

// Lowest and highest column of near-white pixels in a band of rows, or
// (-1, -1).
std::pair<int, int> whiteExtent(const std::vector<Pixel>& picture, int y0, int y1)
{
    int lo = -1, hi = -1;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < int(WindowWidth); ++x)
            if (Near(picture[std::size_t(y) * WindowWidth + std::size_t(x)], White, 25)) {
                lo = lo < 0 ? x : std::min(lo, x);
                hi = std::max(hi, x);
            }
    return {lo, hi};
}

TEST_F(Drawing, ErrorBoxAtTheTopCentre)
{
    Game::ErrorBox box(&renderer);
    // Capitals only in the title and message: no descender reaches the line below.
    box.SetMessage(nullptr, nullptr, L"WIDE TITLE", L"MAP NOT INSTALLED HERE");
    ASSERT_EQ(std::count(renderer.objects2D.begin(), renderer.objects2D.end(), &box), 1);
    const std::vector<Pixel> picture = draw();

    // x 170 to 470, y 358 to 454; the left half of the frame cells on both
    // sides, upside down: red at the top corners, blue at the bottom ones.
    struct Probe {
        int x, y;
        Pixel colour;
    };
    const Probe probes[] = {
        {178, 446, Red},  {462, 446, Red},  {178, 366, Blue}, {462, 366, Blue},
        {169, 400, Black}, {471, 400, Black}, {320, 357, Black}, {320, 455, Black},
    };
    for (const Probe& p : probes)
        EXPECT_TRUE(Near(at(picture, p.x, p.y), p.colour, 4))
            << p.x << "," << p.y << ": " << Describe(at(picture, p.x, p.y)) << " wanted " << Describe(p.colour);

    // Three lines, each centred on x = (640 - 10) / 2; the title's height
    // places all three.
    FTFont* titleFont = renderer.GetFont(30);
    const FTBBox bbox = titleFont->BBox(L"WIDE TITLE");
    const int t = int(bbox.Upper().Y() - bbox.Lower().Y() + 0.5);
    const int baselines[3] = {480 - 32 - t, 480 - 64 - t, 480 - 80 - t};
    const int tops[3] = {480 - 32, baselines[1] + 13, baselines[2] + 13};
    const int bottoms[3] = {baselines[0], baselines[1], baselines[2] - 5};
    int widths[3];
    for (int line = 0; line < 3; ++line) {
        const auto [lo, hi] = whiteExtent(picture, bottoms[line], tops[line]);
        ASSERT_GE(lo, 0) << "line " << line;
        widths[line] = hi - lo;
        EXPECT_NEAR((lo + hi + 1) * 0.5, 315.0, 3.0) << "line " << line << " from " << lo << " to " << hi;
    }
    EXPECT_NE(widths[0], widths[1]);
    EXPECT_NE(widths[1], widths[2]);

    box.Hide();
    EXPECT_EQ(std::count(renderer.objects2D.begin(), renderer.objects2D.end(), &box), 0);
}

TEST_F(Drawing, AFailureWithLongPathsStaysInsideItsGrownBox)
{
    Game::ErrorBox box(&renderer);
    const std::wstring resources = L"/home/player/games/vortelia/share/vortelia/resources/maps/greenvale/";
    box.SetMessage(nullptr, nullptr, L"CANNOT START GAME",
                   L"In file src/res/Image.cpp at line 154:\n\tLoading map file " + resources +
                       L"data.xml - landscape:\n\tLoading PNG file " + resources + L"height.png:\n\tCould not open file");
    const std::vector<Pixel> picture = draw();

    // Everything drawn lies in one rectangle whose corners are the frame's
    // corner cells, red at the top and blue at the bottom: the box, with no
    // text beyond it.
    int left = int(WindowWidth), right = -1, bottom = int(WindowHeight), top = -1;
    for (int y = 0; y < int(WindowHeight); ++y)
        for (int x = 0; x < int(WindowWidth); ++x)
            if (!Near(at(picture, x, y), Black, 4)) {
                left = std::min(left, x), right = std::max(right, x);
                bottom = std::min(bottom, y), top = std::max(top, y);
            }
    ASSERT_GE(right, 0);
    const Pixel corners[4] = {at(picture, left + 4, top - 4), at(picture, right - 4, top - 4),
                              at(picture, left + 4, bottom + 4), at(picture, right - 4, bottom + 4)};
    EXPECT_TRUE(Near(corners[0], Red, 4)) << Describe(corners[0]);
    EXPECT_TRUE(Near(corners[1], Red, 4)) << Describe(corners[1]);
    EXPECT_TRUE(Near(corners[2], Blue, 4)) << Describe(corners[2]);
    EXPECT_TRUE(Near(corners[3], Blue, 4)) << Describe(corners[3]);
    // Wider and taller than the 300 by 96 of a short message, and inside the
    // window with 10 pixels to spare at the sides and the bottom.
    EXPECT_GT(right - left + 1, 300);
    EXPECT_GT(top - bottom + 1, 96 + 3 * 16);
    EXPECT_GE(left, 10);
    EXPECT_LE(right, int(WindowWidth) - 11);
    EXPECT_GE(bottom, 10);
    EXPECT_EQ(top, int(WindowHeight) - 27);

    // The text keeps off the frame.
    int text = 0, onTheFrame = 0;
    for (int y = bottom; y <= top; ++y)
        for (int x = left; x <= right; ++x)
            if (Near(at(picture, x, y), White, 60)) {
                ++text;
                if (x < left + 12 || x > right - 12 || y < bottom + 4 || y > top - 4)
                    ++onTheFrame;
            }
    EXPECT_GT(text, 1000);
    EXPECT_EQ(0, onTheFrame);

    // Every line the layout gives fits its width, none cut off.
    FTFont* messageFont = renderer.GetFont(15);
    const Game::ErrorBox::Layout layout = Game::ErrorBox::LayOut(
        float(WindowWidth), float(WindowHeight), box.Message(),
        [&](const std::wstring& line) {
            const FTBBox b = messageFont->BBox(line.c_str());
            return float(b.Upper().X() - b.Lower().X());
        },
        0, 0);
    EXPECT_GE(layout.lines.size(), 6u);
    for (const std::wstring& line : layout.lines)
        EXPECT_EQ(std::wstring::npos, line.find(L"...")) << line.c_str();
    EXPECT_EQ(layout.lines.back(), L"Could not open file");
}

class BatteryDrawing : public Drawing {
protected:
    void laptop(const char* capacity, const char* online)
    {
        sys.write("AC/type", "Mains\n");
        sys.write("AC/online", std::string(online) + "\n");
        sys.write("BAT0/type", "Battery\n");
        sys.write("BAT0/present", "1\n");
        sys.write("BAT0/capacity", std::string(capacity) + "\n");
    }
    // The picture of an indicator over the monitor of the fake tree.
    std::vector<Pixel> drawBattery()
    {
        OS::Battery battery(sys.path());
        Game::BatteryDisplay display(&renderer, &battery);
        EXPECT_EQ(std::count(renderer.objects2D.begin(), renderer.objects2D.end(), &display), 1);
        return draw();
    }
    TestSupport::TempDir sys;
};

TEST_F(BatteryDrawing, BodyAtTheTopRightWithItsMark)
{
    struct Case {
        const char* what;
        const char* capacity; // null: no battery in the tree
        const char* online;
        Pixel mark;
    };
    const Case cases[] = {
        {"no battery", nullptr, "1", Purple},
        {"mains", "50", "1", Orange},
        {"mains whatever the charge", "5", "1", Orange},
    };
    for (const Case& c : cases) {
        if (c.capacity)
            laptop(c.capacity, c.online);
        const std::vector<Pixel> picture = drawBattery();
        // The body spans x 592 to 624 and y 448 to 464.
        EXPECT_TRUE(Near(at(picture, 594, 450), Cyan, 4)) << c.what << " " << Describe(at(picture, 594, 450));
        EXPECT_TRUE(Near(at(picture, 622, 462), Cyan, 4)) << c.what;
        EXPECT_TRUE(Near(at(picture, 591, 456), Black, 4)) << c.what;
        EXPECT_TRUE(Near(at(picture, 625, 456), Black, 4)) << c.what;
        EXPECT_TRUE(Near(at(picture, 608, 447), Black, 4)) << c.what;
        EXPECT_TRUE(Near(at(picture, 608, 465), Black, 4)) << c.what;
        // The mark at x 604 to 612, y 452 to 460.
        EXPECT_TRUE(Near(at(picture, 608, 456), c.mark, 4)) << c.what << " " << Describe(at(picture, 608, 456));
    }
}

TEST_F(BatteryDrawing, ChargeBarShrinksToItsRightEnd)
{
    struct Case {
        const char* capacity;
        int firstLit; // first column of the bar; it ends at 620
    };
    // 592 + 28 - 22 x charge; a charge above 1 fills no more than the body.
    const Case cases[] = {{"50", 609}, {"100", 598}, {"150", 598}};
    for (const Case& c : cases) {
        laptop(c.capacity, "0");
        const std::vector<Pixel> picture = drawBattery();
        EXPECT_TRUE(Near(at(picture, c.firstLit, 456), White, 4)) << c.capacity << " " << Describe(at(picture, c.firstLit, 456));
        EXPECT_TRUE(Near(at(picture, 619, 456), White, 4)) << c.capacity;
        EXPECT_FALSE(Near(at(picture, c.firstLit - 1, 456), White, 40)) << c.capacity;
        EXPECT_FALSE(Near(at(picture, 621, 456), White, 40)) << c.capacity;
    }
}

TEST(BatteryMarks, FollowTheMonitor)
{
    OS::Battery battery("/nonexistent-power-supply");
    battery.available = true;
    battery.present = true;
    battery.onBattery = true;
    EXPECT_EQ(Game::BatteryDisplay::MarkFor(battery), Game::BatteryDisplay::Mark::Charge);
    battery.onBattery = false;
    EXPECT_EQ(Game::BatteryDisplay::MarkFor(battery), Game::BatteryDisplay::Mark::Mains);
    battery.present = false;
    EXPECT_EQ(Game::BatteryDisplay::MarkFor(battery), Game::BatteryDisplay::Mark::NoBattery);
    battery.present = true;
    battery.available = false;
    EXPECT_EQ(Game::BatteryDisplay::MarkFor(battery), Game::BatteryDisplay::Mark::NoBattery);

    EXPECT_FLOAT_EQ(Game::BatteryDisplay::ChargeBarLeft(0.5f), 17.0f);
    EXPECT_FLOAT_EQ(Game::BatteryDisplay::ChargeBarLeft(0.0f), 28.0f);
    EXPECT_FLOAT_EQ(Game::BatteryDisplay::ChargeBarLeft(1.0f), 6.0f);
    EXPECT_FLOAT_EQ(Game::BatteryDisplay::ChargeBarLeft(1.7f), 6.0f);
    EXPECT_FLOAT_EQ(Game::BatteryDisplay::ChargeBarLeft(-0.2f), 28.0f);
}

} // namespace
