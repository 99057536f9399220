// The layer's damping must keep the game's helicopters flyable and bounded.
// The flight model adds a force that grows with the square of the speed, so
// without enough drag a helicopter would run away. These bodies use the
// helicopter's force rule on shapes and constants like the shipped ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "core/Math.h"
#include "physic/Newton.h"
#include "TestWorld.h"

namespace {

struct Design {
    const char* name;
    float mass, maxLift, handlingForce, heckRotorForce;
    Math::Vector mainRotor, heckRotor;
    Math::Vector cabinMin, cabinMax, tailMin, tailMax;
};

const Design kDesigns[] = {
    {"light", 900, 17658, 0.4f, 2200, {0, 1.35f, 0}, {-5.05f, 0.85f, 0.18f}, {-1.3f, -1.1f, -0.8f},
     {2.5f, 1.05f, 0.8f}, {-5.4f, 0.45f, -0.2f}, {-1.3f, 1.5f, 0.2f}},
    {"medium", 2400, 47088, 0.32f, 5200, {0, 2.05f, 0}, {-7.55f, 1.35f, 0.22f}, {-1.6f, -1.1f, -0.9f},
     {4.0f, 1.6f, 0.9f}, {-7.9f, 0.7f, -0.3f}, {-1.6f, 2.4f, 0.3f}},
    {"heavy", 4200, 82404, 0.22f, 9000, {0, 2.95f, 0}, {-10.2f, 2.3f, 0.32f}, {-3.2f, -1.3f, -1.5f},
     {5.0f, 2.45f, 1.5f}, {-10.8f, 1.4f, -0.4f}, {-3.2f, 3.4f, 0.4f}},
};

void PrintTo(const Design& d, std::ostream* os) { *os << d.name; }

NewtonCollision* boxHull(NewtonWorld* w, Math::Vector lo, Math::Vector hi)
{
    float p[24];
    for (int i = 0; i < 8; ++i) {
        p[3 * i] = i & 1 ? hi.x : lo.x;
        p[3 * i + 1] = i & 2 ? hi.y : lo.y;
        p[3 * i + 2] = i & 4 ? hi.z : lo.z;
    }
    return NewtonCreateConvexHull(w, 8, p, 12, nullptr);
}

Math::Vector cross(const Math::Vector& r, const Math::Vector& f)
{
    return Math::Vector(r.y * f.z - r.z * f.y, r.z * f.x - r.x * f.z, r.x * f.y - r.y * f.x);
}

struct Heli {
    const Design* d;
    NewtonBody* body = nullptr;
    Math::Matrix start, current;
    float lift = 0, heck = 0, xFactor = 0, yFactor = 0, handling = 1;

    static void force(const NewtonBody* b)
    {
        Heli& h = *static_cast<Heli*>(NewtonBodyGetUserData(b));
        const Design& d = *h.d;
        const float L = d.maxLift, H = d.handlingForce;
        Math::Vector f1(h.xFactor * L * H * h.handling, L * h.lift, h.yFactor * L * H * h.handling);
        Math::Vector f2(0, 0, -d.heckRotorForce * h.heck * h.handling);
        Math::Vector F(f1.x + f2.x, f1.y + f2.y, f1.z + f2.z);
        Math::Vector t1 = cross(d.mainRotor, f1), t2 = cross(d.heckRotor, f2);
        Math::Vector T(t1.x + t2.x, t1.y + t2.y, t1.z + t2.z);
        float v[3];
        NewtonBodyGetVelocity(b, v);
        Math::Vector u = h.start.unrotateVector(Math::Vector(v[0], v[1], v[2]));
        float n = u.length();
        float k = ((n * 0.1935f) * n) * 8;
        F += k * (u / (n + 0.001f));
        F = h.current.rotateVector(F);
        T = h.current.rotateVector(T);
        F.y += -9.81f * d.mass;
        NewtonBodySetForce(b, &F.x);
        NewtonBodySetTorque(b, &T.x);
    }
    static void transform(const NewtonBody* b, const float* m)
    {
        static_cast<Heli*>(NewtonBodyGetUserData(b))->current = Math::Matrix(m);
    }

    Heli(NewtonWorld* w, const Design& design) : d(&design)
    {
        NewtonCollision* parts[2] = {boxHull(w, d->cabinMin, d->cabinMax), boxHull(w, d->tailMin, d->tailMax)};
        NewtonCollision* shape = NewtonCreateCompoundCollision(w, 2, parts);
        NewtonReleaseCollision(w, parts[0]);
        NewtonReleaseCollision(w, parts[1]);
        Math::Vector inertia, centre;
        NewtonConvexCollisionCalculateInertialMatrix(shape, &inertia.x, &centre.x);
        inertia *= d->mass;
        body = NewtonCreateBody(w, shape);
        NewtonReleaseCollision(w, shape);
        NewtonBodySetMassMatrix(body, d->mass, inertia.x, inertia.y, inertia.z);
        centre.z = 0;
        NewtonBodySetCentreOfMass(body, &centre.x);
        start = current = Math::Matrix(Math::Vector(0, 500, 0));
        NewtonBodySetMatrix(body, start.m);
        NewtonBodySetUserData(body, this);
        NewtonBodySetTransformCallback(body, transform);
        NewtonBodySetForceAndTorqueCallback(body, force);
        NewtonBodySetAutoFreeze(body, 0);
    }

