// A frame of the shipped 257 by 257 map at 640 by 480: terrain and sky box,
// drawn in full and culled to the view, from the first start position and
// from 300 m above it; and frames of a map of small tiles seen far. Needs a
// display (run under Xvfb with Mesa's software renderer for comparable
// figures).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <GL/glu.h>
#include <SDL.h>

#include "gra/Effect.h"
#include "gra/Renderer.h"
#include "gra/Skybox.h"
#include "os/Path.h"
#include "support/GlCapture.h"
#include "support/GlWindow.h"
#include "support/TempDir.h"
#include "world/Ground.h"
#include "world/World.h"
#include "world/WorldHost.h"
#include "xml/Document.h"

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

// The map's terrain, sky and fog in a world of their own, built once.
struct Scene {
    Scene()
    {
        if (std::getenv("VORTELIA_RESOURCES") == nullptr)
            setenv("VORTELIA_RESOURCES", VORTELIA_BENCH_RESOURCES, 1);
        setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        renderer = &TestSupport::CleanRenderer(640, 480);
        Gra::Effect::EffectWithID("ground_fur", L"Fur", false)->OverrideIsSupported(false);
        host = std::make_unique<Host>(renderer);
        world = std::make_unique<Game::World>(host.get(), "", "greenvale", false, 0);
        host->world = world.get();

        const std::string file = std::string(std::getenv("VORTELIA_RESOURCES")) + "/maps/greenvale/data.xml";
        mapFile = std::make_unique<OS::Path>(file.c_str());
        XML::Document document(file.c_str());
        ground = std::make_unique<Game::Ground>(world.get(), mapFile.get(),
                                                document.root->Children(L"landscape").Get(0));
        ground->loadGraphics();
        skybox = std::make_unique<Gra::Skybox>(renderer, mapFile.get(), document.root->Children(L"skybox").Get(0));
        renderer->SetFogAttributes(350, 1300, fog);
        renderer->SetShowsFog(true);
    }

    TestSupport::TempDir config;
    Gra::Renderer* renderer = nullptr;
    std::unique_ptr<Host> host;
    std::unique_ptr<Game::World> world;
    std::unique_ptr<OS::Path> mapFile;
    std::unique_ptr<Game::Ground> ground;
    std::unique_ptr<Gra::Skybox> skybox;
    const float fog[4] = {0.72f, 0.8f, 0.88f, 1};
};

Scene& scene()
{
    static Scene* s = new Scene(); // kept to the end: the window outlives every benchmark
    return *s;
}

// The first start position is (0, 23, -30), facing +x; the camera sits
// behind and above it, as the chase view does.
void BM_GroundFrame(benchmark::State& state)
{
    Scene& s = scene();
    const bool above = state.range(0) != 0, culled = state.range(1) != 0;
    // For comparison only: a far plane at the fog's end instead of the
    // renderer's (square root of 3 times further), which changes the picture
    // (sky shows where fully fogged terrain was) and so is not what the game
    // draws.
    const bool farAtFogEnd = state.range(2) != 0;
    if (farAtFogEnd) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(60.0, 640.0 / 480.0, 1.0, s.renderer->fogEnd);
        glMatrixMode(GL_MODELVIEW);
    }
    const float lift = above ? 300.0f : 0.0f;
    // Looking ahead and a little down; from above, the same heading pitched
    // down about 22 degrees.
    TestSupport::LookCamera camera(Math::Vector(-15, 30 + lift, -30),
                                   Math::Vector(60, above ? 300.0f : 20.0f, -30));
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
        TestSupport::saveBackBuffer(std::string("ground-") + (above ? "above" : "start") + (culled ? "-culled" : "-full") +
                                        (farAtFogEnd ? "-near-far-plane" : ""),
                                    640, 480);
    }
    const Game::Ground::FrameStatistics& f = s.ground->lastFrame();
    state.counters["triangles"] = double(2 * f.quads);
    state.counters["draws"] = f.drawCalls;
    state.counters["tiles"] = f.tiles;
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    s.renderer->setCamera(nullptr);
    s.ground->setCulling(true);
    if (farAtFogEnd)
        s.renderer->SetFogAttributes(s.renderer->fogStart, s.renderer->fogEnd, s.renderer->fogColor);
}
BENCHMARK(BM_GroundFrame)
    ->ArgNames({"above", "culled", "farAtFogEnd"})
    ->Args({0, 0, 0})
    ->Args({0, 1, 0})
    ->Args({1, 0, 0})
    ->Args({1, 1, 0})
    ->Args({0, 1, 1})
    ->Args({1, 1, 1})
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
        Scene& s = scene(); // the window, the world and the fur effect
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
        s.renderer->setGround(s.ground.get());
    }

    TestSupport::TempDir files;
    std::unique_ptr<OS::Path> mapFile;
    std::unique_ptr<Game::Ground> ground;
};

void BM_SmallTiles(benchmark::State& state)
{
    static SmallTiles* tiles = new SmallTiles();
    Scene& s = scene();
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
    s.renderer->setGround(s.ground.get());
    s.renderer->SetFogAttributes(350, 1300, s.fog);
}
BENCHMARK(BM_SmallTiles)
    ->ArgNames({"viewDistance", "culled"})
    ->ArgsProduct({{2000, 2560, 10240}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
