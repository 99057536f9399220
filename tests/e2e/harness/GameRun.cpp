/*
 * Starts the game as a child process with its own output files, then follows it by two routes:
 * state lines asked for over the process's line channel, and screenshots cropped to the game's
 * window. Both polling waits run until the caller's test holds or time is up, and the latter is
 * recorded as a test failure. The pixel functions at the end serve as picture tests for those
 * waits.
 */
#include "harness/GameRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace E2E {

// Slashes are replaced only behind the root path, so "A/B.C/D" becomes the single directory
// "A_B.C_D". Outside a running test it is the root itself.
std::string ArtefactDirectory()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string dir = VORTELIA_E2E_ARTEFACTS;
    if (info)
        dir += std::string("/") + info->test_suite_name() + "." + info->name();
    // Parameterised names hold slashes.
    for (std::size_t i = std::string(VORTELIA_E2E_ARTEFACTS).size() + 1; i < dir.size(); ++i)
        if (dir[i] == '/')
            dir[i] = '_';
    std::filesystem::create_directories(dir);
    return dir;
}

// An empty result means "not a state line", which Query relies on to skip other output. Words
// split at blanks, so a value can't hold one; "state world=1 x" gives only world.
State ParseState(const std::string& line)
{
    State state;
    std::istringstream in(line);
    std::string word;
    if (!(in >> word) || word != "state")
        return state;
    while (in >> word) {
        const std::size_t eq = word.find('=');
        if (eq != std::string::npos)
            state[word.substr(0, eq)] = word.substr(eq + 1);
    }
    return state;
}

// A missing key gives -1, text that isn't a number 0, and "3,276,0" reads as 3.
double Number(const State& state, const std::string& key)
{
    const auto found = state.find(key);
    return found == state.end() ? -1 : std::atof(found->second.c_str());
}

GameRun::GameRun(XServer& display, const Options& options) : GameRun(&display, options) {}

GameRun::GameRun(const Options& options) : GameRun(nullptr, options) {}

GameRun::GameRun(XServer* display, const Options& options) : x(display), name(options.name)
{
    const std::string dir = ArtefactDirectory();
    // A directory given by the caller is kept as it is, which lets a second run find the settings
    // of the first.
    config = options.configHome;
    if (config.empty()) {
        // A fresh one each time, whatever an earlier run left.
        config = dir + "/" + name + "-config";
        std::filesystem::remove_all(config);
    }
    outputFile = dir + "/" + name + "-output.txt";
    // Otherwise a run could be judged by text left from an earlier one.
    std::filesystem::remove(outputFile);
    if (options.separateErrors) {
        errorFile = dir + "/" + name + "-errors.txt";
        std::filesystem::remove(errorFile);
    }
    Environment environment = x ? x->DisplayEnvironment() : Environment{};
    environment["XDG_CONFIG_HOME"] = config;
    environment["LIBGL_ALWAYS_SOFTWARE"] = "1";
    if (!options.resources.empty())
        environment["VORTELIA_RESOURCES"] = options.resources;
    // The game's own language, whatever the machine's.
    environment["LANGUAGE"] = "en";
#ifdef VORTELIA_E2E_PRELOAD
    environment["LD_PRELOAD"] = VORTELIA_E2E_PRELOAD;
    // Options already set are kept, joined by a colon. The added one stops AddressSanitizer from
    // refusing to start because a preloaded library comes before its runtime.
    const char* asan = std::getenv("ASAN_OPTIONS");
    environment["ASAN_OPTIONS"] = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") +
                                  "verify_asan_link_order=0";
#endif
    Process::Options processOptions;
    processOptions.environment = environment;
    // Without these removed, the game could open its window in the session the tests are run from.
    if (!x)
        processOptions.removed = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    processOptions.outputFile = outputFile;
    processOptions.errorFile = errorFile;
    processOptions.lineChannel = options.probe;
    game = std::make_unique<Process>(
        std::vector<std::string>{options.probe ? VORTELIA_PROBE_BINARY : VORTELIA_GAME_BINARY}, processOptions);
}

// A test that returns early from a failed ASSERT still ends its game here, by force if ten seconds
// aren't enough.
GameRun::~GameRun()
{
    if (game->Running()) {
        game->Signal(SIGTERM);
        if (!game->Wait(std::chrono::seconds(10)))
            game->Signal(SIGKILL);
    }
}

