// The start screen with the shipped helicopters and maps in a real window:
// its pages, the choosers kept in step with the carousel and the stored
// choices, the start buttons, and the picture it draws.
#include "menu/DefaultMenu.h"
#include "menu/StartScreen.h"
#include "menu/StartScreenHelicopter.h"

#include "gra/Effect.h"
#include "os/Path.h"
#include "support/SdlEvents.h"
#include "support/GlCapture.h"
#include "support/GlWindow.h"
#include "support/TempDir.h"
#include "world/HelicopterDescription.h"
#include "world/MapDescription.h"

#include "PageRows.h"
#include "PrivatePreferences.h"
#include "RecordingHost.h"

#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

using Game::DefaultMenu;
using Game::Menu;
using Game::StartScreen;
using MenuTest::RecordingHost;
using MenuTest::Row;
using MenuTest::RowsOf;
using MenuTest::SelectedText;
using MenuTest::ButtonRow;
using MenuTest::Press;
using MenuTest::Spacer;
using MenuTest::ChooserRow;

namespace {

std::string resources()
{
    const char* dir = std::getenv("VORTELIA_RESOURCES");
    // An unset variable gives null, from which a std::string must not be built, so it becomes an
    // empty path instead.
    return dir ? dir : "";
}

std::string stored(const char* key)
{
    std::unique_ptr<char[]> text(OS::UserDefaults::StandardDefaults()->GetStringForKey(key));
    return text ? text.get() : "<none>";
}

std::wstring storedWide(const char* key)
{
    std::unique_ptr<wchar_t[]> text(OS::UserDefaults::StandardDefaults()->GetWStringForKey(key));
    return text ? text.get() : L"<none>";
}

// Both the server page and the join page have a field named "username", so the page has to be
// given. The result is null when the name is missing or belongs to another kind of item.
Game::TextField* field(Menu::Page* page, const char* name)
{
    return dynamic_cast<Game::TextField*>(page->itemNamed(name));
}

// The tests build their own StartScreen, since its constructor reads the store and the description
// lists; a test that needs another choice changes the store first. SetUp runs before each test and
// so overwrites the values an earlier one left.
class StartScreenFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        prefs = MenuTest::PrivatePreferences();
        renderer = &TestSupport::CleanRenderer(640, 480);
        host.renderer = renderer;
        Gra::Effect* mirror = Gra::Effect::EffectWithID("startup_mirror", L"Mirror effect", false);
        mirror->SetRequires(Gra::Effect::GLSLVertexShader);
        Game::HelicopterDescription::ReadDescriptionsBelow(OS::Path(resources()));
        Game::MapDescription::ReadDescriptionsBelow(OS::Path(resources()));
        prefs->SetStringForKey("goliath", "selected_helicopter");
        prefs->SetStringForKey("greenvale", "selected_map");
        prefs->SetWStringForKey(L"Alice", "player_name");
        prefs->SetWStringForKey(L"10.0.0.7", "last_ip");
    }

    OS::UserDefaults* prefs = nullptr;
    Gra::Renderer* renderer = nullptr;
    RecordingHost host;
};

} // namespace

