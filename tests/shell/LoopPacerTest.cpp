// Pacing of the main loop: the first pass, the running delay, overruns, and
// the tick counter's wrap (signed after 24.8 days, unsigned after 49.7).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "shell/LoopPacer.h"

namespace {

using Game::LoopPacer;

TEST(LoopPacer, FirstPassSleepsSixteenWithoutAnUpdate)
{
    for (std::uint32_t start : {0u, 1u, 0x7fffffffu, 0x80000000u, 0xffffffffu}) {
        LoopPacer pacer;
        const LoopPacer::Pass pass = pacer.Next(start);
        EXPECT_FALSE(pass.update) << start;
        EXPECT_TRUE(pass.sleep) << start;
        EXPECT_EQ(16, pass.sleepMilliseconds) << start;
    }
}

struct Step {
    std::uint32_t now;
    int elapsed;
    bool sleeps;
    int sleepMilliseconds;
};

// Each row continues the pacer of the rows before it.
void runSteps(std::uint32_t start, const std::vector<Step>& steps)
{
    LoopPacer pacer;
    pacer.Next(start);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const LoopPacer::Pass pass = pacer.Next(steps[i].now);
        EXPECT_TRUE(pass.update) << "step " << i;
        EXPECT_EQ(steps[i].elapsed, pass.elapsed) << "step " << i;
        EXPECT_EQ(steps[i].sleeps, pass.sleep) << "step " << i;
        if (steps[i].sleeps) {
            EXPECT_EQ(steps[i].sleepMilliseconds, pass.sleepMilliseconds) << "step " << i;
        }
    }
}

TEST(LoopPacer, DelayFollowsHowFarEachPassMissed)
{
    runSteps(1000, {
                       {1022, 22, true, 10},  // 16 + 16 - 22
                       {1038, 16, true, 10},  // on time: unchanged
                       {1138, 100, false, 0}, // overran: clipped, no sleep
                       {1148, 10, true, 6},   // 0 + 16 - 10
                       {1164, 16, true, 6},
                       {1180, 16, true, 6},
                       {1190, 10, true, 12},
                       {1206, 16, true, 12},
                       {1206, 0, true, 28}, // a reading that did not move
                   });
}

TEST(LoopPacer, OverrunWaitsUntilTheDelayIsPositiveAgain)
{
    runSteps(5000, {
                       {5300, 300, false, 0},
                       {5301, 1, true, 15},
                       {5317, 16, true, 15},
                   });
}

TEST(LoopPacer, KeepsUpdatingAcrossTheSignedAndUnsignedWrap)
{
    // 24.8 days: the reading turns negative as a signed number.
    runSteps(0x7ffffff0u, {
                              {0x80000000u, 16, true, 16},
                              {0x80000010u, 16, true, 16},
                          });
    // 49.7 days: the counter starts again at 0.
    runSteps(0xfffffff8u, {
                              {0x00000008u, 16, true, 16},
                              {0x00000018u, 16, true, 16},
                              {0x00000028u, 16, true, 16},
                          });
}

TEST(LoopPacer, AReadingOfZeroIsNotTakenForTheFirstPass)
{
    runSteps(0xfffffff0u, {
                              {0u, 16, true, 16},
                              {16u, 16, true, 16},
                          });
    LoopPacer pacer;
    pacer.Next(0);
    EXPECT_TRUE(pacer.Next(16).update);
}

} // namespace
