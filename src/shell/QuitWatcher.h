// Watches the main loop's events, in their order, for a request to quit:
// SDL's quit event (window closed, SIGTERM, the start screen's Quit) or
// releasing Q while the left Super key or a Ctrl key is held, or after it
// was pressed while one was held. The second form catches a quick chord: a
// fast hand or an input tool (`xdotool key ctrl+q`) lets the modifier go
// before Q, so Q's release comes last. Super arrives as SDLK_LMETA with
// sdl12-compat and as SDLK_LSUPER with classic SDL 1.2, so both count.
// Losing input focus forgets the held modifiers and a chord begun: the
// window never sees the release of a key let go elsewhere, and a plain Q
// must not quit later.
#pragma once

#include <SDL.h>

namespace Game {

class QuitWatcher {
public:
    // True when this event asks the program to quit.
    bool Observe(const SDL_Event& event);
    bool ChordModifierHeld() const { return super || leftControl || rightControl; }

private:
    bool super = false;
    bool leftControl = false;
    bool rightControl = false;
    // Q went down while a modifier was held and has not come up yet.
    bool chordPressed = false;
};

} // namespace Game
