// Synthetic SDL events, as the event loop would hand them over, for tests
// of whatever reads them (menus, controls, the shell's loop).
#pragma once

#include <SDL.h>

namespace TestSupport {

// SDL_Event is a union whose members begin with their own type byte, so both assignments set the
// same value. The event starts zeroed, and fields without a parameter, such as the modifiers, stay
// 0.
inline SDL_Event keyEvent(int sym, Uint8 type = SDL_KEYDOWN, Uint16 unicode = 0)
{
    SDL_Event e{};
    e.type = type;
    e.key.type = type;
    // A type other than SDL_KEYDOWN gives a released key.
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = static_cast<SDLKey>(sym);
    e.key.keysym.unicode = unicode;
    return e;
}

// The pointer position stays at (0, 0).
inline SDL_Event mouseButton(Uint8 button, Uint8 type = SDL_MOUSEBUTTONDOWN)
{
    SDL_Event e{};
    e.type = type;
    e.button.type = type;
    e.button.button = button;
    return e;
}

// Carries just the relative movement; the absolute position stays 0.
inline SDL_Event mouseMotion(Sint16 xrel, Sint16 yrel)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.type = SDL_MOUSEMOTION;
    e.motion.xrel = xrel;
    e.motion.yrel = yrel;
    return e;
}

// The value spans -32768 to 32767, with 0 at rest.
inline SDL_Event joyAxis(Uint8 axis, Sint16 value)
{
    SDL_Event e{};
    e.type = SDL_JOYAXISMOTION;
    e.jaxis.type = SDL_JOYAXISMOTION;
    e.jaxis.axis = axis;
    e.jaxis.value = value;
    return e;
}

inline SDL_Event joyBall(Sint16 xrel, Sint16 yrel, Uint8 ball = 0)
{
    SDL_Event e{};
    e.type = SDL_JOYBALLMOTION;
    e.jball.type = SDL_JOYBALLMOTION;
    e.jball.ball = ball;
    e.jball.xrel = xrel;
    e.jball.yrel = yrel;
    return e;
}

inline SDL_Event joyButton(Uint8 button, Uint8 type = SDL_JOYBUTTONDOWN)
{
    SDL_Event e{};
    e.type = type;
    e.jbutton.type = type;
    e.jbutton.button = button;
    return e;
}

// The value is a mask of SDL_HAT_ bits: up and right together give 3, centred gives 0.
inline SDL_Event joyHat(Uint8 hat, Uint8 value)
{
    SDL_Event e{};
    e.type = SDL_JOYHATMOTION;
    e.jhat.type = SDL_JOYHATMOTION;
    e.jhat.hat = hat;
    e.jhat.value = value;
    return e;
}

// For events whose type says it all, such as SDL_QUIT.
inline SDL_Event plainEvent(Uint8 type)
{
    SDL_Event e{};
    e.type = type;
    return e;
}

} // namespace TestSupport
