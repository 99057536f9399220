// The controller over real sockets on the loopback address.
#include "net/Controller.h"
#include "support/DatagramSender.h"

#include "support/NetFakes.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <memory>
#include <random>
#include <thread>

using namespace NetTest;

namespace {

// Kept in host byte order: the raw socket code below passes it through htonl, while Player hands
// it to ClientConnection as it stands.
const unsigned loopback = 0x7f000001;

struct Player {
    Player(unsigned short port)
        : connection(loopback, port),
          controller(&connection, [](unsigned n, void* d) { static_cast<std::vector<unsigned>*>(d)->push_back(n); },
                     &timeOuts)
    {
        controller.SetObjectForActor(&world, 0);
    }
    Net::ClientConnection connection;
    Net::Controller controller;
    Recorder world{0, 0};
    std::vector<unsigned> timeOuts;
};

// Queues a call with one string for actor 0, the number under which every side here registers its
// Recorder. Nothing need have travelled when it returns: the tests run Synchronise on both sides
// before they look for the call.
void say(Net::Controller& c, unsigned function, const std::string& text)
{
    const Bytes p = stringPayload(text);
    c.CallFunction(0, function, unsigned(p.size()), p.data());
}

// Runs frames of every side until the condition holds, for at most two seconds.
template <class Condition>
bool runUntil(Net::Controller& server, std::vector<Player*> players, Condition done)
{
    // Players run before the server, so what they send can be taken in the same frame, while a
    // server's answer is seen by them in the next frame at the earliest. The condition is tested
    // once all sides have run, and false means it failed to hold in 1000 frames.
    for (int frame = 0; frame < 1000; ++frame) {
        for (Player* p : players)
            p->controller.Synchronise();
        server.Synchronise();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// Runs frames until every call queued on either side has been acknowledged.
bool settle(Net::Controller& server, std::vector<Player*> players)
{
    return runUntil(server, players, [&] {
        for (Player* p : players) {
            const Net::Controller::Peer* atServer = p->controller.PeerWithNumber(0);
            if (!atServer || !atServer->calls.empty())
                return false;
        }
        // Senders of junk that hold a slot never answer; the players do.
        for (unsigned n = 2; n < 64; ++n)
            if (const Net::Controller::Peer* peer = server.PeerWithNumber(n))
                if (peer->answered && !peer->calls.empty())
                    return false;
        return true;
    });
}

} // namespace

TEST(Loopback, ClientsJoinAndExchangeCalls)
{
    Net::ServerConnection connection(8, 0);
    Net::Controller server(&connection, nullptr, nullptr);
    Recorder serverWorld(0, 0);
    server.SetObjectForActor(&serverWorld, 0);
    Player a(connection.GetPort()), b(connection.GetPort());
    say(a.controller, 0, "a joins");
    say(b.controller, 0, "b joins");
    ASSERT_TRUE(runUntil(server, {&a, &b}, [&] { return serverWorld.calls.size() == 2; }));
    std::set<unsigned> numbers = {serverWorld.calls[0].from, serverWorld.calls[1].from};
    EXPECT_EQ(numbers, (std::set<unsigned>{2, 3}));
    say(server, 1, "welcome");
    ASSERT_TRUE(runUntil(server, {&a, &b}, [&] { return a.world.calls.size() == 1 && b.world.calls.size() == 1; }));
    EXPECT_EQ(a.world.calls[0], (Recorder::Call{1, "welcome", 0}));
    // Until everything is acknowledged, nothing is carried out twice.
    ASSERT_TRUE(settle(server, {&a, &b}));
    EXPECT_EQ(serverWorld.calls.size(), 2u);
    EXPECT_EQ(a.world.calls.size(), 1u);
    EXPECT_EQ(b.world.calls.size(), 1u);
}

TEST(Loopback, JunkDatagramsLeaveTheServerServingClients)
{
    Net::ServerConnection connection(8, 0);
    Net::Controller server(&connection, nullptr, nullptr);
    Recorder serverWorld(0, 0);
    server.SetObjectForActor(&serverWorld, 0);
    Player early(connection.GetPort());
    say(early.controller, 0, "early");
    ASSERT_TRUE(runUntil(server, {&early}, [&] { return serverWorld.calls.size() == 1; }));

    std::mt19937 rng(4102);
    std::vector<int> senders;
    for (int i = 0; i < 3; ++i) {
        senders.push_back(socket(AF_INET, SOCK_DGRAM, 0));
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(loopback);
        ASSERT_EQ(bind(senders.back(), reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(loopback);
    to.sin_port = htons(connection.GetPort());
    testing::internal::CaptureStdout();
    for (int round = 0; round < 600; ++round) {
        Bytes payload(rng() % 64);
        for (unsigned char& c : payload)
            c = static_cast<unsigned char>(rng() % 3 == 0 ? rng() : rng() % 4);
        Bytes datagram = {0, 0, 0, static_cast<unsigned char>(payload.size())};
        if (rng() % 10 == 0)
            datagram[3] ^= 1;
        datagram.insert(datagram.end(), payload.begin(), payload.end());
        sendto(senders[rng() % senders.size()], datagram.data(), datagram.size(), 0,
               reinterpret_cast<sockaddr*>(&to), sizeof to);
        if (round % 20 == 0) {
            early.controller.Synchronise();
            ASSERT_NO_THROW(server.Synchronise());
        }
    }
    for (int i = 0; i < 10; ++i)
        ASSERT_NO_THROW(server.Synchronise());
    testing::internal::GetCapturedStdout();
    for (int s : senders)
        close(s);

    Player late(connection.GetPort());
    say(late.controller, 0, "late");
    say(early.controller, 0, "still here");
    // The junk's senders hold slots, and junk that happens to read as a
    // packet is carried out as theirs: only the players' own calls count.
    const auto saidBy = [&](unsigned number) {
        std::vector<std::string> texts;
        for (const Recorder::Call& c : serverWorld.calls)
            if (c.function == 0 && c.from == number)
                texts.push_back(c.payload);
        return texts;
    };
    const unsigned earlyNumber = serverWorld.calls[0].from;
    const auto lateNumber = [&] {
        for (const Recorder::Call& c : serverWorld.calls)
            if (c.payload == "late")
                return c.from;
        return 0u;
    };
    ASSERT_TRUE(runUntil(server, {&early, &late},
                         [&] { return lateNumber() != 0 && saidBy(earlyNumber).size() == 2; }));
    say(server, 1, "to all");
    ASSERT_TRUE(runUntil(server, {&early, &late}, [&] { return late.world.calls.size() == 1; }));
    ASSERT_TRUE(settle(server, {&early, &late}));
    EXPECT_EQ(saidBy(earlyNumber), (std::vector<std::string>{"early", "still here"}));
    EXPECT_EQ(saidBy(lateNumber()), (std::vector<std::string>{"late"}));
    EXPECT_EQ(late.world.calls, (std::vector<Recorder::Call>{{1, "to all", 0}}));
    EXPECT_EQ(early.world.calls, (std::vector<Recorder::Call>{{1, "to all", 0}}));
}

namespace {

using Sender = TestSupport::DatagramSender;

// Puts the four-byte header before a payload: two zero bytes, then the length with its high byte
// first. 40 bytes give 0, 0, 0, 40 and 300 bytes give 0, 0, 1, 44.
Bytes framed(const Bytes& payload)
{
    Bytes d(payload.size() + 4, 0);
    d[2] = static_cast<unsigned char>(payload.size() >> 8);
    d[3] = static_cast<unsigned char>(payload.size());
    std::copy(payload.begin(), payload.end(), d.begin() + 4);
    return d;
}

// An honest client beside a flood: for 300 frames (far past the time-out of
// 120 unacknowledged packets) it sends one numbered call every few frames;
// flood(frame) sends the frame's share of the flood. Every call must arrive
// exactly once and in order, and the client must never be timed out.
template <class Flood>
void honestClientBesideFlood(Net::ServerConnection& connection, Flood flood)
{
    std::vector<unsigned> timeOuts;
    Net::Controller server(&connection, [](unsigned n, void* d) { static_cast<std::vector<unsigned>*>(d)->push_back(n); },
                           &timeOuts);
    Recorder serverWorld(0, 0);
    server.SetObjectForActor(&serverWorld, 0);
    Player honest(connection.GetPort());
    say(honest.controller, 0, "join");
    ASSERT_TRUE(runUntil(server, {&honest}, [&] { return serverWorld.calls.size() == 1; }));
    const unsigned honestNumber = serverWorld.calls[0].from;

    testing::internal::CaptureStdout();
    unsigned said = 0;
    for (int frame = 0; frame < 300; ++frame) {
        flood(frame);
        if (frame % 5 == 0)
            say(honest.controller, 0, "call " + std::to_string(said++));
        honest.controller.Synchronise();
        server.Synchronise();
    }
    runUntil(server, {&honest}, [&] {
        return serverWorld.calls.size() == said + 1 && honest.controller.PeerWithNumber(0)->calls.empty();
    });
    testing::internal::GetCapturedStdout();

    EXPECT_EQ(std::count(timeOuts.begin(), timeOuts.end(), honestNumber), 0) << "the honest client timed out";
    ASSERT_NE(server.PeerWithNumber(honestNumber), nullptr);
    std::vector<std::string> got;
    for (const Recorder::Call& c : serverWorld.calls)
        if (c.from == honestNumber)
            got.push_back(c.payload);
    std::vector<std::string> expected = {"join"};
    for (unsigned i = 0; i < said; ++i)
        expected.push_back("call " + std::to_string(i));
    EXPECT_EQ(got, expected);
    // It keeps hearing the server: its acknowledgements reach the last frames.
    const Net::Controller::Peer* peer = server.PeerWithNumber(honestNumber);
    EXPECT_GT(peer->acknowledgedSequence + 10, peer->outgoingSequence);
}

} // namespace

TEST(Loopback, JunkFloodFromOtherAddressesDoesNotStarveAClient)
{
    Net::ServerConnection connection(8, 0);
    std::vector<std::unique_ptr<Sender>> senders;
    for (int i = 0; i < 5; ++i)
        senders.emplace_back(new Sender(connection.GetPort()));
    // A wrong length field: junk the connection passes over before any slot.
    Bytes junk = framed(Bytes(40, 7));
    // The length byte goes from 40 to 41, one more than the payload holds.
    junk[3] ^= 1;
    honestClientBesideFlood(connection, [&](int) {
        // 150 datagrams a frame, 30 from each of the five senders.
        for (int i = 0; i < 150; ++i)
            senders[i % senders.size()]->send(junk);
    });
}

TEST(Loopback, WellFormedFloodFromSlotHoldersDoesNotStarveAClient)
{
    Net::ServerConnection connection(8, 0);
    std::vector<std::unique_ptr<Sender>> holders;
    for (int i = 0; i < 6; ++i)
        holders.emplace_back(new Sender(connection.GetPort()));
    // Each holder numbers its own packets, starting at 1 because the counter is raised before use.
    // With six holders each sends 25 packets a frame.
    std::vector<unsigned> sequence(holders.size(), 0);
    honestClientBesideFlood(connection, [&](int) {
        for (int i = 0; i < 150; ++i) {
            const std::size_t h = i % holders.size();
            // A valid packet: number, acknowledgement, no calls, no variables.
            const unsigned n = ++sequence[h];
            // Ten bytes: the number with its high byte first, four zero bytes of acknowledgement,
            // and one zero byte for each of the two empty lists. The acknowledgement stays 0, so a
            // holder never confirms anything the server sends.
            holders[h]->send(framed(Bytes{static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
                                          static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n), 0, 0, 0,
                                          0, 0, 0}));
        }
    });
}

namespace {

Bytes packetHeader(unsigned sequence, unsigned acknowledgement)
{
    Bytes payload(10, 0);
    for (unsigned i = 0; i < 4; ++i) {
        payload[i] = static_cast<unsigned char>(sequence >> (24 - 8 * i));
        payload[4 + i] = static_cast<unsigned char>(acknowledgement >> (24 - 8 * i));
    }
    return framed(payload);
}

struct Tally {
    std::vector<std::string> up, down;
};

// An honest client and its server play `frames` frames over real sockets,
// each saying something every few frames; forge(frame) runs before each
// frame. Then both run until everything said has arrived (or 1000 frames).
// Returns what each side said.
template <class Forge>
Tally playBeside(Net::Controller& server, Recorder& serverWorld, Player& player, unsigned frames, Forge forge)
{
    Tally said;
    const unsigned number = serverWorld.calls.at(0).from;
    const std::size_t heardBefore = serverWorld.calls.size();
    for (unsigned f = 0; f < frames; ++f) {
        if (f % 5 == 0) {
            said.up.push_back("up " + std::to_string(f));
            say(player.controller, 0, said.up.back());
        }
        if (f % 7 == 3) {
            said.down.push_back("down " + std::to_string(f));
            const Bytes p = stringPayload(said.down.back());
            server.CallFunction(number, 0, 0, unsigned(p.size()), p.data());
        }
        forge(f);
        player.controller.Synchronise();
        server.Synchronise();
    }
    runUntil(server, {&player}, [&] {
        return serverWorld.calls.size() >= heardBefore + said.up.size() &&
               player.world.calls.size() >= said.down.size();
    });
    return said;
}

std::vector<std::string> texts(const std::vector<Recorder::Call>& calls, std::size_t from = 0)
{
    std::vector<std::string> out;
    for (std::size_t i = from; i < calls.size(); ++i)
        out.push_back(calls[i].payload);
    return out;
}

} // namespace

TEST(Loopback, ForgedDatagramsAtAPlayersAddressLeaveItPlaying)
{
    TestSupport::ForgedSender forger;
    std::string why;
    if (!forger.usable(why))
        GTEST_SKIP() << why;
    Net::ServerConnection connection(8, 0);
    std::vector<unsigned> timeOuts;
    Net::Controller server(&connection, [](unsigned n, void* d) { static_cast<std::vector<unsigned>*>(d)->push_back(n); },
                           &timeOuts);
    Recorder serverWorld(0, 0);
    server.SetObjectForActor(&serverWorld, 0);
    Player player(connection.GetPort());
    say(player.controller, 0, "join");
    ASSERT_TRUE(runUntil(server, {&player}, [&] { return serverWorld.calls.size() == 1; }));
    const unsigned short from = player.connection.GetPort(), to = connection.GetPort();
    const unsigned number = serverWorld.calls[0].from;

    testing::internal::CaptureStdout();
    const Tally said = playBeside(server, serverWorld, player, 400, [&](unsigned f) {
        // Junk too short to read, ahead of the player's packet in every frame.
        for (unsigned i = 0; i < 3 * Net::Controller::MaximumPacketsPerPeerPerFrame; ++i)
            forger.send(from, to, framed(Bytes(1 + i % 3, 0x55)));
        // Numbers the player cannot have reached.
        const Net::Controller::Peer* peer = server.PeerWithNumber(number);
        if (f == 20 || f == 200)
            forger.send(from, to, packetHeader(0x7FFFFFFFu, 0));
        if ((f == 21 || f == 201) && peer)
            forger.send(from, to, packetHeader(0xFFFFFFF0u, 0));
        if (f == 100 && peer)
            forger.send(from, to, packetHeader(peer->incomingSequence + Net::Controller::SequenceWindow + 1, 0));
    });
    testing::internal::GetCapturedStdout();

    EXPECT_TRUE(timeOuts.empty());
    EXPECT_EQ(serverWorld.calls.size() - 1, said.up.size()) << "calls that reached the server";
    EXPECT_EQ(player.world.calls.size(), said.down.size()) << "calls that reached the player";
    ASSERT_NE(server.PeerWithNumber(number), nullptr);
    EXPECT_EQ(texts(serverWorld.calls, 1), said.up);
    EXPECT_EQ(texts(player.world.calls), said.down);
}

TEST(Loopback, ForgedDatagramsAtTheServersAddressLeaveTheClientPlayingAndItsTimeOut)
{
    TestSupport::ForgedSender forger;
    std::string why;
    if (!forger.usable(why))
        GTEST_SKIP() << why;
    Net::ServerConnection connection(8, 0);
    Net::Controller server(&connection, nullptr, nullptr);
    Recorder serverWorld(0, 0);
    server.SetObjectForActor(&serverWorld, 0);
    Player player(connection.GetPort());
    say(player.controller, 0, "join");
    ASSERT_TRUE(runUntil(server, {&player}, [&] { return serverWorld.calls.size() == 1; }));
    const unsigned short from = connection.GetPort(), to = player.connection.GetPort();

    std::mt19937 rng(4102);
    testing::internal::CaptureStdout();
    const Tally said = playBeside(server, serverWorld, player, 400, [&](unsigned f) {
        if (f == 20 || f == 200)
            forger.send(from, to, packetHeader(0x7FFFFFFFu, 0));
        if (f == 21 || f == 201)
            forger.send(from, to, packetHeader(0xFFFFFFF0u, 0));
        // Random numbers that happen to parse.
        if (f % 10 == 5)
            forger.send(from, to, packetHeader(unsigned(rng()), unsigned(rng()) >> (rng() % 32)));
    });
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(serverWorld.calls.size() - 1, said.up.size()) << "calls that reached the server";
    EXPECT_EQ(player.world.calls.size(), said.down.size()) << "calls that reached the player";
    EXPECT_EQ(texts(serverWorld.calls, 1), said.up);
    EXPECT_EQ(texts(player.world.calls), said.down);
    EXPECT_TRUE(player.timeOuts.empty());

    // The server stops: the client, which has heard it, says so after
    // TimeOutPackets unanswered packets.
    for (unsigned f = 0; f < 1000 && player.timeOuts.empty(); ++f)
        player.controller.Synchronise();
    EXPECT_EQ(player.timeOuts, (std::vector<unsigned>{0}));
}

namespace {

// A server and one player that has joined, over real sockets, beside a
// forger that can send from either side's address.
struct ForgedGame {
    ForgedGame()
        : server(&connection, [](unsigned n, void* d) { static_cast<std::vector<unsigned>*>(d)->push_back(n); },
                 &timeOuts)
    {
        server.SetObjectForActor(&serverWorld, 0);
    }

    void join()
    {
        say(player.controller, 0, "join");
        ASSERT_TRUE(runUntil(server, {&player}, [&] { return serverWorld.calls.size() == 1; }));
    }

    // Plays 400 frames beside forge(frame); every call said must arrive,
    // once and in order, and nobody may time out or join anew.
    template <class Forge>
    void playWith(Forge forge)
    {
        const Tally said = playBeside(server, serverWorld, player, 400, forge);
        EXPECT_TRUE(timeOuts.empty());
        EXPECT_TRUE(player.timeOuts.empty());
        EXPECT_EQ(server.PeerCount(), 1u);
        EXPECT_EQ(serverWorld.calls.size() - 1, said.up.size()) << "calls that reached the server";
        EXPECT_EQ(player.world.calls.size(), said.down.size()) << "calls that reached the player";
        EXPECT_EQ(texts(serverWorld.calls, 1), said.up);
        EXPECT_EQ(texts(player.world.calls), said.down);
    }

    unsigned short serverPort() const { return connection.GetPort(); }
    unsigned short playerPort() const { return player.connection.GetPort(); }

    Net::ServerConnection connection{8, 0};
    std::vector<unsigned> timeOuts;
    Net::Controller server;
    Recorder serverWorld{0, 0};
    Player player{connection.GetPort()};
};

} // namespace

TEST(Loopback, BlindWalksOfPacketNumbersLeaveBothSidesPlaying)
{
    TestSupport::ForgedSender forger;
    std::string why;
    if (!forger.usable(why))
        GTEST_SKIP() << why;
    struct Walk {
        const char* name;
        unsigned first, step, last;
    };
    // A first and last alike is one datagram, 1,000 ahead of the newest taken.
    const std::vector<Walk> walks = {{"one datagram 1,000 ahead", 0, 0, 0},
                                     {"1,024 to 65,536 in steps of 1,024", 1024, 1024, 65536},
                                     {"100 to 6,400 in steps of 100", 100, 100, 6400}};
    for (const Walk& walk : walks)
        for (const bool atClient : {false, true}) {
            SCOPED_TRACE(std::string(walk.name) + (atClient ? ", at the client" : ", at the server"));
            ForgedGame game;
            game.join();
            const unsigned short from = atClient ? game.serverPort() : game.playerPort();
            const unsigned short to = atClient ? game.playerPort() : game.serverPort();
            game.playWith([&](unsigned f) {
                if (walk.step == 0) {
                    const Net::Controller::Peer* peer =
                        atClient ? game.player.controller.PeerWithNumber(0) : game.server.PeerWithNumber(2);
                    if (f == 20 && peer)
                        forger.send(from, to, packetHeader(peer->incomingSequence + 1000, 0));
                    return;
                }
                const unsigned count = (walk.last - walk.first) / walk.step + 1;
                for (unsigned i = 0; i < 8; ++i)
                    forger.send(from, to, packetHeader(walk.first + walk.step * ((8 * f + i) % count), 0));
            });
        }
}

TEST(Loopback, AForgedFirstAnswerDoesNotHoldAJoiningClient)
{
    TestSupport::ForgedSender forger;
    std::string why;
    if (!forger.usable(why))
        GTEST_SKIP() << why;
    for (const unsigned forged : {1024u, 1000u}) {
        SCOPED_TRACE(forged);
        ForgedGame game;
        // There before the server has answered at all.
        forger.send(game.serverPort(), game.playerPort(), packetHeader(forged, 0));
        game.join();
        game.playWith([](unsigned) {});
    }
}
