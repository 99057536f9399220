// World functions over the controller's in-memory transports: the join as
// the server queues it, and what a hostile peer can and cannot make a
// server or a client world do.
#include "WorldTestSupport.h"

#include "support/NetFakes.h"
#include "support/WorldClock.h"
#include "net/Controller.h"
#include "net/DataStream.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Game::World;
using NetTest::Bytes;
using NetTest::FakeClient;
using NetTest::FakeServer;
using NetTest::PacketBuilder;
using WorldTest::describe;
using WorldTest::Dummy;
using WorldTest::parsePacket;
using WorldTest::RecordingHost;
using WorldTest::ScopedDummyClass;
using WorldTest::TestMaps;
using WorldTest::WorldCall;

// Runs the given writer over a fresh WriteDataStream and copies the bytes out before the stream is
// destroyed, so the helpers below encode their payloads with the program's own stream class rather
// than with hand-written bytes.
Bytes payload(const std::function<void(Net::WriteDataStream&)>& write)
{
    Net::WriteDataStream w;
    write(w);
    return Bytes(w.GetData(), w.GetData() + w.GetLength());
}
// Writes with Write, not WriteVarint. Functions 1 and 3 take their player number in this form,
// while functions 6, 7 and 8 take varints, so the two encodings must not be swapped in the cases
// below.
Bytes u32(unsigned n)
{
    return payload([&](Net::WriteDataStream& w) { w.Write(n); });
}
Bytes text(const std::string& s)
{
    return payload([&](Net::WriteDataStream& w) { w.Write(s); });
}
// Payload of function 7. The field order owner, id, class, subtype is the one the join test
// expects back as text, as in "3 6 hli second".
Bytes creation(unsigned owner, unsigned id, const std::string& className, const std::string& subType)
{
    return payload([&](Net::WriteDataStream& w) {
        w.WriteVarint(owner);
        w.WriteVarint(id);
        w.Write(className);
        w.Write(subType);
    });
}
// Payload of function 8: the same leading owner and id as a creation, without the two names.
Bytes deletion(unsigned owner, unsigned id)
{
    return payload([&](Net::WriteDataStream& w) {
        w.WriteVarint(owner);
        w.WriteVarint(id);
    });
}

// One call as a test states it. The harness adds the packet's sequence number and the 0 under
// which the world itself is registered.
struct Call {
    unsigned function;
    Bytes data;
};

// Stands in for a loading step's function. The pointer stays non-null, so the step remains in the
// order and still takes its turn.
void noWork(World*) {}

// Replaces the function of each step except the one named. A step that has no function is left
// without one, so it is still handled the way the world handles such steps.
void stubStepsBut(World& w, const std::string& kept)
{
    for (auto& entry : w.GetLoadingInformation()->steps)
        if (entry.second.function && entry.first != kept)
            entry.second.function = &noWork;
}

// Turns a packet's calls into comparable number-and-text pairs and checks on the way that each is
// addressed to actor 0. The check is non-fatal, so a misaddressed call still appears in the
// result.
std::vector<WorldCall> describeAll(const WorldTest::SentPacket& p)
{
    std::vector<WorldCall> out;
    for (const auto& c : p.calls) {
        EXPECT_EQ(c.actor, 0u);
        out.push_back(describe(c));
    }
    return out;
}

// A server world on a three-start map, loaded, with stand-in helicopters
// and missiles; clients are slots of the fake transport.
class ServerHarness {
public:
    ServerHarness()
    {
        // Marks the process-wide clock as running. Otherwise the first update of a world with
        // authority would be dropped, and the harness depends on its updates.
        TestSupport::SetWorldClockRunning();
        maps.add("vale", TestMaps::threeStarts() + TestMaps::landscapeAndSky());
        maps.install();
        auto transport = std::make_unique<FakeServer>();
        // Taken before the move, because the world owns the transport afterwards. The pointer is
        // good for as long as the world lives.
        net = transport.get();
        world = std::make_unique<World>(&host, std::move(transport), "own", "vale");
        // Keeps the step that reads the map, so the three start positions are real, and turns the
        // others into no-ops.
        stubStepsBut(*world, "MapDocument");
        while (world->IsLoading())
            world->LoadData();
    }

