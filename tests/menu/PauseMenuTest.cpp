// The pause menu and the settings pages without a window: their rows, where
// their buttons lead and what the bars save.
#include "menu/DefaultMenu.h"
#include "menu/InputHandler.h"
#include "menu/MainMenu.h"

#include "gra/Effect.h"
#include "world/HelicopterDescription.h"
#include "world/MapDescription.h"
#include "world/World.h"

#include "support/SdlEvents.h"
#include "PageRows.h"
#include "PrivatePreferences.h"
#include "RecordingHost.h"

#include <gtest/gtest.h>

#include <memory>

using Game::DefaultMenu;
using Game::MainMenu;
using Game::Menu;
using MenuTest::RecordingHost;
using MenuTest::Row;
using MenuTest::RowsOf;
using MenuTest::SelectedText;
using MenuTest::ButtonRow;
using MenuTest::Press;
using MenuTest::Spacer;

namespace {

// The pages exist as soon as a MainMenu is constructed, so the tests build their own menu after
// SetUp, and one that needs another preference stores it before constructing the menu.
class PauseMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        prefs = MenuTest::PrivatePreferences();
        // Tests run in one process share the store, and the debug menu test leaves this key true,
        // so it is put back here; the table of eight rows depends on it.
        prefs->SetBoolForKey(false, "use_debug_menu");
        prefs->SetFloatForKey(0.5f, "helicopter_handling_factor");
    }

    OS::UserDefaults* prefs = nullptr;
    RecordingHost host;
};

// The order matches the input fields of the game settings page: name i belongs to the item at
// index 3 + i, so "heli_x_plus" is "Roll +" at 3 and "change_view" is "Change view" at 10.
const char* const controlNames[] = {"heli_x_plus",          "heli_x_minus", "heli_y_plus", "heli_y_minus",
                                    "heli_heck_rotor_plus", "heli_heck_rotor_minus", "heli_lift", "change_view"};

} // namespace

TEST_F(PauseMenu, EightRowsEndingInGoOnWhichIsSelected)
{
    MainMenu menu(&host);
    Menu::Page* pause = menu.current();
    ASSERT_EQ(pause, menu.pages.at("pause").get());
    EXPECT_EQ(pause->title, L"Pause");
    EXPECT_EQ(pause->parent, "");
    const std::vector<Row> expected = {
        ButtonRow(L"Graphic settings", &DefaultMenu::OpenVideoSettings),
        ButtonRow(L"Game settings", &DefaultMenu::OpenGameSettings),
        Spacer(),
        ButtonRow(L"End current game", &DefaultMenu::OpenQuitMenu),
        Spacer(),
        ButtonRow(L"Restart", &MainMenu::ResetHelicopter),
        Spacer(),
        ButtonRow(L"Go on", &Menu::CloseCurrentPage),
    };
    EXPECT_EQ(RowsOf(*pause), expected);
    EXPECT_EQ(SelectedText(*pause), L"Go on");
    // The debug page is built all the same.
    for (const char* name : {"quit", "gamesettings", "videosettings", "debug"})
        ASSERT_EQ(menu.pages.count(name), 1u) << name;
    EXPECT_EQ(menu.pages.at("debug")->parent, "pause");
}

// The preference adds two items, the button at index 3 and a spacer at 4, so "Go on" moves from
// index 7 to 9.
TEST_F(PauseMenu, TheDebugMenuAddsDebugOptionsAsFourthOfTenRows)
{
    prefs->SetBoolForKey(true, "use_debug_menu");
    MainMenu menu(&host);
    const std::vector<Row> rows = RowsOf(*menu.pages.at("pause"));
    // This has to stop the test on failure, since rows[9] is read below and a shorter page would
    // be indexed past its end.
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[3], ButtonRow(L"Debug Options", &DefaultMenu::OpenDebugMenu));
    EXPECT_EQ(rows[4], Spacer());
    EXPECT_EQ(rows[9], ButtonRow(L"Go on", &Menu::CloseCurrentPage));

    const std::vector<Row> debug = {Row{"check box", L"Show physics geometry", &DefaultMenu::SetShowDebugLines, ""},
                                    Spacer(), ButtonRow(L"Back", &Menu::CloseCurrentPage)};
    EXPECT_EQ(RowsOf(*menu.pages.at("debug")), debug);
}

// The pause page has an empty parent, so CloseCurrentPage has no page to return to and asks the
// host to close the menu; on the quit page the same callback returns to "pause".
TEST_F(PauseMenu, GoOnClosesTheMenu)
{
    MainMenu menu(&host);
    Press(menu, SDLK_RETURN);
    EXPECT_EQ(host.menusClosed, 1);
}

