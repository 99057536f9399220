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
    // The offered size of the greatest area, the first of equal ones; the
    // screen's own size. {0, 0} for none.
    static Mode Largest(const Modes& offered);
    // The size to open for a stored width by height: as stored when an
    // offered size is at least as wide and as tall, otherwise the largest
    // offered size whole, since a window larger than the screen has parts
    // off it and the chooser offers no size in between. Nothing listed
    // bounds nothing.
    static Mode Within(const Modes& listed, unsigned width, unsigned height);
};

} // namespace Gra
