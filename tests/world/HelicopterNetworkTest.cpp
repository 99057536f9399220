// The helicopter's and the missile's network side: the entries they write
// and read, the commands of the owning client, and what a hostile peer
// sends, carried by controllers over in-memory transports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <utility>

#include "HelicopterTestWorld.h"
#include "net/DataStream.h"
#include "support/NetFakes.h"
#include "support/ActorVariables.h"
#include "world/FlightModel.h"

namespace {

using HeliTest::TestWorld;
using NetTest::Bytes;
using NetTest::FakeClient;
using NetTest::FakeServer;
using NetTest::PacketBuilder;

// Copies the stream's bytes out, so the result can be queued or compared after the writer is gone.
Bytes bytesOf(const Net::WriteDataStream& w) { return Bytes(w.GetData(), w.GetData() + w.GetLength()); }

// The owner's entry built by hand in wire order: lift, heckRotor, handlingFactor, xFactor,
// yFactor, two bytes each. It does not go through Helicopter::WriteVariables, so it can serve as
// the expected bytes for that method and can also carry values outside the ranges the server
// accepts.
Bytes inputEntry(float lift, float heck, float handling, float x, float y)
{
    Net::WriteDataStream w;
    w.WriteCompressed(lift);
    w.WriteCompressed(heck);
    w.WriteCompressed(handling);
    w.WriteCompressed(x);
    w.WriteCompressed(y);
    return bytesOf(w);
}

// The 20-byte transform entry of a pose whose position is written raw.
Bytes transformEntry(const Math::Matrix& m)
{
    // The raw position is what lets the tests below send a NaN or an infinity in m[12] to m[14]:
    // it reaches the reader unchanged.
    Net::WriteDataStream w;
    w.Write(m);
    return bytesOf(w);
}

// A client world (no physics) over an in-memory transport that nobody
// answers.
struct ClientSide {
    // The world is given the host's address, so the host is declared first and therefore destroyed
    // after the world.
    HeliTest::RecordingHost host;
    std::unique_ptr<Game::World> world;
    ClientSide()
    {
        // The raw pointer has to be taken before the move, because the world owns the transport
        // from then on. The pointer is good for as long as the world lives.
        auto transport = std::make_unique<FakeClient>();
        net = transport.get();
        world = std::make_unique<Game::World>(&host, std::move(transport), "kestrel");
        host.world = world.get();
    }

    // Fire requests (function 1) for actor waiting to reach the server.
    unsigned queuedFireCalls(unsigned actor) { return world->GetController()->QueuedCallCount(0, actor, 1); }

    FakeClient* net = nullptr;
};

// The server's own controller for a fake client in slot 0 (player 2), which
// knows the helicopter h under its id.
struct FakePeer {
    // Declared before the controller, which is constructed with its address.
    FakeServer net;
    Net::Controller controller{&net, nullptr, nullptr};
    // Number of the next packet that fire() builds. Tests that hand their own packets to deliver()
    // number them themselves.
    unsigned sequence = 1;

    // Hands the packet over as coming from slot 0 and runs the controller once, so whatever the
    // packet causes has happened by the time this returns.
    void deliver(const Bytes& packet)
    {
        net.deliver(0, packet);
        controller.Synchronise();
    }
    // Sends count calls of function 1, the fire request, for the actor. They carry no arguments,
    // and the closing varint(0) says that no variable entries follow the calls.
    void fire(unsigned actor, unsigned count)
    {
        std::vector<PacketBuilder::Call> calls;
        for (unsigned i = 0; i < count; ++i)
            calls.push_back({sequence, actor, 1, {}});
        // Several calls of one sequence travel together in one packet; the
        // peer acknowledges what the server sent it, so it never times out.
        deliver(PacketBuilder(sequence, unsigned(net.sent.size())).calls(calls).varint(0).bytes());
        // Stepped once per packet and not once per call: all the calls of a packet share its
        // number.
        ++sequence;
    }
};

// A client world flying the server's helicopter of player 2, over a link that
// holds every packet 0.4 s each way, at 60 frames and 120 physics steps a
// second.
struct SlowLink {
    static constexpr unsigned FramesPerSecond = 60;
    // 24 frames at 60 a second are the 0.4 s. A request sent in frame 0 reaches the server in
    // frame 24, and its acknowledgement is back in frame 48 at the earliest.
    static constexpr unsigned DelayFrames = 24;

