// The world with the game's own helicopters and missiles (the installed
// descriptions, no window): the local helicopter, start positions handed to
// joining clients, the client's own helicopter, missiles that expire.
#include "WorldTestSupport.h"

#include "support/NetFakes.h"
#include "net/Controller.h"
#include "support/ErrorText.h"
#include "support/WorldClock.h"
#include "world/FlightModel.h"
#include "world/Helicopter.h"
#include "world/HelicopterDescription.h"
#include "world/Missile.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <memory>
#include <string>

namespace {

using Game::Helicopter;
using Game::World;
using NetTest::FakeClient;
using NetTest::FakeServer;
using NetTest::PacketBuilder;
using WorldTest::describe;
using WorldTest::parsePacket;
using WorldTest::RecordingHost;
using WorldTest::TestMaps;

// Stands in for a loading step's real function, so the step still runs in its turn but does
// nothing.
void noWork(World*) {}

// Holds what both the server and client fixtures build on. The worlds are locals of a test or
// members of a derived fixture, so they are destroyed before the host they point to.
class WithHelicopters : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* resources = std::getenv("VORTELIA_RESOURCES");
        ASSERT_NE(resources, nullptr);
        Game::HelicopterDescription::ReadDescriptionsBelow(OS::Path(resources));
        Game::RegisterWorldActorClasses();
        TestSupport::SetWorldClockRunning();
        maps.add("vale", TestMaps::threeStarts() + TestMaps::landscapeAndSky());
        maps.install();
    }

    // Loads with nothing but the map file and the local helicopter.
    static void load(World& w)
    {
        // The stubs have to be in place before the first LoadData call, because that call may
        // already run a step. Steps that have no function are left empty rather than given one.
        // MapDocument supplies the start positions and HeliServer creates the local helicopter, so
        // these two keep their real work.
        for (auto& entry : w.GetLoadingInformation()->steps)
            if (entry.second.function && entry.first != "MapDocument" && entry.first != "HeliServer")
                entry.second.function = &noWork;
        while (w.IsLoading())
            w.LoadData();
    }

    // Reads the translation row of the helicopter's state matrix. A null actor or one of another
    // class gives (-1, -1, -1), which matches no start used here, so the caller's comparison fails
    // instead of the test crashing.
    static Math::Vector positionOf(Net::Actor* a)
    {
        Helicopter* h = dynamic_cast<Helicopter*>(a);
        return h ? h->GetState().matrix.row(3) : Math::Vector(-1, -1, -1);
    }

    const std::string heli = Game::DefaultHelicopterId;
    TestMaps maps;
    RecordingHost host;
};

TEST_F(WithHelicopters, SinglePlayerFliesItsHelicopterFromTheFirstStart)
{
    World w(&host, heli, "vale", false);
    load(w);
    Helicopter* own = w.GetOwnHelicopter();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(w.GetActors().size(), 1u);
    EXPECT_EQ(positionOf(own).x, 1.0f);
    EXPECT_EQ(positionOf(own).z, 3.0f);
    w.Update(0.5f);
    // Half a second at 120 physics steps a second is 60 steps, and loading itself must have run
    // none.
    EXPECT_EQ(w.StepCount(), 60u);
    EXPECT_LT(positionOf(own).y, 2.0f) << "an idle helicopter falls";

    w.RequestFireMissile();
    ASSERT_EQ(w.GetActors().size(), 2u);
    // A missile expires after its life and takes itself out of the list.
    for (int i = 0; i < int(Game::FlightModel::MissileLife) + 2; ++i)
        w.Update(1.0f);
    // The one actor left is the helicopter, so only the missile removed itself.
    EXPECT_EQ(w.GetActors().size(), 1u);
    // The restart takes effect within the call: the helicopter, which has been falling all this
    // time, is back at the start's height of 2 with no update in between.
    w.RequestHeliRestart();
    EXPECT_EQ(positionOf(own).y, 2.0f);
}

// The constructor accepts the unknown name; the error only comes out of LoadData, when the step
// that creates the helicopter runs. The steps are stubbed here by hand because load() would let
// that exception escape from its loop.
TEST_F(WithHelicopters, UnknownLocalHelicopterFailsItsStep)
{
    World w(&host, "no such helicopter", "vale", false);
    for (auto& entry : w.GetLoadingInformation()->steps)
        if (entry.second.function && entry.first != "MapDocument" && entry.first != "HeliServer")
            entry.second.function = &noWork;
    const std::string none = "<no exception>";
    std::string failure = none;
    // Runs one LoadData call per round until one throws. The limit of 9 ends the loop if none
    // does, and the text check below then fails on the placeholder.
    for (int frame = 0; frame < 9 && failure == none; ++frame)
        failure = TestSupport::errorTextOf([&] { w.LoadData(); });
    EXPECT_NE(failure.find("Could not create helicopter"), std::string::npos) << failure;
    EXPECT_EQ(w.GetActors().size(), 0u);
}

