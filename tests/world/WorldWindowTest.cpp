// Worlds with the game's own content in a window: single-player games on
// each shipped map, and a server and a client in one process over loopback.
#include "WorldTestSupport.h"

#include "gra/ChatWindow.h"
#include "gra/Effect.h"
#include "gra/Renderer.h"
#include "gra/Skybox.h"
#include "net/Connection.h"
#include "net/Controller.h"
#include "support/NetFakes.h"
#include "support/GlWindow.h"
#include "support/WorldClock.h"
#include "world/Helicopter.h"
#include "world/HelicopterDescription.h"
#include "world/MapDescription.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Game::Helicopter;
using Game::World;
using WorldTest::RecordingHost;

// Runs real World objects one frame at a time against a single shared renderer, then checks the
// renderer's fields, the worlds' getters and the messages kept by each RecordingHost. The fixture
// loads the content descriptions and actor classes before each test. A world moves on only when a
// test calls it, either directly or through pump, which gives the server and then the client one
// frame per round until a condition holds. Tests end a world's life on purpose, by scope or by
// reset, to see what it leaves in the renderer.
const float frameSeconds = 1.0f / 60.0f;

class WorldInWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The renderer first: it makes the resources directory the working
        // directory every content path starts from.
        renderer = &TestSupport::CleanRenderer();
        // Checked before the assignment below, since building a std::string from a null pointer is
        // undefined.
        const char* r = std::getenv("VORTELIA_RESOURCES");
        ASSERT_NE(r, nullptr);
        resources = r;
        Game::HelicopterDescription::ReadDescriptionsBelow(OS::Path(resources.c_str()));
        // Read again for every test, because some tests install temporary maps through this same
        // call and shippedMaps lists whatever is installed at that moment.
        Game::MapDescription::ReadDescriptionsBelow(OS::Path(resources.c_str()));
        Game::RegisterWorldActorClasses();
        // As the game sets it up: the terrain's fur shells are never drawn.
        Gra::Effect::EffectWithID("ground_fur", L"Fur", false)->OverrideIsSupported(false);
        TestSupport::SetWorldClockRunning();
    }

    // Gives the ids of the maps installed when it is called, so a test that installs its own maps
    // has to ask first.
    static std::vector<std::string> shippedMaps()
    {
        std::vector<std::string> ids;
        for (const auto& entry : Game::MapDescription::GetAllDescriptions())
            ids.push_back(entry.first);
        return ids;
    }

    static unsigned helicoptersKnownTo(World& w)
    {
        unsigned n = 0;
        // The cast gives null for actors of other classes, so the comparison adds 1 for a
        // helicopter and 0 for anything else.
        for (const auto& entry : w.GetController()->Objects())
            n += dynamic_cast<Helicopter*>(entry.second) != nullptr;
        return n;
    }

    // One frame of each world as the application runs it.
    static void frame(World* w)
    {
        // A null world is skipped, which lets pump run one side alone: a server before its client
        // exists, or a client whose server is gone.
        if (!w)
            return;
        if (w->IsLoading())
            w->LoadData();
        else
            w->Update(frameSeconds);
    }
    // Tests the condition before each round and once more after the last, so a result reached in
    // the final frame still counts. The condition can therefore run frames + 1 times. The default
    // of 600 rounds is ten seconds of world time at 1/60 second per update.
    static bool pump(World* server, World* client, const std::function<bool()>& done, int frames = 600)
    {
        for (int i = 0; i < frames; ++i) {
            if (done())
                return true;
            frame(server);
            frame(client);
        }
        return done();
    }

    Gra::Renderer* renderer = nullptr;
    std::string resources;
    const std::string heli = Game::DefaultHelicopterId;
};

TEST_F(WorldInWindow, SinglePlayerLoadsEachShippedMapInNineFrames)
{
    const auto maps = shippedMaps();
    ASSERT_GE(maps.size(), 2u);
    for (const std::string& map : maps) {
        SCOPED_TRACE(map);
        // Declared outside the inner block so that the host outlives the world holding a pointer
        // to it.
        RecordingHost host(renderer);
        {
            World w(&host, heli, map, false);
            host.world = &w;
            int frames = 0;
            // The limit of 20 ends the loop when loading never finishes; the count then fails the
            // check for 9 instead of hanging the test.
            while (w.IsLoading() && frames < 20) {
                w.LoadData();
                ++frames;
            }
            EXPECT_EQ(frames, 9);
            ASSERT_NE(w.GetOwnHelicopter(), nullptr);
            EXPECT_EQ(renderer->camera, static_cast<Gra::Camera*>(w.GetOwnHelicopter()));
            EXPECT_TRUE(renderer->GetShowsFog());
            EXPECT_NE(w.GetSkybox(), nullptr);
            EXPECT_NE(w.GetStaticObjects(), nullptr);
            EXPECT_NE(w.GetGround(), nullptr);
            EXPECT_FALSE(w.GetStartPositions().empty());
            w.Update(frameSeconds);
            renderer->render();
        }
        // The world is gone: nothing of it stays the camera or the sky.
        EXPECT_EQ(renderer->camera, nullptr);
        EXPECT_EQ(renderer->skybox, nullptr);
        EXPECT_EQ(renderer->ground, nullptr);
        TestSupport::ResetRenderer(*renderer);
    }
}