TEST_F(StartScreenFixture, TheFourPagesRowByRow)
{
    StartScreen screen(&host);
    ASSERT_EQ(screen.current(), screen.pages.at("start").get());
    EXPECT_EQ(SelectedText(*screen.current()), L"Start Multiplayer Game");

    Menu::Page* start = screen.pages.at("start").get();
    EXPECT_EQ(start->title, L"Vortelia");
    EXPECT_EQ(start->parent, "");
    const std::vector<Row> startRows = {
        ButtonRow(L"Start Multiplayer Game", &StartScreen::OpenStartServerPage),
        ButtonRow(L"Join Multiplayer Game", &StartScreen::OpenJoinServerPage),
        ButtonRow(L"Start Single Player", &StartScreen::OpenSinglePlayerPage),
        Spacer(),
        ButtonRow(L"Game settings", &DefaultMenu::OpenGameSettings),
        ButtonRow(L"Graphic settings", &DefaultMenu::OpenVideoSettings),
        Spacer(),
        ButtonRow(L"Quit", &DefaultMenu::PostQuitEvent),
    };
    EXPECT_EQ(RowsOf(*start), startRows);

    const Game::ButtonCallback selectHeli = &StartScreen::SelectHelicopter;
    const Game::ButtonCallback selectMap = &StartScreen::SelectMap;
    Menu::Page* server = screen.pages.at("startServer").get();
    EXPECT_EQ(server->title, L"Start Server");
    EXPECT_EQ(server->parent, "start");
    const std::vector<Row> serverRows = {
        Row{"text field", L"Player name", nullptr, "username"},
        Spacer(),
        ChooserRow(L"Helicopter", selectHeli),
        ChooserRow(L"Map", selectMap),
        Spacer(),
        ButtonRow(L"Start game", &StartScreen::StartServer),
        Spacer(),
        ButtonRow(L"Back", &Menu::CloseCurrentPage),
    };
    EXPECT_EQ(RowsOf(*server), serverRows);
    EXPECT_EQ(SelectedText(*server), L"Player name");
    EXPECT_EQ(field(server, "username")->getText(), L"Alice");

    Menu::Page* single = screen.pages.at("singlePlayer").get();
    EXPECT_EQ(single->title, L"Singleplayer");
    EXPECT_EQ(single->parent, "start");
    const std::vector<Row> singleRows = {
        ChooserRow(L"Helicopter", selectHeli),
        ChooserRow(L"Map", selectMap),
        Spacer(),
        ButtonRow(L"Start game", &StartScreen::StartSinglePlayer),
        Spacer(),
        ButtonRow(L"Back", &Menu::CloseCurrentPage),
    };
    EXPECT_EQ(RowsOf(*single), singleRows);
    EXPECT_EQ(SelectedText(*single), L"Helicopter");

    Menu::Page* join = screen.pages.at("joinServer").get();
    EXPECT_EQ(join->title, L"Join Server");
    EXPECT_EQ(join->parent, "start");
    const std::vector<Row> joinRows = {
        Row{"text field", L"Player name", nullptr, "username"},
        Spacer(),
        Spacer(),
        ChooserRow(L"Helicopter", selectHeli),
        Row{"text field", L"Server IP", nullptr, "network_ip"},
        ButtonRow(L"Join game", &StartScreen::StartClient),
        Spacer(),
        ButtonRow(L"Back", &Menu::CloseCurrentPage),
    };
    EXPECT_EQ(RowsOf(*join), joinRows);
    EXPECT_EQ(field(join, "network_ip")->getText(), L"10.0.0.7");

    // Its own copies of the settings pages, leading back to "start".
    EXPECT_EQ(screen.pages.at("gamesettings")->parent, "start");
    // In the pause menu the same pages have the parent "pause"; with that parent here, "Back"
    // would lead to a page this menu does not have.
    EXPECT_EQ(screen.pages.at("videosettings")->parent, "start");
    EXPECT_EQ(screen.pages.size(), 6u);

    // The choosers offer the helicopters in the carousel's order and the
    // maps in the map list's.
    const std::vector<std::wstring> helis = {L"Goliath Hauler", L"Hornet Gunship", L"Kestrel Scout"};
    // Later tests rely on these positions: goliath is at index 0, hornet at 1 and kestrel at 2.
    for (Game::Chooser* c : {screen.serverHelicopterChooser, screen.joinHelicopterChooser,
                             screen.singlePlayerHelicopterChooser})
        EXPECT_EQ(c->options, helis);
    std::vector<std::wstring> maps;
    for (const Game::MapDescription* map : screen.GetMapSelection().maps)
        maps.push_back(map->name);
    // Without this check two empty lists would compare equal and the next lines would prove
    // nothing.
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(screen.serverMapChooser->options, maps);
    EXPECT_EQ(screen.singlePlayerMapChooser->options, maps);
}

