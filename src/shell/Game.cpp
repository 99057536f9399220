/*
 * Sorts events and time by the state of a few members: no world means the start screen, and with a
 * world the menu, the error box, loading and play are tried in that order. A game begins in
 * startGame, loads through one LoadData call per Update and ends in EndCurrentGame, which may run
 * inside a call into the world made from here. The control callbacks look the helicopter up afresh
 * through their handler's host, so none keeps a pointer into a world that may be gone.
 */
#include "shell/Game.h"

#include "core/Diagnostic.h"
#include "gra/Effect.h"
#include "gra/LoadScreen.h"
#include "gra/Renderer.h"
#include "menu/BatteryDisplay.h"
#include "menu/ErrorBox.h"
#include "menu/InputHandler.h"
#include "menu/MainMenu.h"
#include "menu/StartScreen.h"
#include "os/Battery.h"
#include "os/Localisator.h"
#include "os/Path.h"
#include "os/Text.h"
#include "world/Helicopter.h"
#include "world/World.h"

#include <exception>

namespace Game {

namespace {

std::wstring text(const wchar_t* key, const wchar_t* context)
{
    return OS::Localisator::StandardLocalisator()->getString(key, context);
}

bool isEscapeDown(const SDL_Event& event)
{
    return event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE;
}

// Folds two cases into one null, no world and a world that returns no helicopter, so the callbacks
// test a single pointer.
Helicopter* ownHelicopter(InputHandler* control)
{
    World* world = control->host->GetWorld();
    return world ? world->GetOwnHelicopter() : nullptr;
}

} // namespace

void SetHelicopterXFactor(InputHandler* control, float value)
{
    if (Helicopter* h = ownHelicopter(control))
        h->GetState().xFactor = value;
}

void SetHelicopterYFactor(InputHandler* control, float value)
{
    if (Helicopter* h = ownHelicopter(control))
        h->GetState().yFactor = value;
}

void SetHelicopterLift(InputHandler* control, float value)
{
    if (Helicopter* h = ownHelicopter(control))
        h->GetState().lift = value;
}

void SetHelicopterHeckRotor(InputHandler* control, float value)
{
    if (Helicopter* h = ownHelicopter(control))
        h->GetState().heckRotor = value;
}

void HelicopterFireMissile(InputHandler* control, float value)
{
    if (value <= 0.5f)
        return;
    if (World* world = control->host->GetWorld())
        world->RequestFireMissile();
}

void ChangeView(InputHandler* control, float value)
{
    if (value <= 0.5f)
        return;
    if (Helicopter* h = ownHelicopter(control))
        h->nextCameraMode();
}

void Game::addControl(const char* name, const char* preferenceKey, int mode, void (*callback)(InputHandler*, float),
                      SDLKey key, int part, bool inverted)
{
    // mode and part arrive as plain int and become InputHandler's enums again here.
    auto control = std::make_unique<InputHandler>(this, preferenceKey, InputHandler::AxisMode(mode), callback,
                                                  InputHandler::Keyboard, unsigned(key), InputHandler::AxisPart(part));
    control->inverted = inverted;
    // A name used twice would replace the first handler and destroy it, so names must differ.
    controls[name] = std::move(control);
}

Game::Game()
{
    using H = InputHandler;
    // The names cross over: the heli_x pair writes yFactor and the heli_y pair xFactor. Both
    // halves of a pair share one callback, and the minus half is the one built with Negative and
    // inverted.
    addControl("heli_x_plus", "heli_x_plus_input", H::HalfAxis, SetHelicopterYFactor, SDLK_LEFT, H::Positive, false);
    addControl("heli_x_minus", "heli_x_minus_input", H::HalfAxis, SetHelicopterYFactor, SDLK_RIGHT, H::Negative, true);
    addControl("heli_y_plus", "heli_y_plus_input", H::HalfAxis, SetHelicopterXFactor, SDLK_UP, H::Positive, false);
    addControl("heli_y_minus", "heli_y_minus_input", H::HalfAxis, SetHelicopterXFactor, SDLK_DOWN, H::Negative, true);
    addControl("heli_lift", "heli_lift_input", H::FullAxis, SetHelicopterLift, SDLK_w, H::Positive, false);
    addControl("heli_heck_rotor_plus", "heli_heck_rotor_plus_input", H::HalfAxis, SetHelicopterHeckRotor, SDLK_a,
               H::Positive, false);
    addControl("heli_heck_rotor_minus", "heli_heck_rotor_minus_input", H::HalfAxis, SetHelicopterHeckRotor, SDLK_d,
               H::Negative, true);
    addControl("heli_fire_missile", "heli_fire_missile_input", H::HalfAxis, HelicopterFireMissile, SDLK_SPACE,
               H::Positive, false);

    OS::Path splash("splashscreen.png");
    // Comes before the screens, since the battery display and the error box are handed this
    // pointer.
    renderer = std::make_unique<Gra::Renderer>(&splash);
    SDL_GL_SwapBuffers();

    addControl("change_view", "heli_change_view", H::HalfAxis, ChangeView, SDLK_c, H::Positive, false);

    Gra::Effect* fur = Gra::Effect::EffectWithID("ground_fur", text(L"Gras fur", L"effect_names"), false);
    fur->SetRequires(Gra::Effect::AnyFragmentProgram);
    fur->SetRequires(Gra::Effect::GLSLVertexShader);
    // The terrain's fur shells are never drawn.
    fur->OverrideIsSupported(false);
    Gra::Effect* mirror = Gra::Effect::EffectWithID("startup_mirror", text(L"Mirror effect", L"effect_names"), false);
    mirror->SetRequires(Gra::Effect::GLSLVertexShader);

    startScreen = std::make_unique<StartScreen>(this);
    mainMenu = std::make_unique<MainMenu>(this);

    if (OS::Battery::StandardBattery()->available)
        batteryDisplay = std::make_unique<BatteryDisplay>(renderer.get());

    startScreen->Show();
    // HandleEvent and Update use errorBox without a null check, so it must exist before the main
    // loop starts.
    errorBox = std::make_unique<ErrorBox>(renderer.get());
}

Game::~Game()
{
    // The box's callback would end a game that is being torn down anyway.
    errorBox->Dismiss();
    // The world goes while the other members still stand: a Ground, for one, asks its world for
    // the renderer in its destructor.
    world.reset();
    loadScreen.reset();
    // The renderer outlives the menu, so it must not be left holding a pointer to it.
    if (menuOpen)
        renderer->remove2DObject(mainMenu.get());
}

// The first state that matches takes the event and returns. Without that, the Escape that closes
// the menu would find menuOpen false further down and open it again.
void Game::HandleEvent(SDL_Event* event)
{
    if (!world) {
        // A game that could not start leaves its box over the start screen.
        if (errorBox->IsShown()) {
            if (event->type == SDL_KEYDOWN)
                errorBox->Hide();
            return;
        }
        startScreen->handleEvent(event);
        return;
    }
    if (menuOpen) {
        if (isEscapeDown(*event))
            CloseMenu();
        else
            mainMenu->handleEvent(event);
        return;
    }
    // Tested before IsLoading because a world whose loading failed is still there, and the key has
    // to reach the box.
    if (errorBox->IsShown()) {
        if (event->type == SDL_KEYDOWN)
            errorBox->Hide();
        return;
    }
    // During loading Escape ends the game instead of opening the menu; other events are dropped.
    if (world->IsLoading()) {
        if (isEscapeDown(*event))
            EndCurrentGame();
        return;
    }
    if (isEscapeDown(*event)) {
        OpenMenu();
        return;
    }
    for (auto& entry : controls)
        entry.second->HandleEvent(event);
}

// loadScreen lives from startGame until the first world update after loading, so a half-built
// scene is not drawn.
void Game::Draw()
{
    if (loadScreen)
        renderer->renderOnly2D();
    else
        renderer->render();
    SDL_GL_SwapBuffers();
}

void Game::Update(int milliseconds)
{
    const float seconds = float(milliseconds) / 1000.0f;
    renderer->Animate(seconds);
    OS::Battery::StandardBattery()->Update();
    // A shown box halts loading and play alike, which also keeps a failed LoadData from being
    // called again on the next pass. The renderer's animation and the battery go on.
    if (!world || errorBox->IsShown())
        return;
    if (world->IsLoading()) {
        try {
            // One call per pass, so the load screen can be redrawn with new progress between
            // calls.
            world->LoadData();
        } catch (const std::exception& failure) {
            showLoadingFailure(failure);
            return;
        }
        // A loading client exchanges packets, and what arrives may end
        // the game; look again before touching the load screen.
        if (world && loadScreen) {
            loadScreen->setStatusText(world->GetCurrentStepName());
            loadScreen->setProgress(world->LoadingProgress());
        }
        return;
    }
    world->Update(seconds);
    // Does its work on the first pass after loading and is harmless later. The update may have
    // ended the game, so world must not be used from here on.
    loadScreen.reset();
}

void Game::showLoadingFailure(const std::exception& failure)
{
    // Broken content of a map or helicopter ends this game, not the
    // program: the box says what failed, and its key returns to the start
    // screen, where the world that stopped half-built is taken apart.
    PrintDiagnostic(std::string("Vortelia could not load the game.\n") + failure.what() + "\n",
                    DiagnosticStream::Error);
    errorBox->ShowGameEndingMessage(this, text(L"Cannot start game", L"errorbox"), OS::WideFromUTF8(failure.what()));
}

template <class Make>
void Game::startGame(Make make)
{
    // The world first: if it cannot be built the start screen stays.
    std::unique_ptr<World> made;
    try {
        // While make runs, GetWorld still returns what it did before, so a world under
        // construction cannot reach itself through its host.
        made = make();
    } catch (const std::exception& e) {
        PrintDiagnostic(std::string("Vortelia could not start the game: ") + e.what() + "\n", DiagnosticStream::Error);
        errorBox->SetMessage(nullptr, nullptr, text(L"Cannot start game", L"errorbox"),
                             text(L"The network port is taken or not available", L"errorbox"));
        return;
    }
    // Nothing was changed up to here, so a failed make leaves the start screen as it was.
    world = std::move(made);
    startScreen->Hide();
    loadScreen = std::make_unique<Gra::LoadScreen>(renderer.get());
}

void Game::StartServer(const std::string& helicopterId, const std::string& mapId)
{
    // Differs from StartSinglePlayer only in the last argument.
    startGame([&] { return std::make_unique<World>(this, helicopterId, mapId, true); });
}

void Game::StartSinglePlayer(const std::string& helicopterId, const std::string& mapId)
{
    startGame([&] { return std::make_unique<World>(this, helicopterId, mapId, false); });
}

void Game::JoinServer(unsigned serverAddress, const std::string& helicopterId)
{
    startGame([&] { return std::make_unique<World>(this, serverAddress, helicopterId); });
}

void Game::EndCurrentGame()
{
    // A box still up belongs to the game that ends here: its callback
    // would end the next game before it loads.
    errorBox->Dismiss();
    world.reset();
    loadScreen.reset();
    CloseMenu();
    startScreen->reset();
    // Makes the carousel the renderer's camera again.
    startScreen->Show();
}

void Game::OpenMenu()
{
    // Keeps the menu from being added to the renderer twice.
    if (menuOpen)
        return;
    menuOpen = true;
    renderer->add2DObject(mainMenu.get());
}

void Game::CloseMenu()
{
    // EndCurrentGame calls this whether or not the menu is open.
    if (!menuOpen)
        return;
    mainMenu->reset();
    menuOpen = false;
    renderer->remove2DObject(mainMenu.get());
}

InputHandler* Game::GetHandler(const std::string& name)
{
    // find, not operator[], which would insert an empty entry for an unknown name that HandleEvent
    // would then dereference.
    const auto found = controls.find(name);
    return found == controls.end() ? nullptr : found->second.get();
}

void Game::ShowGameEndingMessage(const std::wstring& title, const std::wstring& message)
{
    errorBox->ShowGameEndingMessage(this, title, message);
}

} // namespace Game
