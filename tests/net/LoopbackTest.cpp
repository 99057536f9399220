// The controller over real sockets on the loopback address.
#include "net/Controller.h"

#include "NetFakes.h"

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

const unsigned loopback = 0x7f000001;

struct Player {
    Player(unsigned short port) : connection(loopback, port), controller(&connection, nullptr, nullptr)
    {
        controller.SetObjectForActor(&world, 0);
    }
    Net::ClientConnection connection;
    Net::Controller controller;
    Recorder world{0, 0};
};

void say(Net::Controller& c, unsigned function, const std::string& text)
{
    const Bytes p = stringPayload(text);
    c.CallFunction(0, function, unsigned(p.size()), p.data());
}

// Runs frames of every side until the condition holds, for at most two seconds.
template <class Condition>
bool runUntil(Net::Controller& server, std::vector<Player*> players, Condition done)
{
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

void runFrames(Net::Controller& server, std::vector<Player*> players, int frames)
{
    for (int frame = 0; frame < frames; ++frame) {
        for (Player* p : players)
            p->controller.Synchronise();
        server.Synchronise();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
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
    // A few more frames carry nothing twice.
    runFrames(server, {&a, &b}, 30);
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
    ASSERT_TRUE(runUntil(server, {&early, &late}, [&] { return serverWorld.calls.size() >= 3; }));
    say(server, 1, "to all");
    ASSERT_TRUE(runUntil(server, {&early, &late}, [&] { return late.world.calls.size() == 1; }));
    runFrames(server, {&early, &late}, 30);
    std::vector<std::string> texts;
    for (const Recorder::Call& c : serverWorld.calls)
        if (c.function == 0)
            texts.push_back(c.payload);
    std::sort(texts.begin() + 1, texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"early", "late", "still here"}));
    EXPECT_EQ(late.world.calls, (std::vector<Recorder::Call>{{1, "to all", 0}}));
    EXPECT_EQ(early.world.calls, (std::vector<Recorder::Call>{{1, "to all", 0}}));
}
