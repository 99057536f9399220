/*
 * Turns SDL's mode list into the size a window may take: Within passes the listed modes through
 * Offered and falls back to Largest when the wanted size fits none. Only Listed asks SDL; the
 * others work on the lists they are given.
 */
#include "gra/ScreenModes.h"

#include <SDL.h>

namespace Gra {

ScreenModes::Modes ScreenModes::Listed()
{
    Modes listed;
    SDL_Rect** modes = SDL_ListModes(nullptr, SDL_FULLSCREEN | SDL_HWSURFACE);
    // Neither null nor the pointer -1 is an array, so neither may be walked.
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

ScreenModes::Mode ScreenModes::Largest(const Modes& offered)
{
    Mode largest{0, 0};
    unsigned long long largestArea = 0;
    for (const Mode& mode : offered) {
        // Widened before multiplying, so that the area cannot wrap at 32 bits.
        const unsigned long long area = static_cast<unsigned long long>(mode.first) * mode.second;
        if (area > largestArea) {
            largest = mode;
            largestArea = area;
        }
    }
    return largest;
}

ScreenModes::Mode ScreenModes::Within(const Modes& listed, unsigned width, unsigned height)
{
    const Modes offered = Offered(listed, width, height);
    // With 1280x1024 and 1920x1080 offered, 1600x900 fits the second and stays; 1600x1200 fits
    // neither and becomes 1920x1080.
    for (const Mode& mode : offered)
        if (width <= mode.first && height <= mode.second)
            return {width, height};
    return Largest(offered);
}

} // namespace Gra
