// A single-player game as a player plays it with the default keys: the
// start screen's pages, the load screen, flying up with W, the pause menu
// and back to the start screen.
#include <gtest/gtest.h>

#include "harness/GameRun.h"

namespace {

using namespace std::chrono_literals;
using E2E::Number;
using E2E::State;

TEST(SinglePlayer, DefaultKeysFromStartScreenToFlightAndBack)
{
    E2E::XServer display;
    E2E::GameRun game(display, {true, "", "", "single"});
    game.WaitForPicture("start-screen", E2E::ShowsStartScreen, 60s);
    ASSERT_TRUE(game.WaitFor([](const State& s) { return s.at("startscreen") == "1" && s.at("startpage") == "start"; }));

    // "Start Single Player" is the third entry; on its page "Start game"
    // comes after the helicopter and map choosers.
    display.Keys({"Down", "Down", "Return"});
    ASSERT_TRUE(game.WaitFor([](const State& s) { return s.at("startpage") == "singlePlayer"; }, 10s));
    game.Picture("single-player-page");
    display.Keys({"Down", "Down", "Return"});

    const auto loaded = game.WaitFor(
        [](const State& s) { return s.at("world") == "1" && s.at("loading") == "0" && s.at("loadscreen") == "0"; },
        60s);
    ASSERT_TRUE(loaded);
    EXPECT_EQ("0", loaded->at("startscreen"));
    EXPECT_EQ(9, Number(*loaded, "loadpasses"));
    EXPECT_EQ("1", loaded->at("own"));
    EXPECT_EQ(1, Number(*loaded, "helicopters"));
    const E2E::XwdImage flying = game.WaitForPicture(
        "flying", [](const E2E::XwdImage& p) { return p.CoarseColours(0, 0, p.width(), p.height()) > 30; }, 20s);
    // No menu is drawn over the game.
    EXPECT_EQ(0u, E2E::SelectionPixels(flying));

    // Holding W gives full thrust: the helicopter climbs.
    const double before = Number(game.Query(), "height");
    display.KeyDown("w");
    const auto climbed = game.WaitFor([&](const State& s) { return Number(s, "height") > before + 1.0; }, 10s);
    display.KeyUp("w");
    EXPECT_TRUE(climbed) << "from " << before;
    game.Picture("climbing");

    display.Keys({"Escape"});
    ASSERT_TRUE(game.WaitFor([](const State& s) { return s.at("menu") == "1" && s.at("menupage") == "pause"; }, 10s));
    const E2E::XwdImage pause = game.Picture("pause-menu");
    EXPECT_GT(E2E::SelectionPixels(pause), 20u);
    // From "Go on" up past "Restart" to "End current game", then "Yes".
    display.Keys({"Up", "Up", "Return"});
    ASSERT_TRUE(game.WaitFor([](const State& s) { return s.at("menupage") == "quit"; }, 10s));
    game.Picture("really");
    display.Keys({"Return"});
    const auto ended = game.WaitFor(
        [](const State& s) { return s.at("world") == "0" && s.at("startscreen") == "1"; }, 20s);
    ASSERT_TRUE(ended);
    EXPECT_EQ("0", ended->at("menu"));
    EXPECT_EQ("start", ended->at("startpage"));
    game.WaitForPicture("start-screen-again", E2E::ShowsStartScreen, 20s);

    game.process().WriteLine("quit");
    const auto status = game.WaitForExit(20s);
    ASSERT_TRUE(status);
    EXPECT_EQ(0, *status) << E2E::DescribeStatus(*status);
    EXPECT_EQ(std::string::npos, game.Output().find("terminated with an exception")) << game.Output();
}

} // namespace
