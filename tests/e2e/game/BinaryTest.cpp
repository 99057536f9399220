// The vortelia executable as a player starts it: it shows the start screen
// (a picture, not a black window) and ends with status 0 however the player
// quits: the start screen's Quit, Super+Q, Ctrl+Q (held or typed at once) or
// SIGTERM. Started where there is no display, it says so and ends with 1
// instead of running unseen.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <functional>
#include <string>

#include "harness/GameRun.h"

namespace {

using namespace std::chrono_literals;

// The start screen: the carousel's helicopters in colour and the selected
// entry's text in the selection colour.
bool showsStartScreen(const E2E::XwdImage& picture)
{
    return E2E::SelectionPixels(picture) > 40 && picture.CoarseColours(0, 0, E2E::WindowWidth, E2E::WindowHeight) > 30;
}

struct QuitWay {
    std::string name;
    std::function<void(E2E::GameRun&)> quit;
};

void PrintTo(const QuitWay& way, std::ostream* out)
{
    *out << way.name;
}

class Quitting : public ::testing::TestWithParam<QuitWay> {};

TEST_P(Quitting, StartScreenThenExitStatusZero)
{
    E2E::XServer display;
    E2E::GameRun game(display, {});
    const E2E::XwdImage start = game.WaitForPicture("start-screen", showsStartScreen, 60s);
    ASSERT_TRUE(showsStartScreen(start)) << game.Output();
    EXPECT_EQ(E2E::WindowWidth, start.width());
    EXPECT_EQ(E2E::WindowHeight, start.height());

    GetParam().quit(game);
    const std::optional<int> status = game.WaitForExit(20s);
    ASSERT_TRUE(status) << "still running after " << GetParam().name;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << E2E::DescribeStatus(*status) << "\n"
                                                                    << game.Output();
    EXPECT_EQ(std::string::npos, game.Output().find("terminated with an exception")) << game.Output();
}

INSTANTIATE_TEST_SUITE_P(
    Binary, Quitting,
    ::testing::Values(
        // Up wraps from the first entry to the last one, Quit.
        QuitWay{"QuitEntry", [](E2E::GameRun& g) { g.display().Keys({"Up", "Return"}); }},
        QuitWay{"SuperQ",
                [](E2E::GameRun& g) {
                    g.display().KeyDown("Super_L");
                    g.display().Keys({"q"});
                    g.display().KeyUp("Super_L");
                }},
        QuitWay{"CtrlQ",
                [](E2E::GameRun& g) {
                    g.display().KeyDown("Control_L");
                    g.display().Keys({"q"});
                    g.display().KeyUp("Control_L");
                }},
        // xdotool presses and releases the chord at once, the modifier
        // coming up before Q.
        QuitWay{"QuickCtrlQ", [](E2E::GameRun& g) { g.display().Keys({"ctrl+q"}); }},
        QuitWay{"QuickSuperQ", [](E2E::GameRun& g) { g.display().Keys({"super+q"}); }},
        QuitWay{"Sigterm", [](E2E::GameRun& g) { g.process().Signal(SIGTERM); }}),
    [](const ::testing::TestParamInfo<QuitWay>& info) { return info.param.name; });

TEST(Binary, PlainQDoesNotQuit)
{
    E2E::XServer display;
    E2E::GameRun game(display, {});
    game.WaitForPicture("start-screen", showsStartScreen, 60s);
    display.Keys({"q"});
    EXPECT_FALSE(game.WaitForExit(2s)) << "a plain q quit the game";
}

TEST(Binary, WithoutADisplayItSaysSoAndExitsWithOne)
{
    // As from a console or over ssh: SDL would fall back to a video driver
    // that draws into memory, and the game would run unseen until killed.
    E2E::GameRun game({false, "", "", "game", true});
    const std::optional<int> status = game.WaitForExit(30s);
    ASSERT_TRUE(status) << "still running without a display:\n" << game.Output();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << E2E::DescribeStatus(*status) << "\n"
                                                                    << game.Output();
    EXPECT_NE(std::string::npos, game.ErrorOutput().find("there is no display to open a window on"))
        << game.Output();
    EXPECT_EQ(std::string::npos, game.Output().find("terminated with an exception")) << game.Output();
}

} // namespace