// The world owns the fake transport; net is only a borrowed pointer, taken before the move and
// valid for as long as the world lives.
class ServerWithHelicopters : public WithHelicopters {
protected:
    void SetUp() override
    {
        WithHelicopters::SetUp();
        auto transport = std::make_unique<FakeServer>();
        net = transport.get();
        world = std::make_unique<World>(&host, std::move(transport), heli, "vale");
        load(*world);
    }
    // Plays one packet from the client in the given slot and lets the server handle it at once.
    // Each slot counts its own sequence from 1, and every call in the packet is stamped with that
    // number, whatever the caller put there.
    void send(unsigned slot, const std::vector<PacketBuilder::Call>& calls)
    {
        const unsigned sequence = ++sequences[slot];
        // The last packet sent to this slot wins, so the client acknowledges everything up to it,
        // or 0 if it has been sent nothing yet.
        unsigned acknowledged = 0;
        for (const auto& s : net->sent)
            if (s.slot == slot)
                acknowledged = parsePacket(s.payload).sequence;
        std::vector<PacketBuilder::Call> list = calls;
        for (auto& c : list)
            c.sequence = sequence;
        net->deliver(slot, PacketBuilder(sequence, acknowledged).calls(list).varint(0).bytes());
        // An update of zero seconds handles the packet without moving the simulation on.
        world->Update(0);
    }
    Net::Actor* helicopterOf(unsigned owner)
    {
        for (const auto& entry : world->GetController()->Objects())
            if (dynamic_cast<Helicopter*>(entry.second) && entry.second->owner == owner)
                return entry.second;
        return nullptr;
    }

    FakeServer* net = nullptr;
    std::unique_ptr<World> world;
    std::map<unsigned, unsigned> sequences;
};

TEST_F(ServerWithHelicopters, JoiningClientsTakeTheNextStartsInTurn)
{
    ASSERT_NE(world->GetOwnHelicopter(), nullptr);
    EXPECT_EQ(positionOf(world->GetOwnHelicopter()).x, 1.0f);
    // The server's own helicopter took the first start at x = 1, so the clients get 4 and 7, and
    // the third wraps round to 1 again.
    const float expectedX[] = {4, 7, 1};
    for (unsigned slot = 0; slot < 3; ++slot) {
        send(slot, {{0, 0, 0, NetTest::stringPayload(heli)}});
        // Owner numbers run two ahead of the slots: the client in slot 0 owns as number 2.
        Net::Actor* joined = helicopterOf(slot + 2);
        ASSERT_NE(joined, nullptr) << slot;
        EXPECT_EQ(positionOf(joined).x, expectedX[slot]);
        EXPECT_FALSE(static_cast<Helicopter*>(dynamic_cast<Helicopter*>(joined))->GetIsOwned());
    }
    // The server writes every helicopter's variables.
    EXPECT_EQ(world->GetController()->WriterCount(), 4u);
}

TEST_F(ServerWithHelicopters, ExpiredMissileIsAnnouncedOnce)
{
    // A client has to have joined, or there would be nobody to announce the missile's end to.
    send(0, {{0, 0, 0, NetTest::stringPayload(heli)}});
    world->RequestFireMissile();
    unsigned missileId = 0;
    for (const auto& entry : world->GetController()->Objects())
        if (entry.second->GetClass() == &Game::missileClass)
            missileId = entry.first;
    ASSERT_NE(missileId, 0u);
    for (int i = 0; i < int(Game::FlightModel::MissileLife) + 2; ++i) {
        world->Update(1.0f);
        // The empty packet acknowledges what the server has sent so far.
        send(0, {});
    }
    EXPECT_EQ(world->GetController()->ObjectForActor(missileId), nullptr);
    unsigned announced = 0;
    // An announcement may be sent again under the same sequence, which counts once here; a second
    // announcement under a new sequence would raise the count to 2.
    std::set<unsigned> seenSequences;
    for (const auto& s : net->sent)
        for (const auto& c : parsePacket(s.payload).calls)
            if (c.function == 8 && describe(c).text == "0 " + std::to_string(missileId) &&
                seenSequences.insert(c.sequence).second)
                ++announced;
    EXPECT_EQ(announced, 1u);
}