    float speed() const
    {
        float v[3];
        NewtonBodyGetVelocity(body, v);
        return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    }
    float spin() const
    {
        float w[3];
        NewtonBodyGetOmega(body, w);
        return std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    }
};

using PhysicTest::World;

class Flight : public ::testing::TestWithParam<Design> {};

TEST_P(Flight, HoversAtHalfLift)
{
    World w;
    Heli h(w.world, GetParam());
    h.lift = 0.5f; // maxLift is twice the weight
    w.seconds(10);
    EXPECT_NEAR(h.current.m[13], 500, 0.05f);
    EXPECT_LT(h.speed(), 0.01f);
}

struct Controls {
    float lift, heck, x, y;
};

TEST_P(Flight, EveryHeldInputStaysBounded)
{
    const Controls cases[] = {{0, 0, 0, 0},  {1, 0, 0, 0}, {1, 0, 1, 0},   {0, 1, 0, 0},
                              {1, 1, 1, 1}, {1, -1, -1, 1}, {0, 0, 1, 1}, {0.5f, 0, 0, -1}};
    for (const Controls& c : cases) {
        World w;
        Heli h(w.world, GetParam());
        h.lift = c.lift, h.heck = c.heck, h.xFactor = c.x, h.yFactor = c.y;
        float top = 0, topSpin = 0;
        for (int s = 0; s < 120; ++s) {
            w.seconds(1);
            top = std::max(top, h.speed());
            topSpin = std::max(topSpin, h.spin());
        }
        SCOPED_TRACE(testing::Message() << "lift " << c.lift << " heck " << c.heck << " x " << c.x << " y " << c.y);
        EXPECT_LT(top, 80); // m/s
        EXPECT_LT(topSpin, 8); // rad/s, at the highest handling factor
        EXPECT_TRUE(std::isfinite(h.current.m[12]));
    }
}

TEST_P(Flight, FallsAndClimbsAtAModestTopSpeed)
{
    for (float lift : {0.0f, 1.0f}) {
        World w;
        Heli h(w.world, GetParam());
        h.lift = lift;
        w.seconds(40);
        float a = h.speed();
        w.seconds(5);
        EXPECT_NEAR(h.speed(), a, 0.5f); // settled
        EXPECT_GT(a, 25);
        EXPECT_LT(a, 60);
    }
}

TEST_P(Flight, PitchInputTurnsAtAFlyableRateAndStopsWhenReleased)
{
    World w;
    Heli h(w.world, GetParam());
    h.lift = 0.5f;
    h.handling = 0.5f;
    h.xFactor = 1;
    w.seconds(1);
    const float rate = h.spin();
    EXPECT_GT(rate, 0.15f); // about 9 degrees per second at least
    EXPECT_LT(rate, 1.6f);  // and under 90
    h.xFactor = 0;
    w.seconds(4);
    EXPECT_LT(h.spin(), 0.05f * rate + 0.01f);
}

TEST_P(Flight, TailRotorYawsAtAFlyableRate)
{
    World w;
    Heli h(w.world, GetParam());
    h.lift = 0.5f;
    h.handling = 0.5f;
    h.heck = 1;
    w.seconds(2);
    float omega[3];
    NewtonBodyGetOmega(h.body, omega);
    EXPECT_GT(std::fabs(omega[1]), 0.3f);
    EXPECT_LT(std::fabs(omega[1]), 3.2f);
}

TEST_P(Flight, LandsOnTheTerrainOnItsCabinFloor)
{
    World w;
    PhysicTest::flatGround(w.world, 100, 0);

    Heli h(w.world, GetParam());
    h.start = h.current = Math::Matrix(Math::Vector(0, 4, 0));
    NewtonBodySetMatrix(h.body, h.start.m);
    h.lift = 0.45f; // settles gently
    w.seconds(8);
    // The lowest point of the shape is the cabin's floor: the body's own
    // origin rests that high above the ground whatever its centre of mass.
    EXPECT_NEAR(h.current.m[13], -GetParam().cabinMin.y, 0.06f);
    EXPECT_NEAR(h.current.m[5], 1, 1e-2f);
    EXPECT_LT(h.speed(), 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Designs, Flight, ::testing::ValuesIn(kDesigns),
                         [](const testing::TestParamInfo<Design>& info) { return std::string(info.param.name); });

TEST(MissileFlight, ThrustPhaseSpeedStaysBounded)
{
    // 3000 N on 100 kg from 50 m/s, with the missile's small velocity term.
    World w;
    NewtonCollision* cyl = NewtonCreateCylinder(w.world, 0.0813710019f, 1.55578697f, nullptr);
    Math::Vector inertia, centre;
    NewtonConvexCollisionCalculateInertialMatrix(cyl, &inertia.x, &centre.x);
    inertia *= 100;
    NewtonBody* b = NewtonCreateBody(w.world, cyl);
    NewtonReleaseCollision(w.world, cyl);
    NewtonBodySetMassMatrix(b, 100, inertia.x, inertia.y, inertia.z);
    NewtonBodySetForceAndTorqueCallback(b, [](const NewtonBody* body) {
        float v[3];
        NewtonBodyGetVelocity(body, v);
        float n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        float k = ((n * 0.1935f) * n) * 0.06f;
        float f[3] = {3000 + k * v[0] / (n + 0.001f), k * v[1] / (n + 0.001f) - 0.25f * 981, 0};
        NewtonBodySetForce(body, f);
    });
    const float v0[3] = {50, 0, 0};
    NewtonBodySetVelocity(b, v0);
    w.seconds(5);
    float v[3];
    NewtonBodyGetVelocity(b, v);
    EXPECT_GT(v[0], 60); // still faster than at launch
    EXPECT_LT(v[0], 120);
}

} // namespace
