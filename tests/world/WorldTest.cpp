// The world without a window: step orders, loading frame by frame, the map
// file's start positions, the fixed-step clock and object ownership.
#include "WorldTestSupport.h"

#include "support/NetFakes.h"
#include "core/Error.h"
#include "net/Connection.h"
#include "net/Controller.h"
#include "os/UserDefaults.h"
#include "support/ErrorText.h"
#include "support/WorldClock.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using Game::World;
using NetTest::FakeClient;
using NetTest::FakeServer;
using NetTest::PacketBuilder;
using WorldTest::RecordingHost;
using WorldTest::TestMaps;

// The caller may ask for the transport to inspect its packets. The pointer is read before the move
// and stays owned by the world; the host must outlive the world too.
std::unique_ptr<World> serverWorld(RecordingHost& host, const std::string& map = "m", FakeServer** net = nullptr)
{
    auto transport = std::make_unique<FakeServer>();
    if (net)
        *net = transport.get();
    return std::make_unique<World>(&host, std::move(transport), "h", map);
}

// Takes no map id, because a client learns it from its server with function 9.
std::unique_ptr<World> clientWorld(RecordingHost& host, FakeClient** net = nullptr)
{
    auto transport = std::make_unique<FakeClient>();
    if (net)
        *net = transport.get();
    return std::make_unique<World>(&host, std::move(transport), "h");
}

void noWork(World*) {}

// Every step of the world does nothing, so the order runs without terrain.
void stubSteps(World& w, std::initializer_list<const char*> keep = {})
{
    for (auto& entry : w.GetLoadingInformation()->steps) {
        bool kept = false;
        for (const char* k : keep)
            kept = kept || entry.first == k;
        // A step without a function is left alone, so it still behaves as the world defines it;
        // the steps named in the argument keep their real work.
        if (entry.second.function && !kept)
            entry.second.function = &noWork;
    }
}

// ---- step orders and loading frames ------------------------------------------

TEST(WorldLoading, StepOrderOfEachMode)
{
    RecordingHost host;
    // Single player uses the same order as a server, since both run the simulation themselves.
    const std::vector<std::string> serverOrder = {"MapDocument", "GroundObject",   "GroundPhysics", "StaticObjects",
                                                  "GroundGraphics", "HeliServer", "Skybox",        "Server"};
    // A client has no physics and so no physics step, and it begins by waiting for the map id. It
    // also sets up the static objects before the ground, the reverse of the server.
    const std::vector<std::string> clientOrder = {"GetMapName",     "MapDocument", "StaticObjects", "GroundObject",
                                                  "GroundGraphics", "Skybox",      "Client"};
    EXPECT_EQ(serverWorld(host)->GetLoadingInformation()->order, serverOrder);
    EXPECT_EQ(World(&host, "h", "m", false).GetLoadingInformation()->order, serverOrder);
    EXPECT_EQ(clientWorld(host)->GetLoadingInformation()->order, clientOrder);
}

TEST(WorldLoading, ServerShowsEachStepAndItsProgressFrameByFrame)
{
    RecordingHost host;
    auto w = serverWorld(host);
    stubSteps(*w);
    // Eight steps share the bar equally: 1 / 8 = 0.125.
    EXPECT_FLOAT_EQ(w->ProgressPerStep(), 0.125f);
    struct Frame {
        const wchar_t* title;
        float progress;
    };
    // Each row is the state after a frame. The title already belongs to the step that comes next:
    // the first frame does MapDocument, then shows the ground step and 1/8. After the eighth frame
    // nothing is left to announce, but loading still counts as running.
    const Frame frames[] = {
        {L"Preparing Ground", 0.125f},          {L"Preparing Ground Physics", 0.25f},
        {L"Loading Static Objects", 0.375f},    {L"Preparing Ground Graphics", 0.5f},
        {L"Preparing Helicopter", 0.625f},      {L"Preparing Sky", 0.75f},
        {L"Preparing Menus", 0.875f},           {L"", 1.0f},
    };
    for (const Frame& f : frames) {
        w->LoadData();
        EXPECT_EQ(w->GetCurrentStepName(), f.title);
        EXPECT_FLOAT_EQ(w->LoadingProgress(), f.progress);
        EXPECT_TRUE(w->IsLoading());
    }
    w->LoadData(); // the ninth frame ends loading
    EXPECT_FALSE(w->IsLoading());
    EXPECT_EQ(w->GetCurrentStepName(), L"");
    EXPECT_FLOAT_EQ(w->LoadingProgress(), 1.0f);
    EXPECT_FLOAT_EQ(w->ProgressPerStep(), 0.0f);
}

