// The application object in this process's window with the shipped
// content: how it routes events by state, loads and ends games, and what
// the controls write into the own helicopter.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/Error.h"
#include "gra/LoadScreen.h"
#include "gra/Renderer.h"
#include "menu/ErrorBox.h"
#include "menu/InputHandler.h"
#include "menu/Item.h"
#include "menu/MainMenu.h"
#include "menu/StartScreen.h"
#include "shell/Game.h"
#include "shell/MainLoop.h"
#include "shell/SDLMain.h"
#include "support/SdlEvents.h"
#include "world/Helicopter.h"
#include "world/HelicopterDescription.h"
#include "world/MapDescription.h"
#include "world/Missile.h"
#include "world/World.h"

namespace {

// One application per process, as in the game; each test leaves it on the
// start screen.
Game::Game& application()
{
    // The initialiser runs once, at the first call, and the object is never deleted, so its
    // destructor does not run when the process exits.
    static Game::Game* game = [] {
        const char* resources = std::getenv("VORTELIA_RESOURCES");
        // The working directory changes for the whole process, and before the setup below, so
        // relative paths from here on start at the resources directory. Without the variable or
        // the directory the process aborts instead of letting each test fail in turn.
        if (!resources || chdir(resources) != 0)
            std::abort();
        Game::SetUpSDL();
        Game::RegisterWorldActorClasses();
        return new Game::Game();
    }();
    return *game;
}

// Fixture around the shared application. The object outlives each test, so a test must not count
// on a fresh one, just on there being no world when it starts.
class Application : public ::testing::Test {
protected:
    void SetUp() override { game = &application(); }
    void TearDown() override
    {
        // This also runs after tests that never started a game or have already ended it, so ending
        // must work with no world present.
        game->EndCurrentGame();
        EXPECT_EQ(nullptr, game->GetWorld());
    }

    // The event is taken by value, which gives HandleEvent the address of a modifiable copy even
    // when the caller passes a temporary.
    void send(SDL_Event event) { game->HandleEvent(&event); }
    void press(SDLKey sym) { send(TestSupport::keyEvent(sym, SDL_KEYDOWN)); }
    void release(SDLKey sym) { send(TestSupport::keyEvent(sym, SDL_KEYUP)); }
    // One pass of the loop after its events.
    void frame()
    {
        // Drawing comes before updating, and the step is a fixed 16 ms, so a count of frames
        // stands for the same game time on any machine: 30 frames are 480 ms.
        game->Draw();
        game->Update(16);
    }
    // Frames until the map has loaded; how many it took.
    int loadMap()
    {
        int frames = 0;
        // The cap of 100 keeps a load that never finishes from hanging the run. The world is
        // checked first because it may be gone after a frame.
        while (game->GetWorld() && game->GetWorld()->IsLoading() && frames < 100) {
            frame();
            ++frames;
        }
        return frames;
    }
    // Leaves the game in its loading state. Tests that need the own helicopter call loadMap()
    // next.
    void startSinglePlayer()
    {
        game->StartSinglePlayer(Game::DefaultHelicopterId, Game::DefaultMapId);
        ASSERT_NE(nullptr, game->GetWorld());
        ASSERT_TRUE(game->GetWorld()->IsLoading());
        ASSERT_NE(nullptr, game->GetLoadScreen());
    }
    // Looked up through the world on each call, so nothing is kept from an ended game. It needs a
    // world that has finished loading, since neither pointer is checked here.
    Game::Helicopter::State& own() { return game->GetWorld()->GetOwnHelicopter()->GetState(); }

