// Frames of the terrain and sky box of each shipped map at 640 by 480, drawn
// in full and culled to the view, from the chase camera's eye over the
// map's first start position: 10 m above the start and 300 m above it, the
// eyes of bench_shell's segments. And frames of a map of small tiles seen
// far. Needs a display (run under Xvfb with Mesa's software renderer for
// comparable figures).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <SDL.h>

#include "core/Math.h"
#include "gra/Effect.h"
#include "gra/Renderer.h"
#include "gra/Skybox.h"
#include "os/Path.h"
#include "support/GlCapture.h"
#include "support/GlWindow.h"
#include "support/MapSettings.h"
#include "support/TempDir.h"
#include "world/Ground.h"
#include "world/World.h"
#include "world/WorldHost.h"
#include "xml/Document.h"
#include "xml/Element.h"
#include "xml/ElementArray.h"

namespace {

class Host : public Game::WorldHost {
public:
    explicit Host(Gra::Renderer* r) : renderer(r) {}
    Gra::Renderer* GetRenderer() override { return renderer; }
    Game::World* GetWorld() override { return world; }
    void OpenMenu() override {}
    void ShowGameEndingMessage(const std::wstring&, const std::wstring&) override {}
    Gra::Renderer* renderer;
    Game::World* world = nullptr;
};

// The window, built once and kept to the end: it outlives every benchmark.
Gra::Renderer& window()
{
    static Gra::Renderer* renderer = [] {
        static TestSupport::TempDir config;
        if (std::getenv("VORTELIA_RESOURCES") == nullptr)
            setenv("VORTELIA_RESOURCES", VORTELIA_BENCH_RESOURCES, 1);
        setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        Gra::Renderer* r = &TestSupport::CleanRenderer(640, 480);
        Gra::Effect::EffectWithID("ground_fur", L"Fur", false)->OverrideIsSupported(false);
        return r;
    }();
    return *renderer;
}

// One map's terrain, sky, fog and first start position, in a world of their
// own, built once.
struct Scene {
    explicit Scene(const std::string& mapId) : renderer(&window())
    {
        host = std::make_unique<Host>(renderer);
        world = std::make_unique<Game::World>(host.get(), "", mapId, false, 0);
        host->world = world.get();

        const std::string file = std::string(std::getenv("VORTELIA_RESOURCES")) + "/maps/" + mapId + "/data.xml";
        mapFile = std::make_unique<OS::Path>(file.c_str());
        XML::Document document(file.c_str());
        ground = std::make_unique<Game::Ground>(world.get(), mapFile.get(),
                                                document.root->Children(L"landscape").Get(0));
        ground->loadGraphics();
        skybox = std::make_unique<Gra::Skybox>(renderer, mapFile.get(), document.root->Children(L"skybox").Get(0));
        map = std::make_unique<TestSupport::MapSettings>(document.root);
    }

    // Makes this map the one the renderer draws.
    void show()
    {
        renderer->setGround(ground.get());
        renderer->setSkybox(skybox.get());
        renderer->SetFogAttributes(map->fogBegin, map->fogEnd, map->fogColour);
        renderer->SetShowsFog(true);
    }

