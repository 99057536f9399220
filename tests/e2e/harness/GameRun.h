// One run of the game for an end-to-end test: the real executable or the
// probe (the same game answering "state" on a pipe), on its own X server,
// with its own config directory, its output kept beside the pictures the
// test takes of it.
#pragma once

#include "harness/Process.h"
#include "harness/XServer.h"
#include "harness/XwdImage.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace E2E {

// Where this test's pictures and logs go: build/e2e-artefacts/<suite>.<test>/.
std::string ArtefactDirectory();

using State = std::map<std::string, std::string>;
// "state a=1 b=x" into {a: 1, b: x}; empty for any other line.
State ParseState(const std::string& line);
double Number(const State& state, const std::string& key);

class GameRun {
public:
    struct Options {
        bool probe = false;
        // XDG_CONFIG_HOME, kept as it is; a fresh one under the artefacts
        // when empty.
        std::string configHome;
        // VORTELIA_RESOURCES; the build's resources when empty.
        std::string resources;
        // Names the output file and pictures of this run.
        std::string name = "game";
        // Standard error kept apart from standard output (ErrorOutput).
        bool separateErrors = false;
    };

    GameRun(XServer& display, const Options& options);
    // The game as started from a console or over ssh: neither DISPLAY nor
    // WAYLAND_DISPLAY reaches it, nor a choice of SDL_VIDEODRIVER. Such a
    // run has no display to type into or photograph.
    explicit GameRun(const Options& options);
    ~GameRun();
    GameRun(const GameRun&) = delete;
    GameRun& operator=(const GameRun&) = delete;

    Process& process() { return *game; }
    XServer& display();
    const std::string& configHome() const { return config; }

    // The probe's state now (empty when it does not answer in time).
    State Query();
    // Queries until test holds or timeout passes; the last state seen.
    std::optional<State> WaitFor(const std::function<bool(const State&)>& test,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Waits until the window shows a picture that passes test (a new
    // screenshot every half second); the last picture, kept as
    // <name>-<label>.png.
    XwdImage WaitForPicture(const std::string& label, const std::function<bool(const XwdImage&)>& test,
                            std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // A picture of the window now, kept as <name>-<label>.png.
    XwdImage Picture(const std::string& label);

    // Standard output and error of the run so far (with separateErrors,
    // all of standard output followed by all of standard error).
    std::string Output() const;
    // Standard error alone, with separateErrors; empty otherwise.
    std::string ErrorOutput() const;
    // The exit wait status, or nullopt when it did not end within timeout.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(20));

private:
    GameRun(XServer* display, const Options& options);

    // Null for a run without a display.
    XServer* x;
    std::string name;
    std::string config;
    std::string outputFile;
    std::string errorFile;
    std::unique_ptr<Process> game;
    unsigned pictures = 0;
};

// The game's window at its default video mode; pictures show the window alone.
constexpr unsigned WindowWidth = 640;
constexpr unsigned WindowHeight = 480;

// Pixels of the menus' selection colour (the selected item's text).
unsigned SelectionPixels(const XwdImage& picture, unsigned x0 = 0, unsigned y0 = 0, unsigned x1 = WindowWidth,
                         unsigned y1 = WindowHeight);
// The start screen drawn over its carousel: a selected item and a scene of
// many colours.
bool ShowsStartScreen(const XwdImage& picture);
// Pixels brighter than near-black.
unsigned LitPixels(const XwdImage& picture, unsigned x0 = 0, unsigned y0 = 0, unsigned x1 = WindowWidth,
                   unsigned y1 = WindowHeight);
// The error box drawn at the top centre over the black of the load screen.
// A box raised while a pass updates is drawn by the next pass, after the
// state that reports it, so a test waits for this picture.
bool ShowsErrorBoxOverLoadScreen(const XwdImage& picture);

} // namespace E2E