    // Owns heli, which serverSide's controller refers to. Members are destroyed in reverse order,
    // so that controller is gone before the helicopter is.
    TestWorld server{true};
    FakePeer serverSide;
    ClientSide client;
    Game::Helicopter* heli = nullptr;
    Game::Helicopter* mine = nullptr; // the client world's, which deletes it
    unsigned frameNumber = 0;
    // Each packet is paired with the frame in which it is due. The delay is constant, so the due
    // frames never decrease along a queue and looking at the front is enough.
    std::deque<std::pair<unsigned, Bytes>> toServer, toClient;

    // Sets up both ends of one helicopter. If either cannot be made, mine stays null; a
    // constructor cannot use the ASSERT macros, so each test checks mine before it runs a frame.
    SlowLink()
    {
        heli = server.spawn("kestrel", Math::Matrix(Math::Vector(0, 1000, 0)), 2);
        if (!heli)
            return;
        // Both controllers know their helicopter under the same id, which is how calls and entries
        // from one side find their counterpart on the other.
        serverSide.controller.SetObjectForActor(heli, heli->id);
        mine = static_cast<Game::Helicopter*>(Game::CreateHelicopter(client.world.get(), "kestrel", 2, heli->id));
        if (!mine)
            return;
        // Ownership is what makes the client's copy write its inputs to the server.
        mine->SetIsOwned(true);
        client.world->GetController()->SetObjectForActor(mine, heli->id);
    }

    // One frame of the link: deliver what is due, let both controllers read and answer, put the
    // new packets on their way, then advance the server's physics. Because delivery comes first,
    // an answer is stamped in the same frame in which the request arrived.
    void frame()
    {
        for (; !toServer.empty() && toServer.front().first <= frameNumber; toServer.pop_front())
            serverSide.net.deliver(0, toServer.front().second);
        for (; !toClient.empty() && toClient.front().first <= frameNumber; toClient.pop_front())
            client.net->inbox.push_back(toClient.front().second);
        client.world->GetController()->Synchronise();
        serverSide.controller.Synchronise();
        for (const Bytes& packet : client.net->sent)
            toServer.emplace_back(frameNumber + DelayFrames, packet);
        // Emptied after queueing, otherwise the next frame would put the same packets on the link
        // again.
        client.net->sent.clear();
        for (const FakeServer::Sent& packet : serverSide.net.sent)
            toClient.emplace_back(frameNumber + DelayFrames, packet.payload);
        serverSide.net.sent.clear();
        // 120 / 60 gives two physics steps a frame, so the server's cooldown runs at the same pace
        // as the frames.
        server.step(120 / FramesPerSecond);
        ++frameNumber;
    }