TEST_F(PauseMenu, NoAfterEndCurrentGameReturnsToPauseAndTheQuestionThenOffersNo)
{
    MainMenu menu(&host);
    Menu::Page* quit = menu.pages.at("quit").get();
    EXPECT_EQ(quit->title, L"Really");
    const std::vector<Row> rows = {ButtonRow(L"Yes", &DefaultMenu::EndCurrentGame), Spacer(),
                                   ButtonRow(L"No", &Menu::CloseCurrentPage)};
    EXPECT_EQ(RowsOf(*quit), rows);
    EXPECT_EQ(SelectedText(*quit), L"Yes");

    // Go on, Restart, End current game.
    Press(menu, SDLK_UP);
    // Spacers are skipped: the first press went from index 7 to 5, and this one goes from 5 to 3.
    Press(menu, SDLK_UP);
    ASSERT_EQ(SelectedText(*menu.current()), L"End current game");
    Press(menu, SDLK_RETURN);
    ASSERT_EQ(menu.current(), quit);
    EXPECT_EQ(SelectedText(*quit), L"Yes");
    Press(menu, SDLK_DOWN);
    Press(menu, SDLK_RETURN);
    EXPECT_EQ(menu.current(), menu.pages.at("pause").get());
    EXPECT_EQ(SelectedText(*menu.current()), L"Go on");
    EXPECT_EQ(host.gamesEnded, 0);
    EXPECT_EQ(host.menusClosed, 0);

    Press(menu, SDLK_UP);
    Press(menu, SDLK_UP);
    Press(menu, SDLK_RETURN);
    ASSERT_EQ(menu.current(), quit);
    // The quit page offers "Yes" on its first opening. It was then left with "No", its last item,
    // selected and opens there the second time, so another Return would not end the game.
    EXPECT_EQ(SelectedText(*quit), L"No");
}

TEST_F(PauseMenu, YesEndsTheGame)
{
    MainMenu menu(&host);
    menu.openPage("quit");
    Press(menu, SDLK_RETURN);
    EXPECT_EQ(host.gamesEnded, 1);
}

TEST_F(PauseMenu, RestartWithoutAWorldDoesNothing)
{
    MainMenu menu(&host);
    // Go on, Restart.
    Press(menu, SDLK_UP);
    ASSERT_EQ(SelectedText(*menu.current()), L"Restart");
    Press(menu, SDLK_RETURN);
    EXPECT_EQ(host.menusClosed, 0);
    EXPECT_EQ(menu.current(), menu.pages.at("pause").get());
}

TEST_F(PauseMenu, RestartInAGameAsksTheWorldAndClosesTheMenu)
{
    struct WorldHost : RecordingHost {
        // World takes the host in its constructor and the host hands out the world, so the pointer
        // starts as null and is filled in once the world exists. Locals are destroyed in reverse
        // order: the menu first, then the world, then the host they both refer to.
        Game::World* world = nullptr;
        Game::World* GetWorld() override { return world; }
    } gameHost;
    // A single-player world that has not loaded yet: no helicopter to
    // restart, but a world to ask.
    Game::World world(&gameHost, Game::DefaultHelicopterId, Game::DefaultMapId, false);
    gameHost.world = &world;
    MainMenu menu(&gameHost);
    Press(menu, SDLK_UP);
    ASSERT_EQ(SelectedText(*menu.current()), L"Restart");
    Press(menu, SDLK_RETURN);
    EXPECT_EQ(gameHost.menusClosed, 1);
}

TEST_F(PauseMenu, ResetReturnsToPauseWithGoOnSelected)
{
    MainMenu menu(&host);
    menu.openPage("gamesettings");
    Press(menu, SDLK_UP);
    // Up has moved from "Back" to "Change view" at index 10, so the last check shows that reset
    // also puts back the selection of the page it leaves, not just that of the pause page.
    menu.reset();
    EXPECT_EQ(menu.current(), menu.pages.at("pause").get());
    EXPECT_EQ(SelectedText(*menu.current()), L"Go on");
    EXPECT_EQ(SelectedText(*menu.pages.at("gamesettings")), L"Back");
}