TEST(WorldLoading, ClientWaitsForTheMapIdAndPassesTheWaitInTheFrameItArrives)
{
    TestMaps maps;
    maps.add("vale", TestMaps::threeStarts() + TestMaps::landscapeAndSky());
    maps.install();
    RecordingHost host;
    FakeClient* net;
    auto w = clientWorld(host, &net);
    // With an empty inbox the step must stay where it is, however many frames pass.
    for (int frame = 1; frame <= 2; ++frame) {
        w->LoadData();
        EXPECT_EQ(w->GetCurrentStepId(), "GetMapName") << frame;
        EXPECT_EQ(w->GetCurrentStepName(), L"Waiting for server");
    }
    // Packet 1 from the server, acknowledging the client's first. It gives the client number 2 and
    // then the map id in a single packet.
    net->inbox.push_back(
        PacketBuilder(1, 1).calls({{1, 0, 1, {0, 0, 0, 2}}, {1, 0, 9, NetTest::stringPayload("vale")}}).varint(0).bytes());
    // This frame reads the packet and moves on to MapDocument, but leaves the work of that step to
    // the next frame.
    w->LoadData();
    EXPECT_EQ(w->GetMapId(), "vale");
    EXPECT_EQ(w->GetCurrentStepId(), "MapDocument");
    EXPECT_TRUE(w->GetStartPositions().empty()) << "the map was read in the frame the id came";
    w->LoadData();
    EXPECT_EQ(w->GetStartPositions().size(), 3u);
    EXPECT_EQ(w->GetCurrentStepId(), "StaticObjects");
    // Every loading frame sent the server a packet.
    EXPECT_EQ(net->sent.size(), 4u);
}

TEST(WorldLoading, ClientWithoutTheMapShowsTheMessageAndStopsLoading)
{
    TestMaps maps;
    maps.add("vale", TestMaps::threeStarts() + TestMaps::landscapeAndSky());
    maps.install();
    RecordingHost host;
    FakeClient* net;
    auto w = clientWorld(host, &net);
    net->inbox.push_back(
        PacketBuilder(1, 1).calls({{1, 0, 1, {0, 0, 0, 2}}, {1, 0, 9, NetTest::stringPayload("elsewhere")}}).varint(0).bytes());
    // The first frame takes the id and passes the wait; the second looks for the map and fails.
    w->LoadData();
    w->LoadData();
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].first, L"Don't have map");
    EXPECT_EQ(host.messages[0].second, L"The map you want to play is not installed here");
    // A missing map is reported through the host and a flag, not raised as an error, so the frame
    // loop can go on.
    EXPECT_TRUE(w->LoadingFailed());
    // More frames must neither advance the step nor repeat the message.
    for (int frame = 0; frame < 5; ++frame) {
        w->LoadData();
        EXPECT_EQ(w->GetCurrentStepId(), "MapDocument");
    }
    // Failing does not end loading: the world stays on the failed step and IsLoading remains true,
    // so callers must ask LoadingFailed to tell the two apart.
    EXPECT_TRUE(w->IsLoading());
    EXPECT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(w->GetStaticObjects(), nullptr);
    // It keeps talking to its server meanwhile.
    EXPECT_EQ(net->sent.size(), 7u);
}

