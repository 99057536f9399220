// Broken installed content. A map whose files fail while a game loads ends
// that game only: the error box shows the failure with its context lines and
// a key returns to the start screen. Content that fails before the start
// screen leaves nothing to show it on: the executable prints the failure to
// standard output and standard error and exits with status 1, no core dump.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <string>

#include "harness/GameRun.h"
#include "harness/Resources.h"

namespace {

using namespace std::chrono_literals;
using E2E::State;

// "Start Single Player", then its "Start game" on the default map.
void startSinglePlayer(E2E::XServer& display)
{
    display.Keys({"Down", "Down", "Return"});
    display.Keys({"Down", "Down", "Return"});
}

TEST(BrokenContent, AMapWithAMissingPictureSaysSoAndAKeyReturnsToTheStartScreen)
{
    E2E::XServer display;
    E2E::GameRun game(display, {true, "", E2E::ResourcesWithoutFile("maps/greenvale/height.png"), "game"});
    game.WaitForPicture("start-screen", E2E::ShowsStartScreen, 60s);
    ASSERT_TRUE(game.WaitFor([](const State& s) { return s.at("startpage") == "start"; }, 20s));
    startSinglePlayer(display);

    const auto box = game.WaitFor([](const State& s) { return s.at("errorbox") == "1"; }, 60s);
    ASSERT_TRUE(box) << game.Output();
    EXPECT_EQ("Cannot_start_game", box->at("title"));
    EXPECT_EQ("1", box->at("world"));
    EXPECT_EQ("1", box->at("loading"));
    const std::string failedStep = box->at("step");
    // The box is drawn at the top centre, over the load screen, and grows
    // down with the failure's lines.
    const E2E::XwdImage picture = game.WaitForPicture("error-box", E2E::ShowsErrorBoxOverLoadScreen, 10s);
    EXPECT_GT(E2E::LitPixels(picture, 20, 122, 620, 180), 500u);

    // Loading has stopped: the step that failed stays current.
    const unsigned long boxPass = std::stoul(box->at("passes"));
    const auto later = game.WaitFor([&](const State& s) { return std::stoul(s.at("passes")) > boxPass + 30; }, 20s);
    ASSERT_TRUE(later);
    EXPECT_EQ(failedStep, later->at("step"));
    EXPECT_EQ("1", later->at("errorbox"));

    display.Keys({"x"});
    ASSERT_TRUE(game.WaitFor(
        [](const State& s) { return s.at("world") == "0" && s.at("errorbox") == "0" && s.at("startscreen") == "1"; },
        10s));
    game.WaitForPicture("start-screen-again", E2E::ShowsStartScreen, 20s);

    // The failure as it would be printed, on standard error as well.
    const std::string output = game.Output();
    EXPECT_NE(std::string::npos, output.find("Vortelia could not load the game.\nIn file src/")) << output;
    EXPECT_NE(std::string::npos, output.find("height.png")) << output;

    game.process().WriteLine("quit");
    const auto status = game.WaitForExit(20s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << E2E::DescribeStatus(*status);
    EXPECT_EQ(std::string::npos, game.Output().find("terminated with an exception")) << game.Output();
}

struct Breakage {
    std::string name;
    // The resources directory of the run.
    std::string (*resources)();
    // A part of the failure's text.
    std::string mentions;
};

void PrintTo(const Breakage& breakage, std::ostream* out)
{
    *out << breakage.name;
}

std::string firstHalf(const std::string& relative)
{
    const std::string whole = E2E::ReadResource(relative);
    return whole.substr(0, whole.size() / 2);
}

class BrokenInstallation : public ::testing::TestWithParam<Breakage> {};

TEST_P(BrokenInstallation, ExitsWithOneAndSaysWhyOnStandardError)
{
    E2E::XServer display;
    E2E::GameRun game(display, {false, "", GetParam().resources(), "game", true});
    const auto status = game.WaitForExit(60s);
    ASSERT_TRUE(status) << "the game did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << E2E::DescribeStatus(*status);
    const std::string errors = game.ErrorOutput();
    const std::size_t head = errors.find("Vortelia terminated with an exception.\nIn file src/");
    ASSERT_NE(std::string::npos, head) << errors;
    EXPECT_NE(std::string::npos, errors.find(GetParam().mentions, head)) << errors;
    // Standard output keeps the report too.
    const std::string output = game.Output().substr(0, game.Output().size() - errors.size());
    EXPECT_NE(std::string::npos, output.find("Vortelia terminated with an exception.\n")) << output;
}

INSTANTIATE_TEST_SUITE_P(
    BeforeTheStartScreen, BrokenInstallation,
    ::testing::Values(
        Breakage{"TruncatedMapFile",
                 [] { return E2E::ResourcesWithFile("maps/greenvale/data.xml", firstHalf("maps/greenvale/data.xml")); },
                 "greenvale"},
        Breakage{"MissingFont", [] { return E2E::ResourcesWithoutFile("Futuran.ttf"); }, "Could not open font"},
        Breakage{"TruncatedHelicopterSkin",
                 [] {
                     return E2E::ResourcesWithFile("helicopters/goliath/skin.png",
                                                   firstHalf("helicopters/goliath/skin.png"));
                 },
                 "skin.png"},
        Breakage{"MissingSplash", [] { return E2E::ResourcesWithoutFile("splashscreen.png"); }, "splashscreen.png"}),
    [](const ::testing::TestParamInfo<Breakage>& info) { return info.param.name; });

} // namespace