    Game::Game* game = nullptr;
};

TEST_F(Application, SinglePlayerLoadsThenTheFirstUpdateDropsTheLoadScreen)
{
    startSinglePlayer();
    int frames = 0;
    // Until loading ends each frame draws the load screen alone.
    while (game->GetWorld()->IsLoading() && frames < 100) {
        ASSERT_NE(nullptr, game->GetLoadScreen()) << "frame " << frames;
        frame();
        ++frames;
    }
    // The number of passes the default map takes from start to loaded.
    // EndingAGameUnderItsBoxDropsTheBoxSoTheNextGameLoads expects the same nine, so a change to
    // the loading steps touches both.
    EXPECT_EQ(9, frames);
    ASSERT_NE(nullptr, game->GetWorld()->GetOwnHelicopter());
    // The pass that finishes loading leaves the load screen in place; the one after it takes it
    // down.
    EXPECT_NE(nullptr, game->GetLoadScreen());
    frame();
    EXPECT_EQ(nullptr, game->GetLoadScreen());
}

TEST_F(Application, EscapeWhileLoadingEndsTheGameAndOtherKeysAreIgnored)
{
    startSinglePlayer();
    frame();
    // By default these keys are lift and fire. During loading they must neither end the game nor
    // open the menu.
    press(SDLK_w);
    press(SDLK_SPACE);
    ASSERT_NE(nullptr, game->GetWorld());
    EXPECT_FALSE(game->IsMenuOpen());
    // During loading Escape skips the pause menu: world and load screen are both gone as soon as
    // the event is handled, with no frame in between.
    press(SDLK_ESCAPE);
    EXPECT_EQ(nullptr, game->GetWorld());
    EXPECT_EQ(nullptr, game->GetLoadScreen());
}

TEST_F(Application, EscapeOpensThePauseMenuAndASecondEscapeClosesIt)
{
    startSinglePlayer();
    loadMap();
    frame();
    press(SDLK_ESCAPE);
    EXPECT_TRUE(game->IsMenuOpen());
    // The open menu takes the keys: the controls see none of them.
    press(SDLK_w);
    EXPECT_EQ(0.0f, own().lift);
    press(SDLK_ESCAPE);
    EXPECT_FALSE(game->IsMenuOpen());
    ASSERT_NE(nullptr, game->GetWorld());

    // Left on its "Really" page, the menu opens again on its first page.
    Game::MainMenu* menu = game->GetMainMenu();
    press(SDLK_ESCAPE);
    press(SDLK_UP);
    press(SDLK_UP);
    press(SDLK_RETURN);
    ASSERT_EQ(menu->pages.at("quit").get(), menu->current());
    press(SDLK_ESCAPE);
    EXPECT_FALSE(game->IsMenuOpen());
    ASSERT_NE(nullptr, game->GetWorld());
    press(SDLK_ESCAPE);
    EXPECT_EQ(menu->pages.at("pause").get(), menu->current());
    ASSERT_NE(nullptr, menu->current()->selectedItem());
    EXPECT_EQ(L"Go on", menu->current()->selectedItem()->text);
}

TEST_F(Application, ControlsWriteTheOwnHelicoptersInputsAndTheLastEventWins)
{
    startSinglePlayer();
    loadMap();
    frame();
    press(SDLK_w);
    // No frame runs between the key and the check: handling the event writes the input at once.
    EXPECT_EQ(1.0f, own().lift);
    release(SDLK_w);
    EXPECT_EQ(0.0f, own().lift);

    // The axes are crossed: the heli_x controls on Left and Right write yFactor, while the heli_y
    // controls on Up and Down write xFactor.
    press(SDLK_LEFT);
    EXPECT_EQ(1.0f, own().yFactor);
    // Left has not been released. The value goes from 1 to -1, not to the sum 0, because each
    // event overwrites the field.
    press(SDLK_RIGHT);
    EXPECT_EQ(-1.0f, own().yFactor);
    release(SDLK_RIGHT);
    // Left is still held, yet the release wrote last.
    EXPECT_EQ(0.0f, own().yFactor);
    release(SDLK_LEFT);

    press(SDLK_UP);
    EXPECT_EQ(1.0f, own().xFactor);
    release(SDLK_UP);
    press(SDLK_DOWN);
    EXPECT_EQ(-1.0f, own().xFactor);
    release(SDLK_DOWN);

    press(SDLK_a);
    EXPECT_EQ(1.0f, own().heckRotor);
    release(SDLK_a);
    press(SDLK_d);
    EXPECT_EQ(-1.0f, own().heckRotor);
    release(SDLK_d);
    EXPECT_EQ(0.0f, own().heckRotor);
}

// A single-player world keeps its objects itself, a networked one in its controller.
unsigned missiles(Game::World& world)
{
    unsigned n = 0;
    // The comparison gives a bool, so an actor adds 1 if it is a Missile or derived from it, and 0
    // otherwise.
    for (Net::Actor* actor : world.GetActors())
        n += dynamic_cast<Game::Missile*>(actor) != nullptr;
    return n;
}

TEST_F(Application, HoldingFireFiresOnce)
{
    startSinglePlayer();
    loadMap();
    frame();
    Game::World& world = *game->GetWorld();
    ASSERT_EQ(0u, missiles(world));
    press(SDLK_SPACE);
    // Ten frames with the key down are 160 ms of game time.
    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_EQ(1u, missiles(world));
    release(SDLK_SPACE);
    // Past the launcher's cooldown, a new press fires again.
    for (int i = 0; i < 30; ++i)
        frame();
    // The release fired nothing, and the first missile is still in the world 40 frames after the
    // press. A count of two below therefore means a second missile was added.
    EXPECT_EQ(1u, missiles(world));
    press(SDLK_SPACE);
    frame();
    EXPECT_EQ(2u, missiles(world));
    release(SDLK_SPACE);
}

TEST_F(Application, ChangeViewTurnsTheCameraOnPressOnly)
{
    startSinglePlayer();
    loadMap();
    frame();
    Game::Helicopter* h = game->GetWorld()->GetOwnHelicopter();
    const unsigned before = h->GetCameraMode();
    press(SDLK_c);
    const unsigned after = h->GetCameraMode();
    EXPECT_NE(before, after);
    release(SDLK_c);
    // A handler acting on both edges would have changed the mode again here.
    EXPECT_EQ(after, h->GetCameraMode());
}

TEST_F(Application, TheNineControlsAreFoundByName)
{
    // The lookup name and the preference key are separate strings: the last row does not follow
    // the "_input" pattern of the others. The inverted rows are the ones that write -1 while held.
    const struct {
        const char* name;
        const char* key;
        unsigned code;
        bool inverted;
    } controls[] = {
        {"heli_x_plus", "heli_x_plus_input", SDLK_LEFT, false},
        {"heli_x_minus", "heli_x_minus_input", SDLK_RIGHT, true},
        {"heli_y_plus", "heli_y_plus_input", SDLK_UP, false},
        {"heli_y_minus", "heli_y_minus_input", SDLK_DOWN, true},
        {"heli_lift", "heli_lift_input", SDLK_w, false},
        {"heli_heck_rotor_plus", "heli_heck_rotor_plus_input", SDLK_a, false},
        {"heli_heck_rotor_minus", "heli_heck_rotor_minus_input", SDLK_d, true},
        {"heli_fire_missile", "heli_fire_missile_input", SDLK_SPACE, false},
        {"change_view", "heli_change_view", SDLK_c, false},
    };
    for (const auto& c : controls) {
        // Adds the control's name to failures within this iteration, which would otherwise not
        // tell the rows apart.
        SCOPED_TRACE(c.name);
        Game::InputHandler* h = game->GetHandler(c.name);
        ASSERT_NE(nullptr, h);
        EXPECT_EQ(c.key, h->preferenceKey);
        EXPECT_EQ(c.inverted, h->inverted);
        // Unless a test process rebound it, the default key.
        EXPECT_EQ(Game::InputHandler::Keyboard, h->type);
        EXPECT_EQ(c.code, h->code);
    }
    EXPECT_EQ(Game::InputHandler::FullAxis, game->GetHandler("heli_lift")->axisMode);
    // Handlers are found by name, not by preference key.
    EXPECT_EQ(nullptr, game->GetHandler("heli_lift_input"));
}

TEST_F(Application, TheErrorBoxTakesTheNextKeyAndEndsTheGame)
{
    startSinglePlayer();
    loadMap();
    frame();
    game->ShowGameEndingMessage(L"Disconnected", L"The server stopped talking to us");
    Game::ErrorBox* box = game->GetErrorBox();
    ASSERT_TRUE(box->IsShown());
    // The world reaches this same box through its host.
    EXPECT_EQ(box, game->GetWorld()->GetErrorBox());
    // Neither loaded nor updated while the box is up.
    const unsigned long steps = game->GetWorld()->StepCount();
    frame();
    frame();
    EXPECT_EQ(steps, game->GetWorld()->StepCount());
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = SDL_BUTTON_LEFT;
    send(click);
    EXPECT_TRUE(box->IsShown());
    ASSERT_NE(nullptr, game->GetWorld());
    press(SDLK_x);
    EXPECT_FALSE(box->IsShown());
    EXPECT_EQ(nullptr, game->GetWorld());
}

TEST_F(Application, EndingAGameUnderItsBoxDropsTheBoxSoTheNextGameLoads)
{
    startSinglePlayer();
    loadMap();
    game->ShowGameEndingMessage(L"Disconnected", L"The server stopped talking to us");
    game->EndCurrentGame();
    EXPECT_FALSE(game->GetErrorBox()->IsShown());

    startSinglePlayer();
    // The old box's callback would have ended this game at the first key.
    press(SDLK_x);
    ASSERT_NE(nullptr, game->GetWorld());
    // A box still showing would hold up loading, and loadMap() would return its cap of 100 instead
    // of 9.
    EXPECT_EQ(9, loadMap());
    frame();
    EXPECT_NE(nullptr, game->GetWorld()->GetOwnHelicopter());
    EXPECT_EQ(nullptr, game->GetLoadScreen());
}

// A loading step that fails as broken content does: after its own work, or
// before it, with a context line of its own.
void (*stepWork)(Game::World*) = nullptr;

[[noreturn]] void failWithContext()
{
    ScopedErrorPrefix context("Loading PNG file %s", "maps/greenvale/cracked.png");
    throw VT_ERROR("Could not read the picture");
}

void failAfterItsWork(Game::World* world)
{
    stepWork(world);
    failWithContext();
}

void failBeforeItsWork(Game::World*)
{
    failWithContext();
}

TEST_F(Application, AFailedLoadingStepShowsItsTextAndAKeyReturnsToTheStartScreen)
{
    Gra::Renderer& renderer = *game->GetRenderer();
    const Gra::Camera* carousel = &game->GetStartScreen()->GetHelicopterCircle();
    ASSERT_EQ(carousel, renderer.camera);
    // What the start screen alone registers; a game taken apart leaves it so.
    const auto meshes = renderer.meshes.size(), alphaMeshes = renderer.alphaMeshes.size(),
               animated = renderer.animatedObjects.size(), overlays = renderer.objects2D.size();

    struct Row {
        const char* step;
        void (*fail)(Game::World*);
    } const rows[] = {
        {"MapDocument", failAfterItsWork},    {"GroundObject", failAfterItsWork},
        {"GroundObject", failBeforeItsWork},  {"GroundPhysics", failAfterItsWork},
        {"StaticObjects", failAfterItsWork},  {"GroundGraphics", failAfterItsWork},
        {"HeliServer", failAfterItsWork},     {"Skybox", failAfterItsWork},
        {"Server", failAfterItsWork},
    };
    Game::ErrorBox* box = game->GetErrorBox();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.step);
        startSinglePlayer();
        Game::World::LoadingStep& step = game->GetWorld()->GetLoadingInformation()->steps.at(row.step);
        stepWork = step.function;
        step.function = row.fail;
        for (int frames = 0; !box->IsShown() && frames < 20; ++frames)
            frame();
        ASSERT_TRUE(box->IsShown());
        EXPECT_EQ(L"Cannot start game", box->Title());
        // The failure as it would be printed: where, each context line, what.
        const std::wstring& message = box->Message();
        EXPECT_EQ(0u, message.find(L"In file tests/shell/GameTest.cpp at line ")) << message.c_str();
        EXPECT_NE(std::wstring::npos,
                  message.find(L":\n\tLoading PNG file maps/greenvale/cracked.png:\n\tCould not read the picture"))
            << message.c_str();

