// The layer's damping must keep the game's helicopters flyable and bounded.
// The flight model adds a force that grows with the square of the speed, so
// without enough drag a helicopter would run away. These bodies fly the
// helicopter's force rule with the installed helicopters' own constants and
// collision shapes, read from the built resources directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Math.h"
#include "os/Path.h"
#include "physic/Newton.h"
#include "res/VTLMFile.h"
#include "TestWorld.h"
#include "xml/Document.h"

namespace {

// One installed helicopter: its data.xml's physics and rotor offsets, and
// its model, whose collision parts are the body's shape.
struct Design {
    std::string name;
    float mass = 0, maxLift = 0, handlingForce = 0, heckRotorForce = 0;
    Math::Vector mainRotor, heckRotor;
    std::string model;
};

// Throws on a missing or repeated element, so a changed description fails loudly and does not
// leave default zeros in the design. The attributes come back by reference, so the document has to
// stay alive while they are read.
const XML::AttributeArray& only(XML::Element* root, const wchar_t* name)
{
    XML::ElementArray& found = root->Children(name);
    if (found.count() != 1)
        throw std::runtime_error("the description needs exactly one of each element it is read for");
    return found.Get(0)->Attribs();
}

Design installedDesign(const std::string& id)
{
    const char* resources = std::getenv("VORTELIA_RESOURCES");
    if (!resources)
        throw std::runtime_error("VORTELIA_RESOURCES must name the built resources directory");
    const std::string dir = std::string(resources) + "/helicopters/" + id;
    XML::Document doc((dir + "/data.xml").c_str());
    Design d;
    d.name = id;
    const Math::Vector origin(0, 0, 0, 1);
    const XML::AttributeArray& physics = only(doc.root, L"physics");
    d.mass = physics.Float(L"mass", 0);
    d.maxLift = physics.Float(L"maxLift", 0);
    d.handlingForce = physics.Float(L"handlingForce", 0);
    d.heckRotorForce = physics.Float(L"heckRotorForce", 0);
    d.mainRotor = only(doc.root, L"mainRotor").Vector(L"offset", origin);
    d.heckRotor = only(doc.root, L"heckRotor").Vector(L"offset", origin);
    // The name is narrowed one character at a time, which holds for ASCII file names.
    const std::wstring& mesh = only(doc.root, L"mesh")[L"src"];
    d.model = dir + "/" + std::string(mesh.begin(), mesh.end());
    return d;
}

// Torque of force f applied at offset r from the body's origin. For example r = (2, 0, 0) and f =
// (0, 0, -3) give (0, 6, 0), a pure yaw.
Math::Vector cross(const Math::Vector& r, const Math::Vector& f)
{
    return Math::Vector(r.y * f.z - r.z * f.y, r.z * f.x - r.x * f.z, r.x * f.y - r.y * f.x);
}

// Ties one kit body to the helicopter's inputs. The body keeps this object's address as user data
// and d points at the caller's design, so a Heli must not be copied or moved once built, and both
// must outlive the last step of the world.
struct Heli {
    const Design* d;
    NewtonBody* body = nullptr;
    Math::Matrix start, current;
    float lift = 0, heck = 0, xFactor = 0, yFactor = 0, handling = 1;
    float lowest = 1e9f; // the shape's lowest point in the body's own frame

    // Called by the kit for a step: sums the rotor forces and their torques in the body's frame,
    // adds the speed term, then turns both sums into world axes with the last reported matrix.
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
        // The term grows with the square of the speed and pushes along the motion: at n = 10 it is
        // 10 * 0.1935 * 10 * 8, about 155 N. The 0.001 in the next line keeps the division defined
        // for a body at rest.
        float k = ((n * 0.1935f) * n) * 8;
        F += k * (u / (n + 0.001f));
        F = h.current.rotateVector(F);
        T = h.current.rotateVector(T);
        // Weight is added after the rotation because it acts along the world's y axis however far
        // the body is tilted.
        F.y += -9.81f * d.mass;
        NewtonBodySetForce(b, &F.x);
        NewtonBodySetTorque(b, &T.x);
    }
    // Stores the reported matrix, which the next force call uses to turn the body's forces into
    // world axes.
    static void transform(const NewtonBody* b, const float* m)
    {
        static_cast<Heli*>(NewtonBodyGetUserData(b))->current = Math::Matrix(m);
    }