// ---- the map file -------------------------------------------------------------

struct StartCase {
    const char* what;
    // The element as it stands in the map file.
    const char* pos;
    Math::Matrix expected;
};

TEST(WorldMapFile, StartPositionsAreEulerTransformsInFileOrder)
{
    // Left-out numbers count as 0, so position "4" moves along x alone, and an element without
    // attributes gives the identity matrix.
    const StartCase cases[] = {
        {"position only", "<pos position=\"10 5 -3\" />", Math::EulerMatrix(0, 0, 0, 10, 5, -3, Math::Degrees)},
        {"quarter turn", "<pos position=\"10 5 -3\" rotation=\"0 90 0\" />",
         Math::EulerMatrix(0, 90, 0, 10, 5, -3, Math::Degrees)},
        {"one number", "<pos position=\"4\" />", Math::EulerMatrix(0, 0, 0, 4, 0, 0, Math::Degrees)},
        {"no attributes", "<pos />", Math::Matrix()},
    };
    TestMaps maps;
    // The elements are joined in table order, so start position i must match case i.
    std::string all;
    for (const StartCase& c : cases)
        all += c.pos;
    // Only the first starts counts; other elements inside it are ignored.
    maps.add("starts", "<starts>" + all + "<other position=\"9 9 9\" /></starts><starts><pos /></starts>" +
                           TestMaps::landscapeAndSky());
    maps.install();
    RecordingHost host;
    // The last argument makes this a single-player world, which has no wait for a map id: its
    // first loading frame reads the map. The later steps are not reached, so they need no stubs.
    World w(&host, "h", "starts", false);
    w.LoadData();
    // Four positions: neither the foreign element nor the one in the second starts may add to the
    // count.
    ASSERT_EQ(w.GetStartPositions().size(), std::size(cases));
    // Compares all sixteen entries, so an error in the rotation part shows as well as one in the
    // position.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(w.GetStartPositions()[i].m[k], cases[i].expected.m[k], 1e-5) << cases[i].what << " " << k;
}

TEST(WorldMapFile, StartPositionsAreHandedOutInTurn)
{
    TestMaps maps;
    maps.add("three", TestMaps::threeStarts() + TestMaps::landscapeAndSky());
    maps.install();
    RecordingHost host;
    World w(&host, "h", "three", false);
    w.LoadData();
    // The three starts have x = 1, 4 and 7. The fourth request wraps round to the first, so more
    // players than starts still get a place.
    const float expectedX[] = {1, 4, 7, 1, 4};
    // Row 3 of the matrix holds the translation, so element (3, 0) is x.
    for (float x : expectedX)
        EXPECT_EQ(w.GetStartPosition()(3, 0), x);
}