    unsigned queuedFireCalls() { return client.queuedFireCalls(heli->id); }
};

// Takes the transform from server to client and the inputs from the owner back to the server. The
// bool passed to the variable methods says whether the calling side is the server.
TEST(HelicopterEntries, ServerWritesTwentyBytesAndTheOwnerTenThatRoundTrip)
{
    TestWorld server(true);
    const Math::Matrix pose = Math::EulerMatrix(10, 35, -5, 120, 40, -80, Math::Degrees);
    Game::Helicopter* h = server.spawn("kestrel", pose, 2);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(h->WritesVariables(true));
    EXPECT_TRUE(h->ReadsVariables(true));
    Net::WriteDataStream transform;
    h->WriteVariables(transform, true);
    ASSERT_EQ(transform.GetLength(), 20u);

    ClientSide client;
    // This copy is not registered with the client's controller, so the test deletes it. Declared
    // after client, it goes before the world it was made for.
    std::unique_ptr<Net::Actor> copy(Game::CreateHelicopter(client.world.get(), "kestrel", 2, h->id));
    ASSERT_NE(copy, nullptr);
    auto* mine = static_cast<Game::Helicopter*>(copy.get());
    EXPECT_EQ(mine->GetBody(), nullptr);
    EXPECT_FALSE(mine->WritesVariables(false));
    mine->SetIsOwned(true);
    EXPECT_TRUE(mine->WritesVariables(false));

    Net::ReadDataStream in(transform.GetData(), transform.GetLength());
    mine->ReadVariables(in, false);
    EXPECT_EQ(in.Remaining(), 0u);
    // Of the 20 bytes, the three raw position floats take 12, which leaves 8 for the rotation. The
    // matrix is therefore compared with a tolerance and not exactly.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(mine->GetState().matrix.m[i], pose.m[i], 1e-3f) << i;

    Game::Helicopter::State& s = mine->GetState();
    // Five different values, so that two swapped fields show. All lie inside the ranges the server
    // accepts (handlingFactor is above its floor of 0.1), so clamping does not blur the
    // comparison.
    s.lift = 0.75f, s.heckRotor = -0.5f, s.handlingFactor = 0.3f, s.xFactor = 0.25f, s.yFactor = -1;
    Net::WriteDataStream inputs;
    mine->WriteVariables(inputs, false);
    ASSERT_EQ(inputs.GetLength(), 10u);
    EXPECT_EQ(bytesOf(inputs), inputEntry(0.75f, -0.5f, 0.3f, 0.25f, -1)) << "the entry's order changed";
    Net::ReadDataStream back(inputs.GetData(), inputs.GetLength());
    h->ReadVariables(back, true);
    EXPECT_EQ(back.Remaining(), 0u);
    EXPECT_NEAR(h->GetState().lift, 0.75f, 1e-4f);
    EXPECT_NEAR(h->GetState().heckRotor, -0.5f, 1e-4f);
    EXPECT_NEAR(h->GetState().handlingFactor, 0.3f, 1e-4f);
    EXPECT_NEAR(h->GetState().xFactor, 0.25f, 1e-4f);
    EXPECT_NEAR(h->GetState().yFactor, -1, 1e-4f);
}

// The pose goes one way: the server writes it, does not read one back, and the client's copy has
// neither a body nor an entry of its own.
TEST(HelicopterEntries, MissileWritesItsPoseOnTheServerAndTheClientDrawsIt)
{
    TestWorld server(true);
    auto* missile = static_cast<Game::Missile*>(server.world->CreateActor("msl", "t1", 2));
    ASSERT_NE(missile, nullptr);
    const Math::Matrix pose = Math::EulerMatrix(0, 20, 0, 3, 200, 4, Math::Degrees);
    missile->SetPosition(pose);
    EXPECT_TRUE(missile->WritesVariables(true));
    EXPECT_FALSE(missile->ReadsVariables(true));
    Net::WriteDataStream w;
    missile->WriteVariables(w, true);
    ASSERT_EQ(w.GetLength(), 20u);

    ClientSide client;
    std::unique_ptr<Net::Actor> actor(Game::CreateMissile(client.world.get(), "t1", 2, 9));
    auto* copy = static_cast<Game::Missile*>(actor.get());
    EXPECT_EQ(copy->GetBody(), nullptr);
    EXPECT_FALSE(copy->WritesVariables(false));
    Net::ReadDataStream in(w.GetData(), w.GetLength());
    copy->ReadVariables(in, false);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(copy->GetMatrix().m[i], pose.m[i], 1e-3f) << i;
    // A client never simulates it.
    copy->UpdatePhysics(1.0f / 120);
    // A full life after a physics step shows that the step did not count it down on the client.
    EXPECT_EQ(copy->GetLife(), Game::FlightModel::MissileLife);
    EXPECT_EQ(copy->GetSubType(), "t1");

    // A pose that cannot be drawn is consumed and dropped.
    Math::Matrix bad = pose;
    // m[12] is the x position, one of the values that travel raw.
    bad.m[12] = std::numeric_limits<float>::quiet_NaN();
    const Bytes entry = transformEntry(bad);
    Net::ReadDataStream badIn(entry.data(), unsigned(entry.size()));
    copy->ReadVariables(badIn, false);
    // Dropping the pose must still use up all 20 bytes, or the next entry in a packet would be
    // read from the wrong place.
    EXPECT_EQ(badIn.Remaining(), 0u);
    // x is still the 3 of the pose that was read before.
    EXPECT_NEAR(copy->GetMatrix().m[12], 3, 1e-5f);
}

// Every entry either side writes is read back to its last byte by the other
// side, and a side writes an entry exactly when it says it does (the
// controller counts its writers by that answer).
TEST(ActorEntries, WhatEachSideWritesTheOtherConsumesExactly)
{
    TestWorld server(true);
    Game::Helicopter* heli = server.spawn("kestrel", Math::EulerMatrix(5, 60, -8, 30, 70, -20, Math::Degrees), 2);
    ASSERT_NE(heli, nullptr);
    heli->GetState().lift = 0.4f;
    auto* missile = static_cast<Game::Missile*>(server.world->CreateActor("msl", "t1", 2));
    ASSERT_NE(missile, nullptr);
    missile->SetPosition(Math::EulerMatrix(0, 20, 0, 3, 200, 4, Math::Degrees));

    ClientSide client;
    std::unique_ptr<Net::Actor> ownCopy(Game::CreateHelicopter(client.world.get(), "kestrel", 2, heli->id));
    // Belongs to player 3 and is not marked as owned, so it stands for a helicopter that this
    // client merely watches.
    std::unique_ptr<Net::Actor> otherCopy(Game::CreateHelicopter(client.world.get(), "kestrel", 3, heli->id + 1));
    std::unique_ptr<Net::Actor> missileCopy(Game::CreateMissile(client.world.get(), "t1", 2, missile->id));
    ASSERT_NE(ownCopy, nullptr);
    ASSERT_NE(otherCopy, nullptr);
    static_cast<Game::Helicopter*>(ownCopy.get())->SetIsOwned(true);
    // Differs from the server's 0.4, so the final check can tell that the owner's value arrived.
    // The transform is read into this copy first, so the check also shows that a transform leaves
    // the owner's lift alone.
    static_cast<Game::Helicopter*>(ownCopy.get())->GetState().lift = 0.9f;

    // One direction of one actor. A size of 0 means that the writer has no entry in that direction
    // and must say so.
    struct Case {
        const char* name;
        Net::Actor* writer;
        Net::Actor* reader;
        bool writerIsServer;
        unsigned bytes;
    };
    const Case cases[] = {
        {"helicopter, server to client", heli, ownCopy.get(), true, 20},
        {"helicopter, server to another client", heli, otherCopy.get(), true, 20},
        {"own helicopter, client to server", ownCopy.get(), heli, false, 10},
        {"missile, server to client", missile, missileCopy.get(), true, 20},
        {"missile, client to server", missileCopy.get(), missile, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.writer->WritesVariables(c.writerIsServer), c.bytes > 0);
        // The reader is the other side, hence the negated flag. It is asked only where there is an
        // entry to read.
        if (c.bytes > 0) {
            EXPECT_TRUE(c.reader->ReadsVariables(!c.writerIsServer));
        }
        EXPECT_EQ(TestSupport::ExpectVariablesRoundTrip(*c.writer, *c.reader, c.writerIsServer), c.bytes);
    }
    EXPECT_NEAR(heli->GetState().lift, 0.9f, 1e-4f) << "the owner's inputs did not arrive";
    EXPECT_NEAR(static_cast<Game::Helicopter*>(otherCopy.get())->GetState().matrix.m[12], 30, 1e-4f);

    // A client's copy of someone else's helicopter writes nothing.
    EXPECT_FALSE(otherCopy->WritesVariables(false));
    // Even when called against its own WritesVariables answer, the method must put nothing into
    // the stream, since a stray byte would shift the entries after it.
    Net::WriteDataStream nothing;
    otherCopy->WriteVariables(nothing, false);
    EXPECT_EQ(nothing.GetLength(), 0u);
}

// Both requests come from slot 0, which is player 2; what differs is the owner of the helicopter
// they name.
TEST(HelicopterCommands, FireFromTheOwnerLaunchesItsMissileAndFromAnotherNothing)
{
    TestWorld server(true);
    Game::Helicopter* h = server.spawn("kestrel", Math::Matrix(Math::Vector(0, 500, 0)), 2);
    ASSERT_NE(h, nullptr);
    FakePeer owner;
    owner.controller.SetObjectForActor(h, h->id);
    owner.fire(h->id, 1);
    ASSERT_EQ(server.missiles().size(), 1u);
    EXPECT_EQ(server.missiles()[0]->owner, 2u);
    EXPECT_TRUE(server.missiles()[0]->IsLaunched());

    // Player 2 asks for a helicopter it does not own.
    Game::Helicopter* other = server.spawn("hornet", Math::Matrix(Math::Vector(50, 500, 0)), 3);
    ASSERT_NE(other, nullptr);
    owner.controller.SetObjectForActor(other, other->id);
    // 60 steps are half a second, longer than the quarter second between launches, so it is
    // ownership and not the cooldown that refuses the next request. The first missile is still
    // flying, which keeps the count at 1.
    server.step(60);
    owner.fire(other->id, 1);
    EXPECT_EQ(server.missiles().size(), 1u);
}

TEST(HelicopterCommands, AFloodOfFireRequestsStaysWithinTheCooldownAndTheCap)
{
    TestWorld server(true);
    Game::Helicopter* h = server.spawn("kestrel", Math::Matrix(Math::Vector(0, 1000, 0)), 2);
    ASSERT_NE(h, nullptr);
    h->GetState().lift = 0.5f;
    FakePeer owner;
    owner.controller.SetObjectForActor(h, h->id);
    // 200 requests in one packet are handled in a single Synchronise, with no physics step in
    // between, so the cooldown lets one through.
    owner.fire(h->id, 200);
    EXPECT_EQ(server.missiles().size(), 1u);
    // 480 frames of two steps are eight seconds, with 2400 requests in all. The cap is checked in
    // every frame, because a missile that has ended by the last frame could hide an earlier
    // excess.
    for (int frame = 0; frame < 8 * 60; ++frame) {
        server.step(2);
        owner.fire(h->id, 5);
        ASSERT_LE(server.missiles().size(), Game::FlightModel::MaximumLiveMissiles);
    }
    // Four launches a second for eight seconds would have made 32.
    EXPECT_EQ(server.missiles().size(), Game::FlightModel::MaximumLiveMissiles);
}

// A server with player 2's kestrel placed 30 m up and flown a second at full
// lift, so that a restart shows.
class ClimbedKestrel : public testing::Test {
protected:
    void SetUp() override
    {
        h = server.spawn("kestrel", Math::Matrix(Math::Vector(0, 30, 0)), 2);
        ASSERT_NE(h, nullptr);
        h->GetState().lift = 1;
        server.seconds(1);
        climbed = h->GetState().matrix.m[13];
        // Two metres above the start at least, so that a height of 30 afterwards can be told from
        // one that did not change.
        ASSERT_GT(climbed, 32);
    }