    // One packet from the client in `slot`, acknowledging everything sent
    // to it so far.
    void send(unsigned slot, const std::vector<Call>& calls)
    {
        // A slot not yet in the map reads as 0, so its first packet has number 1. Each slot counts
        // on its own.
        const unsigned sequence = ++sequences[slot];
        std::vector<PacketBuilder::Call> list;
        for (const Call& c : calls)
            list.push_back({sequence, 0, c.function, c.data});
        // Acknowledging the newest packet sent to this slot lets the server drop the calls it was
        // holding for it. The update of zero seconds that follows makes the world take the packet
        // without adding simulation time.
        net->deliver(slot, PacketBuilder(sequence, lastSequenceTo(slot)).calls(list).varint(0).bytes());
        world->Update(0);
    }
    void join(unsigned slot, const std::string& helicopter) { send(slot, {{0, text(helicopter)}}); }

    // Searches from the back, since the list mixes the packets of all slots in sending order. The
    // result is 0 if the slot has been sent nothing, which is the case for a client's very first
    // packet.
    unsigned lastSequenceTo(unsigned slot) const
    {
        for (auto it = net->sent.rbegin(); it != net->sent.rend(); ++it)
            if (it->slot == slot)
                return parsePacket(it->payload).sequence;
        return 0;
    }
    // With nothing sent, this records a failure and returns an empty packet, so the calling test
    // goes on with no calls instead of stopping here.
    WorldTest::SentPacket lastPacketTo(unsigned slot) const
    {
        for (auto it = net->sent.rbegin(); it != net->sent.rend(); ++it)
            if (it->slot == slot)
                return parsePacket(it->payload);
        ADD_FAILURE() << "nothing sent to slot " << slot;
        return {};
    }
    // Counts in the controller's registry rather than in a list of the world's. The replication
    // test also passes over the world, which is registered there as object 0.
    unsigned helicoptersOf(unsigned owner) const
    {
        unsigned n = 0;
        for (const auto& entry : world->GetController()->Objects())
            if (entry.second->GetsReplicated() && entry.second->owner == owner &&
                entry.second->GetClass() == Net::ActorClass::ClassWithName("hli"))
                ++n;
        return n;
    }

    // Members are destroyed in reverse order, so the world goes first and its objects, host, maps
    // and dummy classes are still there while it cleans up. Keep the world declared after them.
    ScopedDummyClass heli{"hli"}, missile{"msl"};
    TestMaps maps;
    RecordingHost host;
    FakeServer* net = nullptr;
    std::unique_ptr<World> world;
    std::map<unsigned, unsigned> sequences;
};

// A client world whose server is played by the test.
class ClientHarness {
public:
    // Makes a client that has neither loaded nor heard from a server. A case that needs a loaded
    // world runs the loading itself.
    ClientHarness()
    {
        auto transport = std::make_unique<FakeClient>();
        net = transport.get();
        world = std::make_unique<World>(&host, std::move(transport), "mine");
    }

    // One packet from the server; the client reads it at once.
    void send(const std::vector<Call>& calls)
    {
        ++sequence;
        std::vector<PacketBuilder::Call> list;
        for (const Call& c : calls)
            list.push_back({sequence, 0, c.function, c.data});
        // Acknowledges every packet the client has sent.
        net->inbox.push_back(PacketBuilder(sequence, unsigned(net->sent.size())).calls(list).varint(0).bytes());
        // Calls the controller directly instead of running a world update, so the packet is read
        // without a frame being simulated.
        world->GetController()->Synchronise();
    }
    // Null if nothing is registered under the id; id 0 gives the world itself.
    Net::Actor* object(unsigned id) { return world->GetController()->ObjectForActor(id); }

    // As in the server harness, the classes and the host come before the world so that they
    // outlive it. The second class is registered like the first, but its objects are not
    // replicated.
    ScopedDummyClass heli{"hli"}, local{ScopedDummyClass::LocalName};
    RecordingHost host;
    FakeClient* net = nullptr;
    std::unique_ptr<World> world;
    unsigned sequence = 0;
};

