// The shipped helicopters and the missile flown by the physics layer on a
// flat ground, in a world that draws nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "HelicopterTestWorld.h"
#include "WorldTestSupport.h"
#include "os/UserDefaults.h"
#include "support/Environment.h"
#include "support/TempDir.h"
#include "world/FlightModel.h"

namespace {

using HeliTest::TestWorld;

class ShippedHelicopter : public ::testing::TestWithParam<const char*> {};

INSTANTIATE_TEST_SUITE_P(Shipped, ShippedHelicopter, ::testing::ValuesIn(HeliTest::kShippedHelicopters));

TEST_P(ShippedHelicopter, HoversLevelAtHalfLift)
{
    TestWorld t;
    Game::Helicopter* h = t.spawn(GetParam(), Math::Matrix(Math::Vector(0, 40, 0)));
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h->GetBody(), nullptr);
    h->GetState().lift = 0.5f;
    float lowest = 40, highest = 40;
    for (int s = 0; s < 5 * 120; ++s) {
        t.step();
        lowest = std::min(lowest, h->GetState().matrix.m[13]);
        highest = std::max(highest, h->GetState().matrix.m[13]);
    }
    EXPECT_GT(lowest, 39.9f);
    EXPECT_LT(highest, 40.1f);
    EXPECT_GT(h->GetState().matrix(1, 1), 0.999f) << "no longer level";
    EXPECT_LT(HeliTest::speedOf(h->GetBody()), 0.05f);
}

TEST_P(ShippedHelicopter, LandsAndComesToRestWithoutLift)
{
    TestWorld t;
    Game::Helicopter* h = t.spawn(GetParam(), Math::Matrix(Math::Vector(0, 8, 0)));
    ASSERT_NE(h, nullptr);
    h->GetState().lift = 0;
    t.seconds(8);
    const float height = h->GetState().matrix.m[13];
    EXPECT_LT(height, 6.0f);
    EXPECT_GT(height, -0.5f) << "fell through the ground";
    EXPECT_LT(HeliTest::speedOf(h->GetBody()), 0.05f);
    EXPECT_GT(h->GetState().matrix(1, 1), 0.99f) << "did not land upright";
    // Resting: it no longer moves.
    t.seconds(1);
    EXPECT_NEAR(h->GetState().matrix.m[13], height, 0.01f);
}

TEST_P(ShippedHelicopter, ClimbsAtFullLift)
{
    TestWorld t;
    Game::Helicopter* h = t.spawn(GetParam(), Math::Matrix(Math::Vector(0, 20, 0)));
    ASSERT_NE(h, nullptr);
    h->GetState().lift = 1;
    t.seconds(3);
    // Twice the weight lifts at about g; drag takes some of it.
    EXPECT_GT(h->GetState().matrix.m[13], 50);
    EXPECT_GT(h->GetState().matrix(1, 1), 0.999f);
}

TEST(HelicopterBody, PlacedAtRestWithItsDescriptionsMass)
{
    TestWorld t;
    const Math::Matrix start = Math::EulerMatrix(0, 30, 0, 5, 12, -7, Math::Degrees);
    Game::Helicopter* h = t.spawn("goliath", start);
    ASSERT_NE(h, nullptr);
    float mass, ix, iy, iz, centre[3];
    NewtonBodyGetMassMatrix(h->GetBody(), &mass, &ix, &iy, &iz);
    EXPECT_EQ(mass, 4200);
    EXPECT_GT(ix, 0);
    EXPECT_GT(iy, 0);
    EXPECT_GT(iz, 0);
    NewtonBodyGetCentreOfMass(h->GetBody(), centre);
    EXPECT_EQ(centre[2], 0);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(h->GetStartMatrix().m[i], start.m[i]);
        EXPECT_EQ(h->GetState().matrix.m[i], start.m[i]);
    }
    // The eye sits where it was built until the first step moves it.
    Math::Vector eye;
    h->GetCameraPosition(eye);
    EXPECT_EQ(eye.x, -10);
    EXPECT_EQ(eye.y, 5);
    EXPECT_EQ(eye.z, 0);
    t.step();
    h->GetCameraPosition(eye);
    const Math::Vector target = Game::FlightModel::ChaseTarget(h->GetState().matrix);
    EXPECT_NEAR(eye.y, 5 + (target.y - 5) * 0.05f, 0.01f);
}

