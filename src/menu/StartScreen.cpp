/*
 * Builds the start screen's pages, shows them beside a helicopter carousel and hands the player's
 * choices to the host. The carousel and the map list hold the selected helicopter and map; the
 * choosers on the different pages only mirror them. A change in one chooser runs a static
 * callback, which updates the selection, stores it as a preference and copies the index to the
 * sibling choosers. The start and join callbacks then read the selections and the current page's
 * text fields. Show and Hide add and remove the screen and the carousel together, with one flag to
 * keep repeated calls harmless.
 */
#include "menu/StartScreen.h"

#include "core/Error.h"
#include "gra/GLContext.h"
#include "gra/Renderer.h"
#include "menu/Button.h"
#include "menu/Chooser.h"
#include "menu/DefaultMenu.h"
#include "menu/MenuHost.h"
#include "menu/StartScreenHelicopter.h"
#include "menu/TextField.h"
#include "net/Connection.h"
#include "os/UserDefaults.h"
#include "world/HelicopterDescription.h"
#include "world/MapDescription.h"

#include <FTGL/ftgl.h>

#include <exception>
#include <memory>

namespace Game {

namespace {

const char* const helicopterKey = "selected_helicopter";
const char* const mapKey = "selected_map";
const char* const playerNameKey = "player_name";
const char* const lastAddressKey = "last_ip";

OS::UserDefaults* defaults()
{
    return OS::UserDefaults::StandardDefaults();
}

std::string storedString(const char* key)
{
    // The returned array is owned here and released with delete[]; a null result is turned into an
    // empty string.
    std::unique_ptr<char[]> text(defaults()->GetStringForKey(key));
    return text ? std::string(text.get()) : std::string();
}

std::wstring storedWString(const char* key)
{
    std::unique_ptr<wchar_t[]> text(defaults()->GetWStringForKey(key));
    return text ? std::wstring(text.get()) : std::wstring();
}

Gra::Renderer* rendererOf(MenuHost* host)
{
    return host ? host->GetRenderer() : nullptr;
}

// The text typed into the current page's field of that name.
const std::wstring* fieldText(Menu* menu, const char* name)
{
    Menu::Page* page = menu->current();
    // Null comes out in three cases: no current page, no item of that name, or an item that is not
    // a TextField. Otherwise the result points at the field's own text and is good only as long as
    // the field lives.
    auto* field = page ? dynamic_cast<TextField*>(page->itemNamed(name)) : nullptr;
    return field ? &field->getText() : nullptr;
}

void storePlayerName(Menu* menu)
{
    // Two pages have a "username" field. Only the one on the current page is read, and the other
    // keeps its own text.
    if (const std::wstring* name = fieldText(menu, "username"))
        defaults()->SetWStringForKey(name->c_str(), playerNameKey);
}

StartScreen* screenOf(Menu* menu)
{
    // The cast is unchecked: it holds because these callbacks are given only to rows built by this
    // class with itself as their menu.
    return static_cast<StartScreen*>(menu);
}

} // namespace

StartScreen::StartScreen(MenuHost* host)
    : Menu(host), helicopterCircle(rendererOf(host)), mapSelection(host)
{
    // The stored choices must be restored before the first chooser is made, since
    // makeHelicopterChooser and makeMapChooser copy the selected index just once. A stored map id
    // that is no longer installed leaves the map selection at index 0.
    defaults()->SetDefaultStringForKey(DefaultHelicopterId, helicopterKey);
    helicopterCircle.SelectHelicopter(storedString(helicopterKey));
    defaults()->SetDefaultStringForKey(DefaultMapId, mapKey);
    mapSelection.SelectMap(storedString(mapKey));

    pages["start"] = std::make_unique<Page>(Localised(L"Vortelia", L"start_menu"), this);
    Page* start = pages["start"].get();
    // Inserting into a std::map keeps its iterators valid, so this can be set before the other
    // pages exist.
    currentPage = pages.find("start");
    auto button = [this](Page* page, const wchar_t* text, const wchar_t* context, ButtonCallback callback) {
        page->addItem(new Button(Localised(text, context), this, callback, nullptr));
    };
    button(start, L"Start Multiplayer Game", L"start_menu", &OpenStartServerPage);
    button(start, L"Join Multiplayer Game", L"start_menu", &OpenJoinServerPage);
    button(start, L"Start Single Player", L"start_menu", &OpenSinglePlayerPage);
    start->addSpacer();
    button(start, L"Game settings", L"pause_menu", &DefaultMenu::OpenGameSettings);
    button(start, L"Graphic settings", L"pause_menu", &DefaultMenu::OpenVideoSettings);
    start->addSpacer();
    button(start, L"Quit", L"pause_menu", &DefaultMenu::PostQuitEvent);
    start->selectFirst();

    defaults()->SetDefaultWStringForKey(Localised(L"Unnamed", L"player_default_name").c_str(), playerNameKey);
    // Read once, after its default is registered, and used as the starting text of both "username"
    // fields.
    const std::wstring playerName = storedWString(playerNameKey);

    pages["startServer"] = std::make_unique<Page>(Localised(L"Start Server", L"start_server"), this);
    Page* server = pages["startServer"].get();
    server->parent = "start";
    server->addItem(new TextField(Localised(L"Player name", L"multiplayer"), this, playerName), "username");
    server->addSpacer();
    // The page owns the chooser; the member is a plain pointer kept so that ScrollToHelicopter can
    // update its index later.
    server->addItem(serverHelicopterChooser = makeHelicopterChooser());
    server->addItem(serverMapChooser = makeMapChooser());
    server->addSpacer();
    button(server, L"Start game", L"start_server", &StartServer);
    server->addSpacer();
    button(server, L"Back", L"menu", &Menu::CloseCurrentPage);
    server->selectFirst();

    pages["singlePlayer"] = std::make_unique<Page>(Localised(L"Singleplayer", L"single_player"), this);
    Page* single = pages["singlePlayer"].get();
    single->parent = "start";
    single->addItem(singlePlayerHelicopterChooser = makeHelicopterChooser());
    single->addItem(singlePlayerMapChooser = makeMapChooser());
    single->addSpacer();
    button(single, L"Start game", L"single_player", &StartSinglePlayer);
    single->addSpacer();
    button(single, L"Back", L"menu", &Menu::CloseCurrentPage);
    single->selectFirst();

    pages["joinServer"] = std::make_unique<Page>(Localised(L"Join Server", L"join_server"), this);
    Page* join = pages["joinServer"].get();
    join->parent = "start";
    join->addItem(new TextField(Localised(L"Player name", L"multiplayer"), this, playerName), "username");
    join->addSpacer();
    join->addSpacer();
    defaults()->SetDefaultWStringForKey(L"0.0.0.0", lastAddressKey);
    join->addItem(joinHelicopterChooser = makeHelicopterChooser());
    join->addItem(new TextField(Localised(L"Server IP", L"join_server"), this, storedWString(lastAddressKey)),
                  "network_ip");
    button(join, L"Join game", L"join_server", &StartClient);
    join->addSpacer();
    button(join, L"Back", L"menu", &Menu::CloseCurrentPage);
    join->selectFirst();

    DefaultMenu* builder = DefaultMenu::GetDefaultMenu(host);
    pages["gamesettings"] = builder->MakeGameSettingsPage(this, "start");
    pages["videosettings"] = builder->MakeVideoSettingsPage(this, "start");

    if (Gra::Renderer* renderer = rendererOf(host))
        titleFont = renderer->GetFont(45);
}

StartScreen::~StartScreen()
{
    // Nothing drawn may outlive the screen in the renderer's lists.
    Hide();
}

Chooser* StartScreen::makeHelicopterChooser()
{
    std::vector<std::wstring> names;
    // Names go in carousel order with none left out, because a chooser's index is used directly as
    // the carousel's index. Filtering or sorting here would select the wrong helicopter.
    for (const auto& heli : helicopterCircle.GetHelicopters())
        names.push_back(heli->GetDescription()->name);
    auto* chooser = new Chooser(Localised(L"Helicopter", L"choose_heli"), this, names, &SelectHelicopter, nullptr);
    chooser->index = helicopterCircle.GetSelectedIndex();
    return chooser;
}

Chooser* StartScreen::makeMapChooser()
{
    std::vector<std::wstring> names;
    for (const MapDescription* map : mapSelection.maps)
        names.push_back(map->name);
    // SelectMap is overloaded; the typed pointer picks the static callback, not the member that
    // takes an index.
    ButtonCallback select = &StartScreen::SelectMap;
    auto* chooser = new Chooser(Localised(L"Map", L"choose_map"), this, names, select, nullptr);
    chooser->index = mapSelection.SelectedIndex();
    return chooser;
}

void StartScreen::Show()
{
    // The flag stops a second Show from adding the screen to the renderer's list twice.
    if (shown)
        return;
    if (Gra::Renderer* renderer = rendererOf(host))
        renderer->add2DObject(this);
    helicopterCircle.Show();
    shown = true;
}

void StartScreen::Hide()
{
    if (!shown)
        return;
    if (Gra::Renderer* renderer = rendererOf(host))
        renderer->remove2DObject(this);
    helicopterCircle.Hide();
    shown = false;
}

void StartScreen::reset()
{
    // The page being left is reset by openPage, and "start" by the call after it. Page::reset
    // selects the last selectable item, so the selection ends on "Quit", not on the first row the
    // constructor chose.
    openPage("start");
    Menu::reset();
}

// Replaces Menu::render completely: no box is drawn, and the rows stand at the left edge of the
// window instead of in its centre.
void StartScreen::render()
{
    Gra::Renderer* renderer = rendererOf(host);
    Page* page = current();
    if (renderer == nullptr || page == nullptr)
        return;
    const float W = float(renderer->width);
    const float H = float(renderer->height);

    // The carousel's floors blend with this function too, in the next frame.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    glPushMatrix();
    // Only the height is centred. In a window 768 high the shift is (768 - 340) / 2 = 214, which
    // puts the first row at 214 + 250 = 464.
    glTranslatef(0, (H - MenuHeight) * 0.5f, 0);
    page->render();
    glColor3f(1, 1, 1);
    glPopMatrix();

    if (titleFont == nullptr)
        return;
    float llx, lly, llz, urx, ury, urz;
    titleFont->BBox(page->title.c_str(), llx, lly, llz, urx, ury, urz);
    const float width = urx - llx;
    const float height = ury - lly;
    glPushMatrix();
    // The title is measured anew in each frame, as its width depends on the page and the language.
    // A title 200 wide in a window 1024 wide starts at (1024 - 10 - 200) / 2 = 407.
    glTranslatef((W - 10 - width) * 0.5f, H - 10 - height, 0);
    titleFont->Render(page->title.c_str());
    glPopMatrix();
}

void StartScreen::ScrollToHelicopter(unsigned int index)
{
    // The carousel is moved first, because the id stored next is read back from it.
    helicopterCircle.SelectHelicopter(index);
    defaults()->SetStringForKey(helicopterCircle.GetSelectedHelicopterID().c_str(), helicopterKey);
    // Setting the field directly runs no callback, so updating the siblings cannot call back into
    // this method. All three pointers must be set, which is the case once the constructor has
    // finished.
    for (Chooser* chooser : {serverHelicopterChooser, joinHelicopterChooser, singlePlayerHelicopterChooser})
        chooser->index = index;
}

void StartScreen::SelectMap(unsigned int index)
{
    // Throws for an index past the list, before the preference is written or a chooser changed, so
    // the three stay in step.
    mapSelection.SelectMap(index);
    defaults()->SetStringForKey(mapSelection.GetSelectedMapID().c_str(), mapKey);
    for (Chooser* chooser : {serverMapChooser, singlePlayerMapChooser})
        chooser->index = index;
}

void StartScreen::OpenStartServerPage(Menu* menu, Button*, void*)
{
    menu->openPage("startServer");
}

void StartScreen::OpenJoinServerPage(Menu* menu, Button*, void*)
{
    menu->openPage("joinServer");
}

void StartScreen::OpenSinglePlayerPage(Menu* menu, Button*, void*)
{
    menu->openPage("singlePlayer");
}

void StartScreen::SelectHelicopter(Menu* menu, Button* button, void*)
{
    // The button passed in is the chooser itself. The downcast holds because this callback is
    // installed only by makeHelicopterChooser.
    screenOf(menu)->ScrollToHelicopter(static_cast<Chooser*>(button)->index);
}

void StartScreen::SelectMap(Menu* menu, Button* button, void*)
{
    screenOf(menu)->SelectMap(static_cast<Chooser*>(button)->index);
}

void StartScreen::StartServer(Menu* menu, Button*, void*)
{
    StartScreen* screen = screenOf(menu);
    // A game needs a map; joining does not, the server names it.
    if (!screen->mapSelection.HasMaps())
        return;
    // The name is stored before the host is called, so the preference is already up to date when
    // the server starts.
    storePlayerName(menu);
    screen->host->StartServer(screen->helicopterCircle.GetSelectedHelicopterID(),
                              screen->mapSelection.GetSelectedMapID());
}

void StartScreen::StartSinglePlayer(Menu* menu, Button*, void*)
{
    StartScreen* screen = screenOf(menu);
    if (!screen->mapSelection.HasMaps())
        return;
    // No player name is stored here, since the single player page has no field for one.
    screen->host->StartSinglePlayer(screen->helicopterCircle.GetSelectedHelicopterID(),
                                    screen->mapSelection.GetSelectedMapID());
}

unsigned StartScreen::AddressToJoin(unsigned typed)
{
    // Zero, which the field's initial text of four zeros stands for, becomes the loopback address
    // in host byte order, so joining without typing anything reaches a server on the same machine.
    // Other values pass through unchanged.
    return typed == 0 ? 0x7F000001u : typed;
}

void StartScreen::StartClient(Menu* menu, Button*, void*)
{
    StartScreen* screen = screenOf(menu);
    // Done before the address is parsed, so a new name is kept even when the address turns out to
    // be unusable.
    storePlayerName(menu);
    const std::wstring* typed = fieldText(menu, "network_ip");
    if (typed == nullptr)
        return;
    unsigned address = 0;
    try {
        address = Net::IPFromString(typed->c_str());
    } catch (const std::exception&) {
        // Not an address: the player sees the field unchanged and may
        // correct it.
        return;
    }
    // Reached only after the text has parsed, so a mistyped address never replaces the last good
    // one. The text is stored as typed, not as AddressToJoin changes it, so four zeros come back
    // as four zeros.
    defaults()->SetWStringForKey(typed->c_str(), lastAddressKey);
    screen->host->JoinServer(AddressToJoin(address), screen->helicopterCircle.GetSelectedHelicopterID());
}

} // namespace Game