TEST_F(StartScreenFixture, EveryHelicopterAndMapNameFitsBetweenTheChoosersArrows)
{
    // A chooser draws its option from x = 180 at 0.8 of the item font; the
    // right arrow starts at x = 290, and a longer name runs under it.
    StartScreen screen(&host);
    for (Game::Chooser* c : {screen.serverHelicopterChooser, screen.joinHelicopterChooser,
                             screen.singlePlayerHelicopterChooser, screen.serverMapChooser,
                             screen.singlePlayerMapChooser}) {
        ASSERT_NE(nullptr, c->font);
        ASSERT_FALSE(c->options.empty());
        // From 180 to 290 there are 110 pixels, so at a scale of 0.8 the unscaled text may be at
        // most 137.5 wide.
        for (const std::wstring& option : c->options)
            EXPECT_LE(180.0f + 0.8f * Game::TextAdvance(c->font, option), 290.0f) << option.c_str();
    }
}

// Without the fixture's choices: a store in which the start screen finds
// nothing of its own, as on the first start.
TEST(StartScreenFirstStart, WritesTheDefaultsAndReadsThemBack)
{
    OS::UserDefaults* prefs = MenuTest::PrivatePreferences();
    // The fixture's SetUp stores these four keys, so after one of its tests in the same process
    // this is no longer a first start, and the test skips instead of failing.
    for (const char* key : {"selected_helicopter", "selected_map", "player_name", "last_ip"})
        if (prefs->HasValueForKey(key))
            GTEST_SKIP() << "an earlier test in this process stored " << key;
    RecordingHost host(&TestSupport::CleanRenderer(640, 480));
    Gra::Effect::EffectWithID("startup_mirror", L"Mirror effect", false);
    Game::HelicopterDescription::ReadDescriptionsBelow(OS::Path(resources()));
    Game::MapDescription::ReadDescriptionsBelow(OS::Path(resources()));

    StartScreen screen(&host);
    // The constructor has written the defaults itself. Since "kestrel" stands at index 2, its
    // selection below shows that the stored default was used and not simply the first helicopter.
    EXPECT_EQ(stored("selected_helicopter"), "kestrel");
    EXPECT_EQ(stored("selected_map"), "greenvale");
    EXPECT_EQ(storedWide("player_name"), L"Unnamed");
    EXPECT_EQ(storedWide("last_ip"), L"0.0.0.0");
    EXPECT_EQ(screen.GetHelicopterCircle().GetSelectedHelicopterID(), "kestrel");
    EXPECT_EQ(screen.GetMapSelection().GetSelectedMapID(), "greenvale");
    EXPECT_EQ(field(screen.pages.at("joinServer").get(), "username")->getText(), L"Unnamed");
    EXPECT_EQ(field(screen.pages.at("joinServer").get(), "network_ip")->getText(), L"0.0.0.0");
}

TEST_F(StartScreenFixture, TheStoredChoicesAreSelectedAndAnUnknownOneLeavesTheFirst)
{
    prefs->SetStringForKey("hornet", "selected_helicopter");
    prefs->SetStringForKey("highlands", "selected_map");
    {
        StartScreen screen(&host);
        EXPECT_EQ(screen.GetHelicopterCircle().GetSelectedHelicopterID(), "hornet");
        for (Game::Chooser* c : {screen.serverHelicopterChooser, screen.joinHelicopterChooser,
                                 screen.singlePlayerHelicopterChooser})
            EXPECT_EQ(c->index, 1u);
        EXPECT_EQ(screen.GetMapSelection().GetSelectedMapID(), "highlands");
        EXPECT_EQ(screen.serverMapChooser->index, screen.GetMapSelection().SelectedIndex());
        EXPECT_EQ(screen.singlePlayerMapChooser->index, screen.GetMapSelection().SelectedIndex());
    }
    prefs->SetStringForKey("albatross", "selected_helicopter");
    StartScreen screen(&host);
    EXPECT_EQ(screen.GetHelicopterCircle().GetSelectedIndex(), 0u);
    // The fallback does not write itself into the store: the carousel stands at index 0 while the
    // unknown id stays stored.
    EXPECT_EQ(stored("selected_helicopter"), "albatross");
}