// The kit turned the helicopter 90 degrees since it was placed: the velocity
// term is taken in the placement's frame and turned with the current pose,
// so a helicopter flying along world x is pushed along world -z.
TEST(HelicopterBody, VelocityTermIsTakenInThePlacementsFrameAndTurnedWithThePose)
{
    TestWorld t;
    const Math::Matrix placed(Math::Vector(0, 500, 0));
    Game::Helicopter* h = t.spawn("kestrel", placed);
    ASSERT_NE(h, nullptr);
    h->GetState().lift = 0.5f;
    const Math::Matrix turned = Math::EulerMatrix(0, 90, 0, 0, 500, 0, Math::Degrees);
    NewtonBodySetMatrix(h->GetBody(), turned.m);
    h->SetMatrix(turned.m);
    const float velocity[3] = {10, 0, 0};
    NewtonBodySetVelocity(h->GetBody(), velocity);
    t.step();
    float v[3];
    NewtonBodyGetVelocity(h->GetBody(), v);
    // ((10 * 0.1935) * 10) * 8 over the mass, for one step.
    const float expected = -0.1935f * 100 * 8 * 10 / 10.001f / h->GetDescription()->mass / 120;
    EXPECT_NEAR(v[2], expected, std::fabs(expected) * 0.2f);
    // The kit's moves reach the state only; the body's own field keeps the
    // placement, which is the frame the term is taken in.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(h->GetMatrix().m[i], placed.m[i]) << i;
    EXPECT_NEAR(h->GetState().matrix.m[2], -1, 1e-4f);
}

TEST(HelicopterBody, RestartReturnsToTheStartAtRestKeepingTheHandlingFactor)
{
    TestWorld t;
    Game::Helicopter* h = t.spawn("kestrel", Math::Matrix(Math::Vector(0, 30, 0)));
    ASSERT_NE(h, nullptr);
    Game::Helicopter::State& s = h->GetState();
    s.lift = 1, s.handlingFactor = 0.8f;
    t.seconds(2);
    ASSERT_GT(s.matrix.m[13], 35);
    s.heckRotor = 0.5f, s.xFactor = 0.7f, s.yFactor = -0.3f;
    h->restart();
    EXPECT_EQ(s.lift, 0);
    EXPECT_EQ(s.heckRotor, 0);
    EXPECT_EQ(s.xFactor, 0);
    EXPECT_EQ(s.yFactor, 0);
    EXPECT_EQ(s.handlingFactor, 0.8f);
    EXPECT_EQ(s.matrix.m[13], 30);
    EXPECT_EQ(HeliTest::speedOf(h->GetBody()), 0);
    float m[16];
    NewtonBodyGetMatrix(h->GetBody(), m);
    EXPECT_EQ(m[13], 30);
}

TEST(HelicopterCamera, ModesCycleBetweenChaseAndCockpit)
{
    TestWorld t;
    Game::Helicopter* h = t.spawn("kestrel", Math::Matrix());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->GetCameraMode(), 0u);
    EXPECT_EQ(h->nextCameraMode(), 1u);
    EXPECT_EQ(h->nextCameraMode(), 0u);
}

// The store is made at its first use in the process: each of these tests
// gets one of its own, as the test processes share the build's directory.
class HandlingFactor : public ::testing::Test {
protected:
    HandlingFactor() { setenv("XDG_CONFIG_HOME", config.path().c_str(), 1); }

    TestSupport::ScopedEnvironment environment{"XDG_CONFIG_HOME"};
    TestSupport::TempDir config;
};

TEST_F(HandlingFactor, StoredValueIsUsedUnclampedAndSettingClamps)
{
    OS::UserDefaults* defaults = OS::UserDefaults::StandardDefaults();
    defaults->SetFloatForKey(3, "helicopter_handling_factor");
    EXPECT_EQ(Game::Helicopter::GetHandlingFactor(), 3);
    TestWorld t;
    Game::Helicopter* h = t.spawn("kestrel", Math::Matrix());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->GetState().handlingFactor, 3);

    Game::Helicopter::SetHandlingFactor(5, nullptr);
    EXPECT_EQ(defaults->GetFloatForKey("helicopter_handling_factor"), 1);
    Game::Helicopter::SetHandlingFactor(0, nullptr);
    EXPECT_FLOAT_EQ(defaults->GetFloatForKey("helicopter_handling_factor"), 0.1f);
    EXPECT_EQ(h->GetState().handlingFactor, 3) << "no own helicopter was named";
}