TEST_F(WorldInWindow, ServerAndClientOverLoopbackSeeBothHelicoptersAndTheClientHearsOfTheServersEnd)
{
    const std::string map = shippedMaps().front();
    RecordingHost serverHost(renderer), clientHost(renderer);
    // Held by pointer so that the test can end the server while the client lives on. Port 0 is
    // passed in, and the client later connects to the port that GetServerPort reports.
    auto server = std::make_unique<World>(&serverHost, heli, map, true, 0);
    ASSERT_TRUE(pump(server.get(), nullptr, [&] { return !server->IsLoading(); }, 20));
    ASSERT_NE(server->GetServerPort(), 0);

    auto client = std::make_unique<World>(&clientHost, Net::IPFromString(L"127.0.0.1"), heli,
                                          server->GetServerPort());
    // Loading alone is not enough: each side must also know two helicopters, its own and the one
    // replicated from the other side.
    ASSERT_TRUE(pump(server.get(), client.get(), [&] {
        return !client->IsLoading() && helicoptersKnownTo(*client) == 2 && helicoptersKnownTo(*server) == 2;
    }));
    EXPECT_EQ(client->GetMapId(), map);
    EXPECT_EQ(client->GetOwnPlayerNumber(), 2u);
    ASSERT_NE(client->GetOwnHelicopter(), nullptr);
    EXPECT_TRUE(client->GetOwnHelicopter()->GetIsOwned());
    EXPECT_EQ(static_cast<Net::Actor*>(client->GetOwnHelicopter())->owner, 2u);
    EXPECT_EQ(server->GetPlayers().size(), 2u);
    EXPECT_TRUE(clientHost.messages.empty());
    // The client loaded last: the camera is its own helicopter's.
    EXPECT_EQ(renderer->camera, static_cast<Gra::Camera*>(client->GetOwnHelicopter()));

    // From here only the client gets frames. It must notice the silence by itself, within
    // TimeOutPackets + 10 rounds.
    server.reset();
    EXPECT_TRUE(pump(nullptr, client.get(), [&] { return !clientHost.messages.empty(); },
                     int(Net::Controller::TimeOutPackets) + 10));
    ASSERT_EQ(clientHost.messages.size(), 1u);
    EXPECT_EQ(clientHost.messages[0].first, L"Disconnected");
    EXPECT_EQ(clientHost.messages[0].second, L"The server stopped talking to us");
}

TEST_F(WorldInWindow, ClientWithoutTheServersMapShowsTheMessageAndNeverPlacesObjects)
{
    const std::string map = shippedMaps().front();
    RecordingHost serverHost(renderer), clientHost(renderer);
    // The server has to finish loading before the other map is installed, because both worlds
    // share one process and so one set of map descriptions.
    auto server = std::make_unique<World>(&serverHost, heli, map, true, 0);
    ASSERT_TRUE(pump(server.get(), nullptr, [&] { return !server->IsLoading(); }, 20));

    // The client's installation has another map only.
    WorldTest::TestMaps elsewhere;
    elsewhere.add("elsewhere", WorldTest::TestMaps::threeStarts() + WorldTest::TestMaps::landscapeAndSky());
    elsewhere.install();
    auto client = std::make_unique<World>(&clientHost, Net::IPFromString(L"127.0.0.1"), heli,
                                          server->GetServerPort());
    std::vector<std::string> steps;
    ASSERT_TRUE(pump(server.get(), client.get(), [&] {
        steps.push_back(client->GetCurrentStepId());
        return !clientHost.messages.empty();
    }));
    EXPECT_EQ(clientHost.messages[0].first, L"Don't have map");
    EXPECT_EQ(clientHost.messages[0].second, L"The map you want to play is not installed here");
    // Ten further frames show that the failure is final: the client stays on the same step, places
    // nothing and does not repeat its message.
    for (int i = 0; i < 10; ++i)
        frame(client.get());
    EXPECT_EQ(client->GetCurrentStepId(), "MapDocument");
    EXPECT_EQ(client->GetStaticObjects(), nullptr);
    EXPECT_EQ(clientHost.messages.size(), 1u);
}

