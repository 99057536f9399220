/*
 * Keeps the modifier flags current from key events and answers for each event whether it asks to
 * quit. modifierFlag picks the flag, Observe sets or clears it, so skipped events would leave
 * flags stale.
 */
#include "shell/QuitWatcher.h"

namespace Game {

namespace {

bool* modifierFlag(SDLKey key, bool& super, bool& leftControl, bool& rightControl)
{
    switch (key) {
    case SDLK_LMETA:
    case SDLK_LSUPER:
        return &super;
    case SDLK_LCTRL:
        return &leftControl;
    case SDLK_RCTRL:
        return &rightControl;
    default:
        return nullptr;
    }
}

} // namespace

bool QuitWatcher::Observe(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        return true;
    case SDL_KEYDOWN:
        if (bool* flag = modifierFlag(event.key.keysym.sym, super, leftControl, rightControl))
            *flag = true;
        // Assigned on every press, so a plain Q also clears an older chord.
        if (event.key.keysym.sym == SDLK_q)
            chordPressed = ChordModifierHeld();
        return false;
    case SDL_KEYUP: {
        if (bool* flag = modifierFlag(event.key.keysym.sym, super, leftControl, rightControl))
            *flag = false;
        if (event.key.keysym.sym != SDLK_q)
            return false;
        // Ctrl down, Q down, Ctrl up, Q up: the modifier is gone by now, but chordPressed still
        // holds true.
        const bool chord = chordPressed || ChordModifierHeld();
        chordPressed = false;
        return chord;
    }
    case SDL_ACTIVEEVENT:
        if (event.active.gain == 0 && (event.active.state & SDL_APPINPUTFOCUS))
            super = leftControl = rightControl = chordPressed = false;
        return false;
    default:
        return false;
    }
}

} // namespace Game
