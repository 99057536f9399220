// The video settings page against a real window: which size the resolution
// chooser shows, what "Apply videomode" opens, and the effect check boxes.
#include "menu/DefaultMenu.h"
#include "menu/MainMenu.h"
#include "menu/Checkbox.h"
#include "menu/DefaultValueCheckbox.h"

#include "gra/Effect.h"
#include "support/SdlEvents.h"
#include "support/GlWindow.h"

#include "PrivatePreferences.h"
#include "RecordingHost.h"

#include <gtest/gtest.h>

using Game::DefaultMenu;
using Game::MainMenu;
using Game::Menu;
using MenuTest::RecordingHost;

namespace {

// Fixture that gives each test its preferences and a 320 x 240 window. The renderer outlives a
// single test, so whatever a test changes on it has to be put back in TearDown, or it would leak
// into the next one.
class VideoSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        prefs = MenuTest::PrivatePreferences();
        renderer = &TestSupport::CleanRenderer(320, 240);
        // Copied before the test body runs, because the tests overwrite or clear this list on the
        // shared renderer.
        savedModes = renderer->fullscreenModes;
        host.renderer = renderer;
    }
    void TearDown() override
    {
        renderer->fullscreenModes = savedModes;
        // Tests end with other window sizes, such as 400 x 300 after a successful change, so the
        // window is reset here as well.
        TestSupport::CleanRenderer(320, 240);
    }

    Game::ResolutionChooser* resolution(Menu& menu)
    {
        // The cast yields null when the item is of another type, so a null result means the page
        // has no such chooser.
        return dynamic_cast<Game::ResolutionChooser*>(menu.pages.at("videosettings")->itemNamed("display_resolution"));
    }

    OS::UserDefaults* prefs = nullptr;
    Gra::Renderer* renderer = nullptr;
    std::vector<std::pair<unsigned, unsigned>> savedModes;
    RecordingHost host;
};

} // namespace

TEST_F(VideoSettings, TheChooserShowsTheWindowsModeOrElseTheFirst)
{
    renderer->fullscreenModes = {{1024, 768}, {800, 600}, {640, 480}};
    // The index is the expected position in fullscreenModes: 800 x 600 is entry 1 and 640 x 480 is
    // entry 2, while 700 x 500 is not listed and falls back to 0.
    struct Case {
        unsigned width, height, index;
    } cases[] = {{800, 600, 1}, {700, 500, 0}, {640, 480, 2}};
    for (const Case& c : cases) {
        ASSERT_TRUE(renderer->SetVideoMode(c.width, c.height, false));
        // Built anew in each round, after the mode change, so that the chooser starts from the
        // window size of that round.
        MainMenu menu(&host);
        Game::ResolutionChooser* chooser = resolution(menu);
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(chooser->options, (std::vector<std::wstring>{L"1024 x 768", L"800 x 600", L"640 x 480"}));
        EXPECT_EQ(chooser->index, c.index) << c.width << " x " << c.height;
    }
}

TEST_F(VideoSettings, WithoutFullScreenModesTheWindowSizeIsOfferedAndApplied)
{
    renderer->fullscreenModes.clear();
    MainMenu menu(&host);
    Game::ResolutionChooser* chooser = resolution(menu);
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->options, std::vector<std::wstring>{L"320 x 240"});
    EXPECT_EQ(chooser->index, 0u);

    // Another size in the meantime: applying opens the one shown.
    ASSERT_TRUE(renderer->SetVideoMode(400, 300, false));
    menu.openPage("videosettings");
    DefaultMenu::ChangeVideoMode(&menu, nullptr, nullptr);
    EXPECT_EQ(renderer->width, 320u);
    EXPECT_EQ(renderer->height, 240u);
    // The size that was opened is also expected in the preferences, not only in the renderer.
    EXPECT_EQ(prefs->GetIntForKey("display_width"), 320);
}

