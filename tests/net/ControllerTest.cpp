#include "net/Controller.h"

#include "support/NetFakes.h"
#include "core/Error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <set>
#include <algorithm>
#include <functional>

using namespace NetTest;
using ::testing::HasSubstr;

namespace {

enum class Fate { Deliver, Drop, Duplicate, Delay, Garble };

// One direction of the network: the n-th packet put in meets the fate the
// script gives it.
class Channel {
public:
    std::map<unsigned, Fate> rules;
    unsigned delay = 2;
    // Damages a packet whose fate is Garble.
    std::function<void(Bytes&)> garble;

    void push(const Bytes& packet, unsigned frame)
    {
        const auto rule = rules.find(++count);
        const Fate fate = rule == rules.end() ? Fate::Deliver : rule->second;
        switch (fate) {
        case Fate::Drop:
            break;
        case Fate::Duplicate:
            pending.push_back({frame, packet});
            pending.push_back({frame, packet});
            break;
        case Fate::Delay:
            pending.push_back({frame + delay, packet});
            break;
        case Fate::Garble: {
            Bytes damaged = packet;
            garble(damaged);
            pending.push_back({frame, damaged});
            break;
        }
        case Fate::Deliver:
            pending.push_back({frame, packet});
        }
    }

    std::vector<Bytes> due(unsigned frame)
    {
        std::vector<Bytes> out;
        for (auto p = pending.begin(); p != pending.end();) {
            // Pending keeps the order of pushing. A packet pushed in frame 4 and delayed by 2
            // comes out in frame 6, after the packet of frame 5 but ahead of the one pushed in
            // frame 6.
            if (p->first <= frame) {
                out.push_back(p->second);
                p = pending.erase(p);
            } else {
                ++p;
            }
        }
        return out;
    }

private:
    unsigned count = 0;
    std::vector<std::pair<unsigned, Bytes>> pending;
};

// The clock handed to controllers under test: milliseconds the test sets.
std::uint64_t testNow = 0;
std::uint64_t testClock()
{
    return testNow;
}

struct TimeOut {
    unsigned number;
};

// The controller hands the pointer back untouched, so whoever registers this function must pass
// the address of a std::vector<unsigned>.
void recordTimeOut(unsigned number, void* data)
{
    static_cast<std::vector<unsigned>*>(data)->push_back(number);
}

// A server and one client over fake transports and scripted channels; each
// side's world is a recorder at id 0.
struct Match {
    FakeServer serverNet;
    FakeClient clientNet;
    std::vector<unsigned> serverTimeOuts, clientTimeOuts;
    Net::Controller server{&serverNet, recordTimeOut, &serverTimeOuts, testClock};
    Net::Controller client{static_cast<Net::ClientTransport*>(&clientNet), recordTimeOut, &clientTimeOuts, testClock};
    Recorder serverWorld{0, 0}, clientWorld{0, 0};
    Channel up, down;
    unsigned frame = 0;

    Match()
    {
        testNow = 0;
        server.SetObjectForActor(&serverWorld, 0);
        client.SetObjectForActor(&clientWorld, 0);
    }

    // One frame of both sides, 16 ms after the one before.
    void step()
    {
        testNow = 16 * frame;
        client.Synchronise();
        for (const Bytes& p : clientNet.sent)
            up.push(p, frame);
        clientNet.sent.clear();
        for (const Bytes& p : up.due(frame))
            serverNet.deliver(0, p);
        server.Synchronise();
        for (const FakeServer::Sent& s : serverNet.sent)
            down.push(s.payload, frame);
        serverNet.sent.clear();
        for (const Bytes& p : down.due(frame))
            clientNet.inbox.push_back(p);
        ++frame;
    }
};

// The number picks the peer, and the object is fixed at 0, where the recorders are registered.
void call(Net::Controller& c, unsigned number, unsigned function, const std::string& text)
{
    const Bytes payload = stringPayload(text);
    c.CallFunction(number, 0, function, unsigned(payload.size()), payload.data());
}

struct Script {
    const char* name;
    // These maps are keyed by packet number from 1, while the lists below hold frames from 0. The
    // client sends one packet a frame, so its packet 1 leaves in frame 0.
    std::map<unsigned, Fate> up, down;
    std::vector<unsigned> clientCalls, serverCalls; // frames; a repeated frame queues two calls
};

std::map<unsigned, Fate> randomRules(unsigned seed, unsigned packets)
{
    // The standard prescribes the output of mt19937, and a plain remainder keeps it the same with
    // every library, so a failing script can be repeated. Remainders 0 to 2 drop, 3 duplicates and
    // 4 delays; the other five leave the packet alone.
    std::mt19937 rng(seed);
    std::map<unsigned, Fate> rules;
    for (unsigned i = 1; i <= packets; ++i) {
        const unsigned r = rng() % 10;
        if (r < 3)
            rules[i] = Fate::Drop;
        else if (r == 3)
            rules[i] = Fate::Duplicate;
        else if (r == 4)
            rules[i] = Fate::Delay;
    }
    return rules;
}

// Both ends are included: from 2 to 8 covers seven packets.
std::map<unsigned, Fate> all(unsigned from, unsigned to, Fate fate)
{
    std::map<unsigned, Fate> rules;
    for (unsigned i = from; i <= to; ++i)
        rules[i] = fate;
    return rules;
}

} // namespace

TEST(Controller, DeliveryScriptsCarryOutEveryCallExactlyOnce)
{
    const std::vector<Script> scripts = {
        {"clean", {}, {}, {0, 3, 3, 7}, {10, 12}},
        {"first carrying packet lost", {{1, Fate::Drop}}, {{11, Fate::Drop}}, {0, 5}, {10, 14}},
        {"burst loss", all(2, 8, Fate::Drop), all(10, 20, Fate::Drop), {0, 1, 2, 3, 9}, {10, 11, 19}},
        {"every packet twice", all(1, 60, Fate::Duplicate), all(1, 60, Fate::Duplicate), {0, 2, 2, 8}, {10, 13}},
        {"reordering", {{2, Fate::Delay}, {5, Fate::Delay}, {6, Fate::Delay}}, {{12, Fate::Delay}, {13, Fate::Delay}},
         {1, 4, 5}, {11, 12}},
        {"acknowledgements lost", {}, all(1, 15, Fate::Drop), {0, 1, 2, 6, 6}, {16}},
        {"two calls in one frame", {}, {}, {4, 4, 4}, {15, 15}},
        {"random 1", randomRules(1, 60), randomRules(2, 60), {0, 1, 1, 5, 9, 20}, {10, 10, 25, 30}},
        {"random 2", randomRules(3, 60), randomRules(4, 60), {2, 3, 3, 3, 17}, {12, 13, 14, 40}},
        {"random 3", randomRules(5, 60), randomRules(6, 60), {0, 0, 30, 31}, {20, 21, 21}},
    };
    for (const Script& script : scripts) {
        SCOPED_TRACE(script.name);
        Match m;
        m.up.rules = script.up;
        m.down.rules = script.down;
        std::vector<Recorder::Call> toServer, toClient;
        // The rules end by packet 60 and the last call is queued in frame 40, so the remaining
        // frames are undisturbed and give both queues time to empty.
        for (unsigned frame = 0; frame < 120; ++frame) {
            for (unsigned f : script.clientCalls)
                if (f == frame) {
                    // The running index serves as the function number and is part of the text, so
                    // a lost, repeated or swapped call makes the comparison below fail.
                    const unsigned n = unsigned(toServer.size());
                    call(m.client, 0, n, "up" + std::to_string(n));
                    toServer.push_back({n, "up" + std::to_string(n), 2});
                }
            for (unsigned f : script.serverCalls)
                if (f == frame) {
                    // The server has no peer before the first client packet arrives, and a call to
                    // an absent number disappears, which would look like a failed delivery.
                    ASSERT_NE(m.server.PeerWithNumber(2), nullptr) << "the client has not joined by frame " << f;
                    const unsigned n = unsigned(toClient.size());
                    call(m.server, 2, n, "down" + std::to_string(n));
                    toClient.push_back({n, "down" + std::to_string(n), 0});
                }
            m.step();
        }
        EXPECT_EQ(m.serverWorld.calls, toServer);
        EXPECT_EQ(m.clientWorld.calls, toClient);
        EXPECT_EQ(m.server.PeerCount(), 1u);
        // Everything has been acknowledged, so both queues are empty.
        ASSERT_NE(m.server.PeerWithNumber(2), nullptr);
        EXPECT_TRUE(m.server.PeerWithNumber(2)->calls.empty());
        EXPECT_TRUE(m.client.PeerWithNumber(0)->calls.empty());
        EXPECT_TRUE(m.serverTimeOuts.empty());
        EXPECT_TRUE(m.clientTimeOuts.empty());
    }
}

