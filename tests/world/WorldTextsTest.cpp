// Every text the world shows (the load screen's step titles and its error
// box messages) is in the text table of the player's language under the
// context it is looked up with: a text missing there shows in English and
// is noted on standard output. Each language needs a process of its own,
// since the table is loaded at the first look-up.
#include "WorldTestSupport.h"

#include "support/NetFakes.h"
#include "support/WorldClock.h"
#include "net/Controller.h"
#include "os/Localisator.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using Game::World;
using WorldTest::RecordingHost;

void expectEveryWorldTextIn(const char* language, bool translated)
{
    const char* resources = std::getenv("VORTELIA_RESOURCES");
    ASSERT_NE(resources, nullptr);
    // The game's table is found from the working directory, as in the game.
    ASSERT_EQ(chdir(resources), 0);
    setenv("LANGUAGE", language, 1);
    if (OS::Localisator::StandardLocalisator()->Language() != language)
        GTEST_SKIP() << "this process loaded its text table before the test";
    TestSupport::SetWorldClockRunning();

    testing::internal::CaptureStdout();
    RecordingHost host;
    std::wstring firstTitle;
    {
        // Every loading step's title is looked up when a world is set up.
        World server(&host, std::make_unique<NetTest::FakeServer>(), "h", "no such map");
        firstTitle = server.GetCurrentStepName();
        // A map that is not installed here.
        server.LoadData();

        // A server that falls silent.
        auto transport = std::make_unique<NetTest::FakeClient>();
        NetTest::FakeClient* net = transport.get();
        World client(&host, std::move(transport), "h");
        client.LoadData();
        net->inbox.push_back(NetTest::PacketBuilder(1, 1).varint(0).varint(0).bytes());
        for (unsigned i = 0; i < Net::Controller::TimeOutPackets + 2; ++i)
            client.LoadData();
    }
    // Bound to no world function, so no peer can bring it up; the table
    // still has to hold it.
    const std::wstring decided =
        OS::Localisator::StandardLocalisator()->getString(L"The server decided to disconnect you", L"errorbox");
    std::cout.flush();
    const std::string notes = testing::internal::GetCapturedStdout();
    EXPECT_EQ(notes.find("Did not find string"), std::string::npos) << notes;

    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[0].first == L"Don't have map", !translated);
    EXPECT_EQ(host.messages[1].second == L"The server stopped talking to us", !translated);
    EXPECT_EQ(firstTitle == L"Reading map file", !translated);
    EXPECT_EQ(decided == L"The server decided to disconnect you", !translated);
}

} // namespace

TEST(WorldTexts, EveryTextIsInTheEnglishTable)
{
    expectEveryWorldTextIn("en", false);
}

TEST(WorldTexts, EveryTextIsInTheGermanTable)
{
    expectEveryWorldTextIn("de", true);
}
