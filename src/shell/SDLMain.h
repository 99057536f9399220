// The game's own entry point, entered by the platform's start-up layer once
// the resources directory is the working directory: it sets up SDL, makes
// the application object and runs the main loop until the player quits.
#pragma once

#include <functional>
#include <string>

// 0 after a normal quit; 1 when SDL cannot start or the application object
// cannot be made (a broken installation), which it prints; aborts after a
// failure that escapes the main loop, which it prints first.
int SDL_main(int argc, char** argv);

namespace Game {

class Game;
class MainLoop;

// The set-up before the application object: SDL's video and joystick
// (exits with 1 when SDL cannot start, or when it started on a video driver
// that shows nothing, HasNoDisplay), a 16-bit depth buffer and double
// buffering, the first joystick, key events with their Unicode, the
// caption, and the two preferences every start writes.
void SetUpSDL();

// Whether SDL's video started on videoDriver (SDL_VideoDriverName) leaves
// the player nothing to see: a driver that draws into memory only
// ("offscreen", "dummy"), which SDL falls back to where no display can be
// reached, and which requestedDriver (SDL_VIDEODRIVER, a comma-separated
// list, null when unset) does not name. Names compare without case, as SDL
// compares them.
bool HasNoDisplay(const std::string& videoDriver, const char* requestedDriver);

// What SDL_main does around its loop, for it and for programs that run the
// game's loop their own way: SetUpSDL, the world's actor classes, the
// application object (kept as RunningGame) and its main loop handed to run,
// then SDL_Quit and 0. A failure while the application object is made is
// printed to standard output and standard error and gives 1; one that
// escapes run is printed and aborts.
int RunApplication(const std::function<void(Game& game, MainLoop& loop)>& run);

// The application object of this run once SDL_main has made it; it is kept
// for the whole run (and stays reachable through this, so leak checkers do
// not count it).
Game* RunningGame();

} // namespace Game