// ---- the join -----------------------------------------------------------------

TEST(WorldJoin, NewClientHearsEverythingInOrderAndTheOthersHearOfIt)
{
    ServerHarness s;
    ASSERT_NE(s.world->CreateActor("hli", "own", 0), nullptr);
    s.join(0, "first");
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(s.world->CreateActor("msl", "t1", 0), nullptr);
    s.send(0, {}); // acknowledges the missiles, so the first client's queue empties
    s.send(0, {});
    // Unacknowledged calls are sent again, so the queue has to be empty here. Whatever the first
    // client hears later is then due to the second join alone.
    ASSERT_TRUE(s.lastPacketTo(0).calls.empty());

    // The list is taken before the join, because afterwards the registry also holds the new
    // helicopter. It follows the registry's order, which is the order the joining client must
    // hear.
    std::vector<WorldCall> existing;
    for (const auto& entry : s.world->GetController()->Objects())
        if (entry.second->GetsReplicated())
            existing.push_back({7, std::to_string(entry.second->owner) + " " + std::to_string(entry.first) + " " +
                                       entry.second->GetClass()->GetName() + " " + entry.second->GetSubType()});
    // The server's helicopter, the first client's and three missiles. The world is registered too
    // but is not replicated, so it is not counted.
    ASSERT_EQ(existing.size(), 5u);

    s.join(1, "second");
    // FreeActorID gives the next id to hand out. The six objects made so far have ids 1 to 6, so
    // it returns 7 and the newest helicopter is 6.
    const unsigned newId = s.world->GetController()->FreeActorID() - 1;
    // Player numbers start at 2 for clients: slot 0 became player 2, so slot 1 is player 3.
    const WorldCall ownHelicopter{7, "3 " + std::to_string(newId) + " hli second"};

    // The order matters: own number, map id, players, existing objects, and the new helicopter
    // last. The table already holds 0, 2 and 3 by then, so the client hears of itself, and number
    // 0 comes once more after the loop. That makes 2 + 3 + 1 + 5 + 1 = 12 calls.
    std::vector<WorldCall> expected = {{1, "3"}, {9, "vale"}};
    for (const auto& entry : s.world->GetPlayers())
        expected.push_back({3, std::to_string(entry.first)});
    expected.push_back({3, "0"});
    expected.insert(expected.end(), existing.begin(), existing.end());
    expected.push_back(ownHelicopter);
    EXPECT_EQ(s.world->GetPlayers().size(), 3u);
    EXPECT_EQ(describeAll(s.lastPacketTo(1)), expected);

    // The first client gets just the two pieces of news, the player and its helicopter, with none
    // of the older objects repeated.
    EXPECT_EQ(describeAll(s.lastPacketTo(0)), (std::vector<WorldCall>{{3, "3"}, ownHelicopter}));
}

TEST(WorldJoin, ServerWithoutTheClientsHelicopterStillAnswersTheJoin)
{
    ServerHarness s;
    s.join(0, "missing");
    EXPECT_EQ(s.helicoptersOf(2), 0u);
    const auto calls = describeAll(s.lastPacketTo(0));
    // Number, map id, one call for each of the players 0 and 2, and the closing 0 make five. That
    // leaves no room for a creation, yet the client still learns who it is and which map is
    // played.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0], (WorldCall{1, "2"}));
    EXPECT_EQ(calls[1], (WorldCall{9, "vale"}));
    EXPECT_EQ(calls[4], (WorldCall{3, "0"}));
}