XServer& GameRun::display()
{
    if (!x)
        throw std::logic_error(name + " runs without a display");
    return *x;
}

// Empty when the game has ended or stays silent for ten seconds; each skipped line starts those
// ten seconds anew.
State GameRun::Query()
{
    if (!game->Running())
        return {};
    game->WriteLine("state");
    for (;;) {
        const std::optional<std::string> line = game->ReadLine(std::chrono::seconds(10));
        if (!line)
            return {};
        State state = ParseState(*line);
        if (!state.empty())
            return state;
    }
}

// The state is asked for at least once, and the time is checked only between queries, so a silent
// game can overrun the timeout by a query's ten seconds. The failure recorded here doesn't stop
// the test: callers must still check for nullopt.
std::optional<State> GameRun::WaitFor(const std::function<bool(const State&)>& test,
                                      std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    std::optional<State> last;
    do {
        State state = Query();
        if (!state.empty()) {
            last = state;
            if (test(state))
                return last;
        } else if (!game->Running()) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < end);
    std::string seen;
    if (last)
        for (const auto& [key, value] : *last)
            seen += " " + key + "=" + value;
    ADD_FAILURE() << name << ": state not reached in time; last seen:" << (last ? seen : " no answer");
    return std::nullopt;
}

XwdImage GameRun::Picture(const std::string& label)
{
    const std::string dir = ArtefactDirectory();
    const std::string raw = dir + "/" + name + "-" + label + ".xwd";
    XServer& screen = display();
    if (!screen.Screenshot(raw))
        throw std::runtime_error("xwd could not photograph " + screen.Display());
    const XServer::Geometry g = screen.GameWindow();
    // A window partly off the screen has a negative corner, which would turn into a huge unsigned
    // offset if it weren't raised to 0.
    XwdImage picture = XwdImage::Load(raw).Crop(unsigned(std::max(g.x, 0)), unsigned(std::max(g.y, 0)), g.width, g.height);
    picture.SavePng(dir + "/" + name + "-" + label + ".png");
    std::filesystem::remove(raw);
    return picture;
}

// After a timeout the last picture is returned all the same, so a caller that can't go on without
// the right one must test it again. Each try overwrites the PNG of that label.
XwdImage GameRun::WaitForPicture(const std::string& label, const std::function<bool(const XwdImage&)>& test,
                                 std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        XwdImage picture = Picture(label);
        if (test(picture))
            return picture;
        if (std::chrono::steady_clock::now() >= end) {
            ADD_FAILURE() << name << ": the picture " << label << " did not appear in time";
            return picture;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
}

namespace {

std::string readWhole(const std::string& file)
{
    // The error file has no name unless separate errors were asked for.
    if (file.empty())
        return "";
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

// Errors come last and in one piece, so a test can cut them off the end by their length.
std::string GameRun::Output() const
{
    return readWhole(outputFile) + readWhole(errorFile);
}

std::string GameRun::ErrorOutput() const
{
    return readWhole(errorFile);
}

std::optional<int> GameRun::WaitForExit(std::chrono::milliseconds timeout)
{
    return game->Wait(timeout);
}

unsigned SelectionPixels(const XwdImage& picture, unsigned x0, unsigned y0, unsigned x1, unsigned y1)
{
    // The selection colour is (0.773, 0.769, 0) before antialiasing.
    return picture.Count(x0, y0, x1, y1, [](const Rgb& p) {
        // In bytes the colour is about (197, 196, 0). The limits admit edges blended with black
        // down to roughly 77 percent; white fails on blue, orange on the red-green difference.
        return p.r > 150 && p.g > 150 && p.b < 60 && std::abs(p.r - p.g) < 30;
    });
}

bool ShowsStartScreen(const XwdImage& picture)
{
    return SelectionPixels(picture) > 40 && picture.CoarseColours(0, 0, picture.width(), picture.height()) > 30;
}

unsigned LitPixels(const XwdImage& picture, unsigned x0, unsigned y0, unsigned x1, unsigned y1)
{
    // (20, 20, 20) sums to 60 and still counts as dark.
    return picture.Count(x0, y0, x1, y1, [](const Rgb& p) { return p.r + p.g + p.b > 60; });
}

bool ShowsErrorBoxOverLoadScreen(const XwdImage& picture)
{
    // Fixed coordinates for a window 640 wide: 170 to 470 is centred on 320.
    return LitPixels(picture, 170, 26, 470, 122) > 1000;
}

} // namespace E2E
