// The game as the end-to-end tests run it when they must look inside: the
// entry point's set-up, the application object and the real main loop, fed
// by the keys of its X server, plus a line on standard input ("state") that
// answers with what the game shows, one line on standard output. "quit"
// posts a quit event, as closing the window does.
#include "gra/LoadScreen.h"
#include "gra/Renderer.h"
#include "menu/ErrorBox.h"
#include "menu/InputHandler.h"
#include "menu/Item.h"
#include "menu/MainMenu.h"
#include "menu/StartScreen.h"
#include "net/Actor.h"
#include "net/Controller.h"
#include "os/linux/Startup.h"
#include "shell/Game.h"
#include "shell/MainLoop.h"
#include "shell/SDLMain.h"
#include "world/Helicopter.h"
#include "world/Missile.h"
#include "world/World.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

Game::Game* probed = nullptr;

// Makes the text one word, because spaces separate the pairs of the state line: "Don't have map"
// becomes "Don't_have_map". Characters outside printable ASCII also turn into an underscore, one
// for each.
std::string narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += (c > 32 && c < 127) ? char(c) : '_';
    return out;
}

// Gives "-" when the menu has no current page or the page no selected item, so the value in the
// state line is not left blank.
std::string selectedText(const Game::Menu& menu)
{
    const Game::Menu::Page* page = menu.current();
    const Game::Item* item = page ? page->selectedItem() : nullptr;
    return item ? narrow(item->text) : "-";
}

// A page is found by comparing addresses with the current one; its name is the key it is stored
// under. "-" stands for no match.
std::string pageName(const Game::Menu& menu)
{
    for (const auto& entry : menu.pages)
        if (entry.second.get() == menu.current())
            return entry.first;
    return "-";
}

struct Counters {
    unsigned long passes = 0;
    // Passes that ran a loading step of the current world.
    unsigned loadPasses = 0;
};

// Called between passes, so the values describe the game as the last pass left it.
void report(Game::Game& game, const Counters& counters)
{
    Game::World* world = game.GetWorld();
    unsigned helicopters = 0, missiles = 0;
    float height = 0;
    bool own = false;
    if (world) {
        // A single-player world keeps its objects itself, a networked one
        // in its controller.
        std::vector<Net::Actor*> objects = world->GetActors();
        if (const Net::Controller* controller = world->GetController())
            for (const auto& entry : controller->Objects())
                objects.push_back(entry.second);
        for (Net::Actor* actor : objects) {
            // Each comparison adds 0 or 1; an actor of neither type changes no count.
            helicopters += dynamic_cast<Game::Helicopter*>(actor) != nullptr;
            missiles += dynamic_cast<Game::Missile*>(actor) != nullptr;
        }
        if (Game::Helicopter* h = world->GetOwnHelicopter()) {
            own = true;
            height = h->GetState().matrix(3, 1);
        }
    }
    Game::ErrorBox* box = game.GetErrorBox();
    Game::StartScreen* start = game.GetStartScreen();
    Game::MainMenu* menu = game.GetMainMenu();
    Game::InputHandler* rollPlus = game.GetHandler("heli_x_plus");
    std::string binding = rollPlus->PreferenceValue();
    // A binding with spaces would be split into several words in the state line, so commas take
    // their place.
    for (char& c : binding)
        if (c == ' ')
            c = ',';
    // Tests look the values up by key, so a renamed key breaks them. Without a world, mode and
    // loading are 0 and step is "-". A hosting server reports mode=0 as well, and a loaded world
    // loading=0, so those two mean something only together with world=1.
    std::printf("state startscreen=%d startpage=%s startselected=%s menupage=%s menuselected=%s "
                "difficulty=%.4f rollplus=%s video=%ux%u passes=%lu world=%d mode=%u loading=%d step=%s loadpasses=%u loadscreen=%d menu=%d "
                "players=%zu helicopters=%u missiles=%u own=%d height=%.3f errorbox=%d title=%s\n",
                start->IsShown(), pageName(*start).c_str(), selectedText(*start).c_str(), pageName(*menu).c_str(),
                selectedText(*menu).c_str(), Game::Helicopter::GetHandlingFactor(), binding.c_str(),
                game.GetRenderer()->width, game.GetRenderer()->height, counters.passes, world != nullptr, world ? world->GetMode() : 0u, world && world->IsLoading(),
                world && world->IsLoading() ? world->GetCurrentStepId().c_str() : "-", counters.loadPasses,
                game.GetLoadScreen() != nullptr, game.IsMenuOpen(), world ? world->GetPlayers().size() : 0,
                helicopters, missiles, own, height, box->IsShown(), narrow(box->Title()).c_str());
    // Standard output is a pipe here and therefore buffered; without the flush the answer could
    // sit in the buffer until the test's wait runs out.
    std::fflush(stdout);
}

// Takes what has arrived without waiting, so the game keeps running when no command comes. The
// caller keeps input between calls: a command that arrives in two pieces, "sta" and then "te\n",
// is answered once its newline is there.
void answer(Game::Game& game, const Counters& counters, std::string& input)
{
    pollfd p{0, POLLIN, 0};
    while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
        char buffer[256];
        const ssize_t n = read(0, buffer, sizeof buffer);
        // At the end of input poll may go on reporting data to read, so the loop has to end here.
        if (n <= 0)
            break;
        input.append(buffer, std::size_t(n));
    }
    for (std::size_t end; (end = input.find('\n')) != std::string::npos;) {
        const std::string line = input.substr(0, end);
        input.erase(0, end + 1);
        if (line == "state") {
            report(game, counters);
        } else if (line == "quit") {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            // The event is queued for a later pass; commands that follow in the same input are
            // still answered first.
            SDL_PushEvent(&quit);
        }
    }
}

int probe(int, char**)
{
    return Game::RunApplication([](Game::Game& game, Game::MainLoop& loop) {
        probed = &game;
        Counters counters;
        std::string input;
        for (bool quit = false; !quit;) {
            Game::World* before = probed->GetWorld();
            // Noted before the pass, since the pass may finish the loading or replace the world;
            // asking afterwards would miss the last loading step.
            const bool wasLoading = before && before->IsLoading();
            quit = loop.RunPass();
            ++counters.passes;
            Game::World* after = probed->GetWorld();
            // The pass in which a new world appears counts as 1, and each later pass that began
            // while it was loading adds one. A world that appears in pass 10 and is still loading
            // at the start of passes 11 to 13 ends with 4. The number then stays until another
            // world appears.
            if (after && after != before)
                counters.loadPasses = 1;
            else if (after && wasLoading)
                ++counters.loadPasses;
            // Comes after the counting, so an answer includes the pass just run.
            answer(*probed, counters, input);
        }
    });
}

} // namespace

int main(int argc, char** argv)
{
    return OS::RunGame(argc, argv, probe);
}