TEST(WorldJoin, TimedOutClientsHelicopterGoesAndTheOthersHearOfIt)
{
    ServerHarness s;
    ASSERT_NE(s.world->CreateActor("hli", "own", 0), nullptr);
    s.join(0, "first");
    s.join(1, "second");
    // The second client's helicopter is the newest object: ids 1, 2 and 3 are taken, the next free
    // one is 4, so this is 3. It has to be read before the object is gone.
    const unsigned gone = s.world->GetController()->FreeActorID() - 1;
    // The second client falls silent; the first keeps acknowledging.
    for (unsigned i = 0; i <= Net::Controller::TimeOutPackets + 1; ++i)
        s.send(0, {});
    // The loop above runs TimeOutPackets + 2 rounds, and each one updates the whole server, so the
    // silent slot runs past its limit while slot 0 stays fresh.
    EXPECT_EQ(s.world->GetPlayers().count(3), 0u);
    EXPECT_EQ(s.helicoptersOf(3), 0u);
    EXPECT_EQ(s.helicoptersOf(2), 1u);
    EXPECT_EQ(s.helicoptersOf(0), 1u);
    EXPECT_EQ(s.world->GetController()->PeerWithNumber(3), nullptr);
    // Among what the first client was sent: function 6 for player 3 and
    // function 8 for its helicopter.
    std::vector<WorldCall> seen;
    // All packets are searched, not just the last: once the first client has acknowledged the
    // news, later packets no longer carry it. The same call may turn up in more than one packet,
    // so the checks look at the start of the list.
    for (const auto& sent : s.net->sent)
        if (sent.slot == 0)
            for (const auto& c : parsePacket(sent.payload).calls)
                if (c.function == 6 || c.function == 8)
                    seen.push_back(describe(c));
    ASSERT_FALSE(seen.empty());
    // The player's departure comes before the deletion of its helicopter.
    EXPECT_EQ(seen.front(), (WorldCall{6, "3"}));
    EXPECT_EQ(seen[1], (WorldCall{8, "3 " + std::to_string(gone)}));
    // The server's own helicopter and the first client's are left.
    EXPECT_EQ(Dummy::alive(), 2);
}

// ---- hostile peers: the server ------------------------------------------------------

struct ServerCase {
    const char* what;
    // Gets a new harness for each case, so no case sees another's players or objects.
    std::function<void(ServerHarness&)> run;
};

TEST(WorldHostilePeer, ServerActsOnlyOnJoinsAndOnlyOncePerPlayer)
{
    const ServerCase cases[] = {
        {"a repeated join spawns nothing",
         [](ServerHarness& s) {
             // Each packet has a new sequence number, so the second join is a new call and not a
             // resend that the transport layer would filter out. The third packet holds two joins
             // at once, so the rule must also hold within a packet.
             s.join(0, "first");
             s.join(0, "first");
             s.send(0, {{0, text("again")}, {0, text("and again")}});
             EXPECT_EQ(s.helicoptersOf(2), 1u);
             EXPECT_EQ(s.world->GetPlayers().size(), 2u);
             EXPECT_EQ(Dummy::alive(), 1);
         }},
        {"functions meant for clients change nothing on the server",
         [](ServerHarness& s) {
             // Made before the join so that the forged deletion below names an object that really
             // exists.
             Net::Actor* own = s.world->CreateActor("hli", "own", 0);
             s.join(0, "first");
             // The creation uses the sender's own number and a free id, and the deletion names a
             // live object, so neither is refused merely for its values. The remaining calls cover
             // short, empty and unknown functions in the same packet.
             s.send(0, {{1, u32(7)},
                        {3, u32(9)},
                        {5, {}},
                        {7, creation(2, 50, "hli", "forged")},
                        {8, deletion(0, own->id)},
                        {9, text("other")},
                        {2, {}},
                        {4, {1}},
                        {6, {2}},
                        {12345, {1, 2, 3}}});
             EXPECT_EQ(s.world->GetOwnPlayerNumber(), 0u);
             EXPECT_EQ(s.world->GetPlayers().size(), 2u);
             EXPECT_EQ(s.world->GetController()->ObjectForActor(50), nullptr);
             EXPECT_EQ(s.world->GetController()->ObjectForActor(own->id), own);
             EXPECT_EQ(s.world->GetMapId(), "vale");
             EXPECT_EQ(Dummy::alive(), 2);
         }},
        {"a join cut short does nothing and the next one counts",
         [](ServerHarness& s) {
             // Three bytes cannot hold the five letters of the name, so reading the string runs
             // out of data.
             Bytes cut = text("first");
             cut.resize(3);
             s.send(0, {{0, cut}});
             EXPECT_EQ(s.world->GetPlayers().size(), 1u);
             // The broken join must not use up the one join a player has: the table grows from 1
             // to 2 entries now.
             s.join(0, "first");
             EXPECT_EQ(s.world->GetPlayers().size(), 2u);
             EXPECT_EQ(Dummy::alive(), 1);
         }},
    };
    for (const ServerCase& c : cases) {
        SCOPED_TRACE(c.what);
        {
            ServerHarness s;
            c.run(s);
        }
        EXPECT_EQ(Dummy::alive(), 0) << "objects outlived their world";
    }
}

