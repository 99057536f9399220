/*
 * Checks how bodies, callbacks, joints and the world behave when stepped through the Newton API.
 * Each test builds its own World, adds bodies, attaches callbacks and steps, then compares the
 * motion with values worked out by hand. The callbacks are plain functions, so they reach a test's
 * data through the user data pointer of the body or joint, which must stay valid while the world
 * steps, or through file-level counters that the tests reset first. Gravity exists only where a
 * test installs a force callback that applies it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/Math.h"
#include "physic/Body.h"
#include "physic/Newton.h"
#include "TestWorld.h"

namespace {

// Length in seconds of one World step. The expected velocities are computed from it, so it has to
// match the step that World uses.
constexpr float kStep = 1.0f / 120;

using PhysicTest::World;

NewtonBody* makeBox(NewtonWorld* w, float half, float mass)
{
    std::vector<float> pts;
    // The three low bits of i choose the signs of x, y and z, which gives the eight corners. For
    // example, i = 5 is binary 101 and gives (+half, -half, +half).
    for (int i = 0; i < 8; ++i)
        pts.insert(pts.end(), {i & 1 ? half : -half, i & 2 ? half : -half, i & 4 ? half : -half});
    NewtonCollision* hull = NewtonCreateConvexHull(w, 8, pts.data(), 12, nullptr);
    float inertia[3], centre[3];
    NewtonConvexCollisionCalculateInertialMatrix(hull, inertia, centre);
    NewtonBody* b = NewtonCreateBody(w, hull);
    // The body keeps its own reference to the hull, so the one from its creation is given up here.
    // It must not be released before the body exists.
    NewtonReleaseCollision(w, hull);
    // The inertia computed from the hull is for unit mass, so each moment is multiplied by the
    // mass.
    NewtonBodySetMassMatrix(b, mass, inertia[0] * mass, inertia[1] * mass, inertia[2] * mass);
    return b;
}

Math::Matrix matrixOf(const NewtonBody* b)
{
    Math::Matrix m;
    // The 16 floats hold the body's x, y and z axes in turn and then its position, each padded to
    // four. Tests therefore read the position at indices 12, 13 and 14.
    NewtonBodyGetMatrix(b, m.m);
    return m;
}

Math::Vector velocityOf(const NewtonBody* b)
{
    float v[3];
    NewtonBodyGetVelocity(b, v);
    return Math::Vector(v[0], v[1], v[2]);
}

// ---- forces ---------------------------------------------------------------

struct ForceLog {
    int calls = 0;
    float force[3] = {0, 0, 0};
    // When set, later calls are still counted but leave the force alone, which shows whether a
    // force outlives its step.
    bool onlyFirst = false;
};

void logForce(const NewtonBody* b)
{
    // The user data must point to a ForceLog before the first step, since the cast is not checked.
    ForceLog* log = static_cast<ForceLog*>(NewtonBodyGetUserData(b));
    ++log->calls;
    if (!log->onlyFirst || log->calls == 1)
        NewtonBodySetForce(b, log->force);
}

TEST(Step, OneUpdateAddsForceOverMassTimesStepOnce)
{
    World w;
    NewtonBody* b = makeBox(w.world, 0.5f, 2);
    ForceLog log;
    log.force[0] = 4;
    log.force[1] = -6;
    log.onlyFirst = true;
    NewtonBodySetUserData(b, &log);
    NewtonBodySetForceAndTorqueCallback(b, logForce);
    w.step();
    EXPECT_EQ(log.calls, 1);
    Math::Vector v1 = velocityOf(b);
    // 4 N on 2 kg is 2 m/s², and over 1/120 s that makes about 0.0167 m/s. On y, -6 N gives -0.025
    // m/s.
    EXPECT_FLOAT_EQ(v1.x, 4.0f / 2 * kStep);
    EXPECT_FLOAT_EQ(v1.y, -6.0f / 2 * kStep);
    EXPECT_EQ(v1.z, 0);
    // The next step's callback sets nothing: the last step's force is gone,
    // only the drag of the layer slows the body a little.
    w.step();
    EXPECT_EQ(log.calls, 2);
    Math::Vector v2 = velocityOf(b);
    EXPECT_LT(v2.x, v1.x);
    EXPECT_GT(v2.x, v1.x * 0.99f);
}

TEST(Step, ForceCallbackTotalsReplaceEachOther)
{
    World w;
    NewtonBody* b = makeBox(w.world, 0.5f, 1);
    ForceLog log;
    log.force[1] = 12;
    NewtonBodySetUserData(b, &log);
    NewtonBodySetForceAndTorqueCallback(b, logForce);
    w.step(10);
    EXPECT_EQ(log.calls, 10);
    // Ten steps of 12 N on 1 kg: 1 m/s (accumulated forces would give 5.5).
    EXPECT_NEAR(velocityOf(b).y, 1.0f, 0.01f);
}

TEST(Step, UpdateIsExactlyOneStepOfTheGivenLength)
{
    World w;
    NewtonBody* b = makeBox(w.world, 0.5f, 1);
    ForceLog log;
    log.force[0] = 1;
    NewtonBodySetUserData(b, &log);
    NewtonBodySetForceAndTorqueCallback(b, logForce);
    NewtonUpdate(w.world, 0.05f); // much longer than any internal step
    EXPECT_EQ(log.calls, 1);
    EXPECT_FLOAT_EQ(velocityOf(b).x, 0.05f);
    // The body moves with the velocity it has at the end of the step: 0.05 m/s for 0.05 s is
    // 0.0025 m. Using the average velocity would give half of that.
    EXPECT_NEAR(matrixOf(b).m[12], 0.05f * 0.05f, 1e-6f);
}

TEST(Step, GravityIsNotAddedByTheWorld)
{
    World w;
    NewtonBody* b = makeBox(w.world, 0.5f, 3);
    w.step(30);
    Math::Vector v = velocityOf(b);
    // No force callback is set, so the body must stay exactly where it was created. A world with
    // gravity of its own would double the pull in tests that use pullDown.
    EXPECT_EQ(v.x, 0);
    EXPECT_EQ(v.y, 0);
    EXPECT_EQ(matrixOf(b).m[13], 0);
}

TEST(Step, NonFiniteInputsDoNotLoseTheBody)
{
    World w;
    NewtonBody* b = makeBox(w.world, 0.5f, 1);
    ForceLog log;
    log.force[0] = NAN;
    log.force[1] = INFINITY;
    NewtonBodySetUserData(b, &log);
    NewtonBodySetForceAndTorqueCallback(b, logForce);
    // The bad values come in by three routes: force, velocity and matrix. NaN spreads through any
    // sum it enters, so a single one let through would spoil the body for good.
    const float badV[3] = {NAN, 0, 0};
    NewtonBodySetVelocity(b, badV);
    float badM[16];
    for (float& x : badM)
        x = NAN;
    NewtonBodySetMatrix(b, badM);
    w.step(3);
    Math::Vector v = velocityOf(b);
    Math::Matrix m = matrixOf(b);
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
    for (float x : m.m)
        EXPECT_TRUE(std::isfinite(x));
    // Still simulated: a sound force moves it again.
    log.force[0] = 120;
    log.force[1] = 0;
    w.step();
    // 120 N on 1 kg for 1/120 s adds 1 m/s. Reaching that value also shows that the bad steps left
    // no speed behind.
    EXPECT_NEAR(velocityOf(b).x, 1, 1e-4f);
    // A force that overflows the velocity is caught after the step too.
    log.force[0] = 3e38f;
    w.step(2);
    EXPECT_TRUE(std::isfinite(velocityOf(b).x));
    // The force is finite, but it would add 2.5e36 m/s in one step. Besides being finite, the
    // position must not have been carried off by such a speed.
    EXPECT_LT(std::fabs(matrixOf(b).m[12]), 1e6f);
    log.force[0] = 0;
    log.force[2] = 120;
    w.step();
    EXPECT_GT(velocityOf(b).z, 0.9f);
    // The steps add up to 3 + 1 + 2 + 1 = 7, so the callback ran in each of them, even right after
    // bad input.
    EXPECT_EQ(log.calls, 7);
}

// ---- orientation and inertia ------------------------------------------------

void torqueAboutWorldZ(const NewtonBody* b)
{
    const float torque[3] = {0, 0, 3};
    NewtonBodySetTorque(b, torque);
}

// How a slab (moments 1, 2 and 4 about its own x, y and z) comes to stand
// turned 90 degrees about y, its own x axis along the world's z.
enum class Placing { MatrixAfterMass, MassAfterMatrix, CentreAfterMatrix, MatrixAfterFirstStep };

std::string placingName(const ::testing::TestParamInfo<Placing>& info)
{
    // Indexed by the enum's value, so the names must stay in the order of the enumerators.
    static const char* const names[] = {"MatrixAfterMass", "MassAfterMatrix", "CentreAfterMatrix",
                                        "MatrixAfterFirstStep"};
    return names[int(info.param)];
}

class TurnedSlab : public ::testing::TestWithParam<Placing> {};

TEST_P(TurnedSlab, FirstStepSpinsWithTheInertiaOfTheNewOrientation)
{
    World w;
    NewtonBody* b = makeBox(w.world, 0.5f, 1);
    // The slab's x axis becomes (0, 0, -1), its y axis stays, and its z axis becomes (1, 0, 0).
    // The moment about the world's z is therefore 1, the one given for the slab's own x.
    const float turned[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    const float centre[3] = {0, 0, 0};
    // Moments are given in the body's own frame, while the torque acts in the world's. Each order
    // of calls must therefore end with the moments turned to the new orientation before the next
    // step uses them.
    switch (GetParam()) {
    case Placing::MatrixAfterMass:
        NewtonBodySetMassMatrix(b, 1, 1, 2, 4);
        NewtonBodySetMatrix(b, turned);
        break;
    case Placing::MassAfterMatrix:
        NewtonBodySetMatrix(b, turned);
        NewtonBodySetMassMatrix(b, 1, 1, 2, 4);
        break;
    case Placing::CentreAfterMatrix:
        NewtonBodySetMassMatrix(b, 1, 1, 2, 4);
        NewtonBodySetMatrix(b, turned);
        NewtonBodySetCentreOfMass(b, centre);
        break;
    case Placing::MatrixAfterFirstStep: {
        // A restart: the body has flown at the identity, then is put back
        // turned, at rest.
        NewtonBodySetMassMatrix(b, 1, 1, 2, 4);
        w.step();
        const float rest[3] = {0, 0, 0};
        NewtonBodySetVelocity(b, rest);
        NewtonBodySetOmega(b, rest);
        NewtonBodySetMatrix(b, turned);
        break;
    }
    }
    // Set only after the switch, so the extra step of MatrixAfterFirstStep runs without torque. In
    // each case the spin measured below comes from a single step.
    NewtonBodySetForceAndTorqueCallback(b, torqueAboutWorldZ);
    w.step();
    float omega[3];
    NewtonBodyGetOmega(b, omega);
    // 3 N m about the world's z is about the slab's own x (moment 1): the
    // old orientation's moment about z (4) would give a quarter of it.
    EXPECT_NEAR(omega[2], 3.0f * kStep / 1, 1e-5f);
    EXPECT_NEAR(omega[0], 0, 1e-6f);
    EXPECT_NEAR(omega[1], 0, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(Orders, TurnedSlab,
                         ::testing::Values(Placing::MatrixAfterMass, Placing::MassAfterMatrix,
                                           Placing::CentreAfterMatrix, Placing::MatrixAfterFirstStep),
                         placingName);

// ---- callback order ---------------------------------------------------------

struct Recorder {
    std::vector<std::string> events;
    std::string name;
    // Height of the body when its force callback last ran, which shows whether the callback came
    // before or after the move.
    float yAtForce = 0;
};

void recForce(const NewtonBody* b)
{
    Recorder* r = static_cast<Recorder*>(NewtonBodyGetUserData(b));
    r->events.push_back("force " + r->name);
    float m[16];
    NewtonBodyGetMatrix(b, m);
    // Index 13 is the y position. The force set below pushes the body upward, so this value
    // differs from one step to the next.
    r->yAtForce = m[13];
    const float f[3] = {0, 60, 0};
    NewtonBodySetForce(b, f);
}
void recTransform(const NewtonBody* b, const float* m)
{
    Recorder* r = static_cast<Recorder*>(NewtonBodyGetUserData(b));
    float now[16];
    NewtonBodyGetMatrix(b, now);
    EXPECT_EQ(now[13], m[13]); // the callback sees the new matrix
    r->events.push_back("transform " + r->name);
}
// The state is 1 when the body becomes active and 0 when it comes to rest.
void recActive(const NewtonBody* b, unsigned state)
{
    Recorder* r = static_cast<Recorder*>(NewtonBodyGetUserData(b));
    r->events.push_back("active " + r->name + " " + std::to_string(state));
}

TEST(Callbacks, ForceBeforeIntegrationTransformAfterInCreationOrder)
{
    World w;
    std::vector<std::string> events;
    Recorder a{{}, "a"}, b{{}, "b"};
    NewtonBody* ba = makeBox(w.world, 0.5f, 1);
    NewtonBody* bb = makeBox(w.world, 0.5f, 1);
    // Moves the second box 10 m along x. Both are created at the origin, where they would overlap
    // and push each other apart.
    const float far[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
    NewtonBodySetMatrix(bb, far);
    for (auto [body, rec] : {std::pair{ba, &a}, std::pair{bb, &b}}) {
        NewtonBodySetUserData(body, rec);
        NewtonBodySetForceAndTorqueCallback(body, recForce);
        NewtonBodySetTransformCallback(body, recTransform);
    }
    w.step();
    EXPECT_EQ(a.yAtForce, 0); // called before the body moved
    // Each recorder has its own list, so these state the order within one body: force first, then
    // transform, once per step.
    std::vector<std::string> expectA{"force a", "transform a"}, expectB{"force b", "transform b"};
    EXPECT_EQ(a.events, expectA);
    EXPECT_EQ(b.events, expectB);
    const float y1 = matrixOf(ba).m[13];
    EXPECT_GT(y1, 0);
    w.step();
    // The force callback of the second step sees the height at which the first step ended, so
    // nothing moves the body between steps.
    EXPECT_EQ(a.yAtForce, y1);
    EXPECT_EQ(a.events.size(), 4u);
}

TEST(Callbacks, OnlyCallbacksThatWereSetRun)
{
    World w;
    NewtonBody* b = makeBox(w.world, 0.5f, 1);
    Recorder r{{}, "x"};
    NewtonBodySetUserData(b, &r);
    NewtonBodySetTransformCallback(b, recTransform);
    const float v[3] = {1, 0, 0};
    NewtonBodySetVelocity(b, v);
    w.step(2);
    // Two steps give two transform entries. No force callback was set, and its absence must not
    // keep the transform callback from running.
    std::vector<std::string> expect{"transform x", "transform x"};
    EXPECT_EQ(r.events, expect);
}

TEST(Callbacks, TransformIsInTheBodyFrameWithAnOffsetCentre)
{
    World w;
    NewtonBody* b = makeBox(w.world, 0.5f, 1);
    const float start[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1};
    NewtonBodySetMatrix(b, start);
    const float centre[3] = {0, 1, 0};
    NewtonBodySetCentreOfMass(b, centre);
    // Moving the centre of mass must not change the reported matrix, which describes the body's
    // origin and not its centre.
    Math::Matrix m = matrixOf(b);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(m.m[i], start[i]) << i;
    // Spinning about z, the centre of mass (3, 5, 5) stays where it is and
    // the body's own origin circles around it.
    const float omega[3] = {0, 0, 1.5707964f};
    // This is a quarter turn per second, and 120 steps make one second. The origin starts 1 m
    // below the centre, at (3, 4, 5), and ends near (4, 5, 5), a little short of that because of
    // drag.
    NewtonBodySetOmega(b, omega);
    NewtonBodySetAutoFreeze(b, 0);
    for (int i = 0; i < 120; ++i)
        w.step();
    m = matrixOf(b);
    // Takes the centre of mass from body to world coordinates; it must still be at (3, 5, 5).
    Math::Vector c = m * Math::Vector(0, 1, 0);
    EXPECT_NEAR(c.x, 3, 1e-3f);
    EXPECT_NEAR(c.y, 5, 1e-3f);
    EXPECT_NEAR(c.z, 5, 1e-3f);
    EXPECT_GT(std::fabs(m.m[12] - 3), 0.3f); // the origin has moved
}

// ---- activation -------------------------------------------------------------

void pullDown(const NewtonBody* b)
{
    // The mass is read back so that the force equals the weight. Bodies of any mass then fall at
    // 9.81 m/s².
    float mass, ix, iy, iz;
    NewtonBodyGetMassMatrix(b, &mass, &ix, &iy, &iz);
    const float f[3] = {0, -9.81f * mass, 0};
    NewtonBodySetForce(b, f);
}

TEST(Activation, NewBodyReportsActiveAtOnceThenRestThenWakes)
{
    World w;
    PhysicTest::flatGround(w.world, 20, 0, 12);
    NewtonBody* b = makeBox(w.world, 0.5f, 1);
    // The half height is 0.5, so a start at 0.6 leaves a drop of 0.1 m, and the box has most of
    // the 6 s to settle.
    const float start[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0.6f, 0, 1};
    NewtonBodySetMatrix(b, start);
    Recorder r{{}, "b"};
    NewtonBodySetUserData(b, &r);
    NewtonBodySetAutoactiveCallback(b, recActive);
    // No step has run yet, so the report comes from registering the callback. The user data must
    // be set before that, as recActive reads it at once.
    ASSERT_EQ(r.events, std::vector<std::string>{"active b 1"});
    NewtonBodySetForceAndTorqueCallback(b, pullDown);
    w.step(120 * 6);
    ASSERT_EQ(r.events, (std::vector<std::string>{"active b 1", "active b 0"}));
    EXPECT_EQ(NewtonBodyGetSleepState(b), 0);
    const float v[3] = {0, 2, 0};
    NewtonBodySetVelocity(b, v);
    w.step();
    EXPECT_EQ(r.events.back(), "active b 1");
    // Three entries in all: a report comes with a change of state, not with each step.
    EXPECT_EQ(r.events.size(), 3u);
    // Setting the matrix wakes it as well.
    w.step(120 * 6);
    ASSERT_EQ(r.events.back(), "active b 0");
    NewtonBodySetMatrix(b, start);
    w.step();
    EXPECT_EQ(r.events.back(), "active b 1");
}

TEST(Activation, AutoFreezeOffKeepsTheBodyAwake)
{
    World w;
    PhysicTest::flatGround(w.world, 20, 0, 16);
    NewtonBody* b = makeBox(w.world, 0.5f, 1);
    const float start[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0.6f, 0, 1};
    NewtonBodySetMatrix(b, start);
    NewtonBodySetAutoFreeze(b, 0);
    Recorder r{{}, "b"};
    NewtonBodySetUserData(b, &r);
    NewtonBodySetAutoactiveCallback(b, recActive);
    NewtonBodySetForceAndTorqueCallback(b, pullDown);
    w.step(120 * 6);
    // The same drop puts the box to sleep in the test above. With auto freeze off, the report from
    // registration stays the only one.
    EXPECT_EQ(r.events, std::vector<std::string>{"active b 1"});
    EXPECT_EQ(NewtonBodyGetSleepState(b), 1);
}

class GroundStride : public ::testing::TestWithParam<int> {};

TEST_P(GroundStride, BoxRestsOnTreeTerrain)
{
    World w;
    // The parameter is the number of bytes from one vertex to the next: 12 for three packed
    // floats, 16 for three and a gap. A reader that assumed 12 would build the wrong ground from
    // the second form.
    PhysicTest::flatGround(w.world, 50, 2, GetParam());
    NewtonBody* b = makeBox(w.world, 0.5f, 10);
    const float start[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 6, -2, 1};
    NewtonBodySetMatrix(b, start);
    NewtonBodySetForceAndTorqueCallback(b, pullDown);
    w.step(120 * 4);
    Math::Matrix m = matrixOf(b);
    // The ground lies at 2 and the half height is 0.5, so the box rests at 2.5. Falling there from
    // 6 takes about 0.85 s of the 4 s.
    EXPECT_NEAR(m.m[13], 2.5f, 0.03f);
    EXPECT_NEAR(m.m[12], 1, 0.05f);
    EXPECT_NEAR(m.m[5], 1, 1e-3f); // still upright
    EXPECT_NEAR(velocityOf(b).y, 0, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Strides, GroundStride, ::testing::Values(12, 16));

TEST(Ground, FastThinBodyDoesNotTunnelThroughTheTerrain)
{
    World w;
    PhysicTest::flatGround(w.world, 200, 0, 12);
    NewtonCollision* cyl = NewtonCreateCylinder(w.world, 0.0813710019f, 1.55578697f, nullptr);
    NewtonBody* b = NewtonCreateBody(w.world, cyl);
    NewtonReleaseCollision(w.world, cyl);
    NewtonBodySetMassMatrix(b, 100, 1, 20, 20);
    const float start[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 5, 0, 1};
    NewtonBodySetMatrix(b, start);
    const float v[3] = {30, -160, 0};
    // At 160 m/s the body drops 1.33 m per step, but it is only about 0.16 m thick. Starting at 5,
    // it would pass the ground during the fourth step without touching it at either end of that
    // step.
    NewtonBodySetVelocity(b, v);
    w.step(60);
    EXPECT_GT(matrixOf(b).m[13], -0.5f);
}

// ---- joints -----------------------------------------------------------------

// Keeps the body's origin on the world's x axis: rows along y and z.
void onXAxisOf(const NewtonJoint* j, const NewtonBody* child)
{
    float m[16];
    NewtonBodyGetMatrix(child, m);
    const float onChild[3] = {m[12], m[13], m[14]};
    // The target point takes the body's own x, so motion along the axis is never opposed. A body
    // at (3, 0.1, -0.2) is off by 0.1 in the y row and by -0.2 in the z row, and the solver works
    // to remove both.
    const float onLine[3] = {m[12], 0, 0};
    const float y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    NewtonUserJointAddLinearRow(j, onChild, onLine, y);
    NewtonUserJointAddLinearRow(j, onChild, onLine, z);
}

// The body comes from the joint's user data, so that must be set before the first step calls this.
void onXAxis(const NewtonJoint* j) { onXAxisOf(j, static_cast<const NewtonBody*>(NewtonJointGetUserData(j))); }

int jointDestroyed = 0;
void countJointDestroyed(const NewtonJoint*) { ++jointDestroyed; }

TEST(Joint, HoldsAPointOnALine)
{
    World w;
    NewtonBody* b = makeBox(w.world, 0.5f, 5);
    NewtonBodySetAutoFreeze(b, 0);
    NewtonBodySetForceAndTorqueCallback(b, pullDown);
    // The 2 is the largest number of rows the callback may add, and onXAxisOf adds two. With a
    // null parent the joint ties the body to the world.
    NewtonJoint* j = NewtonConstraintCreateUserJoint(w.world, 2, onXAxis, b, nullptr);
    ASSERT_NE(j, nullptr);
    NewtonJointSetUserData(j, b);
    const float v[3] = {2, 0, 1};
    NewtonBodySetVelocity(b, v);
    w.step(240);
    Math::Matrix m = matrixOf(b);
    // At 2 m/s for 2 s the body would travel 4 m; the bound of 3 leaves room for drag. The
    // starting speed of 1 m/s along z has to be taken out by the joint.
    EXPECT_GT(m.m[12], 3); // free along the line
    EXPECT_NEAR(m.m[13], 0, 0.02f); // held against gravity
    EXPECT_NEAR(m.m[14], 0, 0.02f);
    jointDestroyed = 0;
    NewtonJointSetDestructor(j, countJointDestroyed);
    NewtonDestroyBody(w.world, b); // takes its joints with it
    EXPECT_EQ(jointDestroyed, 1);
}

TEST(Joint, DestroyedJointLetsGo)
{
    World w;
    NewtonBody* b = makeBox(w.world, 0.5f, 5);
    NewtonBodySetForceAndTorqueCallback(b, pullDown);
    NewtonJoint* j = NewtonConstraintCreateUserJoint(w.world, 2, onXAxis, b, nullptr);
    NewtonJointSetUserData(j, b);
    w.step(60);
    EXPECT_NEAR(matrixOf(b).m[13], 0, 0.02f);
    jointDestroyed = 0;
    NewtonJointSetDestructor(j, countJointDestroyed);
    // Clearing the destructor must work, so the count stays at 0 when the joint is destroyed
    // below.
    NewtonJointSetDestructor(j, nullptr);
    // onXAxis would now hand a null body to onXAxisOf, so no step may run between this line and
    // the destruction of the joint.
    NewtonJointSetUserData(j, nullptr);
    NewtonDestroyJoint(w.world, j);
    EXPECT_EQ(jointDestroyed, 0);
    w.step(60);
    // Half a second of free fall from rest covers about 1.2 m, so the body is below -1 only if the
    // joint stopped holding it at once.
    EXPECT_LT(matrixOf(b).m[13], -1);
}

struct Suicidal {
    NewtonWorld* world;
    NewtonBody* child;
    // Null means that the joint destroys itself; otherwise the callback destroys this body, and
    // the joint goes with it.
    NewtonBody* victim = nullptr;
    int submits = 0;
};

void destroyInSubmit(const NewtonJoint* j)
{
    Suicidal* s = static_cast<Suicidal*>(NewtonJointGetUserData(j));
    ++s->submits;
    // The rows go in before the destruction, so the step is left holding rows of a joint that no
    // longer exists. After the destroy call, neither the joint nor a destroyed body may be used
    // here.
    onXAxisOf(j, s->child);
    if (s->submits == 3) {
        if (s->victim)
            NewtonDestroyBody(s->world, s->victim); // takes this joint with it
        else
            NewtonDestroyJoint(s->world, j);
    }
}

TEST(Joint, MayDestroyItselfOrItsBodyWhileSubmitting)
{
    for (bool viaBody : {false, true}) {
        World w;
        NewtonBody* b = makeBox(w.world, 0.5f, 5);
        NewtonBodySetAutoFreeze(b, 0);
        NewtonBodySetForceAndTorqueCallback(b, pullDown);
        Suicidal s{w.world, b, viaBody ? b : nullptr};
        NewtonJoint* j = NewtonConstraintCreateUserJoint(w.world, 2, destroyInSubmit, b, nullptr);
        NewtonJointSetUserData(j, &s);
        jointDestroyed = 0;
        NewtonJointSetDestructor(j, countJointDestroyed);
        w.step(10);
        // Ten steps run, but the callback must not be called again after the third submit, when
        // the joint was destroyed.
        EXPECT_EQ(s.submits, 3);
        // Both ways of destruction must run the joint's destructor exactly once. They differ only
        // in the body count: 1 if the joint alone went, 0 if the body did.
        EXPECT_EQ(jointDestroyed, 1);
        EXPECT_EQ(NewtonWorldGetBodyCount(w.world), viaBody ? 0 : 1);
    }
}

// ---- world ------------------------------------------------------------------

int leftWorld = 0;
float leftAtX = 0;
void onLeave(const NewtonBody* b)
{
    ++leftWorld;
    float m[16];
    NewtonBodyGetMatrix(b, m);
    // Keeps the x position at the time of the report, to be compared with the box limit and with
    // the final position.
    leftAtX = m[12];
}

TEST(WorldSize, LeavingTheBoxIsReportedOnce)
{
    World w;
    const float lo[3] = {-1500, -50, -1500}, hi[3] = {1500, 1500, 1500};
    NewtonSetWorldSize(w.world, lo, hi);
    NewtonSetBodyLeaveWorldEvent(w.world, onLeave);
    NewtonBody* b = makeBox(w.world, 0.5f, 1);
    NewtonBodySetAutoFreeze(b, 0);
    const float start[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1490, 0, 0, 1};
    NewtonBodySetMatrix(b, start);
    // 120 m/s is 1 m per step, so from 1490 the body passes the limit of 1500 after a little over
    // ten steps and spends the rest of the 60 outside.
    const float v[3] = {120, 0, 0};
    NewtonBodySetVelocity(b, v);
    leftWorld = 0;
    w.step(60);
    // The body stays outside for many steps, so a count of 1 shows that the event marks the
    // crossing and is not repeated.
    EXPECT_EQ(leftWorld, 1);
    EXPECT_GT(leftAtX, 1500);
    EXPECT_GT(matrixOf(b).m[12], leftAtX); // still simulated
}

} // namespace
