// The one application object: it opens the renderer and keeps the start
// screen, the pause menu, the error box and the nine rebindable controls,
// creates and ends the running world with its load screen, and routes the
// main loop's events, frames and updates to whichever of them is in charge.
#pragma once

#include "core/hash.h"
#include "menu/MenuHost.h"

#include <SDL.h>

#include <exception>
#include <memory>
#include <string>
#include <unordered_map>

namespace Gra {
class Renderer;
class LoadScreen;
}

namespace Game {

class World;
class ErrorBox;
class BatteryDisplay;
class StartScreen;
class MainMenu;

class Game final : public MenuHost {
public:
    // Opens the window with the splash screen and builds every screen; the
    // world's actor classes must be registered before the first game.
    Game();
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    void HandleEvent(SDL_Event* event);
    // The full frame, or only the 2-D layer while a map loads; then the swap.
    void Draw();
    void Update(int milliseconds);

    // MenuHost
    void StartServer(const std::string& helicopterId, const std::string& mapId) override;
    void StartSinglePlayer(const std::string& helicopterId, const std::string& mapId) override;
    void JoinServer(unsigned serverAddress, const std::string& helicopterId) override;
    void EndCurrentGame() override;
    void CloseMenu() override;
    InputHandler* GetHandler(const std::string& name) override;

    // WorldHost
    Gra::Renderer* GetRenderer() override { return renderer.get(); }
    World* GetWorld() override { return world.get(); }
    void OpenMenu() override;
    void ShowGameEndingMessage(const std::wstring& title, const std::wstring& message) override;
    ErrorBox* GetErrorBox() override { return errorBox.get(); }

    // What the tests and the benchmark look at.
    bool IsMenuOpen() const { return menuOpen; }
    Gra::LoadScreen* GetLoadScreen() const { return loadScreen.get(); }
    StartScreen* GetStartScreen() const { return startScreen.get(); }
    MainMenu* GetMainMenu() const { return mainMenu.get(); }

private:
    // A loading step failed (broken content): the error box shows the
    // failure's text, and dismissing it ends the game.
    void showLoadingFailure(const std::exception& failure);
    // Builds a world with make(); a world that cannot be built (its port is
    // taken, say) leaves the start screen up and says so in the error box.
    template <class Make>
    void startGame(Make make);
    void addControl(const char* name, const char* preferenceKey, int mode, void (*callback)(InputHandler*, float),
                    SDLKey key, int part, bool inverted);

    // Declared first so that it goes last: everything below draws with it.
    std::unique_ptr<Gra::Renderer> renderer;
    std::unique_ptr<Gra::LoadScreen> loadScreen;
    std::unordered_map<std::string, std::unique_ptr<InputHandler>, hash::hashString> controls;
    std::unique_ptr<StartScreen> startScreen;
    std::unique_ptr<MainMenu> mainMenu;
    std::unique_ptr<BatteryDisplay> batteryDisplay;
    std::unique_ptr<ErrorBox> errorBox;
    std::unique_ptr<World> world;
    bool menuOpen = false;
};

// The controls' callbacks: each writes its value into the own helicopter of
// the running world, and does nothing without one.
void SetHelicopterXFactor(InputHandler* control, float value);
void SetHelicopterYFactor(InputHandler* control, float value);
void SetHelicopterLift(InputHandler* control, float value);
void SetHelicopterHeckRotor(InputHandler* control, float value);
// Fire and change view act on a press (a value above 0.5) only.
void HelicopterFireMissile(InputHandler* control, float value);
void ChangeView(InputHandler* control, float value);

} // namespace Game
