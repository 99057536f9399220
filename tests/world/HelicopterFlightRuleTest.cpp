// The force rules of the helicopter and the missile, the launch transform and
// the input limits, as pure functions: no physics world, no window.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/Math.h"
#include "world/FlightModel.h"

namespace {

using namespace Game::FlightModel;

constexpr float kPi = 3.14159265f;

// Maximum lift is twice the weight, 17658 against 8829, so half lift exactly carries the machine.
// The tests below rely on that ratio and on the offsets for their torques.
HelicopterConstants kestrel()
{
    HelicopterConstants c;
    c.mass = 900;
    c.maxLift = 2 * 9.81f * 900;
    c.handlingForce = 0.4f;
    c.heckRotorForce = 2200;
    c.mainRotorOffset = Math::Vector(0, 1.35f, 0);
    c.heckRotorOffset = Math::Vector(-5.05f, 0.85f, 0.18f);
    return c;
}

// Compares axis by axis. A tolerance of 0 demands equal values, and a NaN fails at any tolerance
// because it compares false.
void expectNear(const Math::Vector& actual, const Math::Vector& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

const Math::Vector kAtRest(0, 0, 0);

TEST(HelicopterForceRule, FullLiftAloneIsMaxLiftTurnedByThePosePlusGravity)
{
    const HelicopterConstants c = kestrel();
    Controls s;
    s.lift = 1;
    s.handlingFactor = 0.5f;
    // Rolled 30 degrees and yawed 40: the rotor's force follows the pose.
    const Math::Matrix pose = Math::EulerMatrix(30, 40, 0, 5, 100, -3, Math::Degrees);
    const Forces f = HelicopterForces(c, s, kAtRest, Math::Matrix(), pose);
    // Row 1 of the pose is the machine's own up axis in world coordinates. Gravity stays on world
    // y, so it is subtracted after the lift has been turned.
    const Math::Vector up = pose.row(1);
    expectNear(f.force, Math::Vector(c.maxLift * up.x, c.maxLift * up.y - 9.81f * c.mass, c.maxLift * up.z), 0.05f);
    // The rotor pushes along its own offset: no torque.
    expectNear(f.torque, kAtRest, 1e-3f);
}

TEST(HelicopterForceRule, HalfLiftAtRestBalancesTheWeight)
{
    Controls s;
    s.lift = 0.5f;
    s.handlingFactor = 0.5f;
    // 0.5 * 17658 = 8829, which cancels 9.81 * 900. The identity pose keeps the lift vertical, so
    // nothing is left on any axis.
    const Forces f = HelicopterForces(kestrel(), s, kAtRest, Math::Matrix(), Math::Matrix());
    expectNear(f.force, kAtRest, 1e-3f);
    expectNear(f.torque, kAtRest, 1e-3f);
}

TEST(HelicopterForceRule, PitchAtHalfHandlingPushesForwardAboutTheRotor)
{
    const HelicopterConstants c = kestrel();
    Controls s;
    s.xFactor = 1;
    s.handlingFactor = 0.5f;
    const Forces f = HelicopterForces(c, s, kAtRest, Math::Matrix(), Math::Matrix());
    // 17658 * 0.4 * 0.5 = 3531.6. Lift stays unset, so the whole weight still shows on y.
    const float forward = c.maxLift * c.handlingForce * 0.5f;
    expectNear(f.force, Math::Vector(forward, -9.81f * c.mass, 0), 0.01f);
    // mainRotorOffset x (forward, 0, 0) = (0, 0, -1.35 * forward)
    expectNear(f.torque, Math::Vector(0, 0, -c.mainRotorOffset.y * forward), 0.01f);

    // Clearing the first input leaves the sideways push alone: -3531.6 along z at a height of 1.35
    // gives a torque of about -4767.7 about x.
    s.xFactor = 0;
    s.yFactor = -1;
    const Forces side = HelicopterForces(c, s, kAtRest, Math::Matrix(), Math::Matrix());
    expectNear(side.force, Math::Vector(0, -9.81f * c.mass, -forward), 0.01f);
    expectNear(side.torque, Math::Vector(c.mainRotorOffset.y * -forward, 0, 0), 0.01f);
}

TEST(HelicopterForceRule, TailRotorPushesSidewaysAtItsOffset)
{
    const HelicopterConstants c = kestrel();
    Controls s;
    s.heckRotor = 1;
    s.handlingFactor = 0.5f;
    const Forces f = HelicopterForces(c, s, kAtRest, Math::Matrix(), Math::Matrix());
    // The handling factor scales the tail rotor too: 2200 * 0.5 = 1100 towards negative z. Crossed
    // with the offset, this gives a torque of (-935, -5555, 0), so the height of the tail rotor
    // adds some roll to the yaw.
    const Math::Vector push(0, 0, -c.heckRotorForce * 0.5f);
    expectNear(f.force, Math::Vector(0, -9.81f * c.mass, push.z), 0.01f);
    expectNear(f.torque, Cross(c.heckRotorOffset, push), 0.01f);
    // Yaw comes from the lever along x.
    EXPECT_NEAR(f.torque.y, -c.heckRotorOffset.x * push.z, 0.01f);
}

TEST(HelicopterForceRule, VelocityTermAddsSpeedAlongTheMotion)
{
    const HelicopterConstants c = kestrel();
    Controls s;
    s.handlingFactor = 0.5f;
    const Math::Vector v(10, 0, 0);
    const Forces f = HelicopterForces(c, s, v, Math::Matrix(), Math::Matrix());
    // ((10 * 0.1935) * 10) * 8 along +x, with the 0.001 in the divisor.
    const float k = 0.1935f * 100 * 8 * 10 / 10.001f;
    expectNear(f.force, Math::Vector(k, -9.81f * c.mass, 0), 0.01f);
}

TEST(HelicopterForceRule, VelocityTermIsTakenInTheStartFrameAfterATurn)
{
    const HelicopterConstants c = kestrel();
    Controls s;
    s.handlingFactor = 0.5f;
    const Math::Vector v(10, 0, 0);
    // Still at the start frame's orientation but now turned 90 degrees about y.
    const Math::Matrix start;
    const Math::Matrix turned = Math::EulerMatrix(0, 90, 0, 0, 0, 0, Math::Degrees);
    // Velocity is measured against the start matrix but the resulting force is turned by the
    // current pose. With an identity start the term is (k, 0, 0) before the turn, and the 90
    // degree yaw then moves it onto z.
    const Forces f = HelicopterForces(c, s, v, start, turned);
    const float k = 0.1935f * 100 * 8 * 10 / 10.001f;
    const Math::Vector expected = turned.rotateVector(Math::Vector(k, 0, 0));
    expectNear(f.force, Math::Vector(expected.x, expected.y - 9.81f * c.mass, expected.z), 0.01f);
    // No longer along the world velocity.
    EXPECT_NEAR(f.force.x, 0, 0.01f);
    // Only the size is checked here; the comparison with the rotated vector above already fixes
    // the sign.
    EXPECT_NEAR(std::fabs(f.force.z), k, 0.01f);
}

TEST(HelicopterForceRule, AtRestTheVelocityTermIsZero)
{
    // With zero speed the 0.001 in the divisor is what keeps the division from being 0 / 0, so the
    // result must be finite and exactly zero.
    const Math::Vector term = VelocityTerm(kAtRest, HelicopterVelocityFactor);
    EXPECT_TRUE(IsFinite(term));
    expectNear(term, kAtRest, 0);
}

// One row of the missile table: the remaining life and the force parts expected for it.
struct MissileCase {
    float life;
    float thrust;     // along the missile's x axis
    float gravityPart; // of the full weight
};

TEST(MissileForceRule, ThrustAndAQuarterOfGravityWhileLifeIsAboveFive)
{
    // The two limits treat exactly 5 differently: thrust needs a life above 5, while the reduced
    // gravity still holds at 5. So 5.0 gives no thrust and a quarter of the weight, 245.25 of 981,
    // and 4.999 gives the full 981. A life below zero behaves like any other low value.
    const MissileCase cases[] = {
        {9.99f, 3000, 0.25f}, {5.001f, 3000, 0.25f}, {5.0f, 0, 0.25f}, {4.999f, 0, 1}, {0.5f, 0, 1}, {-0.01f, 0, 1},
    };
    // Pointing 90 degrees to the left: thrust follows the missile's axis.
    const Math::Matrix pose = Math::EulerMatrix(0, 90, 0, 0, 50, 0, Math::Degrees);
    const Math::Vector axis = pose.row(0);
    for (const MissileCase& c : cases) {
        // The comparison helper reports its own line on failure, so the trace tells which life
        // value was being tried.
        SCOPED_TRACE(c.life);
        const Forces f = MissileForces(c.life, kAtRest, pose);
        expectNear(f.force,
                   Math::Vector(c.thrust * axis.x, c.thrust * axis.y - c.gravityPart * 9.81f * 100, c.thrust * axis.z),
                   0.01f);
        expectNear(f.torque, kAtRest, 0);
    }
}

TEST(MissileForceRule, VelocityTermAtOneHundredAdds116Point1)
{
    // A life of 4 is past the thrust phase, so x holds the velocity term alone and y the full
    // weight of 9.81 * 100.
    const Forces f = MissileForces(4, Math::Vector(100, 0, 0), Math::Matrix());
    EXPECT_NEAR(f.force.x, 116.1f, 0.01f);
    EXPECT_NEAR(f.force.y, -981, 0.01f);
}

TEST(MissileStart, LaunchesAlternateSidesBesideTheHelicopter)
{
    const Math::Matrix pose = Math::EulerMatrix(0, 90, 0, 10, 20, 30, Math::Degrees);
    unsigned side = 0;
    // Three launches show that the side returns to the first one after the second, rather than
    // running on.
    const float expectedZ[] = {2.1f, -2.1f, 2.1f};
    for (float z : expectedZ) {
        const Math::Matrix m = MissileStartMatrix(Math::Matrix(), side, pose);
        side = NextMissileSide(side);
        // Row 3 holds the position. Taking the difference and turning it back into the
        // helicopter's frame makes the expected offset independent of where the helicopter is and
        // how it is yawed.
        const Math::Vector local = pose.unrotateVector(
            Math::Vector(m(3, 0) - pose(3, 0), m(3, 1) - pose(3, 1), m(3, 2) - pose(3, 2)));
        expectNear(local, Math::Vector(0.3f, -0.4f, z), 1e-4f);
        // The missile takes the helicopter's orientation.
        for (int r = 0; r < 3; ++r)
            expectNear(m.row(r), pose.row(r), 1e-6f);
    }
}

TEST(ChaseCamera, EasesFivePercentPerStepTowardsAboveAndBehind)
{
    const Math::Matrix pose = Math::EulerMatrix(0, 90, 0, 0, 100, 0, Math::Degrees);
    const Math::Vector target = ChaseTarget(pose);
    const Math::Vector forward = pose.row(0);
    // A pure yaw leaves the forward axis level, so the target is 15 back along it and 10 above the
    // helicopter's height of 100.
    expectNear(target, Math::Vector(-15 * forward.x, 110, -15 * forward.z), 1e-4f);

    Math::Vector eye(-10, 5, 0);
    // Each step covers a share of the remaining gap, not a fixed distance. For a step of 1/120 the
    // share is 0.05, so the height goes from 5 to 5 + 105 * 0.05 = 10.25.
    EaseEye(eye, target, ChaseEasing(1.0f / 120));
    expectNear(eye, Math::Vector(-10 + (target.x + 10) * 0.05f, 5 + (target.y - 5) * 0.05f, target.z * 0.05f),
               1e-3f);
}

TEST(FlightConstants, RefusesWhatCannotFly)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A null result means the constants are usable. The valid set is checked first, so the
    // refusals below come from the value that was changed.
    EXPECT_EQ(ConstantsProblem(kestrel()), nullptr);
    HelicopterConstants c = kestrel();
    c.mass = 0;
    EXPECT_NE(ConstantsProblem(c), nullptr);
    c.mass = -5;
    EXPECT_NE(ConstantsProblem(c), nullptr);
    // Starting again from the valid set keeps one bad value at a time; otherwise the earlier mass
    // would be enough for a refusal.
    c = kestrel();
    // NaN compares false with everything, so a plain test for a mass of zero or less would not
    // catch it.
    c.mass = nan;
    EXPECT_NE(ConstantsProblem(c), nullptr);
    c = kestrel();
    c.maxLift = inf;
    EXPECT_NE(ConstantsProblem(c), nullptr);
    c = kestrel();
    // One bad component of an offset is enough, even when the other two are finite.
    c.heckRotorOffset.z = nan;
    EXPECT_NE(ConstantsProblem(c), nullptr);
}

TEST(InputLimits, ClientInputsAreBroughtIntoRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Controls in;
    in.lift = -1;
    in.heckRotor = 3;
    in.handlingFactor = 0;
    in.xFactor = -7;
    in.yFactor = nan;
    // Each input has its own lower bound: lift stops at 0, the handling factor at 0.1 and xFactor
    // at -1. NaN has no nearest bound, so yFactor falls back to the neutral 0.
    Controls out = ClampControls(in);
    EXPECT_EQ(out.lift, 0);
    EXPECT_EQ(out.heckRotor, 1);
    EXPECT_FLOAT_EQ(out.handlingFactor, 0.1f);
    EXPECT_EQ(out.xFactor, -1);
    EXPECT_EQ(out.yFactor, 0);

    in = Controls{0.7f, -0.3f, 0.6f, 0.2f, -0.9f};
    // The values are given in the order lift, heckRotor, handlingFactor, xFactor, yFactor. All are
    // within range and must come back unchanged, including the negative ones.
    out = ClampControls(in);
    EXPECT_EQ(out.lift, 0.7f);
    EXPECT_EQ(out.heckRotor, -0.3f);
    EXPECT_EQ(out.handlingFactor, 0.6f);
    EXPECT_EQ(out.xFactor, 0.2f);
    EXPECT_EQ(out.yFactor, -0.9f);
}

TEST(InputLimits, HandlingFactorClampsToItsRange)
{
    EXPECT_EQ(ClampHandlingFactor(5), 1);
    EXPECT_FLOAT_EQ(ClampHandlingFactor(0), 0.1f);
    EXPECT_EQ(ClampHandlingFactor(0.3f), 0.3f);
    // NaN becomes the middle setting 0.5 instead of a bound, whereas negative infinity is ordered
    // and so lands on the lower bound.
    EXPECT_EQ(ClampHandlingFactor(std::numeric_limits<float>::quiet_NaN()), 0.5f);
    EXPECT_EQ(ClampHandlingFactor(-std::numeric_limits<float>::infinity()), 0.1f);
}

} // namespace