TEST(Controller, CallWhoseFirstPacketIsLostWaitsForTheNext)
{
    Match m;
    // The client sends one packet a step, so this rule hits the third step, the first with the
    // call in it. The call stays queued and goes out again in packet 4.
    m.up.rules = {{3, Fate::Drop}};
    m.step();
    m.step();
    call(m.client, 0, 9, "late");
    m.step(); // packet 3, carrying the call, is lost
    EXPECT_TRUE(m.serverWorld.calls.empty());
    m.step();
    ASSERT_EQ(m.serverWorld.calls.size(), 1u);
    EXPECT_EQ(m.serverWorld.calls[0].payload, "late");
    for (int i = 0; i < 5; ++i)
        m.step();
    EXPECT_EQ(m.serverWorld.calls.size(), 1u);
}

TEST(Controller, FirstDatagramMakesThePeerAndCarriesOutItsCall)
{
    FakeServer net;
    Net::Controller server(&net, nullptr, nullptr);
    Recorder world(0, 0);
    server.SetObjectForActor(&world, 0);
    // A call is given as sequence, object, function and payload. The varint after the calls is the
    // number of variable entries, here none.
    net.deliver(3, PacketBuilder(1, 0).calls({{1, 0, 0, stringPayload("hello")}}).varint(0).bytes());
    server.Synchronise();
    ASSERT_EQ(world.calls.size(), 1u);
    EXPECT_EQ(world.calls[0], (Recorder::Call{0, "hello", 2}));
    Net::Controller::Peer* peer = server.PeerForHandle(net.handle(3));
    ASSERT_NE(peer, nullptr);
    // Player numbers follow the order of joining, not the transport's slots: slot 3 is the first
    // to join and becomes 2.
    EXPECT_EQ(peer->peerNumber, 2u);
    EXPECT_EQ(peer->incomingSequence, 1u);
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_EQ(net.sent[0].slot, 3u);
    // The reply acknowledges packet 1.
    EXPECT_EQ(net.sent[0].payload, (Bytes{0, 0, 0, 1, 0, 0, 0, 1, 0, 0}));
}

TEST(Controller, EmptyPacketIsTenBytes)
{
    FakeClient net;
    Net::Controller client(&net, nullptr, nullptr);
    Recorder world(0, 0);
    client.SetObjectForActor(&world, 0);
    client.Synchronise();
    ASSERT_EQ(net.sent.size(), 1u);
    // Two four-byte numbers, highest byte first, and two counts of one byte each make ten. The
    // acknowledgement is 0 because nothing has been received yet.
    EXPECT_EQ(net.sent[0], (Bytes{0, 0, 0, 1, 0, 0, 0, 0, 0, 0}));
    client.Synchronise();
    EXPECT_EQ(net.sent[1], (Bytes{0, 0, 0, 2, 0, 0, 0, 0, 0, 0}));
}

TEST(Controller, PacketLayoutOfCallsAndVariables)
{
    // A server with a helicopter and a missile, and an object it does not write.
    FakeServer net;
    Net::Controller server(&net, nullptr, nullptr);
    Writer helicopter(2, 1, 20, true, false), missile(0, 2, 20, true, false), quiet(0, 3, 20, false, true);
    server.SetObjectForActor(&helicopter, 1);
    server.SetObjectForActor(&missile, 2);
    server.SetObjectForActor(&quiet, 3);
    // All three objects are registered, but only those that this side writes are counted and put
    // into packets.
    EXPECT_EQ(server.WriterCount(), 2u);
    net.deliver(0, PacketBuilder(1, 0).varint(0).varint(0).bytes());
    server.Synchronise(); // packet 1 to the client
    const unsigned char payload[3] = {7, 8, 9};
    // Object 200 needs two bytes as a varint: the low seven bits, 72, with the top bit set to say
    // that more follows give 0xc8, and then 1 stands for 128.
    server.CallFunction(2, 200, 5, 3, payload);
    unsigned length;
    // Calling MakePacket directly takes the next sequence number, 2, but hands nothing to the
    // transport.
    const Net::PacketBuffer data = server.MakePacket(length, *server.PeerWithNumber(2));
    const Bytes packet(data.get(), data.get() + length);
    // Two numbers take 8 bytes and the call count 1. The call takes 8: one for the sequence, two
    // for the object, one each for function and length, and three of payload. Then come the entry
    // count and two entries of an id and 20 bytes, 60 in all.
    ASSERT_EQ(packet.size(), 8u + 1 + 8 + 1 + 2 * 21);
    const Bytes head(packet.begin(), packet.begin() + 17);
    EXPECT_EQ(head, (Bytes{0, 0, 0, 2, 0, 0, 0, 1, 1, 2, 0xc8, 0x01, 5, 3, 7, 8, 9}));
    EXPECT_EQ(packet[17], 2);
    // The order of the entries is left open, so the ids are compared as a set. Each Writer fills
    // its bytes with its id, which ties the contents to the id in front of them.
    const std::set<unsigned> ids = {packet[18], packet[39]};
    EXPECT_EQ(ids, (std::set<unsigned>{1, 2}));
    EXPECT_EQ(Bytes(packet.begin() + 19, packet.begin() + 39), Bytes(20, packet[18]));
    EXPECT_EQ(Bytes(packet.begin() + 40, packet.end()), Bytes(20, packet[39]));
    // The numbers 1 to 3 are taken, and 0 is not offered although nothing is registered there.
    EXPECT_EQ(server.FreeActorID(), 4u);
    server.RemoveActor(2);
    EXPECT_EQ(server.WriterCount(), 1u);
    EXPECT_EQ(server.ObjectForActor(2), nullptr);
}

TEST(Controller, DuplicateAndOverTakenPacketsChangeNothing)
{
    FakeServer net;
    Net::Controller server(&net, nullptr, nullptr);
    Recorder world(0, 0);
    server.SetObjectForActor(&world, 0);
    // Our side has sent three packets to the client by the time its replies come.
    net.deliver(0, PacketBuilder(1, 0).calls({{1, 0, 0, stringPayload("a")}}).varint(0).bytes());
    server.Synchronise();
    server.Synchronise();
    server.Synchronise();
    call(server, 2, 4, "queued");
    server.Synchronise(); // packet 4 carries the call
    Net::Controller::Peer* peer = server.PeerWithNumber(2);
    ASSERT_EQ(peer->calls.size(), 1u);

    // An acknowledgement of 2 does not reach the queued call, which was first carried by packet 4.
    // Call "a" is a repeat and keeps its old number 1; "b" is new with packet 3.
    const Bytes newer = PacketBuilder(3, 2).calls({{1, 0, 0, stringPayload("a")}, {3, 0, 1, stringPayload("b")}})
                            .varint(0)
                            .bytes();
    net.deliver(0, newer);
    net.deliver(0, newer);
    // Older than the newest received; its acknowledgement of 4 would trim the queue.
    net.deliver(0, PacketBuilder(2, 4).calls({{1, 0, 0, stringPayload("a")}, {2, 0, 2, stringPayload("c")}})
                       .varint(0)
                       .bytes());
    server.Synchronise();
    // Packet 2 is skipped whole, "c" included. That loses nothing in a real exchange: a sender
    // repeats each unacknowledged call, so a later packet holds it as well.
    EXPECT_EQ(world.calls, (std::vector<Recorder::Call>{{0, "a", 2}, {1, "b", 2}}));
    EXPECT_EQ(peer->incomingSequence, 3u);
    EXPECT_EQ(peer->acknowledgedSequence, 2u);
    EXPECT_EQ(peer->calls.size(), 1u);
}