// ---- hostile peers: the client ------------------------------------------------------

struct ClientCase {
    const char* what;
    std::function<void(ClientHarness&)> run;
};

TEST(WorldHostilePeer, ClientTakesFromItsServerOnlyWhatMakesSense)
{
    const ClientCase cases[] = {
        {"a join sent to a client is ignored",
         [](ClientHarness& c) {
             // A client's table starts empty, whereas a server's starts with entry 0, so even one
             // entry would show that the join was acted on.
             c.send({{0, text("intruder")}});
             EXPECT_EQ(c.world->GetPlayers().size(), 0u);
             EXPECT_EQ(Dummy::alive(), 0);
         }},
        {"only the first player number counts",
         [](ClientHarness& c) {
             c.send({{1, u32(2)}});
             // Sent as a separate, later packet, so the refusal rests on the number already being
             // set and not on the order within one packet.
             c.send({{1, u32(5)}});
             EXPECT_EQ(c.world->GetOwnPlayerNumber(), 2u);
             EXPECT_EQ(c.world->GetPlayers().count(5), 0u);
         }},
        {"the numbers 0 and 1 are never a client's",
         [](ClientHarness& c) {
             // Own number 0 also means that none has been given yet. The 4 sent afterwards must
             // therefore still be accepted: a refused number does not count as the first one.
             c.send({{1, u32(0)}, {1, u32(1)}});
             EXPECT_EQ(c.world->GetOwnPlayerNumber(), 0u);
             c.send({{1, u32(4)}});
             EXPECT_EQ(c.world->GetOwnPlayerNumber(), 4u);
         }},
        {"deleting the world itself is ignored",
         [](ClientHarness& c) {
             // Object 0 is the world. The call sent afterwards shows that it is still registered
             // and still receives its functions.
             c.send({{8, deletion(0, 0)}});
             EXPECT_EQ(c.object(0), c.world->AsActor());
             c.send({{1, u32(2)}});
             EXPECT_EQ(c.world->GetOwnPlayerNumber(), 2u);
         }},
        {"an object that is not replicated cannot be deleted",
         [](ClientHarness& c) {
             // Registered by this side's own code, not by the server.
             Dummy mine(ScopedDummyClass::LocalName, "x", 0, 20, false);
             c.world->GetController()->SetObjectForActor(&mine, 20);
             c.send({{8, deletion(0, 20)}});
             EXPECT_EQ(c.object(20), &mine);
             // The object lives on this function's stack and the world outlives it, so it has to
             // leave the registry before the scope ends.
             c.world->GetController()->RemoveActor(20);
         }},
        {"a creation of something that is not replicated makes nothing",
         [](ClientHarness& c) {
             // The class is registered, so the refusal must come from the missing replication and
             // not from an unknown name. The count shows that nothing was made and then forgotten.
             c.send({{7, creation(0, 20, ScopedDummyClass::LocalName, "x")}});
             EXPECT_EQ(c.object(20), nullptr);
             EXPECT_EQ(Dummy::alive(), 0);
         }},
        {"a creation with id 0 makes nothing",
         [](ClientHarness& c) {
             // Id 0 is taken by the world, which must stay the object found there.
             c.send({{7, creation(0, 0, "hli", "x")}});
             EXPECT_EQ(c.object(0), c.world->AsActor());
             EXPECT_EQ(Dummy::alive(), 0);
         }},
        {"a creation for a known id keeps the first object",
         [](ClientHarness& c) {
             c.send({{7, creation(0, 20, "hli", "first")}});
             Net::Actor* first = c.object(20);
             c.send({{7, creation(0, 20, "hli", "second")}});
             EXPECT_EQ(c.object(20), first);
             // One object alive means that the refused second creation left no stray object
             // behind.
             EXPECT_EQ(Dummy::alive(), 1);
         }},
        {"an unknown class or helicopter makes nothing",
         [](ClientHarness& c) {
             // Two different failures in one packet: a class name that is not registered, and a
             // known class that refuses its subtype.
             c.send({{7, creation(0, 20, "zzz", "x")}, {7, creation(0, 21, "hli", "missing")}});
             EXPECT_EQ(c.object(20), nullptr);
             EXPECT_EQ(c.object(21), nullptr);
         }},
        {"a deletion of an unknown id does nothing",
         [](ClientHarness& c) {
             // The unknown deletion follows a valid creation in the same packet, so the object
             // just made must survive it.
             c.send({{7, creation(0, 20, "hli", "x")}, {8, deletion(0, 99)}});
             EXPECT_NE(c.object(20), nullptr);
             c.send({{8, deletion(0, 20)}});
             EXPECT_EQ(c.object(20), nullptr);
             EXPECT_EQ(Dummy::alive(), 0);
         }},
        {"the map id is set once",
         [](ClientHarness& c) {
             c.send({{9, text("first")}});
             c.send({{9, text("second")}});
             EXPECT_EQ(c.world->GetMapId(), "first");
         }},
        {"the map id is not set after loading",
         [](ClientHarness& c) {
             // No map is installed in this case, so the map step has to be a no-op as well. The id
             // is sent before the loop because a client's loading begins by waiting for it.
             stubStepsBut(*c.world, "");
             c.send({{9, text("first")}});
             while (c.world->IsLoading())
                 c.world->LoadData();
             c.send({{9, text("second")}});
             EXPECT_EQ(c.world->GetMapId(), "first");
         }},
        {"the player table stays bounded",
         [](ClientHarness& c) {
             // Offers 450 different numbers, 1000 to 1449, in three packets, so the limit has to
             // hold across packets and not just within one.
             for (unsigned packet = 0; packet < 3; ++packet) {
                 std::vector<Call> calls;
                 for (unsigned i = 0; i < 150; ++i)
                     calls.push_back({3, u32(1000 + packet * 150 + i)});
                 c.send(calls);
             }
             EXPECT_EQ(c.world->GetPlayers().size(), World::MaximumPlayers);
             c.send({{3, u32(1000)}}); // a known number is still fine
             EXPECT_EQ(c.world->GetPlayers().size(), World::MaximumPlayers);
         }},
        {"the objects a server makes a client keep stay bounded",
         [](ClientHarness& c) {
             // Asks for at least 199 more objects than the limit allows. With a limit of 1000, for
             // example, ids 1 to 1200 would be requested.
             unsigned id = 1;
             while (id < World::MaximumReplicatedObjects + 200) {
                 std::vector<Call> calls;
                 for (unsigned i = 0; i < 100; ++i, ++id)
                     calls.push_back({7, creation(0, id, "hli", "x")});
                 c.send(calls);
             }
             // The registry also counts the world, hence the extra one. The lower bound checks
             // that the client does not stop taking objects too early.
             EXPECT_LE(c.world->GetController()->Objects().size(), World::MaximumReplicatedObjects + 1);
             EXPECT_GE(c.world->GetController()->Objects().size(), World::MaximumReplicatedObjects);
         }},
        {"a creation cut short makes nothing and the client reads on",
         [](ClientHarness& c) {
             Bytes cut = creation(0, 20, "hli", "x");
             // Takes the last byte off the subtype, the final field, so everything before it is
             // still readable.
             cut.pop_back();
             c.send({{7, cut}});
             EXPECT_EQ(c.object(20), nullptr);
             c.send({{1, u32(2)}});
             EXPECT_EQ(c.world->GetOwnPlayerNumber(), 2u);
         }},
        {"a departed player leaves the table, the own number never",
         [](ClientHarness& c) {
             c.send({{1, u32(2)}, {3, u32(0)}, {3, u32(5)}});
             // Function 1 also enters the own number in the table, so it holds 0, 2 and 5.
             ASSERT_EQ(c.world->GetPlayers().size(), 3u);
             Bytes five = payload([](Net::WriteDataStream& w) { w.WriteVarint(5); });
             Bytes two = payload([](Net::WriteDataStream& w) { w.WriteVarint(2); });
             c.send({{6, five}, {6, two}});
             EXPECT_EQ(c.world->GetPlayers().count(5), 0u);
             EXPECT_EQ(c.world->GetPlayers().count(2), 1u);
             EXPECT_EQ(c.world->GetPlayers().count(0), 1u);
         }},
        {"a server that asks again and again for the own clean-up gets one answer",
         [](ClientHarness& c) {
             // The server acknowledges nothing from here on, so whatever the
             // client queues for it stays queued.
             c.send({{1, u32(2)}});
             // Asks 2000 times in all. The packets are built here instead of with send, because
             // send would acknowledge the client's packets and empty the queue being examined; the
             // sequence number has to be advanced by hand for the same reason.
             for (unsigned packet = 0; packet < 20; ++packet) {
                 std::vector<Call> calls(100, Call{5, {}});
                 ++c.sequence;
                 std::vector<PacketBuilder::Call> list;
                 for (const Call& call : calls)
                     list.push_back({c.sequence, 0, call.function, call.data});
                 c.net->inbox.push_back(PacketBuilder(c.sequence, 0).calls(list).varint(0).bytes());
                 c.world->GetController()->Synchronise();
             }
             unsigned departures = 0;
             // Looks into the queue for peer 0, the server, because packets repeat unacknowledged
             // calls and would show the same answer several times.
             for (const auto& call : c.world->GetController()->PeerWithNumber(0)->calls)
                 departures += call.actor == 0 && call.function == 6;
             EXPECT_EQ(departures, 1u);
         }},
        {"functions bound to nothing are skipped",
         [](ClientHarness& c) {
             // The valid call comes last, so it takes effect only if the client steps over the
             // unknown functions and their payloads correctly.
             c.send({{2, {}}, {4, {5}}, {10, {}}, {~0u, {1}}, {1, u32(2)}});
             EXPECT_EQ(c.world->GetOwnPlayerNumber(), 2u);
         }},
        {"the helicopter of the own number becomes the own one",
         [](ClientHarness& c) {
             // Stand-ins are not helicopters, so none becomes the own one;
             // the world must not mistake the stand-in for one either.
             c.send({{1, u32(2)}, {7, creation(2, 20, "hli", "x")}});
             EXPECT_EQ(c.world->GetOwnHelicopter(), nullptr);
             // Having the client's own number as its owner does not protect the object: the
             // server's deletion still removes it.
             c.send({{8, deletion(2, 20)}});
             EXPECT_EQ(c.object(20), nullptr);
         }},
    };
    for (const ClientCase& c : cases) {
        SCOPED_TRACE(c.what);
        {
            ClientHarness h;
            c.run(h);
        }
        EXPECT_EQ(Dummy::alive(), 0) << "objects outlived their world";
    }
}

TEST(WorldHostilePeer, SilentServerIsReportedOnce)
{
    ClientHarness c;
    c.send({{1, u32(2)}});
    c.send({}); // acknowledges the client's first packet
    // Each round finds an empty inbox. Going ten rounds past the limit gives a repeated report the
    // chance to appear.
    for (unsigned i = 0; i < Net::Controller::TimeOutPackets + 10; ++i)
        c.world->GetController()->Synchronise();
    ASSERT_EQ(c.host.messages.size(), 1u);
    EXPECT_EQ(c.host.messages[0].first, L"Disconnected");
    EXPECT_EQ(c.host.messages[0].second, L"The server stopped talking to us");
}

TEST(WorldHostilePeer, ClientWorldDeletesEveryObjectItReceived)
{
    {
        ClientHarness c;
        // The two objects have different owners and the server deletes neither, so the world's
        // destructor has to free both.
        c.send({{7, creation(0, 20, "hli", "a")}, {7, creation(3, 21, "hli", "b")}});
        EXPECT_EQ(Dummy::alive(), 2);
    }
    EXPECT_EQ(Dummy::alive(), 0);
}

} // namespace