TEST_F(VideoSettings, ApplyOpensTheChosenSizeAndASuccessMakesTheFullScreenStateTheDefault)
{
    renderer->fullscreenModes = {{400, 300}, {320, 240}};
    MainMenu menu(&host);
    menu.openPage("videosettings");
    Game::ResolutionChooser* chooser = resolution(menu);
    ASSERT_EQ(chooser->index, 1u);
    // Entry 0 is 400 x 300, while the window still has the 320 x 240 of entry 1, so applying has a
    // real change to make.
    chooser->index = 0;
    auto* fullscreen = static_cast<Game::DefaultValueCheckbox*>(menu.current()->itemNamed("display_fullscreen"));
    // The default is set to the opposite of the tick on purpose. Had both been false already, the
    // last check would hold even if a successful change never updated the default.
    fullscreen->defaultValue = true;
    fullscreen->isChecked = false;
    DefaultMenu::ChangeVideoMode(&menu, nullptr, nullptr);
    EXPECT_EQ(renderer->width, 400u);
    EXPECT_EQ(renderer->height, 300u);
    EXPECT_FALSE(renderer->fullscreen);
    EXPECT_FALSE(fullscreen->defaultValue);
}

TEST_F(VideoSettings, AFailedChangeKeepsThePlayersTickUntilThePageIsLeft)
{
    // A size no window can have, so the change fails.
    renderer->fullscreenModes = {{0, 0}, {320, 240}};
    // Stored before the menu is built and different from the tick set below, so the later check
    // shows that a failed change does not save the tick.
    prefs->SetBoolForKey(false, "display_fullscreen");
    MainMenu menu(&host);
    menu.openPage("videosettings");
    Game::ResolutionChooser* chooser = resolution(menu);
    ASSERT_EQ(chooser->index, 1u);
    chooser->index = 0;
    auto* fullscreen = static_cast<Game::DefaultValueCheckbox*>(menu.current()->itemNamed("display_fullscreen"));
    fullscreen->isChecked = true;
    DefaultMenu::ChangeVideoMode(&menu, nullptr, nullptr);
    // The window keeps its old size and state, and the default stays false; only the tick still
    // shows what the player asked for.
    EXPECT_EQ(renderer->width, 320u);
    EXPECT_FALSE(renderer->fullscreen);
    EXPECT_TRUE(fullscreen->isChecked);
    EXPECT_FALSE(fullscreen->defaultValue);
    EXPECT_FALSE(prefs->GetBoolForKey("display_fullscreen"));

    // Leaving the page shows the state of the mode in use again; the
    // chooser keeps the player's choice.
    menu.openPage("pause");
    // The tick returns to the default value, which the failed change left at false.
    EXPECT_FALSE(fullscreen->isChecked);
    EXPECT_EQ(chooser->index, 0u);
}

TEST_F(VideoSettings, TheMirrorCheckBoxSwitchesTheEffectAndSavesIt)
{
    Gra::Effect* mirror = Gra::Effect::EffectWithID("startup_mirror", L"Mirror effect", false);
    mirror->SetRequires(Gra::Effect::GLSLVertexShader);
    ASSERT_TRUE(mirror->isSupported);
    // Starting from off makes the first Return switch the effect on and the second switch it off.
    mirror->SetIsEnabled(false);
    MainMenu menu(&host);
    menu.openPage("videosettings");
    Menu::Page* page = menu.current();
    Game::Checkbox* box = nullptr;
    // The search ends at the first item that has this label and is a Checkbox; an item with the
    // label but another type leaves box null and the loop goes on. The selection is moved along
    // because the key press below is meant for the selected item.
    for (std::size_t i = 0; i < page->items.size() && !box; ++i)
        if (page->items[i]->text == L"Mirror effect") {
            box = dynamic_cast<Game::Checkbox*>(page->items[i].get());
            page->selection = i;
        }
    ASSERT_NE(box, nullptr);
    SDL_Event e = TestSupport::keyEvent(SDLK_RETURN);
    menu.handleEvent(&e);
    EXPECT_TRUE(mirror->isEnabled);
    EXPECT_TRUE(prefs->GetBoolForKey("Effect_startup_mirror_enabled"));
    menu.handleEvent(&e);
    EXPECT_FALSE(mirror->isEnabled);
    EXPECT_FALSE(prefs->GetBoolForKey("Effect_startup_mirror_enabled"));
}