TEST(Controller, AcknowledgementsTrimTheQueueButNotBeyondWhatWasSent)
{
    FakeServer net;
    Net::Controller server(&net, nullptr, nullptr);
    net.deliver(0, PacketBuilder(1, 0).varint(0).varint(0).bytes());
    server.Synchronise(); // packet 1
    call(server, 2, 1, "x");
    call(server, 2, 2, "y");
    server.Synchronise(); // packet 2 carries both
    call(server, 2, 3, "z");
    server.Synchronise(); // packet 3 carries all three
    Net::Controller::Peer* peer = server.PeerWithNumber(2);
    ASSERT_EQ(peer->calls.size(), 3u);
    // A call takes the number of the first packet that carries it and keeps it when repeated, so
    // packet 3 carries calls numbered 2, 2 and 3.
    EXPECT_EQ(peer->calls.front().sequence, 2u);
    EXPECT_EQ(peer->calls.back().sequence, 3u);

    // An acknowledgement of a packet we never sent is ignored.
    net.deliver(0, PacketBuilder(2, 1000).varint(0).varint(0).bytes());
    server.Synchronise(); // packet 4
    EXPECT_EQ(peer->calls.size(), 3u);
    EXPECT_EQ(peer->acknowledgedSequence, 0u);

    net.deliver(0, PacketBuilder(3, 2).varint(0).varint(0).bytes());
    server.Synchronise();
    // Acknowledging 2 removes the calls numbered up to 2, which are "x" and "y". "z" was first
    // carried by packet 3 and has to stay.
    EXPECT_EQ(peer->calls.size(), 1u);
    EXPECT_EQ(peer->acknowledgedSequence, 2u);
    // Packet 5 went out in the last Synchronise, so 5 is the highest number that is accepted here.
    // It covers "z", numbered 3, although packet 3 itself was never named.
    net.deliver(0, PacketBuilder(4, 5).varint(0).varint(0).bytes());
    server.Synchronise();
    EXPECT_TRUE(peer->calls.empty());
}

TEST(Controller, CallsForAbsentNumbersOrObjectsDisappear)
{
    Match m;
    m.step();
    call(m.server, 7, 1, "nobody");
    EXPECT_TRUE(m.server.PeerWithNumber(2)->calls.empty());
    // Addressed to object 5, which the client does not know; then to a
    // declining and a silent handler; the next call must still arrive whole.
    const Bytes p = stringPayload("skip me");
    // This form without a peer number queues the call for the connected peers; its first argument
    // is the object.
    m.server.CallFunction(5, 1, unsigned(p.size()), p.data());
    m.clientWorld.declined = 3;
    m.clientWorld.silent = 4;
    call(m.server, 2, 3, "declined");
    call(m.server, 2, 4, "unread payload");
    call(m.server, 2, 6, "after");
    for (int i = 0; i < 4; ++i)
        m.step();
    // Each call states the length of its payload, so the reader can step over what a handler
    // leaves unread. Function 3 leaves no record, 4 is recorded with an empty text, and 6 still
    // begins at the right byte.
    EXPECT_EQ(m.clientWorld.calls, (std::vector<Recorder::Call>{{4, "", 0}, {6, "after", 0}}));
}

TEST(Controller, HandlerSeesOnlyItsOwnPayload)
{
    // A handler that reads past its payload fails the packet instead of
    // eating the next call's bytes.
    class Greedy : public Recorder {
    public:
        using Recorder::Recorder;
        bool HandleFunctionCall(unsigned function, Net::ReadDataStream& stream, unsigned from) override
        {
            int v;
            // Takes four bytes whatever the payload holds. The second call has only two, and the
            // stream ends there, so the read throws before anything is recorded.
            stream.Read(v);
            calls.push_back({function, std::to_string(v), from});
            return true;
        }
    };
    FakeServer net;
    Net::Controller server(&net, nullptr, nullptr);
    Greedy world(0, 0);
    server.SetObjectForActor(&world, 0);
    testing::internal::CaptureStdout();
    net.deliver(0, PacketBuilder(1, 0)
                       .calls({{1, 0, 1, {0, 0, 0, 5}}, {1, 0, 2, {0, 0}}, {1, 0, 3, {0, 0, 0, 7}}})
                       .varint(0)
                       .bytes());
    server.Synchronise();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_THAT(out, HasSubstr("Trying to access behind end of data"));
    // The third call is well formed but is not reached, because the failure ends the reading of
    // the packet.
    ASSERT_EQ(world.calls.size(), 1u);
    EXPECT_EQ(world.calls[0].payload, "5");
}

TEST(Controller, FailedPacketIsDroppedAndItsRestArrivesLater)
{
    FakeServer net;
    Net::Controller server(&net, nullptr, nullptr);
    Recorder world(0, 0);
    server.SetObjectForActor(&world, 0);
    net.deliver(0, PacketBuilder(1, 0).varint(0).varint(0).bytes());
    server.Synchronise();

    const Bytes whole =
        PacketBuilder(2, 1).calls({{2, 0, 1, stringPayload("one")}, {2, 0, 2, stringPayload("two")}}).varint(0).bytes();
    // Cut inside the second call's payload.
    const Bytes cut(whole.begin(), whole.end() - 3);
    testing::internal::CaptureStdout();
    net.deliver(0, cut);
    EXPECT_NO_THROW(server.Synchronise());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_THAT(out, HasSubstr("-- Dropped a packet that could not be read"));
    // Dropping a packet does not undo what it has done: the first call was carried out before the
    // cut was found.
    EXPECT_EQ(world.calls, (std::vector<Recorder::Call>{{1, "one", 2}}));
    Net::Controller::Peer* peer = server.PeerWithNumber(2);
    // Not acknowledged: the reply still names packet 1.
    EXPECT_EQ(peer->incomingSequence, 1u);
    // Bytes 4 to 7 of a packet are its acknowledgement.
    const Bytes& reply = net.sent.back().payload;
    EXPECT_EQ(Bytes(reply.begin() + 4, reply.begin() + 8), (Bytes{0, 0, 0, 1}));

    // The sender repeats both calls; only the one not yet carried out runs.
    net.deliver(0, PacketBuilder(3, 2)
                       .calls({{2, 0, 1, stringPayload("one")}, {2, 0, 2, stringPayload("two")}})
                       .varint(0)
                       .bytes());
    // The numbers alone cannot tell the two calls apart: both carry 2, and the newest received
    // packet is still 1. The controller therefore has to remember how far it got in the failed
    // packet.
    server.Synchronise();
    EXPECT_EQ(world.calls, (std::vector<Recorder::Call>{{1, "one", 2}, {2, "two", 2}}));
}

TEST(Controller, NewSenderWhoseFirstPacketFailsGetsNoPeer)
{
    FakeServer net;
    std::vector<unsigned> timeOuts;
    Net::Controller server(&net, recordTimeOut, &timeOuts);
    Recorder world(0, 0);
    server.SetObjectForActor(&world, 0);
    testing::internal::CaptureStdout();
    // Three bytes are too few even for the sequence number, so no call is carried out before the
    // failure.
    net.deliver(1, Bytes{0, 0, 0});
    server.Synchronise();
    EXPECT_EQ(server.PeerCount(), 0u);
    // The transport gave the sender a slot when the datagram came in. Without a peer nobody would
    // ever time out there, so the slot has to be handed back at once.
    EXPECT_EQ(net.disconnected, (std::vector<unsigned>{1}));
    EXPECT_FALSE(net.used[1]);
    EXPECT_TRUE(net.sent.empty());
    EXPECT_TRUE(timeOuts.empty());

    // A first packet that carried out a call before failing: the world hears
    // that the player is gone.
    const Bytes bad = PacketBuilder(1, 0).calls({{1, 0, 0, stringPayload("join")}}).varint(1).varint(77).bytes();
    net.deliver(2, Bytes(bad.begin(), bad.end()));
    // 77 is unknown, so that packet ends cleanly; this one breaks in its count.
    Bytes broken = PacketBuilder(1, 0).calls({{1, 0, 0, stringPayload("join")}}).bytes();
    // The top bit of 0x80 promises another byte, but the packet ends here, so the count of
    // variable entries cannot be read.
    broken.push_back(0x80);
    net.deliver(3, broken);
    server.Synchronise();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(server.PeerCount(), 1u);
    EXPECT_NE(server.PeerForHandle(net.handle(2)), nullptr);
    EXPECT_EQ(server.PeerForHandle(net.handle(3)), nullptr);
    // The junk of slot 1 left no trace, so slot 2 is the first client; the
    // number the world heard of for slot 3 is not handed out again.
    EXPECT_EQ(server.PeerForHandle(net.handle(2))->peerNumber, 2u);
    EXPECT_EQ(timeOuts, (std::vector<unsigned>{3}));
    EXPECT_EQ(world.calls.size(), 2u);
    net.deliver(4, PacketBuilder(1, 0).varint(0).varint(0).bytes());
    server.Synchronise();
    EXPECT_EQ(server.PeerForHandle(net.handle(4))->peerNumber, 4u);
}

