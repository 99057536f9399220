// Installed content that breaks while a map loads is a fault of the
// installation, not of the player: the executable prints the failure with
// its whole context and aborts.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <string>

#include "harness/GameRun.h"
#include "harness/Resources.h"

namespace {

using namespace std::chrono_literals;

TEST(BrokenContent, AFailedLoadingStepPrintsItsContextAndAborts)
{
    std::string map = E2E::ReadResource("maps/greenvale/data.xml");
    const std::string height = "height=\"height.png\"";
    const std::size_t at = map.find(height);
    ASSERT_NE(std::string::npos, at);
    map.replace(at, height.size(), "height=\"no_such_height.png\"");

    E2E::XServer display;
    E2E::GameRun game(display, {false, "", E2E::ResourcesWithMapFile("greenvale", "data.xml", map), "game"});
    game.WaitForPicture("start-screen", [](const E2E::XwdImage& p) { return E2E::SelectionPixels(p) > 40; }, 60s);
    // "Start Single Player", then its "Start game" on the default map.
    display.Keys({"Down", "Down", "Return"});
    display.Keys({"Down", "Down", "Return"});

    const auto status = game.WaitForExit(60s);
    ASSERT_TRUE(status) << "the game did not end";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGABRT) << E2E::DescribeStatus(*status);
    const std::string output = game.Output();
    const std::size_t head = output.find("Vortelia terminated with an exception.\n");
    ASSERT_NE(std::string::npos, head) << output;
    const std::string text = output.substr(head);
    EXPECT_NE(std::string::npos, text.find("In file src/")) << text;
    EXPECT_NE(std::string::npos, text.find("no_such_height.png")) << text;
}

} // namespace
