/*
 * Builds the settings pages and the question before ending a game, and holds the callbacks their
 * widgets run. Bars, effect boxes and the video choice start from the program's current state, and
 * the callbacks carry a change back by casting the Button they receive to the widget's real type.
 * Bars and effect boxes act at once, whereas resolution and full screen wait until ChangeVideoMode
 * looks both up by item name on the current page. Renderer and input handlers are reached through
 * the menu's host; without one the pages are still built, with no modes to offer.
 */
#include "menu/DefaultMenu.h"

#include "gra/Effect.h"
#include "gra/Renderer.h"
#include "gra/ScreenModes.h"
#include "menu/Bar.h"
#include "menu/Button.h"
#include "menu/Checkbox.h"
#include "menu/Chooser.h"
#include "menu/DefaultValueCheckbox.h"
#include "menu/InputField.h"
#include "menu/InputHandler.h"
#include "menu/Label.h"
#include "menu/MenuHost.h"
#include "os/Localisator.h"
#include "os/UserDefaults.h"
#include "world/Helicopter.h"

#include <SDL.h>

#include <cwchar>
#include <memory>
#include <utility>

namespace Game {

namespace {

Button* backButton(Menu* menu)
{
    return new Button(Localised(L"Back", L"menu"), menu, &Menu::CloseCurrentPage, nullptr);
}

// Null when the menu has no host, so callers test the result before using it.
Gra::Renderer* rendererOf(Menu* menu)
{
    return menu->host ? menu->host->GetRenderer() : nullptr;
}

// The controls the game settings rebind, in the order of their rows.
struct ControlRow {
    // Serves as the translation key in the "gamesettings" context when the page is built.
    const wchar_t* text;
    // The name handed to the host's GetHandler to find the handler for this row's field.
    const char* control;
};
const ControlRow controlRows[] = {
    {L"Roll +", "heli_x_plus"},
    {L"Roll -", "heli_x_minus"},
    {L"Pitch +", "heli_y_plus"},
    {L"Pitch -", "heli_y_minus"},
    {L"Yaw +", "heli_heck_rotor_plus"},
    {L"Yaw -", "heli_heck_rotor_minus"},
    {L"Thrust", "heli_lift"},
    {L"Change view", "change_view"},
};

} // namespace

namespace {

// Keeps the order of modes, one text each, so that the chooser's index also picks the matching
// size in ResolutionChooser::modes.
std::vector<std::wstring> modeTexts(const ResolutionChooser::Modes& modes)
{
    std::vector<std::wstring> texts;
    for (const auto& mode : modes)
        texts.push_back(DefaultMenu::ModeText(mode.first, mode.second));
    return texts;
}

} // namespace

// The base class is initialised before the member modes, so modeTexts still reads modes_ in full
// and only then is it moved away. With a null callback, stepping through the options changes
// nothing but index.
ResolutionChooser::ResolutionChooser(std::wstring text, Menu* menu, Modes modes_)
    : Chooser(std::move(text), menu, modeTexts(modes_), nullptr, nullptr), modes(std::move(modes_))
{
}

std::wstring Localised(const wchar_t* text, const wchar_t* context)
{
    return OS::Localisator::StandardLocalisator()->getString(text, context);
}

DefaultMenu* DefaultMenu::GetDefaultMenu(MenuHost* host)
{
    static DefaultMenu* instance = new DefaultMenu(host);
    return instance;
}

std::unique_ptr<Menu::Page> DefaultMenu::MakeGameSettingsPage(Menu* menu, const std::string& parent)
{
    auto page = std::make_unique<Menu::Page>(Localised(L"Game Settings", L"gamesettings"), menu);
    page->parent = parent;

    auto* difficulty = new Bar(Localised(L"Difficulty", L"gamesettings"), menu, &SetHelicopterHandlingFactor, nullptr);
    // Written straight to the field: a bar runs its callback on key presses, so building the page
    // does not set the factor again.
    difficulty->value = Helicopter::GetHandlingFactor();
    page->addItem(difficulty);
    page->addSpacer();
    auto* mouse = new Bar(Localised(L"Mouse sensitivity", L"gamesettings"), menu, &SetMouseFactor, nullptr);
    mouse->value = InputHandler::GetMouseFactor();
    page->addItem(mouse);

    for (const ControlRow& row : controlRows) {
        // Null without a host; the row is added all the same, so the page keeps its full set of
        // rows.
        InputHandler* handler = menu->host ? menu->host->GetHandler(row.control) : nullptr;
        page->addItem(new InputField(Localised(row.text, L"gamesettings"), menu, handler));
    }
    page->addSpacer();
    page->addItem(backButton(menu));
    // Has to follow the last addItem, so that the back button is already there to be selected.
    page->selectLast();
    return page;
}

std::vector<std::pair<unsigned, unsigned>> DefaultMenu::OfferedModes(const Gra::Renderer* renderer)
{
    if (renderer == nullptr)
        return {};
    return Gra::ScreenModes::Offered(renderer->fullscreenModes, renderer->width, renderer->height);
}

std::wstring DefaultMenu::ModeText(unsigned width, unsigned height)
{
    const std::wstring format = InputHandler::SafeFormat(L"%u x %u", Localised(L"%u x %u", L"displaymode"));
    // Room for the whole text, so that a long one is cut rather than lost:
    // swprintf gives nothing usable for a text that does not fit.
    std::vector<wchar_t> text(format.size() + 2 * 10 + 1);
    // A 32-bit number has at most ten digits. For the seven characters of "%u x %u" the buffer has
    // 7 + 20 + 1 = 28 places, and 1920 by 1080 uses 11 of them and the terminator.
    if (std::swprintf(text.data(), text.size(), format.c_str(), width, height) < 0)
        return std::wstring();
    return std::wstring(text.data()).substr(0, 19);
}

unsigned DefaultMenu::CurrentModeIndex(const std::vector<std::pair<unsigned, unsigned>>& modes, unsigned width,
                                       unsigned height)
{
    // The loop does not stop at the first match: for 800x600, 1024x768, 1024x768 and a 1024x768
    // window the result is 2. An empty list gives 0 too, so 0 is no proof that an option exists.
    unsigned index = 0;
    for (unsigned i = 0; i < modes.size(); ++i)
        if (modes[i].first == width && modes[i].second == height)
            index = i;
    return index;
}

std::unique_ptr<Menu::Page> DefaultMenu::MakeVideoSettingsPage(Menu* menu, const std::string& parent)
{
    auto page = std::make_unique<Menu::Page>(Localised(L"Video settings", L"graphicsettings"), menu);
    page->parent = parent;

    for (const auto& entry : Gra::Effect::GetAllEffects()) {
        Gra::Effect* effect = entry.second;
        if (!effect->isSupported)
            continue;
        // The effect travels as user data to SetUseShader, so it has to outlive the box. Setting
        // isChecked directly shows the present state without running that callback.
        auto* box = new Checkbox(effect->name, menu, &SetUseShader, effect);
        box->isChecked = effect->isEnabled;
        page->addItem(box);
    }
    page->addSpacer();
    page->addItem(new Label(Localised(L"Video mode", L"graphicsettings"), menu));

    const Gra::Renderer* renderer = rendererOf(menu);
    auto* resolution =
        new ResolutionChooser(Localised(L"Resolution", L"graphicsettings"), menu, OfferedModes(renderer));
    if (renderer)
        resolution->index = CurrentModeIndex(resolution->modes, renderer->width, renderer->height);
    // ChangeVideoMode finds the item by this name and expects a ResolutionChooser; name and type
    // have to change in both places together.
    page->addItem(resolution, "display_resolution");

    // The stored preference becomes both the tick and the default, so leaving the page without
    // applying brings the stored state back.
    auto* fullscreen = new DefaultValueCheckbox(Localised(L"Fullscreen", L"graphicsettings"), menu);
    fullscreen->isChecked = fullscreen->defaultValue =
        OS::UserDefaults::StandardDefaults()->GetBoolForKey("display_fullscreen");
    page->addItem(fullscreen, "display_fullscreen");
    page->addItem(new Button(Localised(L"Apply videomode", L"graphicsettings"), menu, &ChangeVideoMode, nullptr));
    page->addSpacer();
    page->addItem(backButton(menu));
    page->selectLast();
    return page;
}

std::unique_ptr<Menu::Page> DefaultMenu::MakeQuitAskPage(Menu* menu, const std::string& parent)
{
    auto page = std::make_unique<Menu::Page>(Localised(L"Really", L"quit"), menu);
    page->parent = parent;
    page->addItem(new Button(Localised(L"Yes", L"quit"), menu, &EndCurrentGame, nullptr));
    page->addSpacer();
    page->addItem(new Button(Localised(L"No", L"quit"), menu, &Menu::CloseCurrentPage, nullptr));
    page->selectFirst();
    return page;
}

std::unique_ptr<Menu::Page> DefaultMenu::MakeDebugSettingsPage(Menu* menu, const std::string& parent)
{
    auto page = std::make_unique<Menu::Page>(Localised(L"Debug Options", L"debugmenu"), menu);
    page->parent = parent;
    page->addItem(new Checkbox(Localised(L"Show physics geometry", L"debugmenu"), menu, &SetShowDebugLines, nullptr));
    page->addSpacer();
    page->addItem(backButton(menu));
    page->selectLast();
    return page;
}

// The page name has to be the one under which the caller entered the page into the menu; the same
// holds for the other Open callbacks.
void DefaultMenu::OpenGameSettings(Menu* menu, Button*, void*)
{
    menu->openPage("gamesettings");
}

void DefaultMenu::OpenVideoSettings(Menu* menu, Button*, void*)
{
    menu->openPage("videosettings");
}

void DefaultMenu::OpenDebugMenu(Menu* menu, Button*, void*)
{
    menu->openPage("debug");
}

void DefaultMenu::OpenQuitMenu(Menu* menu, Button*, void*)
{
    menu->openPage("quit");
}

void DefaultMenu::PostQuitEvent(Menu*, Button*, void*)
{
    // SDL_Event is a union whose members share the leading type field, so both assignments write
    // the same place. SDL copies the event into its queue, which is why a local one is enough.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    quit.quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

// The cast is unchecked, so this callback may be given to a Bar only.
void DefaultMenu::SetHelicopterHandlingFactor(Menu* menu, Button* button, void*)
{
    Helicopter::SetHandlingFactor(static_cast<Bar*>(button)->value, menu->host);
}

void DefaultMenu::SetMouseFactor(Menu*, Button* button, void*)
{
    InputHandler::SetMouseFactor(static_cast<Bar*>(button)->value);
}

void DefaultMenu::EndCurrentGame(Menu* menu, Button*, void*)
{
    if (menu->host)
        menu->host->EndCurrentGame();
}

void DefaultMenu::SetShowDebugLines(Menu* menu, Button* button, void*)
{
    if (Gra::Renderer* renderer = rendererOf(menu))
        renderer->setDebugMode(static_cast<Checkbox*>(button)->isChecked);
}

// Runs after the box has toggled, so isChecked is already the wanted state.
void DefaultMenu::SetUseShader(Menu*, Button* button, void* userData)
{
    static_cast<Gra::Effect*>(userData)->SetIsEnabled(static_cast<Checkbox*>(button)->isChecked);
}

void DefaultMenu::ChangeVideoMode(Menu* menu, Button*, void*)
{
    Menu::Page* page = menu->current();
    Gra::Renderer* renderer = rendererOf(menu);
    if (page == nullptr || renderer == nullptr)
        return;
    // A missing item gives a null pointer, which dynamic_cast passes on as null, and an item of
    // another type gives null as well; both cases end at the test below.
    auto* resolution = dynamic_cast<ResolutionChooser*>(page->itemNamed("display_resolution"));
    auto* fullscreen = dynamic_cast<DefaultValueCheckbox*>(page->itemNamed("display_fullscreen"));
    // With no modes offered, index 0 already lies past the end of the list, and the video mode
    // stays as it is.
    if (resolution == nullptr || fullscreen == nullptr || resolution->index >= resolution->modes.size())
        return;
    const auto& mode = resolution->modes[resolution->index];
    // The renderer stores and saves the new mode itself; on failure the box
    // keeps the player's choice until the page is left.
    if (renderer->SetVideoMode(mode.first, mode.second, fullscreen->isChecked))
        fullscreen->MakeDefault();
}

} // namespace Game