TEST(Controller, OnePeerIsReadAFewPacketsAFrameAndTheRestDrainedUnread)
{
    FakeServer net;
    Net::Controller server(&net, nullptr, nullptr);
    for (unsigned i = 1; i <= 1000; ++i)
        net.deliver(0, PacketBuilder(i, 0).varint(0).varint(0).bytes());
    server.Synchronise();
    EXPECT_TRUE(net.inbox.empty());
    EXPECT_EQ(server.PeerWithNumber(2)->incomingSequence, Net::Controller::MaximumPacketsPerPeerPerFrame);
    EXPECT_EQ(net.sent.size(), 1u);
    // The next frame reads that peer again.
    net.deliver(0, PacketBuilder(5, 0).varint(0).varint(0).bytes());
    server.Synchronise();
    EXPECT_EQ(server.PeerWithNumber(2)->incomingSequence, 5u);
}

TEST(Controller, DatagramsDrainedPerFrameAreBounded)
{
    FakeServer net;
    Net::Controller server(&net, nullptr, nullptr);
    const unsigned total = Net::Controller::MaximumDatagramsPerFrame + 100;
    // The packets are spread over eight slots to show that this limit counts datagrams of all
    // senders together. What is beyond it stays in the inbox.
    for (unsigned i = 1; i <= total; ++i)
        net.deliver(i % 8, PacketBuilder(i, 0).varint(0).varint(0).bytes());
    server.Synchronise();
    EXPECT_EQ(net.inbox.size(), 100u);
}

namespace {

// A server with `clients` peers that have each sent their first packet.
void join(FakeServer& net, Net::Controller& server, unsigned slot, unsigned sequence = 1, unsigned ack = 0)
{
    // An empty packet is enough to make a peer or, with a higher sequence, to bring an
    // acknowledgement from an existing one. Each use also runs a whole frame, so the server sends
    // a packet to its other peers as well.
    net.deliver(slot, PacketBuilder(sequence, ack).varint(0).varint(0).bytes());
    server.Synchronise();
}

} // namespace

TEST(Controller, PeerThatStopsAcknowledgingTimesOut)
{
    FakeServer net;
    std::vector<unsigned> timeOuts;
    Net::Controller server(&net, recordTimeOut, &timeOuts);
    join(net, server, 0); // packet 1 sent
    for (int i = 0; i < 4; ++i)
        server.Synchronise(); // packets 2..5
    join(net, server, 0, 2, 5); // acknowledges 5; packet 6 sent
    // The last acknowledged packet is 5, so at 126 there are 121 packets without an answer, the
    // most that is allowed. The loop has to stop here: after the time-out PeerWithNumber finds no
    // peer to look into.
    while (server.PeerWithNumber(2)->outgoingSequence < 126)
        server.Synchronise();
    EXPECT_TRUE(timeOuts.empty());
    const std::size_t sent = net.sent.size();
    server.Synchronise();
    EXPECT_EQ(timeOuts, (std::vector<unsigned>{2}));
    EXPECT_EQ(net.sent.size(), sent) << "packet 127 must not be sent";
    EXPECT_EQ(server.PeerCount(), 0u);
    EXPECT_EQ(net.disconnected, (std::vector<unsigned>{0}));
}

TEST(Controller, ServerForgetsAClientThatNeverAcknowledges)
{
    FakeServer net;
    std::vector<unsigned> timeOuts;
    Net::Controller server(&net, recordTimeOut, &timeOuts);
    join(net, server, 4);
    call(server, 2, 1, "welcome");
    // The acknowledgement stays at 0 for this client, so the limit falls at TimeOutPackets + 1,
    // the same distance as for a client that once answered.
    while (server.PeerWithNumber(2)->outgoingSequence < Net::Controller::TimeOutPackets + 1)
        server.Synchronise();
    EXPECT_TRUE(timeOuts.empty());
    // One datagram draws no more packets than any silent peer: about two seconds' worth.
    EXPECT_EQ(net.sent.size(), Net::Controller::TimeOutPackets + 1);
    // The call waits in the queue until the peer itself is forgotten; being repeated for long does
    // not remove it.
    EXPECT_EQ(server.PeerWithNumber(2)->calls.size(), 1u);
    server.Synchronise();
    EXPECT_EQ(timeOuts, (std::vector<unsigned>{2}));
    EXPECT_EQ(server.PeerCount(), 0u);
    EXPECT_FALSE(net.used[4]);
}

TEST(Controller, ClientReportsASilentServerEveryFrameAndNeverOneThatNeverAnswered)
{
    FakeClient net;
    std::vector<unsigned> timeOuts;
    Net::Controller client(&net, recordTimeOut, &timeOuts);
    for (int i = 0; i < 1000; ++i)
        client.Synchronise();
    EXPECT_TRUE(timeOuts.empty());
    // A client waits without limit for the first answer and keeps sending, whereas a server gives
    // up on a newcomer that does not acknowledge.
    EXPECT_EQ(net.sent.size(), 1000u);

    FakeClient net2;
    Net::Controller client2(&net2, recordTimeOut, &timeOuts);
    for (int i = 0; i < 5; ++i)
        client2.Synchronise();
    // This first answer acknowledges packet 5, and from here on the time-out of the client
    // applies.
    net2.inbox.push_back(PacketBuilder(1, 5).varint(0).varint(0).bytes());
    while (client2.PeerWithNumber(0)->outgoingSequence < 126)
        client2.Synchronise();
    EXPECT_TRUE(timeOuts.empty());
    client2.Synchronise();
    client2.Synchronise();
    // The client keeps its only peer after the time-out, so each further frame reports number 0
    // again, while sending has stopped at packet 126.
    EXPECT_EQ(timeOuts, (std::vector<unsigned>{0, 0}));
    EXPECT_EQ(net2.sent.size(), 126u);
}

TEST(Controller, TwoClientsTimingOutInOneFrameAreBothForgotten)
{
    FakeServer net;
    std::vector<unsigned> timeOuts;
    Net::Controller server(&net, recordTimeOut, &timeOuts);
    net.deliver(0, PacketBuilder(1, 0).varint(0).varint(0).bytes());
    net.deliver(5, PacketBuilder(1, 0).varint(0).varint(0).bytes());
    server.Synchronise();
    // Both clients last acknowledge packet 1, so they reach the limit in the same Synchronise.
    // Removing the first must not disturb the handling of the second.
    net.deliver(0, PacketBuilder(2, 1).varint(0).varint(0).bytes());
    net.deliver(5, PacketBuilder(2, 1).varint(0).varint(0).bytes());
    server.Synchronise();
    while (timeOuts.empty())
        server.Synchronise();
    // The order in which the peers are handled is left open, so both lists are sorted before they
    // are compared.
    std::sort(timeOuts.begin(), timeOuts.end());
    EXPECT_EQ(timeOuts, (std::vector<unsigned>{2, 3}));
    EXPECT_EQ(server.PeerCount(), 0u);
    std::sort(net.disconnected.begin(), net.disconnected.end());
    EXPECT_EQ(net.disconnected, (std::vector<unsigned>{0, 5}));
}

