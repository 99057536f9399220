/*
 * Turns successive tick readings into how long the game is updated and how long the pass sleeps;
 * each interval includes the previous sleep, so the delay corrects itself.
 */
#include "shell/LoopPacer.h"

#include <climits>

namespace Game {

LoopPacer::Pass LoopPacer::Next(std::uint32_t now)
{
    Pass pass;
    if (first) {
        first = false;
        pass.sleep = true;
        pass.sleepMilliseconds = delay;
    } else {
        // Unsigned subtraction gives the right interval across the wrap.
        const std::uint32_t elapsed = now - last;
        pass.update = true;
        pass.elapsed = elapsed > std::uint32_t(INT_MAX) ? INT_MAX : int(elapsed);
        // With a delay of 16 and 20 ms elapsed this gives 12; the 64-bit sum cannot overflow.
        const long long next = static_cast<long long>(delay) + TargetMilliseconds - static_cast<long long>(elapsed);
        if (next >= 0) {
            delay = next > INT_MAX ? INT_MAX : int(next);
            pass.sleep = true;
            pass.sleepMilliseconds = delay;
        } else {
            delay = 0;
        }
    }
    last = now;
    return pass;
}

} // namespace Game
