// The settings pages and the confirmation to end a game, built the same way
// for the pause menu and for the start screen, and the button callbacks
// behind them.
#pragma once

#include "menu/Chooser.h"
#include "menu/Menu.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Gra {
class Renderer;
}

namespace Game {

// The video page's "Resolution": one option per offered size, and the sizes
// themselves as they were when the page was built, so that applying opens
// the size the player sees.
class ResolutionChooser : public Chooser {
public:
    using Modes = std::vector<std::pair<unsigned, unsigned>>;
    ResolutionChooser(std::wstring text, Menu* menu, Modes modes);
    const Modes modes;
};

class DefaultMenu {
public:
    // The one instance, made with host on the first call; later calls
    // ignore the argument.
    static DefaultMenu* GetDefaultMenu(MenuHost* host);

    // Each builds a new page for menu whose closing opens parent, with its
    // selection set; the caller enters it into the menu's pages. A page
    // asks the host of the menu it is built for, so that every menu reaches
    // its own application.
    std::unique_ptr<Menu::Page> MakeGameSettingsPage(Menu* menu, const std::string& parent);
    std::unique_ptr<Menu::Page> MakeVideoSettingsPage(Menu* menu, const std::string& parent);
    std::unique_ptr<Menu::Page> MakeQuitAskPage(Menu* menu, const std::string& parent);
    std::unique_ptr<Menu::Page> MakeDebugSettingsPage(Menu* menu, const std::string& parent);

    static void OpenGameSettings(Menu* menu, Button* button, void* userData);
    static void OpenVideoSettings(Menu* menu, Button* button, void* userData);
    static void OpenDebugMenu(Menu* menu, Button* button, void* userData);
    static void OpenQuitMenu(Menu* menu, Button* button, void* userData);
    // Pushes SDL_QUIT, which ends the main loop.
    static void PostQuitEvent(Menu* menu, Button* button, void* userData);
    // The button is the bar.
    static void SetHelicopterHandlingFactor(Menu* menu, Button* button, void* userData);
    static void SetMouseFactor(Menu* menu, Button* button, void* userData);
    static void EndCurrentGame(Menu* menu, Button* button, void* userData);
    // The button is the check box.
    static void SetShowDebugLines(Menu* menu, Button* button, void* userData);
    // The user data is the Gra::Effect the check box switches.
    static void SetUseShader(Menu* menu, Button* button, void* userData);
    // Opens the mode chosen on the current page's "display_resolution" and
    // "display_fullscreen"; a failed change is silent.
    static void ChangeVideoMode(Menu* menu, Button* button, void* userData);

    // The sizes the resolution chooser offers: those the renderer's screen
    // offers (Gra::ScreenModes::Offered of its full-screen modes and its
    // window size), so that applying always has a mode. Empty without a
    // renderer.
    static std::vector<std::pair<unsigned, unsigned>> OfferedModes(const Gra::Renderer* renderer);
    // The chooser's option for a mode, "%u x %u" as translated.
    static std::wstring ModeText(unsigned width, unsigned height);
    // The position of the last mode of the window's size, else 0.
    static unsigned CurrentModeIndex(const std::vector<std::pair<unsigned, unsigned>>& modes, unsigned width,
                                     unsigned height);

    MenuHost* host;

private:
    explicit DefaultMenu(MenuHost* host) : host(host) {}
};

// The translated text of an interface string.
std::wstring Localised(const wchar_t* text, const wchar_t* context);

} // namespace Game