TEST(Controller, TimeOutCallbackMayQueueCallsForEveryPeer)
{
    struct Context {
        Net::Controller* server;
        std::vector<unsigned> numbers;
    };
    FakeServer net;
    Context context;
    Net::Controller server(
        &net,
        [](unsigned number, void* data) {
            Context* c = static_cast<Context*>(data);
            c->numbers.push_back(number);
            const Bytes p = stringPayload("left");
            // Runs while the controller is still inside Synchronise, dealing with the time-out,
            // and adds to the queues of its peers at that moment.
            c->server->CallFunction(0, 5, unsigned(p.size()), p.data());
        },
        &context);
    // The callback needs the controller, which exists only after its constructor has received the
    // context, so the pointer is filled in here, before the first Synchronise.
    context.server = &server;
    join(net, server, 0);
    join(net, server, 1);
    // Client 2 acknowledges and then falls silent; client 3 keeps answering.
    join(net, server, 0, 2, 1);
    // Slot 1 holds client 3. It acknowledges the newest packet sent to it in each round, so only
    // client 2 drifts towards the limit.
    for (unsigned s = 2; context.numbers.empty(); ++s) {
        net.deliver(1, PacketBuilder(s, server.PeerWithNumber(3)->outgoingSequence).varint(0).varint(0).bytes());
        server.Synchronise();
    }
    EXPECT_EQ(context.numbers, (std::vector<unsigned>{2}));
    ASSERT_EQ(server.PeerCount(), 1u);
    // One copy of the farewell waits for the client that remains.
    EXPECT_EQ(server.PeerWithNumber(3)->calls.size(), 1u);
}

TEST(Controller, PlayerNumbersOfConnectedClientsNeverRepeat)
{
    FakeServer net;
    std::vector<unsigned> timeOuts;
    Net::Controller server(&net, recordTimeOut, &timeOuts);
    join(net, server, 0);
    join(net, server, 1);
    join(net, server, 2);
    EXPECT_EQ(server.PeerForHandle(net.handle(0))->peerNumber, 2u);
    EXPECT_EQ(server.PeerForHandle(net.handle(1))->peerNumber, 3u);
    EXPECT_EQ(server.PeerForHandle(net.handle(2))->peerNumber, 4u);
    // Clients 2 and 4 keep acknowledging; client 3 times out.
    net.deliver(1, PacketBuilder(2, 1).varint(0).varint(0).bytes());
    for (unsigned s = 2; timeOuts.empty(); ++s) {
        net.deliver(0, PacketBuilder(s, server.PeerWithNumber(2)->outgoingSequence).varint(0).varint(0).bytes());
        net.deliver(2, PacketBuilder(s, server.PeerWithNumber(4)->outgoingSequence).varint(0).varint(0).bytes());
        server.Synchronise();
    }
    EXPECT_EQ(timeOuts, (std::vector<unsigned>{3}));
    // The newcomer starts again with sequence 1. It is accepted because the slot's former peer is
    // gone, together with the numbers it had reached.
    join(net, server, 1); // a new client in the freed slot
    join(net, server, 6);
    std::set<unsigned> numbers;
    for (unsigned slot : {0u, 1u, 2u, 6u})
        numbers.insert(server.PeerForHandle(net.handle(slot))->peerNumber);
    EXPECT_EQ(numbers.size(), 4u);
    // Number 0 stands for the server, so a client must not be given it.
    EXPECT_EQ(numbers.count(0), 0u);
}

TEST(Controller, ServerAcceptsVariablesOnlyForObjectsOfTheSender)
{
    FakeServer net;
    Net::Controller server(&net, nullptr, nullptr);
    Writer mine(2, 10, 4, false, true), theirs(3, 11, 4, false, true), alsoMine(2, 12, 4, false, true);
    server.SetObjectForActor(&mine, 10);
    server.SetObjectForActor(&theirs, 11);
    server.SetObjectForActor(&alsoMine, 12);
    // After the zero count of calls come two entries, each an id followed by the object's bytes.
    // Both objects belong to player 2, the sender.
    net.deliver(0, PacketBuilder(1, 0).varint(0).varint(2).varint(10).raw({1, 1, 1, 1}).varint(12).raw({2, 2, 2, 2}).bytes());
    server.Synchronise();
    EXPECT_EQ(mine.reads, 1u);
    EXPECT_EQ(alsoMine.reads, 1u);
    // Player 2 writing player 3's object ends the variables of the packet.
    net.deliver(0, PacketBuilder(2, 1).varint(0).varint(2).varint(11).raw({9, 9, 9, 9}).varint(10).raw({3, 3, 3, 3}).bytes());
    // Entries carry no length, unlike calls, so a refused one is not stepped over. The entry for
    // object 10 behind it is given up too, and that object keeps the values of the first packet.
    server.Synchronise();
    EXPECT_EQ(theirs.reads, 0u);
    EXPECT_EQ(mine.reads, 1u);
    EXPECT_EQ(mine.last, (Bytes{1, 1, 1, 1}));
}

TEST(Controller, ClientReadsEveryEntryAndStopsAtUnknownObjects)
{
    FakeClient net;
    Net::Controller client(&net, nullptr, nullptr);
    // Object 2 belongs to player 5, yet its entry from the server is read: the check of the owner
    // applies on the server only.
    Writer a(0, 1, 2, true, false), b(5, 2, 2, true, false);
    client.SetObjectForActor(&a, 1);
    client.SetObjectForActor(&b, 2);
    net.inbox.push_back(PacketBuilder(1, 0).varint(0).varint(3).varint(2).raw({4, 4}).varint(9).raw({0, 0}).varint(1).raw({5, 5}).bytes());
    client.Synchronise();
    EXPECT_EQ(b.reads, 1u);
    // Object 9 is unknown and its size cannot be told, so the entry for object 1 behind it is not
    // reached.
    EXPECT_EQ(a.reads, 0u);
}

TEST(Controller, PacketsStayWithinTheBoundUnderLoad)
{
    // 150 writers of 20 bytes cannot share one packet; neither can 400 calls.
    Match m;
    std::vector<std::unique_ptr<Writer>> serverObjects, clientObjects;
    // An entry takes 21 bytes for ids below 128 and 22 above, so all 150 need 127 * 21 + 23 * 22 =
    // 3173 bytes, more than the 1996 of a payload. The objects have to take turns over several
    // packets.
    for (unsigned id = 1; id <= 150; ++id) {
        serverObjects.emplace_back(new Writer(0, id, 20, true, false));
        clientObjects.emplace_back(new Writer(0, id, 20, true, false));
        m.server.SetObjectForActor(serverObjects.back().get(), id);
        m.client.SetObjectForActor(clientObjects.back().get(), id);
    }
    m.step();
    std::vector<Recorder::Call> expected;
    for (unsigned n = 0; n < 400; ++n) {
        // The lengths run from 20 to 69 and the letters change, so the calls fill packets unevenly
        // and a mix-up would show.
        const std::string text(20 + n % 50, char('a' + n % 26));
        call(m.server, 2, n, text);
        expected.push_back({n, text, 0});
    }
    std::size_t largest = 0;
    for (int frame = 0; frame < 80; ++frame) {
        // The channels of the match are bypassed, so nothing is lost here and the size of each
        // packet can be measured on its way.
        m.server.Synchronise();
        for (const FakeServer::Sent& s : m.serverNet.sent) {
            largest = std::max(largest, s.payload.size());
            m.clientNet.inbox.push_back(s.payload);
        }
        m.serverNet.sent.clear();
        m.client.Synchronise();
        for (const Bytes& p : m.clientNet.sent)
            m.serverNet.deliver(0, p);
        m.clientNet.sent.clear();
        // Ten more calls come in every tenth frame, numbered from 400 + frame, so the numbers run
        // on without a gap: 400 to 409, then 410 to 419. They must queue up behind those still
        // waiting.
        if (frame % 10 == 0)
            for (unsigned n = 400 + frame; n < 410 + unsigned(frame); ++n) {
                call(m.server, 2, n, std::string(60, 'q'));
                expected.push_back({n, std::string(60, 'q'), 0});
            }
    }
    EXPECT_LE(largest, Net::MaximumPayloadSize);
    // Keeps the limit from being met by sending small packets: at least one must be nearly full.
    EXPECT_GT(largest, Net::MaximumPayloadSize - 60);
    EXPECT_EQ(m.clientWorld.calls, expected);
    // Every object's entry got through, although no packet carries them all.
    for (const auto& w : clientObjects)
        EXPECT_GT(w->reads, 0u) << "object " << w->id;
}