TEST_F(PauseMenu, GameSettingsShowTheBarsAndRebindEveryControl)
{
    // The vector owns the handlers and the host gets raw pointers to them; declared before the
    // menu, it outlives the input fields that point to its elements.
    std::vector<std::unique_ptr<Game::InputHandler>> handlers;
    for (const char* name : controlNames) {
        using Game::InputHandler;
        // The string given to the handler ends in "_test" while the host's table uses the plain
        // name, so a match below shows that the page found the handler through the host.
        handlers.push_back(std::make_unique<InputHandler>(&host, std::string(name) + "_test", InputHandler::HalfAxis,
                                                          nullptr, InputHandler::Keyboard, 97, InputHandler::Positive));
        host.handlers[name] = handlers.back().get();
    }
    // The factor is static and the bar takes its value when the page is built, so it has to be set
    // before the menu exists.
    Game::InputHandler::SetMouseFactor(0.3f);
    MainMenu menu(&host);
    Menu::Page* page = menu.pages.at("gamesettings").get();
    EXPECT_EQ(page->title, L"Game Settings");
    EXPECT_EQ(page->parent, "pause");

    const std::vector<Row> expected = {
        Row{"bar", L"Difficulty", &DefaultMenu::SetHelicopterHandlingFactor, ""},
        Spacer(),
        Row{"bar", L"Mouse sensitivity", &DefaultMenu::SetMouseFactor, ""},
        Row{"input field", L"Roll +", nullptr, ""},
        Row{"input field", L"Roll -", nullptr, ""},
        Row{"input field", L"Pitch +", nullptr, ""},
        Row{"input field", L"Pitch -", nullptr, ""},
        Row{"input field", L"Yaw +", nullptr, ""},
        Row{"input field", L"Yaw -", nullptr, ""},
        Row{"input field", L"Thrust", nullptr, ""},
        Row{"input field", L"Change view", nullptr, ""},
        Spacer(),
        ButtonRow(L"Back", &Menu::CloseCurrentPage),
    };
    EXPECT_EQ(RowsOf(*page), expected);
    EXPECT_EQ(SelectedText(*page), L"Back");
    EXPECT_FLOAT_EQ(static_cast<Game::Bar*>(page->items[0].get())->value, 0.5f);
    EXPECT_FLOAT_EQ(static_cast<Game::Bar*>(page->items[2].get())->value, 0.3f);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(static_cast<Game::InputField*>(page->items[3 + i].get())->handler, handlers[i].get())
            << controlNames[i];
}

// One key press moves the bar by 0.02. From 0.5, Right gives 0.52 in the bar and in the store;
// from 0.1, Left gives 0.08 in the bar, while the store gets the lower limit 0.1.
TEST_F(PauseMenu, TheDifficultyBarSavesTheClampedFactorAndKeepsItsOwnValue)
{
    MainMenu menu(&host);
    menu.openPage("gamesettings");
    Menu::Page* page = menu.current();
    auto* bar = static_cast<Game::Bar*>(page->items[0].get());
    page->selection = 0;
    Press(menu, SDLK_RIGHT);
    EXPECT_NEAR(bar->value, 0.52f, 1e-6);
    EXPECT_NEAR(prefs->GetFloatForKey("helicopter_handling_factor"), 0.52f, 1e-6);

    // Assigning the value calls no callback, so the store still holds 0.52 here; the 0.1 read
    // below can only come from the key press.
    bar->value = 0.1f;
    Press(menu, SDLK_LEFT);
    EXPECT_NEAR(bar->value, 0.08f, 1e-6);
    EXPECT_FLOAT_EQ(prefs->GetFloatForKey("helicopter_handling_factor"), 0.1f);
}

TEST_F(PauseMenu, TheMouseBarSavesTheMouseFactor)
{
    Game::InputHandler::SetMouseFactor(0.5f);
    MainMenu menu(&host);
    menu.openPage("gamesettings");
    Menu::Page* page = menu.current();
    page->selection = 2;
    Press(menu, SDLK_LEFT);
    EXPECT_NEAR(Game::InputHandler::GetMouseFactor(), 0.48f, 1e-6);
    EXPECT_NEAR(prefs->GetFloatForKey("mouse_factor"), 0.48f, 1e-6);
}