TEST(WorldMapFile, MapFailuresCarryTheirTexts)
{
    struct Case {
        const char* what;
        std::string children;
        int frames; // loading frames until the failure
        const char* source;
        // Context lines expected around the message; empty where the failure is raised without
        // one.
        std::vector<std::string> contexts;
        const char* message;
    };
    // A missing start is found while the map is read, in frame 1. The number of landscapes is
    // checked by the step after it, hence frame 2, and none and two give the same text.
    const Case cases[] = {
        {"no start position", "<starts /><landscape /><skybox />", 1, "src/world/WorldMapFile.cpp",
         {"Loading map with ID \"bad\""}, "Has to have at least one start position"},
        {"two landscapes", TestMaps::threeStarts() + "<landscape /><landscape /><skybox />", 2,
         "src/world/WorldLoading.cpp", {}, "Has to have exactly one landscape element"},
        {"no landscape", TestMaps::threeStarts() + "<skybox />", 2, "src/world/WorldLoading.cpp", {},
         "Has to have exactly one landscape element"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestMaps maps;
        maps.add("bad", c.children);
        maps.install();
        RecordingHost host;
        World w(&host, "h", "bad", false);
        // Runs the frames that must succeed, one fewer than the count: for frames = 2 one passes
        // here, and the second is the one whose error is caught.
        for (int f = 1; f < c.frames; ++f)
            w.LoadData();
        const std::string text = TestSupport::errorTextOf([&] { w.LoadData(); });
        EXPECT_TRUE(TestSupport::errorTextIs(text, c.source, c.contexts, c.message));
    }
}

TEST(WorldMapFile, SkyNeedsExactlyOneElement)
{
    // Both sides of "exactly one": no element and two.
    for (const char* sky : {"", "<skybox /><skybox />"}) {
        TestMaps maps;
        maps.add("sky", TestMaps::threeStarts() + "<landscape />" + sky);
        maps.install();
        RecordingHost host;
        World w(&host, "h", "sky", false);
        w.LoadData();
        // Called directly, because the sky is the seventh step of the order and the ones before it
        // would need real terrain. The frame above has already read the document this step looks
        // into.
        const std::string text = TestSupport::errorTextOf([&] { World::SetupSkyBox(&w); });
        EXPECT_TRUE(
            TestSupport::errorTextIs(text, "src/world/WorldLoading.cpp", {}, "Has to have exactly one skybox element"));
    }
}

TEST(WorldMapFile, MapIdFromTheServerIsNeverAFormat)
{
    // Installed ids are plain, but a server may name any map.
    TestMaps maps;
    // The id sent below is made of printf conversions. Used as a format, it would read and write
    // through arguments that were not passed; used as plain text, it is simply the name of a map
    // that is not installed.
    maps.add("vale", TestMaps::threeStarts() + TestMaps::landscapeAndSky());
    maps.install();
    RecordingHost host;
    FakeClient* net;
    auto w = clientWorld(host, &net);
    net->inbox.push_back(PacketBuilder(1, 1)
                             .calls({{1, 0, 1, {0, 0, 0, 2}}, {1, 0, 9, NetTest::stringPayload("%s%n%s%n%s%n")}})
                             .varint(0)
                             .bytes());
    w->LoadData();
    w->LoadData();
    // The id is kept exactly as sent, and the failure takes the ordinary path for a missing map.
    EXPECT_EQ(w->GetMapId(), "%s%n%s%n%s%n");
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].first, L"Don't have map");
}

// ---- the fixed-step clock -------------------------------------------------------

class WorldClock : public ::testing::Test {
protected:
    // The clock belongs to the process, not to a world, so each test has to put it into a known
    // state whatever ran before it.
    void SetUp() override
    {
        TestSupport::SetWorldClockRunning();
    }
    // Returns a reference into the shared clock, so the tests can both set and read the time left
    // over.
    float& accumulator() { return World::ProcessClock().accumulator; }

    RecordingHost host;
    // Not loaded: the clock can be tested on a world without terrain. It is declared after the
    // host because it keeps a pointer to it.
    World world{&host, "h", "m", false};
};

struct Frame {
    float seconds;
    unsigned long steps; // taken in this frame
    // Unlike the steps, this is a running total, so it keeps its value in the rows after the one
    // that opened a menu.
    int menus;           // menus opened so far
};

// Feeds the frames in order to one world. The time left over by one row goes into the next, so
// rows cannot be reordered freely.
void runFrames(World& w, RecordingHost& host, const std::vector<Frame>& frames)
{
    for (const Frame& f : frames) {
        const unsigned long before = w.StepCount();
        w.Update(f.seconds);
        EXPECT_EQ(w.StepCount() - before, f.steps) << f.seconds << " s";
        EXPECT_EQ(host.menusOpened, f.menus) << f.seconds << " s";
    }
}

