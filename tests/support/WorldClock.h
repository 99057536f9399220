// The clock that every world of a process shares, put as a game leaves it
// after its first update: the next authoritative update steps its time, and
// no remainder of an earlier world in the process carries over.
#pragma once

#include "world/World.h"

namespace TestSupport {

inline void SetWorldClockRunning()
{
    Game::World::ProcessClock().starting = false;
    Game::World::ProcessClock().accumulator = 0;
}

} // namespace TestSupport
