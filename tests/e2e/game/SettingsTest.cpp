// Settings changed in the start screen's pages are there the next time the
// game starts with the same config directory: the difficulty, a control
// bound to another key and the video mode. A stored video mode larger than
// the screen opens at the screen's size instead, and that size is kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "harness/GameRun.h"

namespace {

using namespace std::chrono_literals;
using E2E::Number;
using E2E::State;

// Moves the start screen's selection with key until the item shows text.
void select(E2E::GameRun& game, const std::string& text, const std::string& key)
{
    // The state is read before each key, so an item already selected needs none, and the limit
    // ends a search for an item that isn't there. ASSERT and FAIL leave only this helper; the test
    // goes on after it.
    for (int i = 0; i < 16; ++i) {
        const State s = game.Query();
        ASSERT_FALSE(s.empty());
        if (s.at("startselected") == text)
            return;
        game.display().Keys({key});
    }
    FAIL() << "no item " << text << " on page " << game.Query().at("startpage");
}

void waitForPage(E2E::GameRun& game, const std::string& page)
{
    // Keys sent too early could still reach the old page, so the test waits here after a Return
    // that changes pages.
    ASSERT_TRUE(game.WaitFor([&](const State& s) { return s.at("startpage") == page; }, 10s));
}

TEST(Settings, DifficultyControlAndVideoModeSurviveARestart)
{
    E2E::XServer display;
    const std::string config = E2E::ArtefactDirectory() + "/config";
    // A directory left by an earlier run would bring its settings along; the first start has to
    // show the defaults.
    std::filesystem::remove_all(config);
    double difficulty = 0;
    std::string mode;
    {
        // The enclosing block ends this game before the second one starts on the same directory.
        E2E::GameRun game(display, {true, config, "", "first"});
        game.WaitForPicture("start-screen", E2E::ShowsStartScreen, 60s);
        waitForPage(game, "start");
        const State fresh = game.Query();
        ASSERT_EQ("3,276,0", fresh.at("rollplus")); // Left, the default
        ASSERT_EQ("640x480", fresh.at("video"));

        select(game, "Game_settings", "Down");
        display.Keys({"Return"});
        waitForPage(game, "gamesettings");
        select(game, "Difficulty", "Down");
        const double before = Number(game.Query(), "difficulty");
        // Five presses add 0.1 in all, 0.02 each; the tolerance is under one step, so a lost press
        // shows.
        display.Keys({"Right", "Right", "Right", "Right", "Right"});
        difficulty = Number(game.Query(), "difficulty");
        EXPECT_NEAR(before + 0.1, difficulty, 0.005) << "or the bar was at its end: " << before;

        // Roll + takes the next key pressed after Return.
        select(game, "Roll_+", "Down");
        display.Keys({"Return", "j"});
        ASSERT_TRUE(game.WaitFor([](const State& s) { return s.at("rollplus") == "3,106,0"; }, 10s));
        game.Picture("game-settings");
        select(game, "Back", "Up");
        display.Keys({"Return"});
        waitForPage(game, "start");

        // The next resolution the chooser offers, applied.
        select(game, "Graphic_settings", "Down");
        display.Keys({"Return"});
        waitForPage(game, "videosettings");
        select(game, "Resolution", "Up");
        display.Keys({"Right"});
        game.Picture("video-settings");
        // Right only picks a resolution; the mode changes when it is applied.
        select(game, "Apply_videomode", "Down");
        display.Keys({"Return"});
        const auto changed = game.WaitFor([](const State& s) { return s.at("video") != "640x480"; }, 20s);
        ASSERT_TRUE(changed);
        // Taken from the game, so the test needs no particular resolution.
        mode = changed->at("video");
        game.Picture("new-mode");

        game.process().WriteLine("quit");
        const auto status = game.WaitForExit(20s);
        ASSERT_TRUE(status);
        // A wait status of 0 is a normal exit with code 0.
        EXPECT_EQ(0, *status) << E2E::DescribeStatus(*status);
    }

    E2E::GameRun again(display, {true, config, "", "second"});
    const E2E::XwdImage start = again.WaitForPicture("start-screen", E2E::ShowsStartScreen, 60s);
    // The picture's real size has to agree, not just the mode the game reports.
    EXPECT_EQ(mode, std::to_string(start.width()) + "x" + std::to_string(start.height()));
    const State s = again.Query();
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(mode, s.at("video"));
    EXPECT_EQ("3,106,0", s.at("rollplus"));
    // Tighter than the check above: a value is compared with its own stored copy, not with counted
    // steps.
    EXPECT_NEAR(difficulty, Number(s, "difficulty"), 0.0001);
}

TEST(Settings, AStoredSizeLargerThanTheScreenOpensTheScreensSizeAndIsKept)
{
    // Preferences from a larger screen, or edited by hand; the X server's
    // screen is 800 by 600.
    E2E::XServer display;
    const std::string config = E2E::ArtefactDirectory() + "/config";
    std::filesystem::remove_all(config);
    std::filesystem::create_directories(config + "/vortelia");
    const std::string preferences = config + "/vortelia/preferences";
    std::ofstream(preferences) << "int display_width 4000\nint display_height 3000\n";

    E2E::GameRun game(display, {true, config, "", "game"});
    const E2E::XwdImage start = game.WaitForPicture("start-screen", E2E::ShowsStartScreen, 60s);
    EXPECT_EQ(800u, start.width());
    EXPECT_EQ(600u, start.height());
    const State s = game.Query();
    ASSERT_FALSE(s.empty());
    EXPECT_EQ("800x600", s.at("video"));
    game.process().WriteLine("quit");
    ASSERT_TRUE(game.WaitForExit(20s));

    std::stringstream saved;
    saved << std::ifstream(preferences).rdbuf();
    EXPECT_NE(std::string::npos, saved.str().find("int display_width 800\n")) << saved.str();
    EXPECT_NE(std::string::npos, saved.str().find("int display_height 600\n")) << saved.str();
}

} // namespace
