// The whole game in this process, as the main loop runs it: a single-player
// game on each shipped map at 640 by 480, the helicopter hovering at its
// start for 5 s and then flying a fixed path for 25 s of game time, one
// frame (draw and update) per iteration. Reports frames per second and the
// share of frame time spent on the terrain, the models, the physics (the
// world's update: flight model, physics steps, objects) and the network
// (none in a single-player game). Needs a display: run under Xvfb with
// LIBGL_ALWAYS_SOFTWARE=1 for Mesa's software renderer.
//
// The terrain's and the models' shares are measured apart from the frames
// that count: every few frames the same picture is drawn again, once whole,
// once without the terrain and once without the models, and the differences
// are taken as their parts of the drawing time.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gra/Drawable.h"
#include "gra/Renderer.h"
#include "os/UserDefaults.h"
#include "os/linux/Startup.h"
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
constexpr int HoverFrames = 5000 / FrameMilliseconds;
constexpr int Frames = 30000 / FrameMilliseconds;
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

// The inputs of the fixed path at a frame: hover, climb, fly forward,
// turn, roll back.
void steer(Game::Helicopter::State& s, int frame)
{
    s = Game::Helicopter::State{s.tick, s.matrix, 0.5f, 0, s.handlingFactor, 0, 0};
    if (frame < HoverFrames)
        return;
    const double t = double(frame - HoverFrames) * FrameMilliseconds / 1000.0;
    if (t < 5) {
        s.lift = 0.6f;
    } else if (t < 15) {
        s.lift = 0.5f;
        s.xFactor = 0.04f;
    } else if (t < 20) {
        s.lift = 0.5f;
        s.heckRotor = 0.3f;
    } else {
        s.lift = 0.5f;
        s.yFactor = 0.04f;
    }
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

void FlyMap(benchmark::State& state, const std::string& mapId)
{
    Game::Game& game = application();
    game.StartSinglePlayer(Game::DefaultHelicopterId, mapId);
    for (int i = 0; game.GetWorld() && game.GetWorld()->IsLoading() && i < 100; ++i)
        game.Update(FrameMilliseconds);
    game.Update(FrameMilliseconds);
    Game::World* world = game.GetWorld();
    if (!world || world->IsLoading() || !world->GetOwnHelicopter()) {
        state.SkipWithError("the map did not load");
        return;
    }
    Gra::Renderer& renderer = *game.GetRenderer();

    double draw = 0, update = 0;
    // A single-player world has no connection and no controller: it makes
    // and reads no packets, so its network share is nothing by design.
    const double network = world->GetController() ? -1 : 0;
    double sampledFull = 0, sampledGround = 0, sampledModels = 0;
    int frame = 0;
    for (auto _ : state) {
        steer(world->GetOwnHelicopter()->GetState(), frame);
        const auto t0 = Clock::now();
        game.Draw();
        const auto t1 = Clock::now();
        game.Update(FrameMilliseconds);
        const auto t2 = Clock::now();
        draw += seconds(t1 - t0);
        update += seconds(t2 - t1);
        if (frame % SampleEvery == 0) {
            state.PauseTiming();
            const Shares s = sample(renderer, *world);
            sampledFull += s.full;
            sampledGround += s.full - s.withoutGround;
            sampledModels += s.full - s.withoutModels;
            state.ResumeTiming();
        }
        ++frame;
    }
    const double total = draw + update;
    const double drawShare = total > 0 ? draw / total : 0;
    state.counters["fps"] = total > 0 ? frame / total : 0;
    state.counters["terrain_%"] = sampledFull > 0 ? 100 * drawShare * sampledGround / sampledFull : 0;
    state.counters["models_%"] = sampledFull > 0 ? 100 * drawShare * sampledModels / sampledFull : 0;
    state.counters["physics_%"] = total > 0 ? 100 * update / total : 0;
    state.counters["network_%"] = network;
    state.counters["draw_%"] = 100 * drawShare;
    state.counters["height_m"] = world->GetOwnHelicopter()->GetState().matrix(3, 1);
    game.EndCurrentGame();
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    application();
    for (const auto& entry : Game::MapDescription::GetAllDescriptions())
        benchmark::RegisterBenchmark(("SinglePlayerFlight/" + entry.first).c_str(), FlyMap, entry.first)
            ->Iterations(Frames)
            ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