TEST_F(StartScreenFixture, ChoosingTheThirdHelicopterMovesAllThreeChoosersAndTheCarousel)
{
    StartScreen screen(&host);
    screen.openPage("singlePlayer");
    // Left shows the next option.
    Press(screen, SDLK_LEFT);
    // From index 0 the two presses lead to 1 and then 2. Just the single-player chooser receives
    // the keys; its callback brings the other two and the carousel along.
    Press(screen, SDLK_LEFT);
    for (Game::Chooser* c : {screen.serverHelicopterChooser, screen.joinHelicopterChooser,
                             screen.singlePlayerHelicopterChooser})
        EXPECT_EQ(c->index, 2u);
    EXPECT_EQ(stored("selected_helicopter"), "kestrel");
    EXPECT_EQ(screen.GetHelicopterCircle().GetSelectedIndex(), 2u);
    // The selected index changes at once while the carousel is still turning: the test has not
    // advanced the animation, so the turn cannot have ended.
    EXPECT_TRUE(screen.GetHelicopterCircle().GetTurn().moving);
}

TEST_F(StartScreenFixture, ChoosingAMapMovesBothMapChoosers)
{
    StartScreen screen(&host);
    screen.openPage("startServer");
    Press(screen, SDLK_DOWN);
    // The first press went from "Player name" at index 0 past the spacer to "Helicopter" at 2;
    // this one reaches "Map" at 3.
    Press(screen, SDLK_DOWN);
    ASSERT_EQ(SelectedText(*screen.current()), L"Map");
    const unsigned before = screen.GetMapSelection().SelectedIndex();
    Press(screen, SDLK_LEFT);
    const unsigned after = screen.GetMapSelection().SelectedIndex();
    EXPECT_NE(after, before);
    EXPECT_EQ(screen.serverMapChooser->index, after);
    EXPECT_EQ(screen.singlePlayerMapChooser->index, after);
    EXPECT_EQ(stored("selected_map"), screen.GetMapSelection().maps[after]->id);
}

TEST_F(StartScreenFixture, StartGameOnTheServerPageSavesTheUneditedName)
{
    prefs->SetStringForKey("hornet", "selected_helicopter");
    StartScreen screen(&host);
    screen.openPage("startServer");
    // The stored name was read into the field; the store then changes.
    prefs->SetWStringForKey(L"Bob", "player_name");
    // The callback is called directly with null for its last two arguments, so it has to work from
    // the menu alone.
    StartScreen::StartServer(&screen, nullptr, nullptr);
    EXPECT_EQ(host.serversStarted, 1);
    EXPECT_EQ(host.lastHelicopter, "hornet");
    EXPECT_EQ(host.lastMap, "greenvale");
    // The text in the field replaces the newer stored value: what the page shows is what gets
    // saved.
    EXPECT_EQ(storedWide("player_name"), L"Alice");
}

// The single-player page has no name field, so starting from it has to leave the stored name as it
// was last written.
TEST_F(StartScreenFixture, StartGameOnTheSinglePlayerPageSavesNothing)
{
    StartScreen screen(&host);
    screen.openPage("singlePlayer");
    prefs->SetWStringForKey(L"Bob", "player_name");
    StartScreen::StartSinglePlayer(&screen, nullptr, nullptr);
    EXPECT_EQ(host.singlePlayerGames, 1);
    EXPECT_EQ(host.lastHelicopter, "goliath");
    EXPECT_EQ(host.lastMap, "greenvale");
    EXPECT_EQ(storedWide("player_name"), L"Bob");
}

