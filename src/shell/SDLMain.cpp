#include "shell/SDLMain.h"

#include "core/Diagnostic.h"
#include "os/UserDefaults.h"
#include "shell/Game.h"
#include "shell/MainLoop.h"
#include "world/World.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <string>

namespace {

// Opened once so its events reach the controls through SDL's queue; never read.
SDL_Joystick* joystick = nullptr;
Game::Game* application = nullptr;

bool sameName(const std::string& a, const std::string& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

} // namespace

namespace Game {

Game* RunningGame()
{
    return application;
}

bool HasNoDisplay(const std::string& videoDriver, const char* requestedDriver)
{
    if (!sameName(videoDriver, "offscreen") && !sameName(videoDriver, "dummy"))
        return false;
    std::istringstream requested(requestedDriver ? requestedDriver : "");
    std::string name;
    while (std::getline(requested, name, ','))
        if (sameName(name, videoDriver))
            return false;
    return true;
}

void SetUpSDL()
{
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0) {
        PrintDiagnostic(std::string("Couldn't initialize SDL: ") + SDL_GetError() + "\n", DiagnosticStream::Error);
        std::exit(1);
    }
    // Started from a console or over ssh, SDL settles for a driver that
    // draws into memory: everything after would succeed, show nothing and
    // run until killed. Tests and tools that want that name it themselves.
    char driver[64] = "";
    const std::string videoDriver = SDL_VideoDriverName(driver, sizeof driver) ? driver : "";
    if (HasNoDisplay(videoDriver, std::getenv("SDL_VIDEODRIVER"))) {
        PrintDiagnostic("Vortelia cannot start: there is no display to open a window on (SDL's video driver is \"" +
                            videoDriver + "\", which shows nothing).\n"
                                          "Start it in a desktop session, where DISPLAY or WAYLAND_DISPLAY is set.\n",
                        DiagnosticStream::Error);
        SDL_Quit();
        std::exit(1);
    }
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    joystick = SDL_JoystickOpen(0);
    SDL_EnableUNICODE(1);
    SDL_WM_SetCaption("Vortelia", "Vortelia");

    OS::UserDefaults* defaults = OS::UserDefaults::StandardDefaults();
    defaults->SetStringForKey("1.0.0", "preference_compatibility_version");
    defaults->SetDefaultBoolForKey(false, "use_debug_menu");
}

int RunApplication(const std::function<void(Game& game, MainLoop& loop)>& run)
{
    SetUpSDL();
    try {
        RegisterWorldActorClasses();
        application = new Game();
    } catch (const std::exception& e) {
        // A broken installation (resources, font, content indexes, splash):
        // there is no screen yet to say it on, and nothing of a game to keep.
        // Standard error too, since a player who started the game from a
        // terminal watches that one.
        const std::string report = std::string("Vortelia terminated with an exception.\n") + e.what() + "\n";
        PrintDiagnostic(report);
        PrintDiagnostic(report, DiagnosticStream::Error);
        SDL_Quit();
        return 1;
    }
    try {
        MainLoop loop(*application);
        run(*application, loop);
    } catch (const std::exception& e) {
        // Loading failures end only their game (the error box says so); what
        // escapes a running game is a fault to look at in the core dump.
        PrintDiagnostic(std::string("Vortelia terminated with an exception.\n") + e.what() + "\n");
        std::abort();
    }

    SDL_Quit();
    return 0;
}

} // namespace Game

int SDL_main(int, char**)
{
    return Game::RunApplication([](Game::Game&, Game::MainLoop& loop) { loop.Run(); });
}
