/*
 * Runs each pass in a fixed order: drain events, draw, read the clock, update, sleep, so that
 * update and sleep time count towards the next pass's interval.
 */
#include "shell/MainLoop.h"

#include "shell/Game.h"

#include <SDL.h>

namespace Game {

bool MainLoop::RunPass()
{
    bool quit = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (quitWatcher.Observe(event))
            quit = true;
        game.HandleEvent(&event);
    }
    game.Draw();
    const LoopPacer::Pass pass = pacer.Next(SDL_GetTicks());
    if (pass.update)
        game.Update(pass.elapsed);
    if (pass.sleep)
        SDL_Delay(Uint32(pass.sleepMilliseconds));
    return quit;
}

void MainLoop::Run()
{
    while (!RunPass()) {
    }
}

} // namespace Game