TEST_F(StartScreenFixture, JoiningTakesTheTypedAddressAndSavesItOnlyWhenItParses)
{
    // The host has to see joins and address, and the store has to hold lastIp afterwards. A
    // refused text gives 0 joins, so its address is not compared. The first typed number goes into
    // the highest byte: 10 becomes 0x0A, followed by 0x01, 0x02 and 0x03. For the default address
    // the store keeps the typed text while the host gets the replacement.
    struct Case {
        const wchar_t* typed;
        int joins;
        unsigned address;
        const wchar_t* lastIp;
    } cases[] = {
        {L"abc", 0, 0, L"10.0.0.7"},
        // A number past 255 is refused like letters, not taken modulo 256.
        {L"999.1.1.1", 0, 0, L"10.0.0.7"},
        {L"10.1.2.3", 1, 0x0A010203u, L"10.1.2.3"},
        // The default address reaches this machine only as 127.0.0.1.
        {L"0.0.0.0", 1, 0x7F000001u, L"0.0.0.0"},
    };
    for (const Case& c : cases) {
        // A new host and screen for each case start the counts at 0, and the store is put back so
        // that a refused address shows up as the unchanged old text.
        prefs->SetWStringForKey(L"10.0.0.7", "last_ip");
        prefs->SetWStringForKey(L"Alice", "player_name");
        RecordingHost joinHost(renderer);
        StartScreen screen(&joinHost);
        screen.openPage("joinServer");
        field(screen.current(), "network_ip")->enteredText = c.typed;
        field(screen.current(), "username")->enteredText = L"Carol";
        // Up from the name field wraps to Back, then Join game.
        Press(screen, SDLK_UP);
        Press(screen, SDLK_UP);
        ASSERT_EQ(SelectedText(*screen.current()), L"Join game");
        Press(screen, SDLK_RETURN);
        EXPECT_EQ(joinHost.joins, c.joins) << c.typed;
        if (c.joins) {
            EXPECT_EQ(joinHost.lastAddress, c.address);
            EXPECT_EQ(joinHost.lastHelicopter, "goliath");
        }
        EXPECT_EQ(storedWide("last_ip"), c.lastIp) << c.typed;
        // The name is saved even when the address is refused, so a player who mistypes the address
        // does not lose the name.
        EXPECT_EQ(storedWide("player_name"), L"Carol") << c.typed;
        EXPECT_EQ(screen.current(), screen.pages.at("joinServer").get());
    }
}

TEST_F(StartScreenFixture, WithoutAnInstalledMapOnlyJoiningStartsAGame)
{
    // A maps folder without a map in it gives an empty list. The list is shared by the whole
    // process, so the shipped maps are read again at the end.
    TestSupport::TempDir none;
    none.write("maps/readme.txt", "no map\n");
    Game::MapDescription::ReadDescriptionsBelow(OS::Path(none.path()));
    {
        // The screen's map selection holds pointers to map descriptions, so the screen lives in
        // its own block and is gone before the list is read again.
        StartScreen screen(&host);
        EXPECT_TRUE(screen.serverMapChooser->options.empty());
        screen.openPage("startServer");
        // Starting a server or a single-player game needs a selected map and must not reach the
        // host without one; joining needs no map and so goes through.
        StartScreen::StartServer(&screen, nullptr, nullptr);
        screen.openPage("singlePlayer");
        StartScreen::StartSinglePlayer(&screen, nullptr, nullptr);
        EXPECT_EQ(host.serversStarted, 0);
        EXPECT_EQ(host.singlePlayerGames, 0);
        screen.openPage("joinServer");
        StartScreen::StartClient(&screen, nullptr, nullptr);
        EXPECT_EQ(host.joins, 1);
    }
    Game::MapDescription::ReadDescriptionsBelow(OS::Path(resources()));
}

TEST_F(StartScreenFixture, AfterAGameTheStartPageOffersQuit)
{
    StartScreen screen(&host);
    screen.openPage("startServer");
    screen.reset();
    EXPECT_EQ(screen.current(), screen.pages.at("start").get());
    // After reset the page stands on its last item, here "Quit", whereas a new screen opens on the
    // first.
    EXPECT_EQ(SelectedText(*screen.current()), L"Quit");
    // The page left is back on its last item.
    EXPECT_EQ(SelectedText(*screen.pages.at("startServer")), L"Back");
}

TEST_F(StartScreenFixture, QuitPostsTheQuitEvent)
{
    SDL_Event e;
    // An SDL_QUIT left in the queue by earlier code would let this test pass by itself, so the
    // queue is emptied first.
    while (SDL_PollEvent(&e)) {
    }
    StartScreen screen(&host);
    screen.reset();
    Press(screen, SDLK_RETURN);
    bool quit = false;
    // Other events may be queued as well, so the queue is read to its end and one SDL_QUIT among
    // them is enough.
    while (SDL_PollEvent(&e))
        quit = quit || e.type == SDL_QUIT;
    EXPECT_TRUE(quit);
}

