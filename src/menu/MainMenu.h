// The pause menu of a running game: settings, ending the game, restarting
// the player's helicopter and going on.
#pragma once

#include "menu/Menu.h"

namespace Game {

class MainMenu : public Menu {
public:
    // Builds "pause" (with "Debug Options" only under the preference
    // "use_debug_menu"), "quit", "gamesettings", "videosettings" and
    // "debug"; "pause" is current.
    explicit MainMenu(MenuHost* host);

    // Back on "pause" with "Go on" selected, every page passed through reset.
    void reset() override;

    // Asks the running world to restart the player's helicopter and closes
    // the menu; without a world it does nothing.
    static void ResetHelicopter(Menu* menu, Button* button, void* userData);
};

} // namespace Game
