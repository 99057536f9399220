// A locomotive on track pieces under the physics layer: held on the track
// while on a piece, free once it runs off one without neighbours, running
// either way along a piece and round a bend, and torn down in the one safe
// order whoever starts it.
#include "StaticObjectTestWorld.h"

#include "os/Path.h"
#include "physic/Body.h"
#include "world/RailCircularPiece.h"
#include "world/RailEMDF3.h"
#include "world/RailJoint.h"
#include "world/RailStraightPiece.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using namespace StaticObjectTest;
using Math::Matrix;
using Math::Vector;

float dot(const Vector& a, const Vector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

std::unique_ptr<Rail::StraightPiece> straight(TestWorld& w, const Matrix& at, float length)
{
    OS::Path model((resources() + "/maps/greenvale/track_straight.vtlm").c_str());
    return std::make_unique<Rail::StraightPiece>(w.get(), &model, at, length);
}

std::unique_ptr<Rail::CircularPiece> curve(TestWorld& w, const Matrix& at)
{
    OS::Path model((resources() + "/maps/greenvale/track_curve.vtlm").c_str());
    return std::make_unique<Rail::CircularPiece>(w.get(), &model, at, 50, 1.5707964f);
}

TEST(RailCar, HeldOnAStraightPieceUntilItRunsOffThenFree)
{
    TestWorld w(Mode::SinglePlayer, false);
    const Matrix track = Math::EulerMatrix(0, 0, 0, 0, 20, 0, Math::Degrees);
    auto piece = straight(w, track, 200);
    Rail::EMDF3 car(w.get(), track, piece.get());
    ASSERT_NE(car.GetJoint(), nullptr);
    EXPECT_EQ(car.GetJoint()->GetPiece(), piece.get());

    // 100 m to the end: about 1.5 s at 40 m/s and the drive's 29 m/s^2,
    // long enough for an unheld car to fall 10 m.
    int steps = 0;
    while (car.GetMatrix()(3, 0) < 95 && steps < 3 * 120) {
        w.step();
        ++steps;
        ASSERT_EQ(car.GetJoint()->GetPiece(), piece.get()) << "step " << steps;
    }
    const Matrix& on = car.GetMatrix();
    EXPECT_GT(steps, 120);
    EXPECT_NEAR(on(3, 1), 20, 0.05f);
    EXPECT_NEAR(on(3, 2), 0, 0.05f);
    EXPECT_GT(on(0, 0), 0.999f);
    EXPECT_GT(on(1, 1), 0.999f);

    w.step(30);
    EXPECT_EQ(car.GetJoint()->GetPiece(), nullptr);
    const float leftAt = car.GetMatrix()(3, 1);
    w.step(120);
    EXPECT_LT(car.GetMatrix()(3, 1), leftAt - 3);
    EXPECT_GT(car.GetMatrix()(3, 0), 150);
    EXPECT_EQ(car.GetJoint()->GetPiece(), nullptr) << "a car that left stays free";
}

TEST(RailPiece, ConnectJoinsTheFirstFreeEndsAndReplacesTheSecond)
{
    TestWorld w(Mode::Client, false);
    auto a = straight(w, Matrix(), 20), b = straight(w, Matrix(), 20), c = straight(w, Matrix(), 20),
         d = straight(w, Matrix(), 20);
    EXPECT_EQ(a->GetEndPiece(0), nullptr);
    EXPECT_EQ(a->GetEndPiece(1), nullptr);
    Rail::Piece::Connect(a.get(), b.get());
    Rail::Piece::Connect(a.get(), c.get());
    EXPECT_EQ(a->GetEndPiece(0), b.get());
    EXPECT_EQ(a->GetEndPiece(1), c.get());
    EXPECT_EQ(b->GetEndPiece(0), a.get());
    EXPECT_EQ(c->GetEndPiece(0), a.get());
    Rail::Piece::Connect(a.get(), d.get());
    EXPECT_EQ(a->GetEndPiece(0), b.get());
    EXPECT_EQ(a->GetEndPiece(1), d.get());
    EXPECT_EQ(d->GetEndPiece(0), a.get());
    a->SetEndPiece(2, c.get()); // there is no third end
    EXPECT_EQ(a->GetEndPiece(2), nullptr);
    EXPECT_EQ(a->GetEndPiece(1), d.get());
    a->SetEndPiece(0, nullptr);
    EXPECT_EQ(a->GetEndPiece(0), nullptr);
}

TEST(RailCar, PassesOntoTheConnectedPieceItRunsInto)
{
    TestWorld w(Mode::SinglePlayer, false);
    auto behind = straight(w, Math::EulerMatrix(0, 0, 0, -20, 20, 0, Math::Degrees), 20);
    auto start = straight(w, Math::EulerMatrix(0, 0, 0, 0, 20, 0, Math::Degrees), 20);
    auto ahead = straight(w, Math::EulerMatrix(0, 0, 0, 20, 20, 0, Math::Degrees), 20);
    // The piece ahead is the start's end 1: both ends are asked in turn.
    Rail::Piece::Connect(start.get(), behind.get());
    Rail::Piece::Connect(start.get(), ahead.get());
    Rail::EMDF3 car(w.get(), start->GetMatrix(), start.get());
    for (int i = 0; i < 240 && car.GetMatrix()(3, 0) < 15; ++i)
        w.step();
    ASSERT_GE(car.GetMatrix()(3, 0), 15);
    EXPECT_EQ(car.GetJoint()->GetPiece(), ahead.get());
    EXPECT_NEAR(car.GetMatrix()(3, 1), 20, 0.05f);
    // The last piece's only neighbour lies behind: past its end the car is free.
    for (int i = 0; i < 240 && car.GetMatrix()(3, 0) < 32; ++i)
        w.step();
    ASSERT_GE(car.GetMatrix()(3, 0), 32);
    EXPECT_EQ(car.GetJoint()->GetPiece(), nullptr);
}

TEST(RailCar, FacingAgainstTheTrackItRunsBackwardsAlongItWithoutTurning)
{
    TestWorld w(Mode::SinglePlayer, false);
    const Matrix track = Math::EulerMatrix(0, 0, 0, 0, 20, 0, Math::Degrees);
    auto piece = straight(w, track, 400);
    const Matrix start = Math::EulerMatrix(0, 180, 0, 0, 20, 0.3f, Math::Degrees);
    Rail::EMDF3 car(w.get(), start, piece.get());
    w.step(120);
    const Matrix& m = car.GetMatrix();
    EXPECT_EQ(car.GetJoint()->GetPiece(), piece.get());
    EXPECT_LT(m(3, 0), -40);
    EXPECT_NEAR(m(3, 1), 20, 0.05f);
    EXPECT_NEAR(m(3, 2), 0, 0.05f); // pulled onto the track line
    EXPECT_LT(m(0, 0), -0.999f);    // still facing against the track
}

TEST(RailCar, FollowsTheBendAndLeavesItAtItsEnd)
{
    TestWorld w(Mode::SinglePlayer, false);
    const Matrix centre = Math::EulerMatrix(0, 0, 0, 0, 20, 0, Math::Degrees);
    auto bend = curve(w, centre);
    // At the arc's start, heading into it (+z); its reference point lies
    // inside the rails so that its wheel sets 9 ahead and behind are on them.
    const float inside = std::sqrt(50.0f * 50.0f - 9.0f * 9.0f);
    const Matrix start = Math::EulerMatrix(0, -90, 0, inside, 20, 1, Math::Degrees);
    Rail::EMDF3 car(w.get(), start, bend.get());
    for (int i = 0; i < 50; ++i) {
        w.step();
        ASSERT_EQ(car.GetJoint()->GetPiece(), bend.get());
    }
    const Matrix& m = car.GetMatrix();
    const Vector p = m.row(3);
    EXPECT_NEAR(std::hypot(p.x, p.z), inside, 0.2f);
    EXPECT_NEAR(p.y, 20, 0.05f);
    EXPECT_GT(p.z, 10);
    // Heading along the arc, within a few degrees of right angles to the
    // way to the centre (the heading rows are soft and trail a little).
    EXPECT_NEAR(dot(m.row(0), Vector(p.x, 0, p.z).normalized()), 0, 0.06f);
    w.step(2 * 120);
    EXPECT_EQ(car.GetJoint()->GetPiece(), nullptr);
}

TEST(RailCar, CameraTrailsAboveAndBehind)
{
    TestWorld w(Mode::SinglePlayer, false);
    const Matrix track = Math::EulerMatrix(0, 0, 0, 0, 20, 0, Math::Degrees);
    auto piece = straight(w, track, 1000);
    Rail::EMDF3 car(w.get(), track, piece.get());
    Vector eye;
    car.GetCameraPosition(eye);
    EXPECT_EQ(eye.x, 0);
    EXPECT_EQ(eye.y, 0);
    w.step(240);
    car.GetCameraPosition(eye);
    const Vector p = car.GetMatrix().row(3);
    EXPECT_NEAR(eye.y, p.y + 10, 0.5f);
    EXPECT_LT(eye.x, p.x - 10);
    EXPECT_NEAR(eye.z, 0, 0.1f);
}

TEST(RailCar, OnAClientItIsOnlyShown)
{
    TestWorld w(Mode::Client);
    ASSERT_EQ(w.physics(), nullptr);
    const Matrix at = Math::EulerMatrix(0, 0, 0, 5, 20, 0, Math::Degrees);
    auto piece = straight(w, at, 20);
    EXPECT_EQ(piece->GetBody(), nullptr);
    Rail::EMDF3 car(w.get(), at, piece.get());
    EXPECT_EQ(car.GetBody(), nullptr);
    EXPECT_EQ(car.GetJoint(), nullptr);
    ASSERT_NE(car.GetDrawable(), nullptr);
    EXPECT_TRUE(isDrawn(*w.renderer(), car.GetDrawable()));
    EXPECT_EQ(car.GetMatrix()(3, 0), 5);
}

TEST(RailCar, AJointOnAClientIsRefused)
{
    TestWorld w(Mode::Client, false);
    TestWorld server(Mode::SinglePlayer, false);
    const Matrix at = Math::EulerMatrix(0, 0, 0, 0, 20, 0, Math::Degrees);
    auto piece = straight(server, at, 20);
    Rail::EMDF3 car(server.get(), at, piece.get());
    // Even a car with a body elsewhere gets no joint in a world without physics.
    EXPECT_THROW(Rail::Joint(w.get(), piece.get(), &car), std::invalid_argument);
}

// Chained in front of the joint's own destructor callback: counts the calls
// the layer makes when it destroys a joint that is still attached.
int layerDestroyedJoints = 0;
void recordingDestructor(const NewtonJoint* joint)
{
    ++layerDestroyedJoints;
    Physic::DestroyJoint(joint);
}

TEST(RailCar, DeletingTheCarDestroysItsJointBeforeItsBody)
{
    TestWorld w(Mode::SinglePlayer);
    const Matrix at = Math::EulerMatrix(0, 0, 0, 0, 20, 0, Math::Degrees);
    auto piece = straight(w, at, 200);
    const int before = w.bodies();
    auto* car = new Rail::EMDF3(w.get(), at, piece.get());
    w.step(10);
    EXPECT_EQ(w.bodies(), before + 1);
    layerDestroyedJoints = 0;
    NewtonJointSetDestructor(car->GetJoint()->GetJoint(), recordingDestructor);
    Gra::ComplexObject* drawable = car->GetDrawable();
    delete car;
    // Had the body gone first, the layer would have destroyed the joint
    // with it and called the callback.
    EXPECT_EQ(layerDestroyedJoints, 0);
    EXPECT_EQ(w.bodies(), before);
    EXPECT_FALSE(isDrawn(*w.renderer(), drawable));
    w.step(10);
}

TEST(RailCar, BodyDestroyedByTheLayerTakesCarAndJointOnceEach)
{
    TestWorld w(Mode::SinglePlayer);
    const Matrix at = Math::EulerMatrix(0, 0, 0, 0, 20, 0, Math::Degrees);
    auto piece = straight(w, at, 200);
    const int before = w.bodies();
    auto* car = new Rail::EMDF3(w.get(), at, piece.get());
    w.step(10);
    layerDestroyedJoints = 0;
    NewtonJointSetDestructor(car->GetJoint()->GetJoint(), recordingDestructor);
    Gra::ComplexObject* drawable = car->GetDrawable();
    // The layer deletes the car through the body's destructor callback; the
    // joint it destroys on the way is only detached, so the car's own
    // deletion of it is the only one (the sanitizers see any second).
    NewtonDestroyBody(w.physics(), car->GetBody());
    EXPECT_EQ(layerDestroyedJoints, 1);
    EXPECT_EQ(w.bodies(), before);
    EXPECT_FALSE(isDrawn(*w.renderer(), drawable));
    w.step(10);
}

TEST(RailCar, WorldEndingUnderALiveCarDeletesItOnce)
{
    auto w = std::make_unique<TestWorld>(Mode::SinglePlayer);
    const Matrix at = Math::EulerMatrix(0, 0, 0, 0, 20, 0, Math::Degrees);
    auto piece = straight(*w, at, 200);
    Gra::Renderer* renderer = w->renderer();
    auto* car = new Rail::EMDF3(w->get(), at, piece.get());
    w->step(10);
    Gra::ComplexObject* drawable = car->GetDrawable();
    piece.reset();
    // The physics world goes with the world and takes the car with it.
    w.reset();
    EXPECT_FALSE(isDrawn(*renderer, drawable));
}

class CountingJoint : public Physic::Joint {
public:
    using Physic::Joint::Joint;
    void SubmitConstraint() override { ++submitted; }
    int submitted = 0;
};

class Box : public Physic::Body {
public:
    explicit Box(NewtonWorld* physics)
    {
        const float corners[] = {-1, -1, -1, 1, -1, -1, -1, 1, -1, 1, 1, -1, -1, -1, 1, 1, -1, 1, -1, 1, 1, 1, 1, 1};
        NewtonCollision* shape = NewtonCreateConvexHull(physics, 8, corners, 12, nullptr);
        body = NewtonCreateBody(physics, shape);
        NewtonReleaseCollision(physics, shape);
        NewtonBodySetMassMatrix(body, 1, 1, 1, 1);
        NewtonBodySetAutoFreeze(body, 0);
    }
    void UpdatePhysics(float) override {}
    // The layer destroyed the kit body behind this object's back.
    void forget() { body = nullptr; }
};

TEST(PhysicJoint, AsksItsObjectForRowsEveryStepAndOutlivesTheLayersJoint)
{
    TestWorld w(Mode::SinglePlayer, false);
    Box box(w.physics());
    CountingJoint joint(w.get(), nullptr, &box, 3);
    ASSERT_NE(joint.GetJoint(), nullptr);
    EXPECT_EQ(NewtonJointGetUserData(joint.GetJoint()), &joint);
    w.step(12);
    EXPECT_EQ(joint.submitted, 12);

    // The layer destroys the body (it carries no object, so only the kit
    // body dies): the joint object is detached, stays its owner's and is
    // asked nothing more.
    NewtonDestroyBody(w.physics(), box.GetBody());
    box.forget();
    EXPECT_EQ(joint.GetJoint(), nullptr);
    w.step(3);
    EXPECT_EQ(joint.submitted, 12);
}

class Bodiless : public Physic::Body {
public:
    void UpdatePhysics(float) override {}
};

TEST(PhysicJoint, InAWorldWithPhysicsRefusesAnObjectWithoutABody)
{
    TestWorld w(Mode::SinglePlayer, false);
    Box box(w.physics());
    Bodiless bodiless;
    // A bodiless parent must not quietly become a joint to the world.
    EXPECT_THROW(CountingJoint(w.get(), &bodiless, &box, 3), std::invalid_argument);
    EXPECT_THROW(CountingJoint(w.get(), &box, &bodiless, 3), std::invalid_argument);
    EXPECT_THROW(CountingJoint(w.get(), nullptr, &bodiless, 3), std::invalid_argument);
    EXPECT_THROW(CountingJoint(w.get(), &box, nullptr, 3), std::invalid_argument);
}

TEST(PhysicJoint, BetweenTwoBodiesGoesWithEitherOfThem)
{
    TestWorld w(Mode::SinglePlayer, false);
    auto parent = std::make_unique<Box>(w.physics());
    Box child(w.physics());
    auto joint = std::make_unique<CountingJoint>(w.get(), parent.get(), &child, 6);
    ASSERT_NE(joint->GetJoint(), nullptr);
    parent.reset(); // the Body destructor destroys its kit body, and with it the joint
    EXPECT_EQ(joint->GetJoint(), nullptr);
    joint.reset();
    w.step(2);
}

} // namespace