TEST_F(WorldClock, LongFrameOpensTheMenuAndTwoSecondsAreStepped)
{
    accumulator() = 0.004f;
    // A frame that is too long is dropped whole: no steps, and the 0.004 s left over stays as it
    // was.
    runFrames(world, host, {{2.5f, 0, 1}});
    EXPECT_EQ(accumulator(), 0.004f);
    // Cleared so that 2.0 s gives exactly 2.0 * 120 = 240 steps. A frame of two seconds is still
    // stepped, and the menu count stays at 1.
    accumulator() = 0;
    runFrames(world, host, {{2.0f, 240, 1}});
}

TEST_F(WorldClock, RemainderCarriesToLaterFrames)
{
    runFrames(world, host, {{0.02f, 2, 0}});
    // A step lasts 1/120 s, about 0.0083333 s. Two of them use 0.0166667 of the 0.02 s and leave
    // 0.0033333.
    EXPECT_NEAR(accumulator(), 0.0033333f, 1e-6);
    // Adding 0.005 brings the sum to about one step length, and no step is taken yet. The next
    // 0.006 makes about 0.0143, enough for one.
    runFrames(world, host, {{0.005f, 0, 0}, {0.006f, 1, 0}});
}

TEST_F(WorldClock, UnusableFrameTimesNeverReachTheAccumulator)
{
    accumulator() = 0.004f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN and negative times are ignored, while infinity is treated as a frame that is too long
    // and opens the menu. The -0.004 would cancel the stored time exactly if it were added.
    runFrames(world, host, {{nan, 0, 0}, {-1.0f, 0, 0}, {-inf, 0, 0}, {-0.004f, 0, 0}, {inf, 0, 1}});
    EXPECT_EQ(accumulator(), 0.004f);
    // One step follows because 0.004 + 0.005 = 0.009 is more than 1/120. Had the stored time been
    // lost, 0.005 alone would give none.
    runFrames(world, host, {{0.005f, 1, 1}});
}

TEST(WorldClockOfTheRun, OnlyTheFirstAuthoritativeUpdateOfTheRunIsDropped)
{
    // Puts the clock back to its state at program start, since earlier tests in the process have
    // already used it.
    World::ProcessClock() = World::Clock{};
    RecordingHost host;
    {
        // A client leaves the run's clock alone.
        auto client = clientWorld(host);
        client->Update(0.5f);
        EXPECT_TRUE(World::ProcessClock().starting);
    }
    {
        World first(&host, "h", "m", false);
        // The time of this update is thrown away completely: no step is taken and nothing is
        // stored, but the clock counts as started from here on.
        first.Update(0.1f);
        EXPECT_EQ(first.StepCount(), 0u);
        EXPECT_FALSE(World::ProcessClock().starting);
        EXPECT_EQ(World::ProcessClock().accumulator, 0.0f);
        first.Update(0.1f);
        // 0.1 * 120 is 12, but rounding in float may leave the last step for a later frame, so 11
        // is accepted.
        EXPECT_GE(first.StepCount(), 11u);
    }
    // Set after the first world is gone and before the second exists, to show that the clock
    // carries over: 0.005 + 0.005 = 0.01 gives one step, which neither part would give alone.
    World::ProcessClock().accumulator = 0.005f;
    World second(&host, "h", "m", false);
    second.Update(0.005f); // the remainder of the first game counts
    EXPECT_EQ(second.StepCount(), 1u);
}

// ---- construction, objects and destruction ---------------------------------------

TEST(WorldLifetime, PortInUseRaisesAndLeaksNothing)
{
    // Port 0 lets the system choose a free port, so the test does not depend on a fixed number.
    // The connection holds that port to the end of the test.
    Net::ServerConnection taken(8, 0);
    RecordingHost host;
    EXPECT_THROW(World(&host, "h", "m", true, taken.GetPort()), Error);
    // A world can still be made after the failed attempt. Asked for port 0, it must report the
    // port it really got.
    World w(&host, "h", "m", true, 0);
    EXPECT_NE(w.GetServerPort(), 0);
    EXPECT_NE(w.GetServerPort(), taken.GetPort());
}