        // Loading stops where it failed; nothing follows the half-built world.
        ASSERT_NE(nullptr, game->GetWorld());
        frame();
        frame();
        ASSERT_NE(nullptr, game->GetWorld());
        EXPECT_TRUE(game->GetWorld()->IsLoading());
        EXPECT_EQ(row.step, game->GetWorld()->GetCurrentStepId());
        EXPECT_EQ(nullptr, renderer.camera);
        EXPECT_NE(nullptr, game->GetLoadScreen());

        press(SDLK_x);
        EXPECT_FALSE(box->IsShown());
        EXPECT_EQ(nullptr, game->GetWorld());
        EXPECT_EQ(nullptr, game->GetLoadScreen());
        EXPECT_EQ(carousel, renderer.camera);
        EXPECT_EQ(nullptr, renderer.skybox);
        EXPECT_EQ(nullptr, renderer.ground);
        EXPECT_EQ(meshes, renderer.meshes.size());
        EXPECT_EQ(alphaMeshes, renderer.alphaMeshes.size());
        EXPECT_EQ(animated, renderer.animatedObjects.size());
        EXPECT_EQ(overlays, renderer.objects2D.size());
        frame();
    }

    // The program stays usable: the next game loads and flies.
    startSinglePlayer();
    EXPECT_EQ(9, loadMap());
    frame();
    EXPECT_NE(nullptr, game->GetWorld()->GetOwnHelicopter());
    EXPECT_EQ(game->GetWorld()->GetOwnHelicopter(), renderer.camera);
}