    Gra::Renderer* renderer;
    std::unique_ptr<Host> host;
    std::unique_ptr<Game::World> world;
    std::unique_ptr<OS::Path> mapFile;
    std::unique_ptr<Game::Ground> ground;
    std::unique_ptr<Gra::Skybox> skybox;
    std::unique_ptr<TestSupport::MapSettings> map;
};

Scene& scene(const std::string& mapId)
{
    static std::map<std::string, std::unique_ptr<Scene>>* scenes =
        new std::map<std::string, std::unique_ptr<Scene>>(); // kept to the end, as the window is
    std::unique_ptr<Scene>& s = (*scenes)[mapId];
    if (s == nullptr)
        s = std::make_unique<Scene>(mapId);
    return *s;
}

void BM_GroundFrame(benchmark::State& state, const std::string& mapId)
{
    Scene& s = scene(mapId);
    s.show();
    const float aboveStart = float(state.range(0));
    const bool culled = state.range(1) != 0;
    // The chase camera of a helicopter held level over the start, at rest.
    TestSupport::LookCamera camera(s.map->ChaseEye(aboveStart), s.map->Held(aboveStart));
    s.renderer->setCamera(&camera);
    s.ground->setCulling(culled);
    for (auto _ : state) {
        s.renderer->render();
        SDL_GL_SwapBuffers();
    }
    // With GROUND_BENCH_PICTURE set, one frame of each case is kept in
    // gl-pictures beside the program, to look at.
    if (std::getenv("GROUND_BENCH_PICTURE") != nullptr) {
        s.renderer->render();
        TestSupport::saveBackBuffer("ground-" + mapId + "-" + std::to_string(int(aboveStart)) + "m" +
                                        (culled ? "-culled" : "-full"),
                                    640, 480);
    }
    const Game::Ground::FrameStatistics& f = s.ground->lastFrame();
    Math::Vector eye;
    camera.GetCameraPosition(eye);
    state.counters["eye_y"] = eye.y;
    state.counters["triangles"] = double(2 * f.quads);
    state.counters["draws"] = f.drawCalls;
    state.counters["tiles"] = f.tiles;
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    s.renderer->setCamera(nullptr);
    s.ground->setCulling(true);
}
BENCHMARK_CAPTURE(BM_GroundFrame, greenvale, std::string("greenvale"))
    ->ArgNames({"aboveStart", "culled"})
    ->ArgsProduct({{10, 300}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_GroundFrame, highlands, std::string("highlands"))
    ->ArgNames({"aboveStart", "culled"})
    ->ArgsProduct({{10, 300}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A map of small tiles: 5 by 5 points 10 m apart, so 40 m tiles of 16 cells
// (one chunk each) on two textures, with the game's fog for the view
// distance (its end at the distance over the square root of 3). What the
// bound on tiles per axis costs where the tiles are small next to the view:
// 2000 m needs 101 tiles along each axis, 2560 m reaches the cap and 10240 m
// would need 513.
struct SmallTiles {
    SmallTiles()
    {
        Scene& s = scene("greenvale"); // its world serves this terrain too
        std::vector<std::uint8_t> height, terrain;
        for (unsigned i = 0; i < 5; ++i)
            for (unsigned j = 0; j < 5; ++j) {
                const std::uint8_t h = std::uint8_t((i * 37 + j * 59) % 160), t = std::uint8_t(j >= 3 ? 200 : 0);
                height.insert(height.end(), {h, 0, 0, 255});
                terrain.insert(terrain.end(), {t, 0, 0, 255});
            }
        TestSupport::writePng(files.file("height.png"), 5, 5, height);
        TestSupport::writePng(files.file("terrain.png"), 5, 5, terrain);
        TestSupport::writeFlatPng(files.file("base.png"), 8, 8, TestSupport::Pixel{90, 140, 60, 255});
        TestSupport::writeFlatPng(files.file("rock.png"), 8, 8, TestSupport::Pixel{120, 110, 100, 255});
        const std::string file = files.write(
            "data.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"3\">\n"
                        "<landscape repeatMode=\"mirror\"><images height=\"height.png\" terrain=\"terrain.png\"/>"
                        "<scale x=\"10\" y=\"30\" z=\"10\"/><origin x=\"0.5\" y=\"0\" z=\"0.5\"/>"
                        "<texture src=\"base.png\"/>"
                        "<layer><texture src=\"rock.png\"/><colorrange min=\"180\" max=\"255\"/></layer>"
                        "</landscape>\n</map>\n");
        mapFile = std::make_unique<OS::Path>(file.c_str());
        XML::Document document(file.c_str());
        ground = std::make_unique<Game::Ground>(s.world.get(), mapFile.get(),
                                                document.root->Children(L"landscape").Get(0));
        ground->loadGraphics();
    }

    TestSupport::TempDir files;
    std::unique_ptr<OS::Path> mapFile;
    std::unique_ptr<Game::Ground> ground;
};

void BM_SmallTiles(benchmark::State& state)
{
    static SmallTiles* tiles = new SmallTiles();
    Scene& s = scene("greenvale");
    s.show();
    const float viewDistance = float(state.range(0));
    const bool culled = state.range(1) != 0;
    const float fogEnd = viewDistance / 1.7320508f, fog[4] = {0.72f, 0.8f, 0.88f, 1};
    s.renderer->SetFogAttributes(0.3f * fogEnd, fogEnd, fog);
    s.renderer->setGround(tiles->ground.get());
    TestSupport::LookCamera camera(Math::Vector(-15, 60, -30), Math::Vector(60, 50, -30));
    s.renderer->setCamera(&camera);
    tiles->ground->setCulling(culled);
    for (auto _ : state) {
        s.renderer->render();
        SDL_GL_SwapBuffers();
    }
    const Game::Ground::FrameStatistics& f = tiles->ground->lastFrame();
    const Game::GroundGrid::TileRange across = Game::GroundGrid::Tiles(-15, 20, viewDistance, 40);
    state.counters["tiles_per_axis"] = double(across.count());
    state.counters["triangles"] = double(2 * f.quads);
    state.counters["draws"] = f.drawCalls;
    state.counters["tiles"] = f.tiles;
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    s.renderer->setCamera(nullptr);
}
BENCHMARK(BM_SmallTiles)
    ->ArgNames({"viewDistance", "culled"})
    ->ArgsProduct({{2000, 2560, 10240}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