TEST_F(PauseMenu, TheVideoPageListsOnlySupportedEffectsInIdOrder)
{
    // Support is fixed by hand so that the rows do not depend on a graphics context. The
    // unsupported fur effect has to be missing from the page, and "a_test_effect", though created
    // last, has to come first because its id sorts first.
    Gra::Effect* fur = Gra::Effect::EffectWithID("ground_fur", L"Gras fur", false);
    fur->OverrideIsSupported(false);
    Gra::Effect* mirror = Gra::Effect::EffectWithID("startup_mirror", L"Mirror effect", false);
    mirror->OverrideIsSupported(true);
    mirror->SetIsEnabled(true);
    Gra::Effect* alpha = Gra::Effect::EffectWithID("a_test_effect", L"Alpha test", false);
    alpha->OverrideIsSupported(true);
    alpha->SetIsEnabled(false);
    prefs->SetBoolForKey(true, "display_fullscreen");

    MainMenu menu(&host);
    Menu::Page* page = menu.pages.at("videosettings").get();
    EXPECT_EQ(page->title, L"Video settings");
    const std::vector<Row> expected = {
        Row{"check box", L"Alpha test", &DefaultMenu::SetUseShader, ""},
        Row{"check box", L"Mirror effect", &DefaultMenu::SetUseShader, ""},
        Spacer(),
        Row{"label", L"Video mode", nullptr, ""},
        Row{"chooser", L"Resolution", nullptr, "display_resolution"},
        Row{"default check box", L"Fullscreen", &Menu::Noop, "display_fullscreen"},
        ButtonRow(L"Apply videomode", &DefaultMenu::ChangeVideoMode),
        Spacer(),
        ButtonRow(L"Back", &Menu::CloseCurrentPage),
    };
    EXPECT_EQ(RowsOf(*page), expected);
    EXPECT_EQ(SelectedText(*page), L"Back");
    EXPECT_FALSE(static_cast<Game::Checkbox*>(page->items[0].get())->isChecked);
    // The effect rows share one callback, so the check box carries its effect in userData; that
    // tells SetUseShader which effect to switch.
    EXPECT_EQ(static_cast<Game::Checkbox*>(page->items[0].get())->userData, alpha);
    EXPECT_TRUE(static_cast<Game::Checkbox*>(page->items[1].get())->isChecked);
    auto* fullscreen = static_cast<Game::DefaultValueCheckbox*>(page->items[5].get());
    EXPECT_TRUE(fullscreen->isChecked);
    EXPECT_TRUE(fullscreen->defaultValue);

    // Ticking an effect saves its preference.
    menu.openPage("videosettings");
    page->selection = 0;
    Press(menu, SDLK_RETURN);
    EXPECT_TRUE(alpha->isEnabled);
    EXPECT_TRUE(prefs->GetBoolForKey("Effect_a_test_effect_enabled"));
    // Effects live as long as the process; this one only as long as the test.
    Gra::Effect::GetAllEffects().erase("a_test_effect");
    // The effect leaves the shared table before it is deleted, so that a video page built by a
    // later test does not meet a pointer to a deleted effect.
    delete alpha;
}

TEST_F(PauseMenu, WithoutARendererTheResolutionChooserOffersNothingAndApplyDoesNothing)
{
    MainMenu menu(&host);
    menu.openPage("videosettings");
    Menu::Page* page = menu.current();
    auto* chooser = static_cast<Game::Chooser*>(page->itemNamed("display_resolution"));
    // The static_cast keeps a null pointer null, so this also catches a missing name before
    // options is read.
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(chooser->options.empty());
    // Returning without a crash is the whole check: there is no renderer whose mode could be
    // changed.
    DefaultMenu::ChangeVideoMode(&menu, nullptr, nullptr);
}

// A size may stand in the list twice: 800 by 600 is at 1 and 3, and 3 wins. No match gives 0, and
// so does an empty list, so a caller has to know that the list has entries before using the result
// as an index.
TEST(ResolutionChoice, TheLastModeOfTheWindowsSizeOrTheFirst)
{
    const std::vector<std::pair<unsigned, unsigned>> modes = {{1024, 768}, {800, 600}, {640, 480}, {800, 600}};
    EXPECT_EQ(DefaultMenu::CurrentModeIndex(modes, 800, 600), 3u);
    EXPECT_EQ(DefaultMenu::CurrentModeIndex(modes, 640, 480), 2u);
    EXPECT_EQ(DefaultMenu::CurrentModeIndex(modes, 700, 500), 0u);
    EXPECT_EQ(DefaultMenu::CurrentModeIndex({}, 700, 500), 0u);
    EXPECT_EQ(DefaultMenu::ModeText(800, 600), L"800 x 600");
}

TEST(ResolutionChoice, AnOverlongModeTextIsCutToNineteenCharacters)
{
    // 23 characters in full: the option shows the first 19 rather than
    // nothing.
    EXPECT_EQ(DefaultMenu::ModeText(4294967295u, 4294967295u), L"4294967295 x 429496");
    // The text above keeps 10 digits, 3 characters for " x " and 6 digits of the second number, 19
    // together; this one has 5 + 3 + 5 = 13 characters and stays whole.
    EXPECT_EQ(DefaultMenu::ModeText(65535u, 65535u), L"65535 x 65535");
}
