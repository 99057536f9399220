#include "net/Controller.h"

#include "support/NetFakes.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

using namespace NetTest;

namespace {

void ignoreTimeOut(unsigned, void*) {}

// Valid packets from a client with calls and variables, to mutate.
std::vector<Bytes> validSamples()
{
    FakeClient net;
    Net::Controller client(&net, nullptr, nullptr);
    Recorder world(0, 0);
    client.SetObjectForActor(&world, 0);
    std::vector<std::unique_ptr<Writer>> objects;
    for (unsigned id = 1; id <= 6; ++id) {
        objects.emplace_back(new Writer(1 + id, id, 20, false, true));
        client.SetObjectForActor(objects.back().get(), id);
    }
    std::vector<Bytes> samples;
    for (unsigned frame = 0; frame < 60; ++frame) {
        // Zero to three calls per frame mix idle frames with busy ones: frame 3 sends "aaa", "bbb"
        // and "ccc". The lengths run from 0 to 16, so empty strings occur too.
        for (unsigned k = 0; k < frame % 4; ++k) {
            const Bytes p = stringPayload(std::string(frame % 17, char('a' + k)));
            // The second argument reaches 7 while objects are set only for 0 to 6, so frame 7, for
            // example, names an id that has no object here.
            client.CallFunction(0, frame % 3 == 0 ? 0 : frame % 8, frame % 11, unsigned(p.size()), p.data());
        }
        // Acknowledge now and then so the queue moves.
        if (frame % 5 == 4)
            net.inbox.push_back(PacketBuilder(frame, frame - 2).varint(0).varint(0).bytes());
        // The acknowledgement has to be in the inbox before this call. Frame 4 is the first to
        // queue one, so frame - 2 cannot wrap below zero.
        client.Synchronise();
    }
    for (const Bytes& p : net.sent)
        samples.push_back(p);
    return samples;
}

// Damages a copy, so the same sample can be drawn again intact. Two of the six draws flip bits;
// the others cut, replace, add noise or insert.
Bytes mutate(const Bytes& sample, std::mt19937& rng)
{
    Bytes b = sample;
    switch (rng() % 6) {
    case 0:
    case 1: {
        const unsigned flips = 1 + rng() % 4;
        for (unsigned i = 0; i < flips && !b.empty(); ++i)
            b[rng() % b.size()] ^= static_cast<unsigned char>(1u << (rng() % 8));
        break;
    }
    case 2:
        // The remainder is below the size, so the result is strictly shorter and may be empty. The
        // check for an empty packet avoids a remainder by zero.
        b.resize(b.empty() ? 0 : rng() % b.size());
        break;
    case 3: {
        b.resize(rng() % (Net::MaximumPayloadSize + 1));
        for (unsigned char& c : b)
            c = static_cast<unsigned char>(rng());
        break;
    }
    case 4: {
        // A plausible header, then noise.
        b.resize(8 + rng() % 64);
        // A 0xff byte has the varint continuation bit set, so runs of it form overlong numbers,
        // while 0 to 7 can pass as small counts or ids.
        for (std::size_t i = 8; i < b.size(); ++i)
            b[i] = static_cast<unsigned char>(rng() % 4 == 0 ? 0xff : rng() % 8);
        break;
    }
    default:
        // A field set to a huge varint.
        if (b.size() > 10) {
            // The first eight bytes stay untouched and the last byte always follows the insertion:
            // with 11 bytes, the position is 8 or 9. Later bytes move back by five; none are
            // overwritten.
            const std::size_t at = 8 + rng() % (b.size() - 9);
            const Bytes huge = {0xff, 0xff, 0xff, 0xff, 0x0f};
            b.insert(b.begin() + long(at), huge.begin(), huge.end());
        }
    }
    return b;
}

} // namespace

