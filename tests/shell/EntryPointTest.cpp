// What the entry point does with a failure, each case in a child process of
// its own (one application per process): one while the application object
// is made (a broken installation) is reported on standard output and
// standard error and gives 1; one that escapes the running loop is printed
// and aborts. Which video drivers leave the game without a display, unless
// they were asked for.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "core/Error.h"
#include "shell/Game.h"
#include "shell/MainLoop.h"
#include "shell/SDLMain.h"
#include "support/TempDir.h"

namespace {

const char* const childMode = "VORTELIA_SHELL_ENTRY_CHILD";
const char* const childDir = "VORTELIA_SHELL_ENTRY_DIR";

// Runs only as the child started by runChild(): enters the directory it is
// given as the resources directory and runs the application, whose loop
// quits at once ("quits") or throws ("throws"). What RunApplication
// returned goes to the file "returned".
TEST(EntryPointChild, RunsTheApplication)
{
    const char* mode = std::getenv(childMode);
    const char* dir = std::getenv(childDir);
    if (mode == nullptr || dir == nullptr)
        GTEST_SKIP() << "runs only as a child of the entry point tests";
    const std::string resources = std::getenv("RESOURCES_OF_CHILD");
    if (chdir(resources.c_str()) != 0)
        std::_Exit(97);
    const std::string how = mode;
    const int returned = Game::RunApplication([&](Game::Game&, Game::MainLoop&) {
        if (how == "throws")
            throw VT_ERROR("Broken while playing");
    });
    if (FILE* out = std::fopen((std::string(dir) + "/returned").c_str(), "w")) {
        std::fprintf(out, "%d", returned);
        std::fclose(out);
    }
}

struct ChildResult {
    int waitStatus = -1;
    std::string returned;
    std::string output;
    std::string errors;
};

ChildResult runChild(const std::string& mode, const std::string& resources,
                     const std::map<std::string, std::string>& environment = {})
{
    TestSupport::TempDir dir;
    const std::string output = dir.file("stdout.txt");
    const std::string errors = dir.file("stderr.txt");
    const pid_t child = fork();
    if (child == 0) {
        setenv(childMode, mode.c_str(), 1);
        setenv(childDir, dir.path().c_str(), 1);
        setenv("RESOURCES_OF_CHILD", resources.c_str(), 1);
        setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
        for (const auto& [name, value] : environment)
            setenv(name.c_str(), value.c_str(), 1);
        if (!freopen(output.c_str(), "w", stdout) || !freopen(errors.c_str(), "w", stderr))
            _exit(99);
        execl("/proc/self/exe", "test_shell", "--gtest_filter=EntryPointChild.RunsTheApplication", nullptr);
        _exit(98);
    }
    ChildResult result;
    if (child > 0)
        waitpid(child, &result.waitStatus, 0);
    result.returned = TestSupport::readFile(dir.file("returned"));
    result.output = TestSupport::readFile(output);
    result.errors = TestSupport::readFile(errors);
    return result;
}

std::string installed()
{
    const char* resources = std::getenv("VORTELIA_RESOURCES");
    return resources ? resources : "";
}

const char* const report = "Vortelia terminated with an exception.\nIn file ";

TEST(EntryPoint, AQuitLoopReturnsZero)
{
    const ChildResult r = runChild("quits", installed());
    ASSERT_TRUE(WIFEXITED(r.waitStatus)) << r.errors;
    EXPECT_EQ("0", r.returned) << r.errors;
    EXPECT_EQ(std::string::npos, r.output.find("terminated with an exception")) << r.output;
}

TEST(EntryPoint, ABrokenInstallationIsReportedOnBothStreamsAndGivesOne)
{
    // Nothing installed: not even the splash screen opens.
    TestSupport::TempDir empty;
    const ChildResult r = runChild("quits", empty.path());
    ASSERT_TRUE(WIFEXITED(r.waitStatus)) << r.errors;
    EXPECT_EQ("1", r.returned) << r.errors;
    for (const std::string* stream : {&r.output, &r.errors}) {
        const std::size_t head = stream->find(report);
        ASSERT_NE(std::string::npos, head) << *stream;
        EXPECT_NE(std::string::npos, stream->find("splashscreen.png", head)) << *stream;
    }
}

TEST(EntryPoint, AFailureThatEscapesTheLoopIsPrintedAndAborts)
{
    const ChildResult r = runChild("throws", installed());
    ASSERT_TRUE(WIFSIGNALED(r.waitStatus)) << r.errors;
    EXPECT_EQ(SIGABRT, WTERMSIG(r.waitStatus));
    EXPECT_EQ("", r.returned);
    const std::size_t head = r.output.find(report);
    ASSERT_NE(std::string::npos, head) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("tests/shell/EntryPointTest.cpp at line ", head)) << r.output;
    EXPECT_NE(std::string::npos, r.output.find(":\n\tBroken while playing\n", head)) << r.output;
}

struct DriverCase {
    const char* driver;
    const char* requested; // SDL_VIDEODRIVER, null when unset
    bool noDisplay;
};

std::ostream& operator<<(std::ostream& out, const DriverCase& c)
{
    return out << '"' << c.driver << "\" with SDL_VIDEODRIVER " << (c.requested ? c.requested : "unset");
}

class VideoDriver : public ::testing::TestWithParam<DriverCase> {};

TEST_P(VideoDriver, ShowsNothingUnlessAskedFor)
{
    const DriverCase& c = GetParam();
    EXPECT_EQ(c.noDisplay, Game::HasNoDisplay(c.driver, c.requested)) << c;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VideoDriver,
    ::testing::Values(
        // What SDL falls back to without DISPLAY or WAYLAND_DISPLAY.
        DriverCase{"offscreen", nullptr, true}, DriverCase{"dummy", nullptr, true},
        DriverCase{"offscreen", "", true},
        // Asked for something else, or for a name that only begins alike.
        DriverCase{"offscreen", "x11", true}, DriverCase{"dummy", "dummy2", true},
        DriverCase{"dummy", "offscreen", true},
        // Asked for, alone, in a list or in other case.
        DriverCase{"offscreen", "offscreen", false}, DriverCase{"dummy", "dummy", false},
        DriverCase{"offscreen", "OffScreen", false}, DriverCase{"DUMMY", "dummy", false},
        DriverCase{"offscreen", "wayland,offscreen", false},
        // Drivers that show a window or a screen.
        DriverCase{"x11", nullptr, false}, DriverCase{"wayland", nullptr, false},
        DriverCase{"KMSDRM", nullptr, false}, DriverCase{"x11", "offscreen", false},
        // SDL named no driver: nothing to tell.
        DriverCase{"", nullptr, false}));

TEST(EntryPoint, AnOffscreenDriverAskedForStartsTheApplication)
{
    const ChildResult r = runChild("quits", installed(), {{"SDL_VIDEODRIVER", "offscreen"}});
    ASSERT_TRUE(WIFEXITED(r.waitStatus)) << r.errors;
    EXPECT_EQ("0", r.returned) << r.errors;
    EXPECT_EQ(std::string::npos, r.errors.find("no display")) << r.errors;
}

} // namespace
