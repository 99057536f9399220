// The paced main loop: every pass hands each pending event to the
// application, draws one frame, updates the game with the time since the
// previous pass and sleeps to keep passes near 16 ms, until a quit request.
#pragma once

#include "shell/LoopPacer.h"
#include "shell/QuitWatcher.h"

namespace Game {

class Game;

class MainLoop {
public:
    explicit MainLoop(Game& game) : game(game) {}
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    // One whole pass; true when a quit request arrived in it. Every event
    // of the pass is handed on, the quit request's included.
    bool RunPass();
    // Passes until one brings a quit request.
    void Run();

private:
    Game& game;
    LoopPacer pacer;
    QuitWatcher quitWatcher;
};

} // namespace Game