TEST(Controller, CallTooLargeForAnyPacketIsDropped)
{
    FakeClient net;
    Net::Controller client(&net, nullptr, nullptr);
    // The payload alone fills a packet, leaving no room for the numbers and counts. It is refused
    // when it is queued, since it could never leave and would hold up the calls behind it.
    const Bytes big(Net::MaximumPayloadSize, 1);
    testing::internal::CaptureStdout();
    client.CallFunction(0, 0, 1, unsigned(big.size()), big.data());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_THAT(out, HasSubstr("too large"));
    EXPECT_TRUE(client.PeerWithNumber(0)->calls.empty());
    // The two numbers take 8 bytes, the two counts 2, sequence, object and function 3, and the
    // length 2. With 1960 bytes of payload that makes 1975, within the 1996 allowed.
    const Bytes fits(1960, 1);
    client.CallFunction(0, 0, 1, unsigned(fits.size()), fits.data());
    client.Synchronise();
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_LE(net.sent[0].size(), Net::MaximumPayloadSize);
    EXPECT_GT(net.sent[0].size(), 1960u);
}

namespace {

struct ParsedCall {
    unsigned sequence, actor, function, length;
};

std::vector<ParsedCall> callsOf(const Bytes& packet)
{
    Net::ReadDataStream r(packet.data(), unsigned(packet.size()));
    // Passes over the sequence number and the acknowledgement, four bytes each.
    r.Skip(8);
    unsigned count;
    r.ReadVarint(count);
    std::vector<ParsedCall> calls;
    for (unsigned i = 0; i < count; ++i) {
        ParsedCall c;
        r.ReadVarint(c.sequence);
        r.ReadVarint(c.actor);
        r.ReadVarint(c.function);
        r.ReadVarint(c.length);
        // Without this skip the payload would be read as the fields of the next call. The variable
        // entries after the last call are left unread.
        r.Skip(c.length);
        calls.push_back(c);
    }
    return calls;
}

} // namespace

TEST(Controller, CallThatDoesNotFitTakesTheNumberOfItsFirstPacket)
{
    FakeClient net;
    Net::Controller client(&net, nullptr, nullptr);
    FakeServer serverNet;
    Net::Controller server(&serverNet, nullptr, nullptr);
    class Counter : public Recorder {
    public:
        using Recorder::Recorder;
        bool HandleFunctionCall(unsigned function, Net::ReadDataStream& stream, unsigned from) override
        {
            // The stream is limited to this call's payload, so what remains in it is the payload's
            // length. Nothing is read, which keeps the test to sizes.
            calls.push_back({function, std::to_string(stream.Remaining()), from});
            return false;
        }
    } world(0, 0);
    server.SetObjectForActor(&world, 0);

    // Queued together, but the third does not fit beside the first two.
    const Bytes big(900, 7), small(300, 8);
    // Each large call takes 5 + 900 bytes, so two of them with the numbers and counts make 1820.
    // Another 5 + 300 would give 2125, beyond the limit of 1996.
    client.CallFunction(0, 0, 1, unsigned(big.size()), big.data());
    client.CallFunction(0, 0, 2, unsigned(big.size()), big.data());
    client.CallFunction(0, 0, 3, unsigned(small.size()), small.data());
    client.Synchronise();
    serverNet.deliver(0, net.sent[0]);
    server.Synchronise();
    EXPECT_EQ(world.calls.size(), 2u);
    // The two calls of packet 1 leave the client's queue with this, so packet 2 carries the third
    // alone.
    net.inbox.push_back(serverNet.sent[0].payload); // acknowledges packet 1
    client.Synchronise();
    serverNet.deliver(0, net.sent[1]);
    server.Synchronise();

    ASSERT_EQ(net.sent.size(), 2u);
    const std::vector<ParsedCall> first = callsOf(net.sent[0]), second = callsOf(net.sent[1]);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].sequence, 1u);
    EXPECT_EQ(first[1].sequence, 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].function, 3u);
    // It must not be 1, although all three were queued before packet 1 left. The server has
    // received packet 1 and would take a call with that number for done, and the acknowledgement
    // of 1 would have removed it from the queue unsent.
    EXPECT_EQ(second[0].sequence, 2u);
    EXPECT_EQ(world.calls, (std::vector<Recorder::Call>{{1, "900", 2}, {2, "900", 2}, {3, "300", 2}}));
}

TEST(Controller, VariablesStopAtAnObjectThatReadsNoneOnThisSide)
{
    // A client-fired missile on the server: its owner matches the sender,
    // but the server writes its variables and reads none. The bytes after
    // its id must not be taken for the next entry.
    FakeServer net;
    Net::Controller server(&net, nullptr, nullptr);
    Writer missile(2, 10, 4, true, false), heli(2, 11, 4, false, true);
    missile.readsHere = false;
    server.SetObjectForActor(&missile, 10);
    server.SetObjectForActor(&heli, 11);
    // The first byte after id 10 is 11, the helicopter's id. A reader that merely skipped the
    // missile's id would take 11, 7, 7, 7 for the start of a helicopter entry.
    net.deliver(0, PacketBuilder(1, 0).varint(0).varint(2).varint(10).raw({11, 7, 7, 7}).varint(11).raw({8, 8, 8, 8}).bytes());
    server.Synchronise();
    EXPECT_EQ(missile.reads, 0u);
    EXPECT_EQ(heli.reads, 0u) << "read the missile's bytes as the helicopter's entry";

    // Entries before it still count.
    net.deliver(0, PacketBuilder(2, 1).varint(0).varint(2).varint(11).raw({3, 3, 3, 3}).varint(10).raw({1, 1, 1, 1}).bytes());
    // Here the helicopter's entry comes first and is read before the missile's entry ends the
    // list.
    server.Synchronise();
    EXPECT_EQ(heli.reads, 1u);
    EXPECT_EQ(heli.last, (Bytes{3, 3, 3, 3}));
    EXPECT_EQ(missile.reads, 0u);
}

TEST(Controller, CountsTheCallsStillQueuedForOnePeerActorAndFunction)
{
    FakeServer net;
    Net::Controller server(&net, nullptr, nullptr);
    Recorder world(0, 0);
    server.SetObjectForActor(&world, 0);
    net.deliver(0, PacketBuilder(1, 0).varint(0).varint(0).bytes());
    net.deliver(1, PacketBuilder(1, 0).varint(0).varint(0).bytes());
    server.Synchronise();
    ASSERT_EQ(server.PeerCount(), 2u);

    for (int i = 0; i < 3; ++i)
        server.CallFunction(2, 5, 1, 0, nullptr);
    server.CallFunction(2, 5, 0, 0, nullptr);
    server.CallFunction(2, 6, 1, 0, nullptr);
    server.CallFunction(5, 0, 0, nullptr);
    EXPECT_EQ(server.QueuedCallCount(2, 5, 1), 3u);
    EXPECT_EQ(server.QueuedCallCount(2, 5, 0), 2u);
    EXPECT_EQ(server.QueuedCallCount(2, 6, 1), 1u);
    EXPECT_EQ(server.QueuedCallCount(3, 5, 1), 0u);
    EXPECT_EQ(server.QueuedCallCount(3, 5, 0), 1u);
    EXPECT_EQ(server.QueuedCallCount(9, 5, 1), 0u);

    // Sent, then acknowledged by player 2 only.
    server.Synchronise();
    net.deliver(0, PacketBuilder(2, 2).varint(0).varint(0).bytes());
    server.Synchronise();
    EXPECT_EQ(server.QueuedCallCount(2, 5, 1), 0u);
    EXPECT_EQ(server.QueuedCallCount(2, 6, 1), 0u);
    EXPECT_EQ(server.QueuedCallCount(3, 5, 0), 1u);
}

