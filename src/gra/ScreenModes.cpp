#include "gra/ScreenModes.h"

#include <SDL.h>

namespace Gra {

ScreenModes::Modes ScreenModes::Listed()
{
    Modes listed;
    SDL_Rect** modes = SDL_ListModes(nullptr, SDL_FULLSCREEN | SDL_HWSURFACE);
    if (modes != nullptr && modes != reinterpret_cast<SDL_Rect**>(-1))
        for (SDL_Rect** mode = modes; *mode != nullptr; ++mode)
            listed.emplace_back((*mode)->w, (*mode)->h);
    return listed;
}

ScreenModes::Modes ScreenModes::Offered(const Modes& listed, unsigned width, unsigned height)
{
    if (listed.empty())
        return {{width, height}};
    return listed;
}

} // namespace Gra