TEST(Corruption, ServerSurvivesAnyDatagramAndStillServesAGoodClient)
{
    FakeServer serverNet(8);
    Net::Controller server(&serverNet, ignoreTimeOut, nullptr);
    Recorder serverWorld(0, 0);
    server.SetObjectForActor(&serverWorld, 0);
    std::vector<std::unique_ptr<Writer>> serverObjects;
    for (unsigned id = 1; id <= 6; ++id) {
        serverObjects.emplace_back(new Writer(1 + id, id, 20, true, false));
        server.SetObjectForActor(serverObjects.back().get(), id);
    }

    const std::vector<Bytes> samples = validSamples();
    // The sample count is also the divisor when a sample is drawn below, so an empty set must stop
    // the test here.
    ASSERT_GT(samples.size(), 50u);
    std::mt19937 rng(4102);
    testing::internal::CaptureStdout();
    for (unsigned round = 0; round < 6000; ++round) {
        const Bytes& sample = samples[rng() % samples.size()];
        // Slot 7 stays for the good client.
        serverNet.deliver(rng() % 7, rng() % 5 == 0 ? sample : mutate(sample, rng));
        // Up to seven packets wait for one call, so a bad packet must not spoil the handling of
        // those queued with it.
        if (round % 7 == 0) {
            ASSERT_NO_THROW(server.Synchronise()) << "round " << round;
        }
    }
    ASSERT_NO_THROW(server.Synchronise());
    const std::string out = testing::internal::GetCapturedStdout();
    // The mutations must reach both the handlers and the failure path.
    EXPECT_NE(out.find("-- Dropped a packet that could not be read"), std::string::npos);
    EXPECT_GT(serverWorld.calls.size(), 50u);
    ASSERT_LE(server.PeerCount(), 7u);
    // Checked in both directions: a peer left without its slot fails, and so does a used slot
    // without a peer.
    for (unsigned slot = 0; slot < 7; ++slot)
        EXPECT_EQ(server.PeerForHandle(serverNet.handle(slot)) != nullptr, bool(serverNet.used[slot]))
            << "peers and slots disagree at " << slot;
    // What the damaged traffic left behind must not count towards the results of the exchange that
    // follows.
    serverNet.sent.clear();
    serverWorld.calls.clear();

    // A well-behaved client on slot 7.
    FakeClient clientNet;
    Net::Controller client(&clientNet, ignoreTimeOut, nullptr);
    Recorder clientWorld(0, 0);
    client.SetObjectForActor(&clientWorld, 0);
    std::vector<std::unique_ptr<Writer>> clientObjects;
    for (unsigned id = 1; id <= 6; ++id) {
        clientObjects.emplace_back(new Writer(1 + id, id, 20, true, false));
        client.SetObjectForActor(clientObjects.back().get(), id);
    }
    std::vector<std::string> sentUp, sentDown;
    // Calls go up in frames 0 to 9 and down in frames 2 to 11. The remaining frames leave time for
    // delivery to finish.
    for (unsigned frame = 0; frame < 30; ++frame) {
        if (frame < 10) {
            sentUp.push_back("hello " + std::to_string(frame));
            const Bytes p = stringPayload(sentUp.back());
            client.CallFunction(0, 0, 77, unsigned(p.size()), p.data());
        }
        client.Synchronise();
        for (const Bytes& p : clientNet.sent)
            serverNet.deliver(7, p);
        clientNet.sent.clear();
        ASSERT_NO_THROW(server.Synchronise());
        Net::Controller::Peer* peer = server.PeerForHandle(serverNet.handle(7));
        ASSERT_NE(peer, nullptr);
        if (frame >= 2 && frame < 12) {
            sentDown.push_back("reply " + std::to_string(frame));
            const Bytes p = stringPayload(sentDown.back());
            server.CallFunction(peer->peerNumber, 0, 78, unsigned(p.size()), p.data());
        }
        for (const FakeServer::Sent& s : serverNet.sent)
            if (s.slot == 7)
                clientNet.inbox.push_back(s.payload);
        serverNet.sent.clear();
    }
    const unsigned number = server.PeerForHandle(serverNet.handle(7))->peerNumber;
    EXPECT_NE(number, 0u);
    std::vector<std::string> gotUp, gotDown;
    // Peers from the damaged phase may still exist, so only calls bearing this client's number are
    // counted.
    for (const Recorder::Call& c : serverWorld.calls)
        if (c.function == 77 && c.from == number)
            gotUp.push_back(c.payload);
    for (const Recorder::Call& c : clientWorld.calls)
        gotDown.push_back(c.payload);
    // Comparing whole vectors catches lost, repeated and reordered calls alike.
    EXPECT_EQ(gotUp, sentUp);
    EXPECT_EQ(gotDown, sentDown);
    // Each object must have been read at least once, and its last data must be its own id repeated
    // 20 times, such as twenty bytes of 3 for id 3.
    for (const auto& w : clientObjects) {
        EXPECT_GT(w->reads, 0u);
        EXPECT_EQ(w->last, Bytes(20, static_cast<unsigned char>(w->id)));
    }
}

TEST(Corruption, ClientSurvivesAnyDatagram)
{
    FakeClient net;
    Net::Controller client(&net, ignoreTimeOut, nullptr);
    Recorder world(0, 0);
    client.SetObjectForActor(&world, 0);
    Writer object(0, 1, 20, false, false);
    client.SetObjectForActor(&object, 1);
    // These packets were sent by a client, so here they also arrive from the wrong direction, even
    // before they are damaged.
    const std::vector<Bytes> samples = validSamples();
    std::mt19937 rng(4104);
    testing::internal::CaptureStdout();
    for (unsigned round = 0; round < 3000; ++round) {
        net.inbox.push_back(mutate(samples[rng() % samples.size()], rng));
        if (round % 3 == 0) {
            ASSERT_NO_THROW(client.Synchronise());
        }
    }
    testing::internal::GetCapturedStdout();
    for (const Bytes& p : net.sent)
        ASSERT_LE(p.size(), Net::MaximumPayloadSize);
}
