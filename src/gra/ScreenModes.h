// The window sizes the screen offers: the one list behind the video
// settings' resolution chooser and the start-up's bound on a stored size.
#pragma once

#include <utility>
#include <vector>

namespace Gra {

class ScreenModes {
public:
    // Width, then height, in pixels.
    using Mode = std::pair<unsigned, unsigned>;
    using Modes = std::vector<Mode>;

    // SDL's full-screen modes in SDL's order; empty when SDL lists none or
    // answers that any size will do. Needs SDL's video started.
    static Modes Listed();
    // The sizes a player may choose: the listed ones or, when there are
    // none, the window's own size alone, so that there is always one.
    static Modes Offered(const Modes& listed, unsigned width, unsigned height);
};

} // namespace Gra
