/*
 * Fills the "pause" page row by row and gets the pages its buttons lead to from the shared
 * DefaultMenu builder. The buttons run static callbacks that receive the menu as an argument, so
 * nothing is kept beyond what Menu already holds. A restart request goes from the button through
 * the host to the world, and the host is then asked to close the menu.
 */
#include "menu/MainMenu.h"

#include "menu/Button.h"
#include "menu/DefaultMenu.h"
#include "menu/MenuHost.h"
#include "os/UserDefaults.h"
#include "world/World.h"

#include <memory>

namespace Game {

MainMenu::MainMenu(MenuHost* host) : Menu(host)
{
    // Entered at once, so that the menu owns it whatever happens next.
    pages["pause"] = std::make_unique<Page>(Localised(L"Pause", L"pause_menu"), this);
    Page* pause = pages["pause"].get();
    auto button = [&](const wchar_t* text, const wchar_t* context, ButtonCallback callback) {
        pause->addItem(new Button(Localised(text, context), this, callback, nullptr));
    };
    button(L"Graphic settings", L"pause_menu", &DefaultMenu::OpenVideoSettings);
    button(L"Game settings", L"pause_menu", &DefaultMenu::OpenGameSettings);
    pause->addSpacer();

    OS::UserDefaults* defaults = OS::UserDefaults::StandardDefaults();
    defaults->SetDefaultBoolForKey(false, "use_debug_menu");
    if (defaults->GetBoolForKey("use_debug_menu")) {
        button(L"Debug Options", L"debugmenu", &DefaultMenu::OpenDebugMenu);
        pause->addSpacer();
    }
    button(L"End current game", L"pause_menu", &DefaultMenu::OpenQuitMenu);
    pause->addSpacer();
    button(L"Restart", L"pause_menu", &MainMenu::ResetHelicopter);
    pause->addSpacer();
    // A top page: going back from it closes the menu.
    button(L"Go on", L"pause_menu", &Menu::CloseCurrentPage);
    // Needs all rows in place, since it searches from the end; it lands on "Go on", the row
    // Page::reset also returns to.
    pause->selectLast();
    currentPage = pages.find("pause");

    DefaultMenu* builder = DefaultMenu::GetDefaultMenu(host);
    pages["quit"] = builder->MakeQuitAskPage(this, "pause");
    pages["gamesettings"] = builder->MakeGameSettingsPage(this, "pause");
    pages["videosettings"] = builder->MakeVideoSettingsPage(this, "pause");
    // Built whatever the preference says, though only reachable with it.
    pages["debug"] = builder->MakeDebugSettingsPage(this, "pause");
}

void MainMenu::reset()
{
    // This resets the page being left; the call after it resets "pause", which is current by then.
    openPage("pause");
    Menu::reset();
}

void MainMenu::ResetHelicopter(Menu* menu, Button*, void*)
{
    // A world can only be reached through a host, so past the null test menu->host is known to be
    // set.
    World* world = menu->host ? menu->host->GetWorld() : nullptr;
    if (world == nullptr)
        return;
    world->RequestHeliRestart();
    menu->host->CloseMenu();
}

} // namespace Game