TEST_F(WorldInWindow, MapFileGivesTheFogRangeAndColourWithTheirDefaults)
{
    // One fog markup and the renderer values expected from it. In the third case begin is absent
    // and stays 100, end is read as 900, and the single colour number fills red while green and
    // blue stay 0.
    struct Case {
        const char* what;
        std::string fog;
        float begin, end, colour[3];
    };
    const Case cases[] = {
        {"no fog element", "", 100, 200, {0, 0, 0}},
        {"an empty fog element", "<fog />", 100, 200, {0, 0, 0}},
        {"one colour number", "<fog end=\"900\" color=\"0.5\" />", 100, 900, {0.5f, 0, 0}},
        {"only the first fog counts", "<fog begin=\"10\" end=\"50\" color=\"0.5 0.25 1\" /><fog begin=\"1\" end=\"2\" />",
         10, 50, {0.5f, 0.25f, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorldTest::TestMaps maps;
        maps.add("fog", WorldTest::TestMaps::threeStarts() + c.fog + WorldTest::TestMaps::landscapeAndSky());
        maps.install();
        // A colour the map must replace.
        const float stale[4] = {0.9f, 0.9f, 0.9f, 0.5f};
        // Without these values a default could pass merely because the renderer already held it.
        // The alpha of 0.5 likewise makes the later check for 1.0 meaningful.
        renderer->SetFogAttributes(1, 2, stale);
        RecordingHost host(renderer);
        World w(&host, heli, "fog", false);
        w.LoadData(); // "MapDocument"
        EXPECT_EQ(renderer->fogStart, c.begin);
        EXPECT_EQ(renderer->fogEnd, c.end);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(renderer->fogColor[k], c.colour[k]) << k;
        EXPECT_EQ(renderer->fogColor[3], 1.0f);
        // Switched on only once loading ends.
        EXPECT_FALSE(renderer->GetShowsFog());
    }
    TestSupport::ResetRenderer(*renderer);
}

TEST_F(WorldInWindow, ClientCameraTakesItsOwnHelicopterWhenItComesAndLetsGoWhenItGoes)
{
    RecordingHost host(renderer);
    auto transport = std::make_unique<NetTest::FakeClient>();
    // The world takes ownership of the transport, so this pointer is good only while the client
    // lives; nothing is sent after the reset at the end.
    NetTest::FakeClient* net = transport.get();
    auto client = std::make_unique<World>(&host, std::move(transport), heli);
    unsigned sequence = 0;
    // Delivers one function call to the client and runs one loading step to process it. The same
    // number serves as packet and call sequence, starting at 1, and the packet acknowledges as
    // many packets as the client has sent so far.
    auto send = [&](unsigned function, const std::function<void(Net::WriteDataStream&)>& write) {
        Net::WriteDataStream w;
        write(w);
        ++sequence;
        net->inbox.push_back(NetTest::PacketBuilder(sequence, unsigned(net->sent.size()))
                                 .calls({{sequence, 0, function, NetTest::Bytes(w.GetData(), w.GetData() + w.GetLength())}})
                                 .varint(0)
                                 .bytes());
        client->LoadData();
    };
    // The returned writer runs after this call has ended, so it captures owner and id by value.
    // The order of the fields is the one describe reads for function 7.
    auto creation = [&](unsigned owner, unsigned id) {
        return [=](Net::WriteDataStream& w) {
            w.WriteVarint(owner);
            w.WriteVarint(id);
            w.Write(std::string("hli"));
            w.Write(heli);
        };
    };
    auto deletion = [](unsigned owner, unsigned id) {
        return [=](Net::WriteDataStream& w) {
            w.WriteVarint(owner);
            w.WriteVarint(id);
        };
    };

    // Makes the client player 2. That is why the helicopter with owner 0 is ignored below and the
    // one with owner 2 becomes its own.
    send(1, [](Net::WriteDataStream& w) { w.Write(2u); });
    send(7, creation(0, 1)); // the server's: not followed
    EXPECT_EQ(renderer->camera, nullptr);
    send(7, creation(2, 5));
    ASSERT_NE(client->GetOwnHelicopter(), nullptr);
    EXPECT_EQ(renderer->camera, static_cast<Gra::Camera*>(client->GetOwnHelicopter()));
    send(8, deletion(2, 5));
    EXPECT_EQ(client->GetOwnHelicopter(), nullptr);
    EXPECT_EQ(renderer->camera, nullptr);

    // A helicopter arriving again is followed again, and let go with the world.
    send(7, creation(2, 6));
    EXPECT_EQ(renderer->camera, static_cast<Gra::Camera*>(client->GetOwnHelicopter()));
    client.reset();
    EXPECT_EQ(renderer->camera, nullptr);
}

TEST_F(WorldInWindow, ChatWindowOfAWorldDrawsWithTheWorldsRenderer)
{
    RecordingHost host(renderer);
    // The world is never loaded here; the chat window needs only the renderer it reaches through
    // the world.
    World w(&host, heli, shippedMaps().front(), false);
    {
        Gra::ChatWindow chat(&w);
        // The window enters itself in the 2D list on construction, exactly once, and its
        // destructor at the end of the block takes it out again.
        EXPECT_EQ(std::count(renderer->objects2D.begin(), renderer->objects2D.end(), &chat), 1);
        chat.AddMessage(L"one");
        chat.AddMessage(L"two");
        ASSERT_EQ(chat.getLines().size(), 2u);
        EXPECT_EQ(chat.getLines()[1].flag, 0);
        EXPECT_NE(renderer->fonts.count(15), 0u);
        renderer->render();
    }
    EXPECT_TRUE(renderer->objects2D.empty());
}

} // namespace
