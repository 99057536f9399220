// Games over the network between two processes on this machine, each on an
// X server and with a config directory of its own: hosting and joining over
// 127.0.0.1, a client without the server's map, a client whose server dies,
// and a server whose port is taken.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "harness/GameRun.h"
#include "harness/PrivateNetwork.h"
#include "harness/Resources.h"

namespace {

using namespace std::chrono_literals;
using E2E::Number;
using E2E::State;

// Every test here runs its games on a network of its own, so that suites of
// other builds on this machine, which bind the same port, cannot meet them.
class Network : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!E2E::EnterPrivateNetwork(why)) {
            std::fprintf(stderr, "no private network (%s): waiting for the shared port\n", why.c_str());
            ASSERT_TRUE(E2E::WaitForFreeUdpPort(43021, 120)) << "UDP port 43021 stays taken";
        }
    }
};

bool playing(const State& s)
{
    return s.at("world") == "1" && s.at("loading") == "0" && s.at("loadscreen") == "0";
}

// A probe run on an X server of its own, waiting at its start screen.
struct Player {
    explicit Player(const std::string& name, const std::string& resources = "")
        : display(), game(display, {true, "", resources, name})
    {
        game.WaitForPicture("start-screen", E2E::ShowsStartScreen, 60s);
        game.WaitFor([](const State& s) { return s.at("startpage") == "start"; }, 20s);
    }
    E2E::XServer display;
    E2E::GameRun game;
};

// "Start Multiplayer Game", then "Start game" below the name and the two
// choosers.
void host(Player& p)
{
    p.display.Keys({"Return"});
    ASSERT_TRUE(p.game.WaitFor([](const State& s) { return s.at("startpage") == "startServer"; }, 10s));
    p.display.Keys({"Down", "Down", "Down", "Return"});
}

// "Join Multiplayer Game", the address typed over the stored one, "Join game".
void join(Player& p, const std::string& address)
{
    p.display.Keys({"Down", "Return"});
    ASSERT_TRUE(p.game.WaitFor([](const State& s) { return s.at("startpage") == "joinServer"; }, 10s));
    p.display.Keys({"Down", "Down"});
    p.display.Keys(std::vector<std::string>(8, "BackSpace"));
    p.display.Type(address);
    p.game.Picture("join-page");
    p.display.Keys({"Down", "Return"});
}

// The game fires on the key's press event, so a tap is enough.
void fireOnce(Player& p)
{
    p.display.Keys({"space"});
}

void expectCleanExit(Player& p)
{
    p.game.process().WriteLine("quit");
    const auto status = p.game.WaitForExit(20s);
    ASSERT_TRUE(status);
    EXPECT_EQ(0, *status) << E2E::DescribeStatus(*status);
    EXPECT_EQ(std::string::npos, p.game.Output().find("terminated with an exception")) << p.game.Output();
}

TEST_F(Network, HostAndJoinSeeEachOtherAndTheClientsMissile)
{
    Player server("server");
    host(server);
    ASSERT_TRUE(server.game.WaitFor(playing, 60s));

    Player client("client");
    join(client, "127.0.0.1");
    // It waits for the server's answer first, then loads the map it names.
    ASSERT_TRUE(client.game.WaitFor(
        [](const State& s) { return s.at("world") == "1" && s.at("step") != "GetMapName"; }, 30s));
    const auto joined = client.game.WaitFor(playing, 60s);
    ASSERT_TRUE(joined);
    EXPECT_EQ("1", joined->at("mode")); // a client
    EXPECT_EQ("1", joined->at("own"));

    const auto twoHelicopters = [](const State& s) { return Number(s, "helicopters") == 2; };
    EXPECT_TRUE(client.game.WaitFor(twoHelicopters, 20s));
    EXPECT_TRUE(server.game.WaitFor(twoHelicopters, 20s));
    client.game.WaitForPicture(
        "playing", [](const E2E::XwdImage& p) { return p.CoarseColours(0, 0, p.width(), p.height()) > 30; }, 20s);
    server.game.Picture("playing");

    fireOnce(client);
    const auto oneMissile = [](const State& s) { return Number(s, "missiles") == 1; };
    EXPECT_TRUE(client.game.WaitFor(oneMissile, 10s));
    EXPECT_TRUE(server.game.WaitFor(oneMissile, 10s));
    client.game.Picture("missile");
    // It lives ten seconds of the server's game time; the server then
    // removes it, and the client's copy with it.
    const auto noMissile = [](const State& s) { return Number(s, "missiles") == 0; };
    EXPECT_TRUE(server.game.WaitFor(noMissile, 20s));
    EXPECT_TRUE(client.game.WaitFor(noMissile, 5s));

    expectCleanExit(client);
    expectCleanExit(server);
}

