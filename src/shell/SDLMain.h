// The game's own entry point, entered by the platform's start-up layer once
// the resources directory is the working directory: it sets up SDL, makes
// the application object and runs the main loop until the player quits.
#pragma once

// 0 after a normal quit; exits with 1 when SDL cannot start and aborts after
// an uncaught failure, which it prints first.
int SDL_main(int argc, char** argv);

namespace Game {

class Game;

// The application object of this run once SDL_main has made it; it is kept
// for the whole run (and stays reachable through this, so leak checkers do
// not count it).
Game* RunningGame();

} // namespace Game
