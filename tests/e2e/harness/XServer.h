// A private X server (Xvfb) for one game process, so that keys typed with
// xdotool reach that game's window and no other, and a picture of its
// screen shows that game alone.
#pragma once

#include "harness/Process.h"

#include <memory>
#include <string>

namespace E2E {

class XServer {
public:
    // Starts Xvfb with one screen of the given size ("800x600x24") and waits
    // until it names its display.
    explicit XServer(const std::string& screen = "800x600x24");
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":N"
    const std::string& Display() const { return display; }
    Environment DisplayEnvironment() const { return {{"DISPLAY", display}}; }

    struct Geometry {
        int x = 0, y = 0;
        unsigned width = 0, height = 0;
    };
    // Where the game's window (caption "Vortelia") is; waits until it exists.
    Geometry GameWindow();

    // Types keys with xdotool (its "key" syntax: "Down", "Return",
    // "ctrl+q"); the pointer is moved into the window first, since without a
    // window manager the keys go to the window under it.
    void Keys(const std::vector<std::string>& keys);
    void KeyDown(const std::string& key);
    void KeyUp(const std::string& key);
    void Type(const std::string& text);
    // `xwd -root -silent` into path; true when it worked.
    bool Screenshot(const std::string& path);

private:
    void xdotool(std::vector<std::string> arguments);
    void pointerIntoWindow();

    std::unique_ptr<Process> server;
    std::string display;
};

} // namespace E2E