class ClientWithHelicopters : public WithHelicopters {
protected:
    void SetUp() override
    {
        WithHelicopters::SetUp();
        auto transport = std::make_unique<FakeClient>();
        net = transport.get();
        world = std::make_unique<World>(&host, std::move(transport), heli);
    }
    // Delivers one packet from the server and synchronises the controller directly, so
    // World::Update is never called and no map needs loading.
    void send(const std::vector<PacketBuilder::Call>& calls)
    {
        ++sequence;
        std::vector<PacketBuilder::Call> list = calls;
        for (auto& c : list)
            c.sequence = sequence;
        // Acknowledges as many packets as the client has sent, which relies on the client
        // numbering them from 1 without gaps.
        net->inbox.push_back(PacketBuilder(sequence, unsigned(net->sent.size())).calls(list).varint(0).bytes());
        world->GetController()->Synchronise();
    }
    // Payload of a creation call: owner, actor id, class, then description, in the order the
    // client reads them.
    NetTest::Bytes creation(unsigned owner, unsigned id)
    {
        Net::WriteDataStream w;
        w.WriteVarint(owner);
        w.WriteVarint(id);
        w.Write(std::string("hli"));
        w.Write(heli);
        return NetTest::Bytes(w.GetData(), w.GetData() + w.GetLength());
    }
    static NetTest::Bytes number(unsigned n)
    {
        Net::WriteDataStream w;
        w.Write(n);
        return NetTest::Bytes(w.GetData(), w.GetData() + w.GetLength());
    }

    FakeClient* net = nullptr;
    std::unique_ptr<World> world;
    unsigned sequence = 0;
};

TEST_F(ClientWithHelicopters, OwnHelicopterIsOwnedFromItsCreationAndGoesWithItsDeletion)
{
    // The client learns that it is number 3, then of helicopter 1 owned by 0 and helicopter 2
    // owned by 3. Only the second may become its own.
    send({{0, 0, 1, number(3)}, {0, 0, 7, creation(0, 1)}, {0, 0, 7, creation(3, 2)}});
    Helicopter* own = world->GetOwnHelicopter();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(static_cast<Net::Actor*>(own)->id, 2u);
    EXPECT_TRUE(own->GetIsOwned());
    EXPECT_FALSE(dynamic_cast<Helicopter*>(world->GetController()->ObjectForActor(1))->GetIsOwned());
    // It writes its inputs from the next packet on.
    EXPECT_EQ(world->GetController()->WriterCount(), 1u);

    // The request only leaves with the next synchronisation, so it is looked for in the last
    // packet sent.
    world->RequestHeliRestart();
    world->GetController()->Synchronise();
    bool restartSent = false;
    for (const auto& c : parsePacket(net->sent.back()).calls)
        restartSent = restartSent || (c.actor == 2 && c.function == 0);
    EXPECT_TRUE(restartSent);

    NetTest::Bytes gone;
    {
        // A deletion names the owner first and then the actor: owner 3, helicopter 2.
        Net::WriteDataStream w;
        w.WriteVarint(3);
        w.WriteVarint(2);
        gone.assign(w.GetData(), w.GetData() + w.GetLength());
    }
    send({{0, 0, 8, gone}});
    EXPECT_EQ(world->GetOwnHelicopter(), nullptr);
    EXPECT_EQ(world->GetController()->ObjectForActor(2), nullptr);
    world->RequestFireMissile(); // nothing to fire from
}

// The reverse order of arrival: until the number comes the helicopter is nobody's and writes
// nothing. The number must then adopt the existing object with id 2.
TEST_F(ClientWithHelicopters, HelicopterAnnouncedBeforeTheNumberIsAdoptedWhenTheNumberComes)
{
    send({{0, 0, 7, creation(3, 2)}});
    EXPECT_EQ(world->GetOwnHelicopter(), nullptr);
    EXPECT_EQ(world->GetController()->WriterCount(), 0u);
    send({{0, 0, 1, number(3)}});
    ASSERT_NE(world->GetOwnHelicopter(), nullptr);
    EXPECT_TRUE(world->GetOwnHelicopter()->GetIsOwned());
    EXPECT_EQ(world->GetController()->WriterCount(), 1u);
    EXPECT_EQ(world->GetController()->ObjectForActor(2), static_cast<Net::Actor*>(world->GetOwnHelicopter()));
}

} // namespace
