// What the menus, screens and controls ask of the application that owns
// them. The application lives in the shell, a library above the menus, so
// they reach it only through this interface (and through the plain function
// callbacks of their buttons and controls); the shell's application object
// implements it and tests hand the menus a recording host.
#pragma once

#include "world/WorldHost.h"

#include <string>

namespace Game {

class InputHandler;

class MenuHost : public WorldHost {
public:
    // The start screen's buttons.
    virtual void StartServer(const std::string& helicopterId, const std::string& mapId) = 0;
    virtual void StartSinglePlayer(const std::string& helicopterId, const std::string& mapId) = 0;
    // serverAddress in host byte order, as Net::IPFromString gives it.
    virtual void JoinServer(unsigned serverAddress, const std::string& helicopterId) = 0;
    // Deletes the running world and returns to the start screen.
    virtual void EndCurrentGame() = 0;
    // Closes the pause menu (resetting it to its first page).
    virtual void CloseMenu() = 0;
    // The control registered under name, or null.
    virtual InputHandler* GetHandler(const std::string& name) = 0;

protected:
    ~MenuHost() = default;
};

} // namespace Game
