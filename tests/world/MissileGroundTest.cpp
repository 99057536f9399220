// A missile meeting the flat ground the terrain builds (a tree collision of
// two triangles): a single layer of triangles without an inside, which a
// thin, fast body must neither sink into nor pass through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>

#include "HelicopterTestWorld.h"
#include "world/FlightModel.h"

namespace {

using HeliTest::TestWorld;

struct Flight {
    const char* name;
    Math::Matrix launch; // its x axis the direction of flight
    bool dropped;        // let go at rest rather than launched at 50 m/s
};

std::ostream& operator<<(std::ostream& out, const Flight& f) { return out << f.name; }

// How low a missile gets in its whole life: its centre, and the lowest point
// of its cylinder (below 0 is in the ground).
struct Lowest {
    float centre = 1e9f;
    float surface = 1e9f;
};

float lowestPointOf(const Math::Matrix& m)
{
    // The axis is the matrix's first row; the cylinder reaches half its
    // length down along it and its radius down across it.
    const float down = std::fabs(m.m[1]);
    return m.m[13] - Game::FlightModel::MissileLength / 2 * down -
           Game::FlightModel::MissileRadius * std::sqrt(std::max(0.0f, 1 - down * down));
}

Lowest follow(const Flight& flight)
{
    TestWorld t;
    auto* missile = static_cast<Game::Missile*>(t.world->CreateActor("msl", "t1", 0));
    EXPECT_NE(missile, nullptr);
    Lowest lowest;
    if (!missile)
        return lowest;
    missile->SetPosition(flight.launch);
    if (flight.dropped) {
        const float still[3] = {0, 0, 0};
        NewtonBodySetVelocity(missile->GetBody(), still);
    }
    for (int s = 0; s < 11 * 120 && !t.missiles().empty(); ++s) {
        t.step();
        if (t.missiles().empty())
            break;
        const Math::Matrix& m = t.missiles()[0]->GetMatrix();
        lowest.centre = std::min(lowest.centre, m.m[13]);
        lowest.surface = std::min(lowest.surface, lowestPointOf(m));
    }
    return lowest;
}

class MissileGround : public ::testing::TestWithParam<Flight> {};

// Straight down at 50 m/s from 20 m (the nose used to sink 0.7 m in and,
// once full gravity took over, the missile dropped through); 20 degrees
// down at 50 m/s from 5 m (it used to glance off, tumble and fly on below
// the ground); and let go nose down 3 m up, so that the thrust brings it
// down at about 12 m/s (it used to end with nearly its whole length in the
// ground).
INSTANTIATE_TEST_SUITE_P(Flights, MissileGround,
                         ::testing::Values(Flight{"StraightDownAtFifty",
                                                  Math::EulerMatrix(0, 0, -90, 0, 20, 0, Math::Degrees), false},
                                           Flight{"ShallowDiveAtFifty",
                                                  Math::EulerMatrix(0, 0, -20, 0, 5, 0, Math::Degrees), false},
                                           Flight{"DroppedNoseDown",
                                                  Math::EulerMatrix(0, 0, -90, 0, 3, 0, Math::Degrees), true}),
                         [](const ::testing::TestParamInfo<Flight>& info) { return std::string(info.param.name); });

// However it meets the ground, it never gets into it as far as its own
// radius (a few centimetres at the hardest impacts), let alone with its
// centre.
TEST_P(MissileGround, NeverGetsIntoTheGround)
{
    const Lowest lowest = follow(GetParam());
    EXPECT_GT(lowest.centre, Game::FlightModel::MissileRadius / 2) << "its centre went into the ground";
    EXPECT_GT(lowest.surface, -Game::FlightModel::MissileRadius) << "it went " << -lowest.surface << " into the ground";
}

} // namespace