TEST(WorldLifetime, ModesAndWhatEachOwns)
{
    RecordingHost host;
    World single(&host, "h", "m", false);
    EXPECT_EQ(single.GetMode(), World::SinglePlayerMode);
    EXPECT_TRUE(single.HasPhysics());
    // Without a network there is no controller, so code that handles every mode has to check for
    // null.
    EXPECT_EQ(single.GetController(), nullptr);
    EXPECT_EQ(single.GetServerPort(), 0);

    auto server = serverWorld(host);
    EXPECT_EQ(server->GetMode(), World::ServerMode);
    EXPECT_TRUE(server->HasPhysics());
    ASSERT_NE(server->GetController(), nullptr);
    // In both network modes the world registers itself as object 0, which is how calls addressed
    // to actor 0 reach it.
    EXPECT_EQ(server->GetController()->ObjectForActor(0), server->AsActor());
    EXPECT_EQ(server->GetPlayers().size(), 1u);
    // A server is player 0 from the start. A client also reports number 0, but there it means that
    // none has been assigned.
    EXPECT_EQ(server->GetPlayers().count(0), 1u);

    auto client = clientWorld(host);
    EXPECT_EQ(client->GetMode(), World::ClientMode);
    EXPECT_FALSE(client->HasPhysics());
    EXPECT_EQ(client->GetController()->ObjectForActor(0), client->AsActor());
    EXPECT_EQ(client->GetOwnPlayerNumber(), 0u);
}

TEST(WorldLifetime, TheErrorBoxIsTheHostsInEveryMode)
{
    // The box itself lives in the menus; any address stands for it here.
    alignas(8) unsigned char stand[8] = {};
    // The pointer is compared and passed on but not dereferenced, so the bytes behind it need not
    // be a real box.
    Game::ErrorBox* const box = reinterpret_cast<Game::ErrorBox*>(stand);
    RecordingHost host;
    World single(&host, "h", "m", false);
    auto server = serverWorld(host);
    auto client = clientWorld(host);
    for (const World* w : {&single, server.get(), client.get()})
        EXPECT_EQ(w->GetErrorBox(), nullptr) << w->GetMode();
    // Set after the worlds were built, so the second loop passes only if each world asks its host
    // at the time of the call and keeps no copy from construction.
    host.errorBox = box;
    for (const World* w : {&single, server.get(), client.get()})
        EXPECT_EQ(w->GetErrorBox(), box) << w->GetMode();
}

TEST(WorldLifetime, PlayerNameComesFromThePreferences)
{
    // Has to be stored before the worlds are made, because they read the name while being
    // constructed.
    OS::UserDefaults::StandardDefaults()->SetWStringForKey(L"Zoë", "player_name");
    RecordingHost host;
    auto server = serverWorld(host);
    EXPECT_EQ(server->GetPlayerName(), L"Zoë");
    // The table's entry 0 is made before the name is read.
    EXPECT_EQ(server->GetPlayers().at(0).name, L"");
    EXPECT_EQ(World(&host, "h", "m", false).GetPlayerName(), L"Zoë");
    // A client reads no name.
    EXPECT_EQ(clientWorld(host)->GetPlayerName(), L"");
}