    Heli(NewtonWorld* w, const Design& design) : d(&design)
    {
        OS::Path path(d->model.c_str());
        Res::VTLMFile model(&path);
        // The shape is only needed until the body holds it, so it is released right after
        // NewtonCreateBody.
        NewtonCollision* shape = model.GetCollision(w);
        for (const Res::VTLMFile::Collision& part : model.collisions)
            for (std::size_t i = 1; i < part.points.size(); i += 3)
                lowest = std::min(lowest, part.points[i]);
        Math::Vector inertia, centre;
        NewtonConvexCollisionCalculateInertialMatrix(shape, &inertia.x, &centre.x);
        // The kit returns inertia per unit mass, so it must be scaled before it goes into the mass
        // matrix.
        inertia *= d->mass;
        body = NewtonCreateBody(w, shape);
        NewtonReleaseCollision(w, shape);
        NewtonBodySetMassMatrix(body, d->mass, inertia.x, inertia.y, inertia.z);
        centre.z = 0;
        NewtonBodySetCentreOfMass(body, &centre.x);
        start = current = Math::Matrix(Math::Vector(0, 500, 0));
        NewtonBodySetMatrix(body, start.m);
        // User data is set before the callbacks, since both of them cast it to a Heli without a
        // check.
        NewtonBodySetUserData(body, this);
        NewtonBodySetTransformCallback(body, transform);
        NewtonBodySetForceAndTorqueCallback(body, force);
        // A hovering or landed helicopter is almost still. Freezing is turned off so that it is
        // not put to rest while a test still changes its inputs or measures it.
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

// The shipped helicopters, light to heavy.
const char* const kHelicopters[] = {"kestrel", "hornet", "goliath"};

class Flight : public ::testing::TestWithParam<const char*> {
protected:
    // The design is read afresh for each test; an exception thrown here is reported by googletest
    // as that test's failure.
    void SetUp() override { design = installedDesign(GetParam()); }

    Design design;
};

TEST_P(Flight, HoversAtHalfLift)
{
    World w;
    Heli h(w.world, design);
    h.lift = 0.5f; // maxLift is twice the weight
    w.seconds(10);
    // Lift and weight cancel, so any mismatch between them adds up over ten seconds and shows as a
    // drift from the starting height of 500.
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
        // A new world and helicopter for each case keep the speed and attitude of one case out of
        // the next.
        World w;
        Heli h(w.world, design);
        h.lift = c.lift, h.heck = c.heck, h.xFactor = c.x, h.yFactor = c.y;
        float top = 0, topSpin = 0;
        // A runaway needs time to build up, so the inputs are held for two minutes and the peaks
        // are taken from one sample a second.
        for (int s = 0; s < 120; ++s) {
            w.seconds(1);
            top = std::max(top, h.speed());
            topSpin = std::max(topSpin, h.spin());
        }
        SCOPED_TRACE(testing::Message() << "lift " << c.lift << " heck " << c.heck << " x " << c.x << " y " << c.y);
        EXPECT_LT(top, 80); // m/s
        EXPECT_LT(topSpin, 8); // rad/s, at the highest handling factor
        // std::max(top, NaN) returns top, so a NaN speed would slip past both limits above; the
        // position check catches it.
        EXPECT_TRUE(std::isfinite(h.current.m[12]));
    }
}

TEST_P(Flight, FallsAndClimbsAtAModestTopSpeed)
{
    // With maxLift at twice the weight, a level helicopter has one weight of net force downward at
    // lift 0 and one upward at lift 1, so the same speed limits serve both directions.
    for (float lift : {0.0f, 1.0f}) {
        World w;
        Heli h(w.world, design);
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
    Heli h(w.world, design);
    h.lift = 0.5f;
    h.handling = 0.5f;
    h.xFactor = 1;
    w.seconds(1);
    const float rate = h.spin();
    EXPECT_GT(rate, 0.15f); // about 9 degrees per second at least
    EXPECT_LT(rate, 1.6f);  // and under 90
    h.xFactor = 0;
    w.seconds(4);
    // The limit is 5 percent of the reached rate plus a small floor: a rate of 0.6 allows 0.04
    // rad/s. The floor keeps the check from becoming too strict for a slow turner.
    EXPECT_LT(h.spin(), 0.05f * rate + 0.01f);
}

TEST_P(Flight, TailRotorYawsAtAFlyableRate)
{
    World w;
    Heli h(w.world, design);
    h.lift = 0.5f;
    h.handling = 0.5f;
    h.heck = 1;
    w.seconds(2);
    float omega[3];
    NewtonBodyGetOmega(h.body, omega);
    // Only the yaw component counts here. Its sign follows the side on which the tail rotor's
    // offset lies, hence the absolute value.
    EXPECT_GT(std::fabs(omega[1]), 0.3f);
    EXPECT_LT(std::fabs(omega[1]), 3.2f);
}

TEST_P(Flight, LandsOnTheTerrainOnItsCabinFloor)
{
    World w;
    PhysicTest::flatGround(w.world, 100, 0);

    Heli h(w.world, design);
    // The force callback reads current before the first transform report, so the object's matrices
    // are moved together with the kit body's.
    h.start = h.current = Math::Matrix(Math::Vector(0, 4, 0));
    NewtonBodySetMatrix(h.body, h.start.m);
    // Lift carries 0.9 of the weight, leaving about 0.98 m/s² downward. Without damping a 4 m drop
    // would take about 2.9 seconds, so eight seconds leave time to come to rest.
    h.lift = 0.45f; // settles gently
    w.seconds(8);
    // The lowest point of the shape is the cabin's floor: the body's own
    // origin rests that high above the ground whatever its centre of mass.
    EXPECT_NEAR(h.current.m[13], -h.lowest, 0.06f);
    // Element 5 is the cosine of the tilt from upright; within 0.01 of 1 means less than about 8
    // degrees.
    EXPECT_NEAR(h.current.m[5], 1, 1e-2f);
    EXPECT_LT(h.speed(), 0.05f);
}

// The helicopter's id becomes part of the test name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Installed, Flight, ::testing::ValuesIn(kHelicopters),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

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
    // The lambda captures nothing, which lets it convert to the plain function pointer the kit
    // takes.
    NewtonBodySetForceAndTorqueCallback(b, [](const NewtonBody* body) {
        float v[3];
        NewtonBodyGetVelocity(body, v);
        float n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        float k = ((n * 0.1935f) * n) * 0.06f;
        // Thrust acts along world x, and the downward pull is 245.25 N, a quarter of the 981 N
        // weight. At 50 m/s the speed term adds only about 29 N.
        float f[3] = {3000 + k * v[0] / (n + 0.001f), k * v[1] / (n + 0.001f) - 0.25f * 981, 0};
        NewtonBodySetForce(body, f);
    });
    const float v0[3] = {50, 0, 0};
    NewtonBodySetVelocity(b, v0);
    w.seconds(5);
    float v[3];
    NewtonBodyGetVelocity(b, v);
    EXPECT_GT(v[0], 60); // still faster than at launch
    // Thrust alone gives 30 m/s², which would reach 200 m/s after five seconds, so staying under
    // 120 depends on the layer's damping.
    EXPECT_LT(v[0], 120);
}

} // namespace
