// What the player sees while no game runs: the helicopter carousel with a
// menu over it, to choose a helicopter and a map, to start a server, a
// single-player or a client game, to reach the settings and to quit. The
// player's last choices are kept in the preferences.
#pragma once

#include "menu/HelicopterSelectionCircle.h"
#include "menu/MapSelectionController.h"
#include "menu/Menu.h"

namespace Game {

class Chooser;

class StartScreen : public Menu {
public:
    // Builds the carousel, the map list and the pages, with the stored
    // helicopter and map selected; "start" is current. Not shown yet.
    explicit StartScreen(MenuHost* host);
    ~StartScreen() override;

    // Registers the overlay and shows the carousel; Hide undoes both. Each
    // does nothing when the screen already is in that state.
    void Show();
    void Hide();
    bool IsShown() const { return shown; }

    // Back on "start" with "Quit" selected.
    void reset() override;
    // The current page without a box, and its title in large type at the
    // top.
    void render() override;

    // Turns the carousel to the helicopter, stores its identifier and shows
    // it on every helicopter chooser; an index past the last raises Error.
    void ScrollToHelicopter(unsigned int index);
    // The same for the map, on both map choosers.
    void SelectMap(unsigned int index);

    static void OpenStartServerPage(Menu* menu, Button* button, void* userData);
    static void OpenJoinServerPage(Menu* menu, Button* button, void* userData);
    static void OpenSinglePlayerPage(Menu* menu, Button* button, void* userData);
    // The button is the chooser.
    static void SelectHelicopter(Menu* menu, Button* button, void* userData);
    static void SelectMap(Menu* menu, Button* button, void* userData);
    // Saves the typed player name and starts a server game; nothing
    // without an installed map.
    static void StartServer(Menu* menu, Button* button, void* userData);
    // Starts a single-player game, saving nothing; nothing without a map.
    static void StartSinglePlayer(Menu* menu, Button* button, void* userData);
    // Saves the player name; joins the typed address and saves it, or, when
    // it is no IPv4 address, does nothing more.
    static void StartClient(Menu* menu, Button* button, void* userData);

    // "0.0.0.0", the stored default address, reaches this host but its
    // replies come from 127.0.0.1, which a client accepts only when it
    // dialled that: so the address 0 is joined as 127.0.0.1.
    static unsigned AddressToJoin(unsigned typed);

    const HelicopterSelectionCircle& GetHelicopterCircle() const { return helicopterCircle; }
    const MapSelectionController& GetMapSelection() const { return mapSelection; }
    Chooser* serverHelicopterChooser = nullptr;
    Chooser* joinHelicopterChooser = nullptr;
    Chooser* singlePlayerHelicopterChooser = nullptr;
    Chooser* serverMapChooser = nullptr;
    Chooser* singlePlayerMapChooser = nullptr;

private:
    Chooser* makeHelicopterChooser();
    Chooser* makeMapChooser();

    bool shown = false;
    // Destroyed in the opposite order: the map list, then the carousel.
    HelicopterSelectionCircle helicopterCircle;
    MapSelectionController mapSelection;
};

} // namespace Game
