// Keeps one pass of the main loop near 16 ms: a running delay that every
// pass corrects by how far the last pass missed, and the time between two
// passes for the game's update. SDL's millisecond counter wraps after about
// 49.7 days (and reads as negative after 24.8 days when taken as signed), so
// the time between readings is taken modulo 2^32 and the first pass is known
// by a flag of its own, never by the reading.
#pragma once

#include <cstdint>

namespace Game {

class LoopPacer {
public:
    static constexpr int TargetMilliseconds = 16;

    struct Pass {
        // The game is updated with elapsed milliseconds (never on the first pass).
        bool update = false;
        int elapsed = 0;
        // The pass sleeps sleepMilliseconds (possibly 0); a pass that overran
        // does not sleep at all.
        bool sleep = false;
        int sleepMilliseconds = 0;
    };

    // One pass with the tick reading now, taken after drawing.
    Pass Next(std::uint32_t now);
    int Delay() const { return delay; }

private:
    int delay = TargetMilliseconds;
    std::uint32_t last = 0;
    bool first = true;
};

} // namespace Game
