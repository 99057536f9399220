// Every text the start screen and the pause menu look up is in the text
// table of the player's language under the context it is looked up with: a
// text missing there shows in English and is noted on standard output.
// Each language needs a process of its own, since the table is loaded at
// the first look-up.
#include "menu/MainMenu.h"
#include "menu/StartScreen.h"

#include "gra/Effect.h"
#include "os/Localisator.h"
#include "os/Path.h"
#include "support/GlWindow.h"
#include "world/HelicopterDescription.h"
#include "world/MapDescription.h"

#include "PrivatePreferences.h"
#include "RecordingHost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>

namespace {

void expectEveryPageTextIn(const char* language)
{
    setenv("LANGUAGE", language, 1);
    OS::UserDefaults* prefs = MenuTest::PrivatePreferences();
    Gra::Renderer& renderer = TestSupport::CleanRenderer(640, 480);
    if (OS::Localisator::StandardLocalisator()->Language() != language)
        GTEST_SKIP() << "this process loaded its text table before the test";
    const char* resources = std::getenv("VORTELIA_RESOURCES");
    ASSERT_NE(resources, nullptr);
    Gra::Effect::EffectWithID("startup_mirror", L"Mirror effect", false);
    Game::HelicopterDescription::ReadDescriptionsBelow(OS::Path(resources));
    Game::MapDescription::ReadDescriptionsBelow(OS::Path(resources));
    prefs->SetBoolForKey(true, "use_debug_menu");
    MenuTest::RecordingHost host(&renderer);

    testing::internal::CaptureStdout();
    std::string notes;
    {
        Game::StartScreen screen(&host);
        Game::MainMenu menu(&host);
        std::cout.flush();
        notes = testing::internal::GetCapturedStdout();
        // Something to look up was there: the pages hold translated rows.
        EXPECT_EQ(screen.pages.size(), 6u);
        EXPECT_EQ(menu.pages.size(), 5u);
        EXPECT_EQ(menu.pages.at("pause")->items.size(), 10u);
    }
    EXPECT_EQ(notes.find("Did not find string"), std::string::npos) << notes;
}

} // namespace

TEST(PageTexts, EveryTextIsInTheEnglishTable)
{
    expectEveryPageTextIn("en");
}

TEST(PageTexts, EveryTextIsInTheGermanTable)
{
    expectEveryPageTextIn("de");
}