    TestWorld server{true};
    Game::Helicopter* h = nullptr;
    float climbed = 0;
    // An empty argument stream: restart and fire take no arguments.
    Net::ReadDataStream none{nullptr, 0};
};

TEST_F(ClimbedKestrel, RestartFromTheOwnerOnlyAndOnlyOnTheServer)
{
    // The last argument is the calling player. A stranger's call is still reported as handled,
    // though it changes nothing; false is kept for functions the helicopter does not take, such as
    // 7 below.
    EXPECT_TRUE(h->HandleFunctionCall(0, none, 3));
    EXPECT_EQ(h->GetState().matrix.m[13], climbed);
    EXPECT_EQ(h->GetState().lift, 1);
    // The owner's restart puts the helicopter back on its start matrix, at height 30, and clears
    // the inputs.
    EXPECT_TRUE(h->HandleFunctionCall(0, none, 2));
    EXPECT_EQ(h->GetState().matrix.m[13], 30);
    EXPECT_EQ(h->GetState().lift, 0);
    EXPECT_FALSE(h->HandleFunctionCall(7, none, 2));

    // A client's copy has no body: commands, restarts and placements do nothing.
    ClientSide client;
    std::unique_ptr<Net::Actor> copy(Game::CreateHelicopter(client.world.get(), "kestrel", 2, 5));
    auto* c = static_cast<Game::Helicopter*>(copy.get());
    // A marker: a restart that took effect would set it to 0.
    c->GetState().lift = 0.6f;
    c->SetPosition(Math::Matrix(Math::Vector(0, 99, 0)));
    // Both the current pose and the start pose stay where they were, so a later restart could not
    // bring the 99 back either.
    EXPECT_EQ(c->GetState().matrix.m[13], 0);
    EXPECT_EQ(c->GetStartMatrix().m[13], 0);
    c->restart();
    EXPECT_EQ(c->GetState().lift, 0.6f);
    EXPECT_TRUE(c->HandleFunctionCall(0, none, 2));
    EXPECT_EQ(c->GetState().lift, 0.6f);
    // A client does not take function 1, the fire request, and reports it as unknown, while
    // function 0 above is accepted without effect.
    EXPECT_FALSE(c->HandleFunctionCall(1, none, 2));
    // Nothing is checked afterwards; the call just has to return on a copy that has no body.
    c->FireMissileServer(2);
}

// Calls the two handlers directly and not through HandleFunctionCall, so the ownership check has
// to hold inside the handlers themselves.
TEST_F(ClimbedKestrel, ResetAndFireDoForTheOwnerWhatItsFunctionsDo)
{
    h->AcknowledgeNetTick(7);
    h->ResetHelicopter(none, 3);
    h->FireMissile(none, 3);
    EXPECT_EQ(h->GetState().matrix.m[13], climbed);
    EXPECT_EQ(h->GetState().lift, 1);
    EXPECT_TRUE(server.missiles().empty());

    h->FireMissile(none, 2);
    ASSERT_EQ(server.missiles().size(), 1u);
    EXPECT_EQ(server.missiles()[0]->owner, 2u);
    h->ResetHelicopter(none, 2);
    EXPECT_EQ(h->GetState().matrix.m[13], 30);
    EXPECT_EQ(h->GetState().lift, 0);
    // A restart leaves a single state record, so no pose from before it remains in the history.
    EXPECT_EQ(h->StateCount(), 1u);
}

TEST(HelicopterCommands, AClientKeepsAFewFireRequestsInFlight)
{
    // No TestWorld is spawned from here, so the descriptions have to be read before a kestrel can
    // be made by name.
    HeliTest::readShippedHelicopters();
    ClientSide client;
    std::unique_ptr<Net::Actor> copy(Game::CreateHelicopter(client.world.get(), "kestrel", 2, 5));
    auto* mine = static_cast<Game::Helicopter*>(copy.get());
    for (int i = 0; i < 500; ++i)
        mine->FireMissileClient();
    // Presses beyond the limit are dropped, not stored: 500 presses leave no more than the limit
    // in the queue.
    EXPECT_EQ(client.queuedFireCalls(5), Game::Helicopter::MaximumFireRequestsInFlight);

    // Once the server has acknowledged the packet that carried it, the next
    // request goes out.
    Net::Controller& controller = *client.world->GetController();
    // Sends the queued requests. They stay in the queue until a packet from the server
    // acknowledges them.
    controller.Synchronise();
    ASSERT_FALSE(client.net->sent.empty());
    // The second number acknowledges the client's packets. They count from 1, so the number sent
    // is also the number of the last one. The two zeros stand for no calls and no entries.
    client.net->inbox.push_back(PacketBuilder(1, unsigned(client.net->sent.size())).varint(0).varint(0).bytes());
    controller.Synchronise();
    EXPECT_EQ(client.queuedFireCalls(5), 0u);
    // Two presses and not one: a client that held a single request in flight would pass the check
    // above but lose the second press here.
    mine->FireMissileClient();
    mine->FireMissileClient();
    EXPECT_EQ(client.queuedFireCalls(5), 2u);
}

// The second press comes after the server's cooldown but before the first
// request's acknowledgement is back.
TEST(HelicopterCommands, TwoPressesAThirdOfASecondApartOnASlowLinkLaunchTwo)
{
    SlowLink link;
    ASSERT_NE(link.mine, nullptr);
    // The presses fall in frames 0 and 20 and reach the server in frames 24 and 44. The 20 frames
    // between them are a third of a second, past the quarter-second cooldown, while the first
    // acknowledgement returns in frame 48, after the second press. The remaining frames let the
    // second acknowledgement arrive too, so the queue ends empty.
    for (unsigned f = 0; f < 3 * SlowLink::FramesPerSecond; ++f) {
        if (f == 0 || f == SlowLink::FramesPerSecond / 3)
            link.mine->FireMissileClient();
        link.frame();
    }
    EXPECT_EQ(link.server.missiles().size(), 2u);
    EXPECT_EQ(link.queuedFireCalls(), 0u);
}

TEST(HelicopterCommands, AFloodOfPressesOnASlowLinkKeepsTheQueueShort)
{
    SlowLink link;
    ASSERT_NE(link.mine, nullptr);
    unsigned most = 0;
    for (unsigned f = 0; f < 2 * SlowLink::FramesPerSecond; ++f) {
        for (int press = 0; press < 20; ++press)
            link.mine->FireMissileClient();
        // Measured after the presses and before the frame, when the queue is at its fullest; the
        // frame may bring acknowledgements that shorten it.
        most = std::max(most, link.queuedFireCalls());
        link.frame();
    }
    EXPECT_EQ(most, Game::Helicopter::MaximumFireRequestsInFlight);
    // The server's cooldown still decides: no more than four a second.
    EXPECT_GE(link.server.missiles().size(), 2u);
    // The first request lands in frame 24 of 120, which leaves 96 frames or 1.6 s. Launches a
    // quarter second apart at 0, 0.25 and so on up to 1.5 s make seven.
    EXPECT_LE(link.server.missiles().size(), 7u);
}

TEST(HelicopterInputs, ClientInputsAreClampedOnTheServer)
{
    TestWorld server(true);
    Game::Helicopter* h = server.spawn("kestrel", Math::Matrix(Math::Vector(0, 30, 0)), 2);
    ASSERT_NE(h, nullptr);
    FakePeer owner;
    owner.controller.SetObjectForActor(h, h->id);
    // Packet 1 acknowledges nothing and holds no calls and one entry. Every input but the last is
    // out of range: lift -1 becomes 0, heckRotor 7 becomes 1, handlingFactor 0 rises to its floor
    // of 0.1, and xFactor -3 becomes -1.
    owner.deliver(PacketBuilder(1, 0).varint(0).varint(1).varint(h->id).raw(inputEntry(-1, 7, 0, -3, 1)).bytes());
    const Game::Helicopter::State& s = h->GetState();
    EXPECT_EQ(s.lift, 0);
    EXPECT_NEAR(s.heckRotor, 1, 1e-4f);
    EXPECT_FLOAT_EQ(s.handlingFactor, 0.1f);
    EXPECT_NEAR(s.xFactor, -1, 1e-4f);
    EXPECT_NEAR(s.yFactor, 1, 1e-4f);

    // Values inside the ranges pass through, which shows that the limits above do not stick.
    owner.deliver(PacketBuilder(2, 1).varint(0).varint(1).varint(h->id).raw(inputEntry(0.5f, 0, 0.9f, 0, 0)).bytes());
    EXPECT_NEAR(s.lift, 0.5f, 1e-4f);
    EXPECT_NEAR(s.handlingFactor, 0.9f, 1e-4f);
}

TEST(HelicopterInputs, ANonFiniteTransformKeepsTheLastPose)
{
    HeliTest::readShippedHelicopters();
    ClientSide client;
    std::unique_ptr<Net::Actor> copy(Game::CreateHelicopter(client.world.get(), "kestrel", 0, 4));
    auto* h = static_cast<Game::Helicopter*>(copy.get());
    // A transport and controller of the test's own, apart from those of the client world, so that
    // it decides exactly which packets arrive.
    FakeClient net;
    Net::Controller controller(&net, nullptr, nullptr);
    controller.SetObjectForActor(h, 4);

    const Math::Matrix good = Math::EulerMatrix(0, 30, 0, 10, 20, 30, Math::Degrees);
    net.inbox.push_back(PacketBuilder(1, 0).varint(0).varint(1).varint(4).raw(transformEntry(good)).bytes());
    controller.Synchronise();
    EXPECT_NEAR(h->GetState().matrix.m[12], 10, 1e-5f);
    Math::Vector eye;
    h->GetCameraPosition(eye);
    // Eased a fifth of the way from (-10, 5, 0) towards above and behind.
    const Math::Vector target = Game::FlightModel::ChaseTarget(h->GetState().matrix);
    // This is the eye after a single pose: 5 plus a fifth of the way to the target's height. It is
    // the reference for the rounds below.
    EXPECT_NEAR(eye.y, 5 + (target.y - 5) * 0.2f, 1e-3f);

    // NaN and infinity in the position; the entry after it is still read.
    Math::Matrix bad = good;
    bad.m[13] = std::numeric_limits<float>::quiet_NaN();
    Math::Matrix worse = good;
    worse.m[14] = std::numeric_limits<float>::infinity();
    const Math::Matrix later = Math::EulerMatrix(0, 30, 0, 11, 21, 31, Math::Degrees);
    unsigned sequence = 2;
    for (const Math::Matrix& m : {bad, worse}) {
        // Lives for one round and is registered by address, so it is taken out of the controller
        // again before the round ends.
        Game::Helicopter other(client.world.get(), Game::HelicopterDescription::GetDescription("hornet"), 0, 6);
        controller.SetObjectForActor(&other, 6);
        // Two entries in one packet, the unusable one first. The id 6 is found only if the reader
        // has consumed exactly the 20 bytes before it.
        net.inbox.push_back(PacketBuilder(sequence++, 0)
                                .varint(0)
                                .varint(2)
                                .varint(4)
                                .raw(transformEntry(m))
                                .varint(6)
                                .raw(transformEntry(later))
                                .bytes());
        controller.Synchronise();
        EXPECT_EQ(h->GetState().matrix.m[13], 20);
        EXPECT_EQ(h->GetState().matrix.m[14], 30);
        Math::Vector unchanged;
        h->GetCameraPosition(unchanged);
        // A dropped pose must not move the camera either: easing towards the old target once more
        // would change the eye.
        EXPECT_EQ(unchanged.y, eye.y);
        EXPECT_NEAR(other.GetState().matrix.m[12], 11, 1e-5f) << "the next entry was lost";
        controller.RemoveActor(6);
    }
}

TEST(HelicopterInputs, FarFlungPosesDoNotLoseTheChaseCamera)
{
    HeliTest::readShippedHelicopters();
    ClientSide client;
    std::unique_ptr<Net::Actor> copy(Game::CreateHelicopter(client.world.get(), "kestrel", 0, 4));
    auto* h = static_cast<Game::Helicopter*>(copy.get());
    // Finite poses at the ends of the float range, from side to side: the
    // eye's way across them overflows.
    for (float x : {3e38f, -3e38f, 3e38f, -3e38f}) {
        // The largest float is about 3.4e38, so the way from 3e38 to -3e38, 6e38 long, becomes
        // infinite when computed in floats.
        const Bytes entry = transformEntry(Math::Matrix(Math::Vector(x, 10, 0)));
        Net::ReadDataStream in(entry.data(), unsigned(entry.size()));
        h->ReadVariables(in, false);
    }
    Math::Vector eye;
    h->GetCameraPosition(eye);
    // It has to be finite before the ordinary poses begin, since easing from a NaN gives NaN again
    // and the camera would not come back.
    EXPECT_TRUE(Game::FlightModel::IsFinite(eye));
    // Back to an ordinary pose: the chase camera comes back to it, a fifth
    // of the way with every pose.
    for (int i = 0; i < 500; ++i) {
        // Each pose leaves four fifths of the distance. 0.8 to the power of 500 is about 4e-49, so
        // even 3e38 shrinks to around 1e-10, far below the tolerance of 1e-2.
        const Bytes entry = transformEntry(Math::Matrix(Math::Vector(100, 10, 0)));
        Net::ReadDataStream in(entry.data(), unsigned(entry.size()));
        h->ReadVariables(in, false);
    }
    h->GetCameraPosition(eye);
    const Math::Vector target = Game::FlightModel::ChaseTarget(h->GetState().matrix);
    EXPECT_NEAR(eye.x, target.x, 1e-2f);
    EXPECT_NEAR(eye.y, target.y, 1e-2f);
    EXPECT_NEAR(eye.z, target.z, 1e-2f);
}

} // namespace
