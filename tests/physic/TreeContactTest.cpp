// Thin bodies against the single layer of triangles of a tree collision:
// whichever way a missile-sized cylinder meets the terrain, it ends up on the
// side it came from, touching rather than buried, and still free to slide.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>

#include "core/Math.h"
#include "physic/Newton.h"
#include "TestWorld.h"

namespace {

using PhysicTest::World;

constexpr float kRadius = 0.0813710019f, kLength = 1.55578697f;

void pullDown(const NewtonBody* b)
{
    float mass, ix, iy, iz;
    NewtonBodyGetMassMatrix(b, &mass, &ix, &iy, &iz);
    const float f[3] = {0, -9.81f * mass, 0};
    NewtonBodySetForce(b, f);
}

// A missile's cylinder along its x axis, under gravity, placed at `at` and
// moving along its axis at `speed`.
NewtonBody* rod(NewtonWorld* w, const Math::Matrix& at, float speed)
{
    NewtonCollision* shape = NewtonCreateCylinder(w, kRadius, kLength, nullptr);
    float inertia[3], centre[3];
    NewtonConvexCollisionCalculateInertialMatrix(shape, inertia, centre);
    NewtonBody* b = NewtonCreateBody(w, shape);
    NewtonReleaseCollision(w, shape);
    NewtonBodySetMassMatrix(b, 100, inertia[0] * 100, inertia[1] * 100, inertia[2] * 100);
    NewtonBodySetAutoFreeze(b, 0);
    NewtonBodySetMatrix(b, at.m);
    const float v[3] = {at.m[0] * speed, at.m[1] * speed, at.m[2] * speed};
    NewtonBodySetVelocity(b, v);
    NewtonBodySetForceAndTorqueCallback(b, pullDown);
    return b;
}

Math::Matrix matrixOf(const NewtonBody* b)
{
    Math::Matrix m;
    NewtonBodyGetMatrix(b, m.m);
    return m;
}

Math::Vector velocityOf(const NewtonBody* b)
{
    Math::Vector v;
    NewtonBodyGetVelocity(b, &v.x);
    return v;
}

// The lowest point of the cylinder: half its length down along its axis
// (the matrix's first row) and its radius down across it.
float lowestPoint(const Math::Matrix& m)
{
    const float down = std::fabs(m.m[1]);
    return m.m[13] - kLength / 2 * down - kRadius * std::sqrt(std::max(0.0f, 1 - down * down));
}

struct Meeting {
    const char* name;
    float pitch;  // degrees below level
    float height; // of the centre at the start
    float speed;  // along the axis
    float fall;   // and straight down
    float groundSize;
};

std::ostream& operator<<(std::ostream& out, const Meeting& m) { return out << m.name; }

class RodMeetsTheGround : public ::testing::TestWithParam<Meeting> {};

// The terrain's two triangles are 2,800 m across; a 20 m square shows that
// the size of the triangles does not matter.
INSTANTIATE_TEST_SUITE_P(Meetings, RodMeetsTheGround,
                         ::testing::Values(Meeting{"EndFirstAtFifty", 90, 10.1f, 50, 0, 1400},
                                           Meeting{"EndFirstAtFiftyOnASmallSquare", 90, 10.1f, 50, 0, 20},
                                           Meeting{"EndFirstAtTwelve", 90, 3, 12, 0, 1400},
                                           Meeting{"SteepAtOneHundred", 60, 10, 100, 0, 1400},
                                           Meeting{"ShallowAtFifty", 20, 4, 50, 0, 1400},
                                           Meeting{"GrazingAtEighty", 5, 1, 80, 0, 1400},
                                           Meeting{"FlatAtThirty", 0, 0.5f, 0, 30, 1400}),
                         [](const ::testing::TestParamInfo<Meeting>& info) { return std::string(info.param.name); });

TEST_P(RodMeetsTheGround, StopsAtTheSurfaceAndStaysAboveIt)
{
    const Meeting& m = GetParam();
    World w;
    PhysicTest::flatGround(w.world, m.groundSize, 0);
    NewtonBody* b = rod(w.world, Math::EulerMatrix(0, 30, -m.pitch, 0, m.height, 0, Math::Degrees), m.speed);
    Math::Vector v = velocityOf(b);
    v.y -= m.fall;
    NewtonBodySetVelocity(b, &v.x);
    float lowest = 1e9f, lowestCentre = 1e9f;
    for (int s = 0; s < 4 * 120; ++s) {
        w.step();
        const Math::Matrix at = matrixOf(b);
        if (std::fabs(at.m[12]) > m.groundSize - 2 || std::fabs(at.m[14]) > m.groundSize - 2)
            break; // slid off the square
        lowest = std::min(lowest, lowestPoint(at));
        lowestCentre = std::min(lowestCentre, at.m[13]);
    }
    // A few centimetres at the hardest impacts; a rod that gets in as far
    // as its radius is on its way through.
    EXPECT_GT(lowest, -kRadius) << "went " << -lowest << " into the ground";
    EXPECT_GT(lowestCentre, kRadius / 2) << "its centre went into the ground";
    // Where it ends up it lies on the ground, not in it.
    const Math::Matrix end = matrixOf(b);
    if (std::fabs(end.m[12]) < m.groundSize - 2 && std::fabs(end.m[14]) < m.groundSize - 2) {
        EXPECT_GT(lowestPoint(end), -0.02f);
    }
}

// Once on the ground a rod lying flat stays there, its centre one radius up:
// contacts with a single surface never push it in from above.
TEST(RodOnTheGround, LyingStillItStaysOneRadiusUp)
{
    World w;
    PhysicTest::flatGround(w.world, 1400, 0);
    NewtonBody* b = rod(w.world, Math::EulerMatrix(0, 40, 0, 3, kRadius + 0.01f, -2, Math::Degrees), 0);
    float lowest = 1e9f, highest = -1e9f;
    for (int s = 0; s < 5 * 120; ++s) {
        w.step();
        if (s > 60) {
            lowest = std::min(lowest, matrixOf(b).m[13]);
            highest = std::max(highest, matrixOf(b).m[13]);
        }
    }
    EXPECT_GT(lowest, kRadius - 0.01f);
    EXPECT_LT(highest, kRadius + 0.01f);
}

// The contacts made ahead of a fast body hold it at the surface, not in
// place: a rod skimming the ground keeps its speed along it but for the
// friction.
TEST(RodOnTheGround, SlidingFastItGoesOnAlongTheGround)
{
    World w;
    PhysicTest::flatGround(w.world, 1400, 0);
    NewtonBody* b = rod(w.world, Math::EulerMatrix(0, 0, 0, 0, kRadius, 0, Math::Degrees), 60);
    w.step(60); // half a second
    const Math::Matrix m = matrixOf(b);
    // Friction (0.64 g) alone would leave it about 29 m; drag takes some.
    EXPECT_GT(m.m[12], 20);
    EXPECT_NEAR(m.m[13], kRadius, 0.02f);
    EXPECT_GT(m.m[0], 0.99f) << "no longer lying along its path";
}

} // namespace