TEST_F(Network, AClientWithoutTheMapSaysSoAndAKeyReturnsToTheStartScreen)
{
    Player server("server");
    host(server);
    const auto hosted = server.game.WaitFor(playing, 60s);
    ASSERT_TRUE(hosted);

    // The server plays the map its start screen selected: the default one.
    Player client("client", E2E::ResourcesWithout("greenvale"));
    join(client, "127.0.0.1");
    const auto box = client.game.WaitFor([](const State& s) { return s.at("errorbox") == "1"; }, 30s);
    ASSERT_TRUE(box);
    EXPECT_EQ("Don't_have_map", box->at("title"));
    EXPECT_EQ("1", box->at("world"));
    // The box is drawn at the top centre over the load screen.
    client.game.WaitForPicture("dont-have-map", E2E::ShowsErrorBoxOverLoadScreen, 10s);

    client.display.Keys({"x"});
    ASSERT_TRUE(client.game.WaitFor(
        [](const State& s) { return s.at("world") == "0" && s.at("errorbox") == "0" && s.at("startscreen") == "1"; },
        10s));
    client.game.WaitForPicture("start-screen-again", E2E::ShowsStartScreen, 20s);
    expectCleanExit(client);
    expectCleanExit(server);
}

TEST_F(Network, AClientWhoseServerIsKilledSeesDisconnected)
{
    Player server("server");
    host(server);
    ASSERT_TRUE(server.game.WaitFor(playing, 60s));
    Player client("client");
    join(client, "127.0.0.1");
    ASSERT_TRUE(client.game.WaitFor(playing, 60s));

    server.game.process().Signal(SIGKILL);
    const auto box = client.game.WaitFor([](const State& s) { return s.at("errorbox") == "1"; }, 30s);
    ASSERT_TRUE(box);
    EXPECT_EQ("Disconnected", box->at("title"));
    client.game.Picture("disconnected");
    client.display.Keys({"Return"});
    ASSERT_TRUE(client.game.WaitFor(
        [](const State& s) { return s.at("world") == "0" && s.at("startscreen") == "1"; }, 10s));
    expectCleanExit(client);
}

TEST_F(Network, AServerWhosePortIsTakenKeepsTheStartScreenAndSaysSo)
{
    const int blocker = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Close-on-exec: the games started below must not hold the port too.
    ASSERT_GE(blocker, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(43021);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(0, bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address));

    Player server("server");
    host(server);
    const auto box = server.game.WaitFor([](const State& s) { return s.at("errorbox") == "1"; }, 20s);
    ASSERT_TRUE(box);
    EXPECT_EQ("Cannot_start_game", box->at("title"));
    EXPECT_EQ("0", box->at("world"));
    EXPECT_EQ("1", box->at("startscreen"));
    server.game.Picture("port-taken");

    // The next key closes the box; the start screen is still there.
    server.display.Keys({"x"});
    ASSERT_TRUE(server.game.WaitFor(
        [](const State& s) { return s.at("errorbox") == "0" && s.at("startscreen") == "1"; }, 10s));
    close(blocker);
    // Once the port is free the same button starts the server.
    server.display.Keys({"Return"});
    ASSERT_TRUE(server.game.WaitFor(playing, 60s));
    EXPECT_EQ("0", server.game.Query().at("mode"));
    expectCleanExit(server);
}

} // namespace
