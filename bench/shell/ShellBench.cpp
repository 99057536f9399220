// The whole game in this process, as the main loop runs it: single-player
// games on each shipped map at 640 by 480, one frame (draw and update) per
// iteration, the helicopter held level over its start by a controller of its
// lift: near the ground (10 m above the start) and, after a climb, 300 m
// above it. Each segment reports frames per second, the height it held
// (height_m, and above_start_m) and the share of frame time spent on the
// terrain, the models, the physics (the world's update: flight model,
// physics steps, objects) and the network (none in a single-player game).
// The chase camera then sits where bench_world_ground's eyes for the same map
// do. Needs a display: run under Xvfb with LIBGL_ALWAYS_SOFTWARE=1 for Mesa's
// software renderer.
//
// The terrain's and the models' shares are measured apart from the frames
// that count: every few frames the same picture is drawn again, once whole,
// once without the terrain and once without the models, and the differences
// are taken as their parts of the drawing time.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gra/Drawable.h"
#include "gra/Renderer.h"
#include "os/UserDefaults.h"
#include "os/linux/Startup.h"
#include "physic/Newton.h"
#include "shell/Game.h"
#include "shell/SDLMain.h"
#include "support/TempDir.h"
#include "world/Ground.h"
#include "world/Helicopter.h"
#include "world/HelicopterDescription.h"
#include "world/MapDescription.h"
#include "world/World.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int FrameMilliseconds = 16;
// Each measured segment: 10 s of game time.
constexpr int Frames = 10000 / FrameMilliseconds;
// The climb to the held height may take this long before the run gives up.
constexpr int MostSettlingFrames = 60000 / FrameMilliseconds;
// Held this long within SettledMetres and SettledSpeed, the helicopter and
// its chase camera (eased 5 % a physics step) have come to rest.
constexpr int SettledFrames = 2000 / FrameMilliseconds;
constexpr float SettledMetres = 0.5f, SettledSpeed = 0.2f;
// The last settling frames are drawn too, so that the measured ones find
// every cache warm.
constexpr int WarmFrames = 30;
constexpr int SampleEvery = 10;

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

Game::Game& application()
{
    static TestSupport::TempDir config;
    static Game::Game* game = [] {
        if (!std::getenv("VORTELIA_RESOURCES"))
            setenv("VORTELIA_RESOURCES", VORTELIA_BENCH_RESOURCES, 1);
        setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        if (OS::EnterResourcesDirectory(OS::FindResourcesDirectory()) != 0)
            std::exit(1);
        Game::SetUpSDL();
        OS::UserDefaults* defaults = OS::UserDefaults::StandardDefaults();
        defaults->SetIntForKey(640, "display_width");
        defaults->SetIntForKey(480, "display_height");
        defaults->SetBoolForKey(false, "display_fullscreen");
        Game::RegisterWorldActorClasses();
        return new Game::Game();
    }();
    return *game;
}

float verticalSpeed(Game::Helicopter& helicopter)
{
    float v[3] = {0, 0, 0};
    if (helicopter.GetBody() != nullptr)
        NewtonBodyGetVelocity(helicopter.GetBody(), v);
    return v[1];
}

// Level and without yaw, the lift towards a climb rate that brings the
// helicopter to the height. Every shipped helicopter lifts twice its weight
// at full lift, so half of it hovers.
void holdHeight(Game::Helicopter& helicopter, float height)
{
    Game::Helicopter::State& s = helicopter.GetState();
    const float rate = std::clamp(0.4f * (height - s.matrix(3, 1)), -25.0f, 25.0f);
    const float lift = std::clamp(0.5f + 0.1f * (rate - verticalSpeed(helicopter)), 0.0f, 1.0f);
    s = Game::Helicopter::State{s.tick, s.matrix, lift, 0, s.handlingFactor, 0, 0};
}

// The frame drawn again without waiting for a swap; seconds it took.
double redraw(Gra::Renderer& renderer)
{
    const auto start = Clock::now();
    renderer.render();
    glFinish();
    return seconds(Clock::now() - start);
}

struct Shares {
    double full = 0, withoutGround = 0, withoutModels = 0;
};