TEST_F(HandlingFactor, NonFiniteStoredValueFallsBackToTheDefault)
{
    OS::UserDefaults::StandardDefaults()->SetFloatForKey(std::numeric_limits<float>::quiet_NaN(),
                                                       "helicopter_handling_factor");
    EXPECT_EQ(Game::Helicopter::GetHandlingFactor(), 0.5f);
    OS::UserDefaults::StandardDefaults()->SetFloatForKey(std::numeric_limits<float>::infinity(),
                                                       "helicopter_handling_factor");
    EXPECT_EQ(Game::Helicopter::GetHandlingFactor(), 0.5f);
    TestWorld t;
    Game::Helicopter* h = t.spawn("hornet", Math::Matrix());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->GetState().handlingFactor, 0.5f);
}

TEST_F(HandlingFactor, MissingValueIsRegisteredAsTheDefault)
{
    EXPECT_EQ(Game::Helicopter::GetHandlingFactor(), 0.5f);
    EXPECT_TRUE(OS::UserDefaults::StandardDefaults()->HasValueForKey("helicopter_handling_factor"));
}

TEST_F(HandlingFactor, SettingItReachesTheOwnHelicopter)
{
    HeliTest::readShippedHelicopters();
    WorldTest::TestMaps maps;
    maps.add("starts", WorldTest::TestMaps::threeStarts());
    maps.install();
    HeliTest::RecordingHost host;
    Game::World world(&host, "hornet", "starts", false);
    host.world = &world;
    // Only the map's start positions and the own helicopter: no terrain.
    for (auto& entry : world.GetLoadingInformation()->steps)
        if (entry.first != "MapDocument" && entry.first != "HeliServer" && entry.second.function)
            entry.second.function = &Game::World::SetupNothing;
    for (int frame = 0; frame < 100 && world.IsLoading(); ++frame)
        world.LoadData();
    ASSERT_FALSE(world.IsLoading());
    Game::Helicopter* own = world.GetOwnHelicopter();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetState().matrix.m[12], 1);
    EXPECT_EQ(own->GetState().matrix.m[13], 2);
    EXPECT_EQ(own->GetState().matrix.m[14], 3);

    Game::Helicopter::SetHandlingFactor(7, &host);
    EXPECT_EQ(own->GetState().handlingFactor, 1);
    EXPECT_EQ(Game::Helicopter::GetHandlingFactor(), 1);
    Game::Helicopter::SetHandlingFactor(0.35f, &host);
    EXPECT_EQ(own->GetState().handlingFactor, 0.35f);

    // The world's own fire request launches from the own helicopter.
    world.RequestFireMissile();
    ASSERT_EQ(world.GetActors().size(), 2u);
}

// A package below a scratch "helicopters" directory.
std::string package(const std::string& id, const std::string& physics, const std::string& mesh)
{
    return "<?xml version=\"1.0\"?>\n<helicopter version=\"2\">\n<id>" + id +
           "</id>\n<mesh src=\"" + mesh + "\" />\n<mainRotor offset=\"0 1 0\" />\n<heckRotor offset=\"-5 1 0\" />\n"
           "<physics " + physics + " />\n</helicopter>\n";
}

