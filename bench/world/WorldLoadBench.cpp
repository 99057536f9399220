// Map load: a server world on each shipped map, from its constructor
// through the eight loading steps (nine frames) to its first update. Needs
// a display (run under Xvfb with Mesa's software renderer for comparable
// figures). Every step's share is reported as a counter, so the figures say
// what dominates. The renderer keeps its caches across games, as in the
// game: the first load of a map is also reported alone as "cold_s".
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "gra/Effect.h"
#include "gra/Renderer.h"
#include "os/Path.h"
#include "support/GlWindow.h"
#include "world/HelicopterDescription.h"
#include "world/MapDescription.h"
#include "world/World.h"
#include "world/WorldHost.h"

namespace {

using Clock = std::chrono::steady_clock;

class BenchHost : public Game::WorldHost {
public:
    explicit BenchHost(Gra::Renderer* r) : renderer(r) {}
    Gra::Renderer* GetRenderer() override { return renderer; }
    Game::World* GetWorld() override { return nullptr; }
    void OpenMenu() override {}
    void ShowGameEndingMessage(const std::wstring&, const std::wstring&) override {}

private:
    Gra::Renderer* renderer;
};

// The run's preferences stay out of the user's own.
struct Environment {
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
    std::string config;
    Environment()
    {
        char pattern[] = "/tmp/vortelia-bench-world-XXXXXX";
        if (const char* made = mkdtemp(pattern))
            config = made;
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        if (!std::getenv("VORTELIA_RESOURCES"))
            setenv("VORTELIA_RESOURCES", VORTELIA_BENCH_RESOURCES, 1);
    }
    ~Environment()
    {
        std::error_code ignored;
        std::filesystem::remove_all(config, ignored);
    }
};

Gra::Renderer& renderer()
{
    static Gra::Renderer& shared = [] () -> Gra::Renderer& {
        Gra::Renderer& r = TestSupport::CleanRenderer(640, 480);
        const OS::Path resources(std::getenv("VORTELIA_RESOURCES"));
        Game::HelicopterDescription::ReadDescriptionsBelow(resources);
        Game::MapDescription::ReadDescriptionsBelow(resources);
        Game::RegisterWorldActorClasses();
        // As the game sets it up: the terrain's fur shells are never drawn.
        Gra::Effect::EffectWithID("ground_fur", L"Fur", false)->OverrideIsSupported(false);
        return r;
    }();
    return shared;
}

// The package directories below "maps"; each is named after its map's id.
// Listed without the window, since benchmarks register before main runs.
std::vector<std::string> shippedMaps()
{
    static Environment environment;
    std::vector<std::string> ids;
    std::error_code ignored;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(std::getenv("VORTELIA_RESOURCES")) + "/maps", ignored))
        if (std::filesystem::exists(entry.path() / "data.xml"))
            ids.push_back(entry.path().filename().string());
    return ids;
}

void BM_ServerMapLoad(benchmark::State& state, std::string map)
{
    Gra::Renderer& r = renderer();
    BenchHost host(&r);
    std::map<std::string, double> perStep;
    static std::map<std::string, double> cold;
    if (!Game::MapDescription::GetDescription(map)) {
        state.SkipWithError("no map of that id");
        return;
    }
    for (auto _ : state) {
        const auto start = Clock::now();
        std::unique_ptr<Game::World> world;
        try {
            world = std::make_unique<Game::World>(&host, Game::DefaultHelicopterId, map, true, 0);
            while (world->IsLoading()) {
                const std::string step = world->GetCurrentStepId();
                const auto before = Clock::now();
                world->LoadData();
                perStep[step.empty() ? "finish" : step] +=
                    std::chrono::duration<double>(Clock::now() - before).count();
            }
            world->Update(1.0f / 60.0f);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        cold.emplace(map, seconds);
        state.SetIterationTime(seconds);
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    if (state.iterations() == 0)
        return;
    for (const auto& [step, seconds] : perStep)
        state.counters[step + "_ms"] = benchmark::Counter(1000 * seconds / double(state.iterations()));
    state.counters["cold_s"] = cold[map];
}

const bool registered = [] {
    for (const std::string& map : shippedMaps())
        benchmark::RegisterBenchmark(("ServerMapLoad/" + map).c_str(), BM_ServerMapLoad, map)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0);
    return true;
}();

} // namespace