TEST_F(Application, AFrameOverTwoSecondsOpensThePauseMenu)
{
    startSinglePlayer();
    loadMap();
    frame();
    game->Draw();
    // One pass of 2500 ms, past the limit of two seconds; the other frames here pass 16.
    game->Update(2500);
    EXPECT_TRUE(game->IsMenuOpen());
    game->CloseMenu();
    EXPECT_FALSE(game->IsMenuOpen());
}

TEST_F(Application, AChordTypedWithinOnePassQuitsThatPass)
{
    // The order a quick hand or `xdotool key ctrl+q` gives: the modifier
    // comes up before Q, all of it queued before the pass reads any.
    for (const SDLKey modifier : {SDLK_LCTRL, SDLK_LMETA}) {
        Game::MainLoop loop(*game);
        for (const SDL_Event& event :
             {TestSupport::keyEvent(modifier, SDL_KEYDOWN), TestSupport::keyEvent(SDLK_q, SDL_KEYDOWN),
              TestSupport::keyEvent(modifier, SDL_KEYUP), TestSupport::keyEvent(SDLK_q, SDL_KEYUP)}) {
            SDL_Event copy = event;
            ASSERT_EQ(0, SDL_PushEvent(&copy));
        }
        EXPECT_TRUE(loop.RunPass()) << modifier;
        EXPECT_FALSE(loop.RunPass()) << modifier;
    }
}

} // namespace