TEST(HelicopterFactory, MakesNoHelicopterThatCannotFly)
{
    TestSupport::TempDir dir;
    const std::string good = "mass=\"900\" maxLift=\"17658\" handlingForce=\"0.4\" heckRotorForce=\"2200\"";
    const std::string shipped = TestSupport::readFile(HeliTest::resourcesDir() + "/helicopters/kestrel/kestrel.vtlm");
    ASSERT_FALSE(shipped.empty());
    dir.write("helicopters/good/data.xml", package("good", good, "model.vtlm"));
    dir.write("helicopters/good/model.vtlm", shipped);
    dir.write("helicopters/massless/data.xml",
              package("massless", "mass=\"0\" maxLift=\"17658\" handlingForce=\"0.4\" heckRotorForce=\"2200\"",
                      "model.vtlm"));
    dir.write("helicopters/massless/model.vtlm", shipped);
    dir.write("helicopters/heavyless/data.xml",
              package("heavyless", "mass=\"-20\" maxLift=\"17658\" handlingForce=\"0.4\" heckRotorForce=\"2200\"",
                      "model.vtlm"));
    dir.write("helicopters/heavyless/model.vtlm", shipped);
    dir.write("helicopters/endless/data.xml", package("endless", good, "model.vtlm"));
    dir.write("helicopters/endless/model.vtlm", shipped);
    // A model that draws but has no collision parts, as the missile's.
    const std::string common = HeliTest::resourcesDir() + "/helicopters/common/";
    dir.write("helicopters/hollow/data.xml", package("hollow", good, "model.vtlmprep"));
    dir.write("helicopters/hollow/model.vtlmprep", "<?xml version=\"1.0\"?>\n<vtlmprep version=\"2\">\n"
                                                   "<mesh src=\"missile.obj\" />\n</vtlmprep>\n");
    for (const char* name : {"missile.obj", "missile.mtl", "missile.png"})
        dir.write(std::string("helicopters/hollow/") + name, TestSupport::readFile(common + name));

    Game::RegisterWorldActorClasses();
    Game::HelicopterDescription::ReadDescriptionsBelow(OS::Path(dir.path()));
    // The file format cannot give a non-finite number; a description made
    // otherwise can.
    Game::HelicopterDescription* endless = Game::HelicopterDescription::GetDescription("endless");
    ASSERT_NE(endless, nullptr);
    endless->maxLift = std::numeric_limits<float>::infinity();
    endless->handlingForce = std::numeric_limits<float>::quiet_NaN();
    HeliTest::RecordingHost host;
    Game::World world(&host, "good", "flat", false, 0);
    host.world = &world;
    EXPECT_NE(world.CreateActor("hli", "good", 0), nullptr);
    for (const char* id : {"massless", "heavyless", "endless", "hollow", "not-installed"}) {
        SCOPED_TRACE(id);
        testing::internal::CaptureStdout();
        Net::Actor* actor = world.CreateActor("hli", id, 0);
        const std::string note = testing::internal::GetCapturedStdout();
        EXPECT_EQ(actor, nullptr);
        if (std::string(id) != "not-installed") {
            ASSERT_NE(Game::HelicopterDescription::GetDescription(id), nullptr);
            EXPECT_NE(note.find(id), std::string::npos) << note;
        }
    }
    EXPECT_EQ(world.GetActors().size(), 1u);
}

TEST(Missile, LaunchedAtFiftyAndRemovedAfterTenSeconds)
{
    TestWorld t;
    Net::Actor* actor = t.world->CreateActor("msl", "t1", 0);
    ASSERT_NE(actor, nullptr);
    ASSERT_EQ(actor->GetClass(), &Game::missileClass);
    auto* missile = static_cast<Game::Missile*>(actor);
    // Turned 90 degrees about y: its x axis points along -z.
    const Math::Matrix launch = Math::EulerMatrix(0, 90, 0, 0, 900, 0, Math::Degrees);
    missile->SetPosition(launch);
    float v[3];
    NewtonBodyGetVelocity(missile->GetBody(), v);
    EXPECT_NEAR(v[0], 0, 1e-4f);
    EXPECT_NEAR(v[1], 0, 1e-4f);
    EXPECT_NEAR(v[2], -50, 1e-4f);
    // A later placement, turned the other way, moves it but does not launch
    // it again: it keeps the speed the thrust has given it.
    int steps = 60;
    t.step(steps);
    float before[3];
    NewtonBodyGetVelocity(missile->GetBody(), before);
    ASSERT_LT(before[2], -53);
    missile->SetPosition(Math::Matrix(Math::Vector(0, 900, 0)));
    NewtonBodyGetVelocity(missile->GetBody(), v);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(v[i], before[i]) << i;
    EXPECT_EQ(missile->GetMatrix().m[14], 0);

    while (!t.missiles().empty() && steps < 2000) {
        t.step();
        ++steps;
    }
    EXPECT_EQ(steps, 1201);
    EXPECT_TRUE(t.world->GetActors().empty());
}

TEST(Missile, ThrustPhaseSpeedsItUpAndItFallsWithAQuarterOfGravity)
{
    TestWorld t;
    auto* missile = static_cast<Game::Missile*>(t.world->CreateActor("msl", "t1", 0));
    ASSERT_NE(missile, nullptr);
    missile->SetPosition(Math::Matrix(Math::Vector(0, 900, 0)));
    t.seconds(1);
    float v[3];
    NewtonBodyGetVelocity(missile->GetBody(), v);
    // 30 per second from the thrust, the velocity term on top, the layer's
    // drag against it: clearly faster, and falling slower than a full g.
    EXPECT_GT(v[0], 60);
    EXPECT_LT(v[1], -1.0f);
    EXPECT_GT(v[1], -4.0f);
}

