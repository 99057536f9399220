/*
 * Checks how a Physic::Body object and its kit body share one lifetime and pass state to each
 * other. Vehicle is a falling cube that records the calls it receives in a Counters owned by the
 * test, and can delete itself from inside a chosen callback. In a step the force callback reaches
 * UpdatePhysics, then the new matrix arrives through SetMatrix; ActiveChanged reports freezing.
 * The tests delete objects before, during and after stepping, then compare call counts and the
 * number of bodies left in the world.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/Math.h"
#include "physic/Body.h"
#include "physic/Newton.h"
#include "TestWorld.h"

namespace {

// Lives outside the Vehicle because it is read after the object is gone, and the destructor itself
// writes to it. It must therefore be declared so that it outlives the Vehicle.
struct Counters {
    int destroyed = 0;
    int updates = 0;
    int setMatrix = 0;
    std::vector<bool> active;
    std::vector<float> steps;
};

// What the game's vehicles do, reduced to what the binding needs: a cube
// with gravity, and configurable ways of ending its own life.
class Vehicle : public Physic::Body {
public:
    enum class Suicide { Never, InUpdate, WhenFrozen, InTransform };

    // With physics false the world is not touched and body stays null. SetCallbacks comes last,
    // when shape, mass and inertia are in place.
    Vehicle(NewtonWorld* world, Counters& counters, Suicide suicide = Suicide::Never, bool physics = true)
        : counters(counters), suicide(suicide)
    {
        if (!physics)
            return;
        const float h = 0.5f;
        float pts[24];
        for (int i = 0; i < 8; ++i) {
            // The three low bits of i pick the sign of each coordinate: i = 5 gives (h, -h, h).
            pts[3 * i] = i & 1 ? h : -h;
            pts[3 * i + 1] = i & 2 ? h : -h;
            pts[3 * i + 2] = i & 4 ? h : -h;
        }
        NewtonCollision* shape = NewtonCreateConvexHull(world, 8, pts, 12, nullptr);
        float centre[4];
        NewtonConvexCollisionCalculateInertialMatrix(shape, &inertia.x, centre);
        mass = 2;
        inertia *= mass;
        body = NewtonCreateBody(world, shape);
        NewtonReleaseCollision(world, shape);
        NewtonBodySetMassMatrix(body, mass, inertia.x, inertia.y, inertia.z);
        SetCallbacks();
    }
    ~Vehicle() override { ++counters.destroyed; }

    void UpdatePhysics(float t) override
    {
        ++counters.updates;
        counters.steps.push_back(t);
        // After delete this no member may be touched, so the function returns at once and sets no
        // force.
        if (suicide == Suicide::InUpdate && counters.updates == 3) {
            delete this;
            return;
        }
        const float f[3] = {0, -9.81f * mass, 0};
        NewtonBodySetForce(body, f);
    }
    void SetMatrix(float const* m) override
    {
        ++counters.setMatrix;
        // The base class stores the matrix first; the deletion has to be the last thing done with
        // the object.
        Body::SetMatrix(m);
        if (suicide == Suicide::InTransform && counters.setMatrix == 2)
            delete this;
    }
    void ActiveChanged(bool active) override
    {
        counters.active.push_back(active);
        if (suicide == Suicide::WhenFrozen && !active)
            delete this;
    }

    Counters& counters;
    Suicide suicide;
};

using PhysicTest::World;

TEST(PhysicBody, DeletingTheObjectDestroysTheKitBodyOnce)
{
    World w;
    Counters c;
    Vehicle* b = new Vehicle(w.world, c);
    EXPECT_EQ(NewtonWorldGetBodyCount(w.world), 1);
    delete b;
    // Counting exactly one destruction shows that removing the kit body does not delete the object
    // a second time.
    EXPECT_EQ(c.destroyed, 1);
    EXPECT_EQ(NewtonWorldGetBodyCount(w.world), 0);
    w.step(3);
    EXPECT_EQ(c.updates, 0);
}

TEST(PhysicBody, WithoutAKitBodyItCanBeDestroyed)
{
    Counters c;
    Vehicle* b = new Vehicle(nullptr, c, Vehicle::Suicide::Never, false);
    EXPECT_EQ(b->GetBody(), nullptr);
    delete b;
    EXPECT_EQ(c.destroyed, 1);
}

TEST(PhysicBody, ANewBodyReportsActiveAtOnce)
{
    World w;
    Counters c;
    // Declared after the World, so it is deleted first. The other way round the world would delete
    // the bound object and the pointer would delete it again.
    std::unique_ptr<Vehicle> owned(new Vehicle(w.world, c));
    EXPECT_EQ(c.active, std::vector<bool>{true});
}

TEST(PhysicBody, SetMatrixTouchesOnlyTheObject)
{
    World w;
    Counters c;
    std::unique_ptr<Vehicle> owned(new Vehicle(w.world, c));
    Vehicle& b = *owned;
    Math::Matrix moved = Math::EulerMatrix(0, 30, 0, 5, 6, 7, Math::Degrees);
    b.SetMatrix(moved.m);
    EXPECT_EQ(b.GetMatrix().m[13], 6);
    float kit[16];
    NewtonBodyGetMatrix(b.GetBody(), kit);
    // SetMatrix carries the kit's report to the object. The kit body must keep its identity
    // matrix, while SetPosition is the call that moves both.
    EXPECT_EQ(kit[13], 0);
    EXPECT_EQ(kit[0], 1);
}

TEST(PhysicBody, SetPositionMovesTheKitBodyAndTheStepFollows)
{
    World w;
    Counters c;
    std::unique_ptr<Vehicle> owned(new Vehicle(w.world, c));
    Vehicle& b = *owned;
    Math::Matrix placed = Math::EulerMatrix(0, 90, 0, 1, 100, 3, Math::Degrees);
    b.SetPosition(placed);
    float kit[16];
    NewtonBodyGetMatrix(b.GetBody(), kit);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(kit[i], placed.m[i], 1e-6f);
    w.step(12);
    EXPECT_EQ(c.updates, 12);
    EXPECT_EQ(c.setMatrix, 12);
    EXPECT_LT(b.GetMatrix().m[13], 100); // falling under its own gravity
    // A quarter turn about y puts -1 in element 2; it must survive the fall, as gravity alone
    // applies no torque.
    EXPECT_NEAR(b.GetMatrix().m[2], -1, 1e-5f);
}

TEST(PhysicBody, ForceCallbackPassesTheFixedStepWhateverTheUpdate)
{
    World w;
    Counters c;
    std::unique_ptr<Vehicle> owned(new Vehicle(w.world, c));
    NewtonUpdate(w.world, 1.0f / 60);
    NewtonUpdate(w.world, 0.25f);
    // Each NewtonUpdate makes one step of 1/120 s, whether it is given 1/60 or 0.25.
    ASSERT_EQ(c.steps.size(), 2u);
    EXPECT_EQ(c.steps[0], 0.0083333338f);
    EXPECT_EQ(c.steps[1], 0.0083333338f);
}

TEST(PhysicBody, DestroysItselfInsideItsForceCallback)
{
    World w;
    Counters c, other;
    // The pointer is not kept, since the object deletes itself in its third force callback.
    new Vehicle(w.world, c, Vehicle::Suicide::InUpdate);
    Vehicle* neighbour = new Vehicle(w.world, other);
    w.step(6);
    EXPECT_EQ(c.destroyed, 1);
    EXPECT_EQ(c.updates, 3);
    EXPECT_EQ(c.setMatrix, 2); // no transform report after its death
    EXPECT_EQ(other.updates, 6);
    EXPECT_EQ(NewtonWorldGetBodyCount(w.world), 1);
    delete neighbour;
}

TEST(PhysicBody, DestroysItselfInsideItsTransformCallback)
{
    World w;
    Counters c;
    new Vehicle(w.world, c, Vehicle::Suicide::InTransform);
    w.step(5);
    EXPECT_EQ(c.destroyed, 1);
    // The second matrix report ends the object, so the remaining three steps must not call it.
    EXPECT_EQ(c.updates, 2);
    EXPECT_EQ(NewtonWorldGetBodyCount(w.world), 0);
}

TEST(PhysicBody, DestroysItselfWhenItFreezes)
{
    World w;
    PhysicTest::flatGround(w.world, 50, 0);
    Counters c;
    Vehicle* b = new Vehicle(w.world, c, Vehicle::Suicide::WhenFrozen);
    // The cube's half edge is 0.5, so it starts 5 cm above the ground and soon comes to rest. The
    // loop below allows ten seconds and stops at the deletion, after which b is dangling.
    b->SetPosition(Math::Matrix(Math::Vector(0, 0.55f, 0)));
    for (int i = 0; i < 120 * 10 && c.destroyed == 0; ++i)
        w.step();
    EXPECT_EQ(c.destroyed, 1);
    EXPECT_EQ(c.active, (std::vector<bool>{true, false}));
    w.step(10);
    EXPECT_EQ(NewtonWorldGetBodyCount(w.world), 1); // the ground
}

// Deletes another body from inside its own force callback.
class Killer : public Vehicle {
public:
    Killer(NewtonWorld* w, Counters& c, Physic::Body* victim) : Vehicle(w, c), victim(victim) {}
    void UpdatePhysics(float t) override
    {
        Vehicle::UpdatePhysics(t);
        delete victim;
        // Clearing the pointer makes the delete in later steps a harmless delete of null.
        victim = nullptr;
    }
    Physic::Body* victim;
};

TEST(PhysicBody, DestroysAnotherBodyInsideACallback)
{
    World w;
    Counters kc, vc;
    Vehicle* victim = new Vehicle(w.world, vc);
    std::unique_ptr<Killer> killer(new Killer(w.world, kc, nullptr));
    // Bodies are stepped in order of creation: victim, killer, early, then early's own victim. In
    // the first step the first victim gets one update before it is deleted, and the last one gets
    // none.
    killer->victim = victim; // the victim comes first and was already stepped
    std::unique_ptr<Killer> early(new Killer(w.world, kc, nullptr));
    Counters lc;
    early->victim = new Vehicle(w.world, lc); // comes after its killer: never stepped
    w.step(3);
    EXPECT_EQ(vc.destroyed, 1);
    EXPECT_EQ(vc.updates, 1);
    EXPECT_EQ(lc.destroyed, 1);
    EXPECT_EQ(lc.updates, 0);
    EXPECT_EQ(NewtonWorldGetBodyCount(w.world), 2);
}

TEST(PhysicBody, WorldDestructionDeletesObjectsStillBound)
{
    Counters c;
    {
        World w;
        // Nothing here deletes these two; the world does so when the block ends, while c is still
        // alive to count it.
        new Vehicle(w.world, c);
        new Vehicle(w.world, c);
        w.step(2);
    }
    EXPECT_EQ(c.destroyed, 2);
}

} // namespace