Shares sample(Gra::Renderer& renderer, Game::World& world)
{
    Shares s;
    s.full = redraw(renderer);
    renderer.setGround(nullptr);
    s.withoutGround = redraw(renderer);
    renderer.setGround(world.GetGround());

    const std::vector<Gra::Object3D*> meshes = renderer.meshes;
    const std::vector<Gra::AlphaObject*> alpha = renderer.alphaMeshes;
    renderer.meshes.clear();
    renderer.alphaMeshes.clear();
    for (Gra::AlphaObject* object : alpha)
        if (dynamic_cast<Game::Ground*>(object))
            renderer.alphaMeshes.push_back(object);
    s.withoutModels = redraw(renderer);
    renderer.meshes = meshes;
    renderer.alphaMeshes = alpha;
    return s;
}

void HoldOverStart(benchmark::State& state, const std::string& mapId, float aboveStart)
{
    Game::Game& game = application();
    game.StartSinglePlayer(Game::DefaultHelicopterId, mapId);
    for (int i = 0; game.GetWorld() && game.GetWorld()->IsLoading() && i < 100; ++i)
        game.Update(FrameMilliseconds);
    game.Update(FrameMilliseconds);
    Game::World* world = game.GetWorld();
    if (!world || world->IsLoading() || !world->GetOwnHelicopter() || world->GetStartPositions().empty()) {
        state.SkipWithError("the map did not load");
        return;
    }
    Gra::Renderer& renderer = *game.GetRenderer();
    Game::Helicopter& helicopter = *world->GetOwnHelicopter();
    const float startHeight = world->GetStartPositions().front()(3, 1), held = startHeight + aboveStart;

    // Climb (or sink) to the height and come to rest there, unmeasured.
    int settled = 0, frame = 0;
    for (; frame < MostSettlingFrames && settled < SettledFrames; ++frame) {
        holdHeight(helicopter, held);
        if (settled >= SettledFrames - WarmFrames)
            game.Draw();
        game.Update(FrameMilliseconds);
        const bool still = std::fabs(helicopter.GetState().matrix(3, 1) - held) < SettledMetres &&
                           std::fabs(verticalSpeed(helicopter)) < SettledSpeed;
        settled = still ? settled + 1 : 0;
    }
    if (settled < SettledFrames) {
        state.SkipWithError("the helicopter did not settle at its height");
        game.EndCurrentGame();
        return;
    }

    double draw = 0, update = 0, heights = 0;
    // A single-player world has no connection and no controller: it makes
    // and reads no packets, so its network share is nothing by design.
    const double network = world->GetController() ? -1 : 0;
    double sampledFull = 0, sampledGround = 0, sampledModels = 0;
    int frames = 0;
    for (auto _ : state) {
        holdHeight(helicopter, held);
        const auto t0 = Clock::now();
        game.Draw();
        const auto t1 = Clock::now();
        game.Update(FrameMilliseconds);
        const auto t2 = Clock::now();
        draw += seconds(t1 - t0);
        update += seconds(t2 - t1);
        heights += helicopter.GetState().matrix(3, 1);
        if (frames % SampleEvery == 0) {
            state.PauseTiming();
            const Shares s = sample(renderer, *world);
            sampledFull += s.full;
            sampledGround += s.full - s.withoutGround;
            sampledModels += s.full - s.withoutModels;
            state.ResumeTiming();
        }
        ++frames;
    }
    const double total = draw + update;
    const double drawShare = total > 0 ? draw / total : 0;
    const double height = frames > 0 ? heights / frames : 0;
    state.counters["fps"] = total > 0 ? frames / total : 0;
    state.counters["height_m"] = height;
    state.counters["above_start_m"] = height - startHeight;
    Math::Vector eye;
    helicopter.GetCameraPosition(eye);
    state.counters["eye_y"] = eye.y;
    state.counters["terrain_%"] = sampledFull > 0 ? 100 * drawShare * sampledGround / sampledFull : 0;
    state.counters["models_%"] = sampledFull > 0 ? 100 * drawShare * sampledModels / sampledFull : 0;
    state.counters["physics_%"] = total > 0 ? 100 * update / total : 0;
    state.counters["network_%"] = network;
    state.counters["draw_%"] = 100 * drawShare;
    game.EndCurrentGame();
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    application();
    const struct {
        const char* name;
        float aboveStart;
    } segments[] = {{"near_ground", 10}, {"300m_above_start", 300}};
    for (const auto& entry : Game::MapDescription::GetAllDescriptions())
        for (const auto& segment : segments)
            benchmark::RegisterBenchmark(("SinglePlayerFlight/" + entry.first + "/" + segment.name).c_str(),
                                         HoldOverStart, entry.first, segment.aboveStart)
                ->Iterations(Frames)
                ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