// A static wall across x = at, as the placed objects build theirs.
void addWall(NewtonWorld* w, float at)
{
    NewtonCollision* tree = NewtonCreateTreeCollision(w, nullptr);
    NewtonTreeCollisionBeginBuild(tree);
    const float faces[2][9] = {{at, -10, -10, at, 10, -10, at, 10, 10}, {at, -10, -10, at, 10, 10, at, -10, 10}};
    for (const float* corners : faces)
        NewtonTreeCollisionAddFace(tree, 3, corners, 12, 1);
    NewtonTreeCollisionEndBuild(tree, 1);
    NewtonBody* wall = NewtonCreateBody(w, tree);
    NewtonReleaseCollision(w, tree);
    NewtonBodySetMassMatrix(wall, 0, 0, 0, 0);
}

TEST(Missile, RemovedAsSoonAsItComesToRest)
{
    TestWorld t;
    addWall(t.world->GetPhysicsWorld(), 1);
    auto* missile = static_cast<Game::Missile*>(t.world->CreateActor("msl", "t1", 0));
    ASSERT_NE(missile, nullptr);
    // Lying on the ground with its nose at the wall, and stopped there: the
    // thrust only presses it against the wall, so it rests and freezes.
    missile->SetPosition(Math::Matrix(Math::Vector(1 - 0.78f - 0.01f, 0.0814f, 0)));
    const float still[3] = {0, 0, 0};
    NewtonBodySetVelocity(missile->GetBody(), still);
    int steps = 0;
    while (!t.missiles().empty() && steps < 1200) {
        t.step();
        ++steps;
    }
    EXPECT_TRUE(t.missiles().empty()) << "still there after its life";
    EXPECT_LT(steps, 1100) << "removed by its life, not by resting";
}

TEST(Missile, FiredFromAlternatingSidesOfTheHelicopter)
{
    TestWorld t;
    const Math::Matrix pose = Math::EulerMatrix(0, 45, 0, 10, 300, 20, Math::Degrees);
    Game::Helicopter* h = t.spawn("kestrel", pose);
    ASSERT_NE(h, nullptr);
    const float sides[] = {2.1f, -2.1f, 2.1f};
    for (float side : sides) {
        Math::Matrix m;
        h->GetMissileStartMatrix(m);
        const Math::Vector local =
            pose.unrotateVector(Math::Vector(m(3, 0) - pose(3, 0), m(3, 1) - pose(3, 1), m(3, 2) - pose(3, 2)));
        EXPECT_NEAR(local.x, 0.3f, 1e-4f);
        EXPECT_NEAR(local.y, -0.4f, 1e-4f);
        EXPECT_NEAR(local.z, side, 1e-4f);
    }
}

TEST(Missile, LocalFireIsHeldToTheCooldownAndTheCap)
{
    TestWorld t;
    Game::Helicopter* h = t.spawn("kestrel", Math::Matrix(Math::Vector(0, 1000, 0)));
    ASSERT_NE(h, nullptr);
    h->GetState().lift = 0.5f;
    // A fire control on an axis asks on every motion event.
    h->FireMissileServer(0);
    h->FireMissileServer(0);
    h->FireMissileServer(0);
    EXPECT_EQ(t.missiles().size(), 1u);
    t.step(29);
    h->FireMissileServer(0);
    EXPECT_EQ(t.missiles().size(), 1u);
    t.step();
    h->FireMissileServer(0);
    EXPECT_EQ(t.missiles().size(), 2u);
    for (int s = 0; s < 40 * 30; ++s) {
        t.step();
        h->FireMissileServer(0);
        ASSERT_LE(t.missiles().size(), Game::FlightModel::MaximumLiveMissiles);
    }
    // Every missile lives 10 s: 40 launches a second would exceed the cap.
    EXPECT_EQ(t.missiles().size(), Game::FlightModel::MaximumLiveMissiles);
    for (Game::Missile* m : t.missiles())
        EXPECT_EQ(m->owner, 0u);
}

} // namespace
