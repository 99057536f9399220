// A missile meeting the flat ground the terrain builds (a tree collision of
// two triangles). The physics layer lets it through for now; these stay
// disabled until the layer stops it, and then guard that it does.
#include <gtest/gtest.h>

#include <algorithm>

#include "HelicopterTestWorld.h"

namespace {

using HeliTest::TestWorld;

// The lowest the centre of a missile launched at 50 m/s from `at` (its x
// axis the direction of flight) gets in its life.
float lowestCentre(const Math::Matrix& at)
{
    TestWorld t;
    auto* missile = static_cast<Game::Missile*>(t.world->CreateActor("msl", "t1", 0));
    EXPECT_NE(missile, nullptr);
    if (!missile)
        return 0;
    missile->SetPosition(at);
    float lowest = at.m[13];
    for (int s = 0; s < 11 * 120 && !t.missiles().empty(); ++s) {
        t.step();
        if (!t.missiles().empty())
            lowest = std::min(lowest, t.missiles()[0]->GetMatrix().m[13]);
    }
    return lowest;
}

// Nose down: a missile standing on its nose has its centre half its length
// (0.78) above the ground. Today the nose sinks about 0.7 into the ground,
// works its way in under the thrust and, once full gravity takes over after
// five seconds, the missile drops through and falls on below the ground.
TEST(MissileGround, DISABLED_StraightDownAtFiftyStopsAtTheGround)
{
    const float lowest = lowestCentre(Math::EulerMatrix(0, 0, -90, 0, 20, 0, Math::Degrees));
    EXPECT_GT(lowest, 0.5f) << "the nose went " << 0.78f - lowest << " into the ground";
}

// Twenty degrees down: today it glances off, tumbles and flies on below the
// ground.
TEST(MissileGround, DISABLED_ShallowDiveAtFiftyStaysAboveTheGround)
{
    const float lowest = lowestCentre(Math::EulerMatrix(0, 0, -20, 0, 5, 0, Math::Degrees));
    EXPECT_GT(lowest, -0.05f) << "passed through the ground";
}

} // namespace
