// Opening the renderer, each case in a child process of its own (one window
// per process): the missing vertex-buffer extension, stored sizes of 0, too
// small to use or larger than the screen, a mode SDL refuses, a missing
// splash image, and a machine where not even the fallback opens.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>
#include <GL/gl.h>

#include "support/GlCapture.h"
#include "core/Error.h"
#include "gra/Renderer.h"
#include "os/Path.h"
#include "os/UserDefaults.h"
#include "support/TempDir.h"

namespace {

const char* const childDir = "VORTELIA_GRA_STARTUP_DIR";

// Runs only as the child started by runChild(). Stores the size and mode
// named by the environment (when given), opens a renderer and reports on
// standard error what it got; an Error is reported with exit status 3.
TEST(StartupChild, OpensTheRenderer)
{
    const char* dir = std::getenv(childDir);
    if (dir == nullptr)
        GTEST_SKIP() << "runs only as a child of the start-up tests";
    setenv("XDG_CONFIG_HOME", (std::string(dir) + "/config").c_str(), 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL_Init failed: %s\n", SDL_GetError());
        std::exit(4);
    }
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    OS::UserDefaults* defaults = OS::UserDefaults::StandardDefaults();
    if (const char* w = std::getenv("CHILD_WIDTH"))
        defaults->SetIntForKey(std::atoi(w), "display_width");
    if (const char* h = std::getenv("CHILD_HEIGHT"))
        defaults->SetIntForKey(std::atoi(h), "display_height");
    if (std::getenv("CHILD_FULLSCREEN"))
        defaults->SetBoolForKey(true, "display_fullscreen");

    const std::string splash = std::string(dir) + "/splash.png";
    if (!std::getenv("CHILD_NO_SPLASH"))
        TestSupport::writeFlatPng(splash, 8, 8, TestSupport::Pixel{255, 255, 255, 255});
    OS::Path path(splash.c_str());
    // The desktop's size, which SDL reports until a mode is opened.
    const SDL_VideoInfo* desktop = SDL_GetVideoInfo();
    const int screenWidth = desktop ? desktop->current_w : 0;
    const int screenHeight = desktop ? desktop->current_h : 0;
    try {
        Gra::Renderer renderer(&path);
        GLint viewport[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_VIEWPORT, viewport);
        std::fprintf(stderr, "opened %ux%u fullscreen=%d viewport=%dx%d prefs=%d,%d,%d screen=%dx%d\n", renderer.width,
                     renderer.height, int(renderer.fullscreen), viewport[2], viewport[3],
                     defaults->GetIntForKey("display_width"), defaults->GetIntForKey("display_height"),
                     int(defaults->GetBoolForKey("display_fullscreen")), screenWidth, screenHeight);
    } catch (const Error& e) {
        std::fprintf(stderr, "Error: %s\n", e.what());
        std::fflush(stderr);
        std::exit(3);
    }
    std::fflush(stderr);
    std::exit(0);
}

struct ChildResult {
    int status = -1; // exit status, or -1 when it did not exit normally
    std::string errors;
};

ChildResult runChild(const std::map<std::string, std::string>& environment)
{
    TestSupport::TempDir dir;
    const std::string errors = dir.file("stderr.txt");
    const pid_t child = fork();
    if (child == 0) {
        setenv(childDir, dir.path().c_str(), 1);
        for (const auto& [name, value] : environment)
            setenv(name.c_str(), value.c_str(), 1);
        // No alert window in a test: the alert program is looked up on PATH.
        setenv("PATH", "/nonexistent", 1);
        if (!freopen(errors.c_str(), "w", stderr))
            _exit(99);
        execl("/proc/self/exe", "test_gra", "--gtest_filter=StartupChild.OpensTheRenderer", nullptr);
        _exit(98);
    }
    ChildResult result;
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    result.errors = TestSupport::readFile(errors);
    return result;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(Startup, MissingVertexBufferExtensionAlertsAndExitsWithOne)
{
    ChildResult r = runChild({{"MESA_EXTENSION_OVERRIDE", "-GL_ARB_vertex_buffer_object"}});
    EXPECT_EQ(r.status, 1) << r.errors;
    // The alert's title, then its message, as the alert writes them out.
    EXPECT_TRUE(contains(r.errors, "Vortelia cannot start\nYour graphics driver lacks some features Vortelia "
                                   "needs. This is usually solved by installing the latest drivers.\n"))
        << r.errors;
    EXPECT_FALSE(contains(r.errors, "opened")) << r.errors;
}

TEST(Startup, NoStoredValuesOpen640By480Windowed)
{
    ChildResult r = runChild({});
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(contains(r.errors, "opened 640x480 fullscreen=0 viewport=640x480 prefs=640,480,0")) << r.errors;
}

TEST(Startup, StoredZeroSizesAreReplacedAndSaved)
{
    ChildResult r = runChild({{"CHILD_WIDTH", "0"}, {"CHILD_HEIGHT", "0"}});
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(contains(r.errors, "opened 640x480 fullscreen=0 viewport=640x480 prefs=640,480,0")) << r.errors;
}

TEST(Startup, StoredSizesTooSmallToUseAreReplacedAndSaved)
{
    // Below 320 by 240 nothing of the game fits; each side falls back alone,
    // as a stored 0 does.
    struct Row {
        const char* width;
        const char* height;
        const char* opened;
    } const rows[] = {
        {"1", "1", "opened 640x480 fullscreen=0 viewport=640x480 prefs=640,480,0"},
        {"319", "400", "opened 640x400 fullscreen=0 viewport=640x400 prefs=640,400,0"},
        {"500", "239", "opened 500x480 fullscreen=0 viewport=500x480 prefs=500,480,0"},
        {"-7", "-7", "opened 640x480 fullscreen=0 viewport=640x480 prefs=640,480,0"},
        {"320", "240", "opened 320x240 fullscreen=0 viewport=320x240 prefs=320,240,0"},
    };
    for (const Row& row : rows) {
        ChildResult r = runChild({{"CHILD_WIDTH", row.width}, {"CHILD_HEIGHT", row.height}});
        EXPECT_EQ(r.status, 0) << row.width << "x" << row.height << ": " << r.errors;
        EXPECT_TRUE(contains(r.errors, row.opened)) << row.width << "x" << row.height << ": " << r.errors;
    }
}

TEST(Startup, StoredSizesLargerThanTheScreenOpenTheScreensSizeAndAreSaved)
{
    // The screen offers its own size as its largest (one mode under Xvfb,
    // others smaller). A stored size that does not fit it takes that size
    // whole, windowed or full screen, as the video settings would offer it.
    int screenWidth = 0, screenHeight = 0;
    {
        const ChildResult r = runChild({});
        const std::size_t at = r.errors.find(" screen=");
        ASSERT_NE(at, std::string::npos) << r.errors;
        ASSERT_EQ(std::sscanf(r.errors.c_str() + at, " screen=%dx%d", &screenWidth, &screenHeight), 2) << r.errors;
        ASSERT_GT(screenWidth, 320) << r.errors;
        ASSERT_GT(screenHeight, 240) << r.errors;
    }
    struct Row {
        int width, height;
        bool fullscreen;
        bool replaced;
    } const rows[] = {
        {4000, 3000, false, true},
        {4000, 3000, true, true},
        // Wider but not taller, or taller but not wider.
        {screenWidth + 1, screenHeight, false, true},
        {screenWidth + 200, 300, false, true},
        {screenWidth, screenHeight + 1, false, true},
        {400, screenHeight + 200, true, true},
        // Sizes that fit are opened as stored.
        {screenWidth, screenHeight, false, false},
        {screenWidth - 1, screenHeight - 1, false, false},
    };
    for (const Row& row : rows) {
        std::map<std::string, std::string> environment{{"CHILD_WIDTH", std::to_string(row.width)},
                                                       {"CHILD_HEIGHT", std::to_string(row.height)}};
        if (row.fullscreen)
            environment["CHILD_FULLSCREEN"] = "1";
        const int w = row.replaced ? screenWidth : row.width;
        const int h = row.replaced ? screenHeight : row.height;
        const std::string opened = "opened " + std::to_string(w) + "x" + std::to_string(h) +
                                   " fullscreen=" + (row.fullscreen ? "1" : "0") + " viewport=" + std::to_string(w) +
                                   "x" + std::to_string(h) + " prefs=" + std::to_string(w) + "," +
                                   std::to_string(h) + "," + (row.fullscreen ? "1" : "0");
        const ChildResult r = runChild(environment);
        const std::string stored = std::to_string(row.width) + "x" + std::to_string(row.height) +
                                   (row.fullscreen ? " full screen" : "");
        EXPECT_EQ(r.status, 0) << stored << ": " << r.errors;
        EXPECT_TRUE(contains(r.errors, opened)) << stored << ": " << r.errors;
    }
}

TEST(Startup, StoredSizeIsOpened)
{
    ChildResult r = runChild({{"CHILD_WIDTH", "500"}, {"CHILD_HEIGHT", "400"}});
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(contains(r.errors, "opened 500x400 fullscreen=0 viewport=500x400 prefs=500,400,0")) << r.errors;
}

TEST(Startup, RefusedStoredModeFallsBackTo640By480)
{
    // A size larger than the screen would take the screen's size, so SDL is
    // made to list no size at all (sdl12-compat lists none above its cap):
    // then nothing bounds the stored size, and SDL refuses one this large.
    ChildResult r = runChild({{"CHILD_WIDTH", "40000"},
                              {"CHILD_HEIGHT", "40000"},
                              {"CHILD_FULLSCREEN", "1"},
                              {"SDL12COMPAT_MAX_VIDMODE", "1x1"}});
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(contains(r.errors, "opened 640x480 fullscreen=0 viewport=640x480 prefs=640,480,0")) << r.errors;
}

TEST(Startup, MissingSplashImageRaisesTheImageError)
{
    ChildResult r = runChild({{"CHILD_NO_SPLASH", "1"}});
    EXPECT_EQ(r.status, 3) << r.errors;
    EXPECT_TRUE(contains(r.errors, "Loading PNG file ")) << r.errors;
    EXPECT_TRUE(contains(r.errors, "splash.png")) << r.errors;
    EXPECT_TRUE(contains(r.errors, "Could not open file")) << r.errors;
}

TEST(Startup, NoWindowAtAllIsAClearError)
{
    // SDL's dummy video driver has no OpenGL, so even 640 by 480 fails.
    ChildResult r = runChild({{"SDL_VIDEODRIVER", "dummy"}});
    EXPECT_EQ(r.status, 3) << r.errors;
    EXPECT_TRUE(contains(r.errors, "Could not open a 640 by 480 window: ")) << r.errors;
    EXPECT_FALSE(contains(r.errors, "opened")) << r.errors;
}

} // namespace