TEST_F(StartScreenFixture, ShowAndHideRegisterOnceAndHandTheCameraOver)
{
    StartScreen screen(&host);
    EXPECT_FALSE(screen.IsShown());
    EXPECT_TRUE(renderer->objects2D.empty());
    screen.Show();
    // The repeated call must not add a second entry: the count below would be 2 and the screen
    // would stand in the draw list twice.
    screen.Show();
    EXPECT_EQ(std::count(renderer->objects2D.begin(), renderer->objects2D.end(), &screen), 1);
    EXPECT_EQ(renderer->camera, &screen.GetHelicopterCircle());
    screen.Hide();
    screen.Hide();
    EXPECT_TRUE(renderer->objects2D.empty());
    EXPECT_EQ(renderer->camera, nullptr);
    EXPECT_TRUE(renderer->meshes.empty());
}

TEST_F(StartScreenFixture, TheMenuStandsAtTheLeftAndTheTitleAtTheTopCentre)
{
    StartScreen screen(&host);
    screen.Show();
    // The overlay alone, so that no helicopter shares its pixels.
    glDisable(GL_BLEND);
    // Blending is off and the function set to plain copying, the opposite of what is expected
    // afterwards, so the checks below show that the overlay pass sets both itself.
    glBlendFunc(GL_ONE, GL_ZERO);
    renderer->renderOnly2D();
    // Left for the carousel's floors in the next frame.
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLint source = 0, destination = 0;
    glGetIntegerv(GL_BLEND_SRC, &source);
    glGetIntegerv(GL_BLEND_DST, &destination);
    EXPECT_EQ(source, GL_SRC_ALPHA);
    EXPECT_EQ(destination, GL_ONE_MINUS_SRC_ALPHA);
    const unsigned W = 640, H = 480;
    // Row 0 is the bottom of the window, so a larger y is higher up, and pixel (x, y) stands at
    // index y * W + x.
    const std::vector<TestSupport::Pixel> pixels = TestSupport::backBuffer(W, H);
    auto at = [&](int x, int y) { return pixels[std::size_t(y) * W + x]; };
    // Yellow needs little blue and white needs much, so no pixel counts as both. The selection
    // colour 197, 196, 0 passes the first test with room for dimmer glyph edges.
    auto yellow = [](const TestSupport::Pixel& p) { return p.r > 120 && p.g > 120 && p.b < 60; };
    auto white = [](const TestSupport::Pixel& p) { return p.r > 150 && p.g > 150 && p.b > 150; };

    // The selected first row, in the selection colour, from (40, 320).
    int yellowLow = H, yellowHigh = -1, yellowLeft = W;
    for (int y = 0; y < int(H); ++y)
        for (int x = 0; x < int(W); ++x)
            if (yellow(at(x, y))) {
                yellowLow = std::min(yellowLow, y);
                yellowHigh = std::max(yellowHigh, y);
                yellowLeft = std::min(yellowLeft, x);
            }
    EXPECT_GE(yellowLeft, 40);
    // This limit also catches a picture without any yellow: yellowLeft then keeps its starting
    // value of 640.
    EXPECT_LE(yellowLeft, 44);
    EXPECT_GE(yellowLow, 316);
    EXPECT_LE(yellowHigh, 320 + 16);

    // The second row is white, 20 pixels lower.
    int whiteInRow2 = 0;
    // The second row stands at 320 - 20 = 300. The band ends before 316, the lowest row allowed to
    // the first line, so the two lines cannot mix.
    for (int y = 298; y < 316; ++y)
        for (int x = 40; x < 300; ++x)
            whiteInRow2 += white(at(x, y));
    EXPECT_GT(whiteInRow2, 30);

    // The title: white, centred, its top 10 pixels below the window's top.
    int titleLow = H, titleHigh = -1, titleLeft = W, titleRight = -1;
    // Starting at 400 keeps the white menu rows, which lie further down, out of the bounds of the
    // title.
    for (int y = 400; y < int(H); ++y)
        for (int x = 0; x < int(W); ++x)
            if (white(at(x, y))) {
                titleLow = std::min(titleLow, y);
                titleHigh = std::max(titleHigh, y);
                titleLeft = std::min(titleLeft, x);
                titleRight = std::max(titleRight, x);
            }
    ASSERT_GE(titleHigh, 0);
    EXPECT_LE(titleHigh, int(H) - 10);
    EXPECT_GE(titleHigh, int(H) - 14);
    EXPECT_GT(titleHigh - titleLow, 25) << "45 point type";
    // The expected centre is (640 - 10) / 2 = 315, five pixels left of the window's middle, with a
    // tolerance of 6 pixels.
    EXPECT_NEAR((titleLeft + titleRight) / 2.0, (W - 10) / 2.0, 6);
    TestSupport::keepPictureIfFailed(W, H);
    screen.Hide();
}

