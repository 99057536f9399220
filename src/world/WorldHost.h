// What a running world asks of the application that owns it. The
// application lives in a library above the world, so the world reaches it
// only through this interface; the application implements it and tests hand
// the world a recording host.
#pragma once

#include <string>

namespace Gra {
class Renderer;
}

namespace Game {

class World;
class ErrorBox;

class WorldHost {
public:
    // The application's renderer; null only in tests that draw nothing.
    virtual Gra::Renderer* GetRenderer() = 0;
    // The running world, or null between games.
    virtual World* GetWorld() = 0;
    // Opens the pause menu (a frame took too long).
    virtual void OpenMenu() = 0;
    // Shows a titled message in the error box; closing the box ends the game.
    virtual void ShowGameEndingMessage(const std::wstring& title, const std::wstring& message) = 0;
    // The application's error box; null for a host that shows none (tools,
    // tests that draw nothing).
    virtual ErrorBox* GetErrorBox() { return nullptr; }

protected:
    ~WorldHost() = default;
};

} // namespace Game