namespace {

const char* const forgedText = "forged";

// An honest client plays `frames` frames with the server, saying something
// every few frames; before some frames forge(frame) puts datagrams in
// either side's inbox ahead of the honest ones. Every call must arrive
// exactly once and neither side may time out.
template <class Forge>
void honestGameBeside(Match& m, unsigned frames, Forge forge)
{
    std::vector<Recorder::Call> toServer, toClient;
    for (unsigned f = 0; f < frames; ++f) {
        if (f % 5 == 0) {
            const unsigned n = unsigned(toServer.size());
            call(m.client, 0, n, "up" + std::to_string(n));
            toServer.push_back({n, "up" + std::to_string(n), 2});
        }
        if (f % 7 == 3 && m.server.PeerWithNumber(2)) {
            const unsigned n = unsigned(toClient.size());
            call(m.server, 2, n, "down" + std::to_string(n));
            toClient.push_back({n, "down" + std::to_string(n), 0});
        }
        forge(f);
        m.step();
    }
    for (int f = 0; f < 5; ++f)
        m.step();
    // A forged packet that is taken is carried out as the peer's own; what
    // counts is that the honest calls all arrive, once each and in order.
    const auto honest = [](std::vector<Recorder::Call> calls) {
        calls.erase(std::remove_if(calls.begin(), calls.end(),
                                   [](const Recorder::Call& c) { return c.payload == forgedText; }),
                    calls.end());
        return calls;
    };
    EXPECT_EQ(honest(m.serverWorld.calls).size(), toServer.size()) << "honest calls that reached the server";
    EXPECT_EQ(honest(m.clientWorld.calls).size(), toClient.size()) << "honest calls that reached the client";
    EXPECT_EQ(honest(m.serverWorld.calls), toServer);
    EXPECT_EQ(honest(m.clientWorld.calls), toClient);
    EXPECT_TRUE(m.serverTimeOuts.empty());
    EXPECT_TRUE(m.clientTimeOuts.empty());
    ASSERT_NE(m.server.PeerWithNumber(2), nullptr);
    // Both still take each other's latest packet.
    EXPECT_EQ(m.server.PeerWithNumber(2)->incomingSequence, m.client.PeerWithNumber(0)->outgoingSequence);
    EXPECT_EQ(m.server.PeerWithNumber(2)->acknowledgedSequence + 1, m.server.PeerWithNumber(2)->outgoingSequence);
}

Bytes header(unsigned sequence, unsigned acknowledgement)
{
    return PacketBuilder(sequence, acknowledgement).varint(0).varint(0).bytes();
}

} // namespace