// With another row selected, the player name field shows its label in white
// and only its value, the typed name, in the selection colour.
TEST_F(StartScreenFixture, AFieldNotSelectedShowsOnlyItsValueInTheSelectionColour)
{
    StartScreen screen(&host);
    screen.openPage("startServer");
    // The selection goes from index 0 to 2, 3 and then 5, since the spacers at 1 and 4 are
    // skipped.
    for (int i = 0; i < 3; ++i)
        Press(screen, SDLK_DOWN);
    ASSERT_EQ(SelectedText(*screen.current()), L"Start game");
    screen.Show();
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    renderer->renderOnly2D();
    const unsigned W = 640, H = 480;
    const std::vector<TestSupport::Pixel> pixels = TestSupport::backBuffer(W, H);
    auto yellow = [](const TestSupport::Pixel& p) { return p.r > 120 && p.g > 120 && p.b < 60; };
    auto white = [](const TestSupport::Pixel& p) { return p.r > 150 && p.g > 150 && p.b > 150; };
    // Pixels of a kind in a box of rows [low, high) and columns [left, right).
    auto count = [&](auto kind, int low, int high, int left, int right) {
        int n = 0;
        for (int y = low; y < high; ++y)
            for (int x = left; x < right; ++x)
                n += kind(pixels[std::size_t(y) * W + x]);
        return n;
    };

    // The first row stands at y = 320, the label from x = 40, the value
    // inside its frame from x = 180; "Start game" is the sixth row.
    EXPECT_GT(count(white, 316, 336, 40, 176), 30) << "the label";
    // The label box ends at 176, short of the value's start at 180, so the yellow name does not
    // get into this count.
    EXPECT_EQ(count(yellow, 316, 336, 40, 176), 0) << "the label";
    EXPECT_GT(count(yellow, 318, 334, 180, 388), 30) << "the name";
    // The sixth row stands at 320 - 5 * 20 = 220, and the box reaches from 4 pixels below that to
    // 16 above.
    EXPECT_GT(count(yellow, 216, 236, 40, 176), 30) << "the selected button";
    TestSupport::keepPictureIfFailed(W, H);
    screen.Hide();
}

TEST_F(StartScreenFixture, TheStartScreenAsThePlayerSeesIt)
{
    const unsigned W = 1024, H = 768;
    renderer = &TestSupport::CleanRenderer(W, H);
    // The mirror is switched on before the screen is built. Effects are shared by the process, so
    // it is switched off again at the end.
    Gra::Effect::EffectWithID("startup_mirror")->SetIsEnabled(true);
    prefs->SetStringForKey("kestrel", "selected_helicopter");
    StartScreen screen(&host);
    screen.Show();
    // The first frame sets the blend function the floors use.
    renderer->render();
    // These 240 steps of 1/60 second make 4 seconds of animation, so the picture shows the
    // carousel after it has had time to move.
    for (int i = 0; i < 240; ++i)
        renderer->Animate(1.0f / 60);
    renderer->render();
    const std::string path = TestSupport::saveBackBuffer("start-screen", W, H);
    std::cout << "start screen picture: " << path << "\n";

    // The selected helicopter, in the lower middle.
    const std::vector<TestSupport::Pixel> pixels = TestSupport::backBuffer(W, H);
    int lit = 0;
    // The box covers rows 153 to 383 and columns 409 to 613, which is 231 * 205 = 47355 pixels, so
    // 4000 lit ones are about a twelfth of it.
    for (unsigned y = H / 5; y < H / 2; ++y)
        for (unsigned x = W * 2 / 5; x < W * 3 / 5; ++x) {
            const TestSupport::Pixel& p = pixels[y * W + x];
            lit += p.r + p.g + p.b > 60;
        }
    EXPECT_GT(lit, 4000);
    Gra::Effect::EffectWithID("startup_mirror")->SetIsEnabled(false);
    screen.Hide();
}