TEST(WorldLifetime, CreateAndRemoveOnEachSide)
{
    WorldTest::ScopedDummyClass heli("hli");
    RecordingHost host;
    {
        World single(&host, "h", "m", false);
        Net::Actor* a = single.CreateActor("hli", "x", 5);
        ASSERT_NE(a, nullptr);
        // In single player the requested owner 5 is replaced by 0 and the object gets no id of its
        // own, as there is no controller to number it.
        EXPECT_EQ(a->owner, 0u);
        EXPECT_EQ(a->id, 0u);
        // Both a refused subtype and an unregistered class give null instead of an error, so
        // callers have to check the result.
        EXPECT_EQ(single.CreateActor("hli", "missing", 0), nullptr);
        EXPECT_EQ(single.CreateActor("nothing registered", "x", 0), nullptr);
        Net::Actor* b = single.CreateActor("hli", "y", 0);
        EXPECT_EQ(single.GetActors(), (std::vector<Net::Actor*>{a, b}));
        single.RemoveActor(a);
        single.RemoveActor(a); // gone already: nothing
        EXPECT_EQ(single.GetActors(), (std::vector<Net::Actor*>{b}));
        // Removing destroys the object as well as taking it off the list. The one that is left
        // goes with the world, as the count after the block shows.
        EXPECT_EQ(WorldTest::Dummy::alive(), 1);
    }
    EXPECT_EQ(WorldTest::Dummy::alive(), 0);

    FakeServer* net;
    {
        auto server = serverWorld(host, "m", &net);
        Net::Actor* a = server->CreateActor("hli", "x", 3);
        ASSERT_NE(a, nullptr);
        // A server keeps the requested owner and numbers its objects from 1, since 0 is the world.
        EXPECT_EQ(a->owner, 3u);
        EXPECT_EQ(a->id, 1u);
        EXPECT_EQ(server->GetController()->ObjectForActor(1), a);
        EXPECT_EQ(server->CreateActor("hli", "y", 0)->id, 2u);
        server->RemoveActor(a);
        EXPECT_EQ(server->GetController()->ObjectForActor(1), nullptr);
        server->RemoveActor(server->AsActor()); // the world is not an object to remove
        EXPECT_EQ(server->GetController()->ObjectForActor(0), server->AsActor());
        EXPECT_EQ(WorldTest::Dummy::alive(), 1);
    }
    EXPECT_EQ(WorldTest::Dummy::alive(), 0);

    auto client = clientWorld(host);
    // A client makes no objects of its own accord; they come to it through the server's function
    // 7.
    EXPECT_EQ(client->CreateActor("hli", "x", 0), nullptr);
    EXPECT_EQ(WorldTest::Dummy::alive(), 0);
}

TEST(WorldLifetime, NothingToFireOrRestartWithoutAnOwnHelicopter)
{
    RecordingHost host;
    FakeClient* net;
    auto client = clientWorld(host, &net);
    // Both requests are made before the first packet leaves, so anything they queued would travel
    // in it along with the join.
    client->RequestFireMissile();
    client->RequestHeliRestart();
    client->LoadData();
    ASSERT_EQ(net->sent.size(), 1u);
    // Only the join went out.
    const auto packet = WorldTest::parsePacket(net->sent[0]);
    ASSERT_EQ(packet.calls.size(), 1u);
    EXPECT_EQ(WorldTest::describe(packet.calls[0]), (WorldTest::WorldCall{0, "h"}));

    // Single player has no controller to send through, so the requests must cope with that as well
    // as with the missing helicopter.
    World single(&host, "h", "m", false);
    single.RequestFireMissile();
    single.RequestHeliRestart();
    EXPECT_EQ(single.GetActors().size(), 0u);
}

TEST(WorldLifetime, DestroyingWhileLoadingReleasesTheLoadingState)
{
    TestMaps maps;
    maps.add("vale", TestMaps::threeStarts() + TestMaps::landscapeAndSky());
    maps.install();
    RecordingHost host;
    auto w = std::make_unique<World>(&host, "h", "vale", false);
    // One of eight steps, which leaves the world in the middle of loading with the map document
    // open.
    w->LoadData();
    // Without a document at this point the destruction below would have nothing to release, and
    // the test would prove nothing.
    ASSERT_NE(w->GetLoadingInformation()->document, nullptr);
    w.reset(); // the sanitizers' leak check holds the rest
}

} // namespace