TEST(Controller, ForgedPacketAtAPlayersAddressIsRefused)
{
    struct Case {
        const char* name;
        // The forged packet's number, from the newest one the server took.
        std::function<unsigned(unsigned newest)> sequence;
        unsigned acknowledgement;
    };
    const std::vector<Case> cases = {
        {"far ahead", [](unsigned) { return 0x7FFFFFFFu; }, 0},
        {"just below the wrap", [](unsigned) { return 0xFFFFFFF0u; }, 0},
        {"one past the window", [](unsigned n) { return n + Net::Controller::SequenceWindow + 1; }, 0},
        {"half the numbers ahead", [](unsigned n) { return n + 0x80000000u; }, 1},
        {"numbered 0", [](unsigned) { return 0u; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Match m;
        honestGameBeside(m, 400, [&](unsigned f) {
            if (f == 20 || f == 200) {
                const Net::Controller::Peer* peer = m.server.PeerWithNumber(2);
                ASSERT_NE(peer, nullptr);
                m.serverNet.deliver(0, header(c.sequence(peer->incomingSequence), c.acknowledgement));
            }
        });
    }
}

TEST(Controller, PacketNumbersWrapAround)
{
    // Both sides' numbers are moved to just below the wrap while nothing is
    // in flight; the game then runs across it.
    Match m;
    for (int f = 0; f < 3; ++f)
        m.step();
    m.clientNet.inbox.clear();
    Net::Controller::Peer* atServer = m.server.PeerWithNumber(2);
    Net::Controller::Peer* atClient = m.client.PeerWithNumber(0);
    ASSERT_NE(atServer, nullptr);
    atClient->outgoingSequence = atServer->incomingSequence = atClient->acknowledgedSequence = 0xFFFFFF80u;
    atServer->outgoingSequence = atClient->incomingSequence = atServer->acknowledgedSequence = 0xFFFFFF90u;
    honestGameBeside(m, 400, [](unsigned) {});
    EXPECT_LT(atClient->outgoingSequence, 0x1000u);
    EXPECT_LT(atServer->outgoingSequence, 0x1000u);
}

TEST(Controller, ForgedPacketAtTheClientLeavesItsGameAndItsTimeOut)
{
    for (const unsigned forged : {0x7FFFFFFFu, 0xFFFFFFF0u}) {
        SCOPED_TRACE(forged);
        Match m;
        honestGameBeside(m, 400, [&](unsigned f) {
            if (f == 20 || f == 200)
                m.clientNet.inbox.push_back(header(forged, 0));
        });
        // The server falls silent: the client says so once more than
        // TimeOutPackets of its packets go unanswered.
        unsigned frames = 0;
        while (m.clientTimeOuts.empty() && frames < 1000) {
            m.client.Synchronise();
            ++frames;
        }
        EXPECT_EQ(m.clientTimeOuts, (std::vector<unsigned>{0}));
        const Net::Controller::Peer* server = m.client.PeerWithNumber(0);
        EXPECT_EQ(server->outgoingSequence - server->acknowledgedSequence, Net::Controller::TimeOutPackets + 1);
    }
}

TEST(Controller, GarbledPacketsThatParseLeaveBothSidesPlaying)
{
    // Packets damaged on the way so that they still read to their end: the
    // acknowledgement gone backwards, or both numbers random bytes.
    struct Case {
        const char* name;
        bool toClient;
        bool random;
    };
    for (const Case& c : std::vector<Case>{{"acknowledgement backwards, to the client", true, false},
                                           {"acknowledgement backwards, to the server", false, false},
                                           {"random numbers, to the client", true, true},
                                           {"random numbers, to the server", false, true}}) {
        SCOPED_TRACE(c.name);
        Match m;
        std::mt19937 rng(4104);
        Channel& channel = c.toClient ? m.down : m.up;
        channel.garble = [&](Bytes& packet) {
            const unsigned sequence = c.random ? unsigned(rng()) : 0;
            const unsigned acknowledgement = c.random ? unsigned(rng()) >> (rng() % 32) : 1;
            for (unsigned i = 0; i < 4; ++i) {
                if (c.random)
                    packet[i] = static_cast<unsigned char>(sequence >> (24 - 8 * i));
                packet[4 + i] = static_cast<unsigned char>(acknowledgement >> (24 - 8 * i));
            }
        };
        for (unsigned n = 10; n < 400; n += 3)
            channel.rules[n] = Fate::Garble;
        honestGameBeside(m, 400, [](unsigned) {});
    }
}

TEST(Controller, JunkFromAPlayersAddressDoesNotUseUpItsShare)
{
    // Ahead of the player's packet in every frame, more datagrams from its
    // address than its share: too short to read, a replayed number, and
    // numbers outside the window.
    Match m;
    Bytes replay;
    testing::internal::CaptureStdout();
    honestGameBeside(m, 400, [&](unsigned f) {
        const Net::Controller::Peer* peer = m.server.PeerWithNumber(2);
        if (!peer)
            return;
        for (unsigned i = 0; i < 3 * Net::Controller::MaximumPacketsPerPeerPerFrame; ++i) {
            switch ((f + i) % 3) {
            case 0:
                m.serverNet.deliver(0, Bytes(1 + i % 3, 0x55));
                break;
            case 1:
                if (!replay.empty())
                    m.serverNet.deliver(0, replay);
                break;
            default:
                m.serverNet.deliver(0, header(peer->incomingSequence + Net::Controller::SequenceWindow + 1 + i, 0));
            }
        }
        if (f == 30)
            replay = header(peer->incomingSequence, 0);
    });
    testing::internal::GetCapturedStdout();
}

TEST(Controller, NotesOfDroppedPacketsAreHeldToOneASecond)
{
    // Thousands of packets that cannot be read, from a player and from new
    // senders, over ten seconds of 20 ms frames: the first note is printed
    // whole, then one a second, each with the count of those held back.
    FakeServer net;
    Net::Controller server(&net, nullptr, nullptr, testClock);
    Recorder world(0, 0);
    server.SetObjectForActor(&world, 0);
    testNow = 0;
    join(net, server, 0);
    testing::internal::CaptureStdout();
    // The player's next number, as a dropped packet leaves the number taken.
    const Bytes cut = PacketBuilder(2, 0).calls({{1, 0, 7, stringPayload("cut short")}}).bytes();
    for (unsigned frame = 0; frame < 500; ++frame) {
        testNow = 20 * frame;
        for (unsigned i = 0; i < 10; ++i) {
            net.deliver(i % 4, Bytes(cut.begin(), cut.end() - 3));
        }
        net.deliver(1 + frame % 3, Bytes{1, 2});
        server.Synchronise();
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_THAT(out, ::testing::StartsWith("-- Dropped a packet that could not be read: "));
    EXPECT_THAT(out.substr(0, out.find("-- ", 3)), HasSubstr("Trying to skip to behind end of data"));
    const auto count = [&](const std::string& text) {
        long n = 0;
        for (std::size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1))
            ++n;
        return n;
    };
    // At 0, 1000, ..., 9000 ms; every one after the first says how many
    // were held back since the one before (11 a frame, 50 frames a second).
    EXPECT_EQ(count("-- Dropped a packet"), 10) << out;
    EXPECT_EQ(count("-- (549 more of this kind held back)"), 9) << out;
    EXPECT_TRUE(world.calls.empty());
}

namespace {

// What a blind forger sends in one frame: the datagrams, and whether they go
// to the client (from the server's address) or to the server (from the
// player's).
struct Forgery {
    const char* name;
    bool atClient;
    std::function<std::vector<Bytes>(unsigned frame, Match& m)> datagrams;
};

// The newest packet number the forged side has taken from the other.
unsigned newestTaken(Match& m, bool atClient)
{
    const Net::Controller::Peer* peer = atClient ? m.client.PeerWithNumber(0) : m.server.PeerWithNumber(2);
    return peer ? peer->incomingSequence : 0;
}

// Numbers from first to last in steps of step, eight a frame, round and round.
std::function<std::vector<Bytes>(unsigned, Match&)> walk(unsigned first, unsigned step, unsigned last)
{
    return [=](unsigned frame, Match&) {
        std::vector<Bytes> out;
        const unsigned count = (last - first) / step + 1;
        for (unsigned i = 0; i < 8; ++i)
            out.push_back(header(first + step * ((8 * frame + i) % count), 0));
        return out;
    };
}

void forgeBeside(Match& m, const Forgery& forgery)
{
    honestGameBeside(m, 400, [&](unsigned f) {
        // At the server, once the player has joined: before, the forger
        // would be the first sender at that address, a client of its own.
        if (!forgery.atClient && !m.server.PeerWithNumber(2))
            return;
        for (const Bytes& d : forgery.datagrams(f, m)) {
            if (forgery.atClient)
                m.clientNet.inbox.push_back(d);
            else
                m.serverNet.deliver(0, d);
        }
    });
}

} // namespace

TEST(Controller, BlindForgeriesCostAtMostThePacketsTheyDisplace)
{
    const auto aheadOnce = [](unsigned frame, Match& m) {
        return frame == 20 ? std::vector<Bytes>{header(newestTaken(m, false) + 1000, 0)} : std::vector<Bytes>{};
    };
    const auto aheadOnceAtClient = [](unsigned frame, Match& m) {
        return frame == 20 ? std::vector<Bytes>{header(newestTaken(m, true) + 1000, 0)} : std::vector<Bytes>{};
    };
    // Eight lines that each go on one number a frame, as a real sender's do.
    const auto runs = [](unsigned frame, Match&) {
        std::vector<Bytes> out;
        for (unsigned k = 1; k <= 8; ++k)
            out.push_back(header(1024 * k + frame, 0));
        return out;
    };
    // Just ahead of the player, so taken, with a call numbered far beyond
    // the packet: were it carried out, the player's own calls would look old.
    const auto callFromTheFuture = [](unsigned frame, Match& m) {
        if (frame != 30)
            return std::vector<Bytes>{};
        return std::vector<Bytes>{PacketBuilder(newestTaken(m, false) + 1, 0)
                                      .calls({{0x7FFFFFF0u, 0, 999, stringPayload(forgedText)}})
                                      .varint(0)
                                      .bytes()};
    };
    const std::vector<Forgery> forgeries = {
        {"one datagram 1,000 ahead, at the server", false, aheadOnce},
        {"one datagram 1,000 ahead, at the client", true, aheadOnceAtClient},
        {"a walk of 1,024 to 65,536 in steps of 1,024, at the server", false, walk(1024, 1024, 65536)},
        {"a walk of 1,024 to 65,536 in steps of 1,024, at the client", true, walk(1024, 1024, 65536)},
        {"a walk of 100 to 6,400 in steps of 100, at the server", false, walk(100, 100, 6400)},
        {"a walk of 100 to 6,400 in steps of 100, at the client", true, walk(100, 100, 6400)},
        {"runs that go on beside the real line, at the server", false, runs},
        {"runs that go on beside the real line, at the client", true, runs},
        {"a call numbered after its packet, at the server", false, callFromTheFuture},
    };
    for (const Forgery& forgery : forgeries) {
        SCOPED_TRACE(forgery.name);
        Match m;
        forgeBeside(m, forgery);
        EXPECT_EQ(m.server.PeerCount(), 1u);
    }
}

TEST(Controller, AForgedFirstAnswerDoesNotHoldAJoiningClient)
{
    struct Case {
        const char* name;
        std::vector<Bytes> first, second;
    };
    const std::vector<Case> cases = {
        {"1,024", {header(1024, 0)}, {}},
        {"1,000", {header(1000, 0)}, {}},
        {"1,024 acknowledging the client's first packet", {header(1024, 1)}, {}},
        {"1,024, then 1,025 a frame later", {header(1024, 0)}, {header(1025, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Match m;
        // Ahead of the server's first answer.
        forgeBeside(m, {c.name, true, [&](unsigned frame, Match&) {
                            return frame == 0 ? c.first : frame == 1 ? c.second : std::vector<Bytes>{};
                        }});
        // No time-out, so no new player: the client is still the first.
        EXPECT_EQ(m.server.PeerCount(), 1u);
    }
}

TEST(Controller, AHundredPacketsLostOneWayAndTheGameGoesOn)
{
    for (const bool up : {true, false}) {
        SCOPED_TRACE(up ? "from the client" : "from the server");
        Match m;
        (up ? m.up : m.down).rules = all(50, 149, Fate::Drop);
        honestGameBeside(m, 400, [](unsigned) {});
    }
}

TEST(Controller, AForgedRunThatTookOverWhileThePlayerWasSilentGivesWayToIt)
{
    // The player's packets are lost for half a second; meanwhile a forger's
    // run, carrying calls, goes on one a frame and is taken as the player's
    // line. When the player's packets come again, behind the forged numbers,
    // its line is taken back, and none of its own calls is lost for the
    // forged ones carried out meanwhile.
    Match m;
    m.up.rules = all(100, 130, Fate::Drop);
    unsigned base = 0;
    bool forgedLineTaken = false;
    testing::internal::CaptureStdout();
    honestGameBeside(m, 400, [&](unsigned f) {
        if (f == 100)
            base = newestTaken(m, false) + 600;
        if (f >= 100 && f <= 135) {
            const unsigned n = base + (f - 100);
            m.serverNet.deliver(0, PacketBuilder(n, 0).calls({{n, 0, 999, stringPayload(forgedText)}}).varint(0).bytes());
        }
        forgedLineTaken = forgedLineTaken || newestTaken(m, false) >= base + 5;
    });
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(forgedLineTaken) << "the forged run was never taken, so this shows nothing";
}

TEST(Controller, AResumedLineIsBelievedThroughAFloodOfGuesses)
{
    // While the player's packets are lost, and after, 24 forged numbers a
    // frame, none continuing another: the line the player resumes must not
    // be crowded out of the candidates by them.
    Match m;
    m.up.rules = all(50, 149, Fate::Drop);
    unsigned guesses = 0;
    honestGameBeside(m, 400, [&](unsigned f) {
        if (f < 50)
            return;
        const unsigned newest = newestTaken(m, false);
        for (unsigned i = 0; i < 24; ++i, ++guesses)
            m.serverNet.deliver(0, header(newest - 20 - 9 * (guesses % 100), 0));
    });
}
