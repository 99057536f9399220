// The terrain in the test window: what a small two-layer map looks like,
// mirrored tiles and the culled face, the culled drawing against the full
// one, the GL state its draws see and leave, the loading steps' order and the
// failures of a bad landscape.
#include "GroundTestMap.h"

#include "world/Ground.h"

#include "core/Error.h"
#include "gra/Effect.h"
#include "gra/GLContext.h"
#include "os/Path.h"
#include "physic/Newton.h"
#include "support/ErrorText.h"
#include "support/GlCapture.h"
#include "support/GlWindow.h"
#include "support/MapSettings.h"
#include "xml/Document.h"
#include "xml/Element.h"
#include "xml/ElementArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using GroundTest::MapFiles;
using TestSupport::Pixel;

constexpr unsigned Width = 200, Height = 150;

const Pixel Red{200, 40, 40, 255}, Green{40, 200, 40, 255}, Blue{40, 40, 200, 255};

// One frame of the terrain alone, in the state the renderer's frame gives it.
// With fog, over a sky blue that the fog colour must not be mistaken for.
void frame(Game::Ground& ground, Gra::Camera& camera, const Math::Vector& eye, float viewDistance, bool fog = false)
{
    if (fog)
        glClearColor(0.25f, 0.45f, 0.85f, 1);
    else
        glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    camera.ApplyTransformation();
    if (fog)
        glEnable(GL_FOG);
    else
        glDisable(GL_FOG);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnableClientState(GL_NORMAL_ARRAY);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glEnable(GL_ALPHA_TEST);
    ground.render(eye, viewDistance);
    glLoadIdentity();
}

// The back-buffer pixel where the camera sees the world point.
Pixel seen(Gra::Camera& camera, float x, float y, float z)
{
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    camera.ApplyTransformation();
    GLdouble modelview[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glPopMatrix();
    GLdouble wx, wy, wz;
    gluProject(x, y, z, modelview, projection, viewport, &wx, &wy, &wz);
    return TestSupport::backBufferPixel(int(wx), int(wy));
}

class GroundTestBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        renderer = &TestSupport::CleanRenderer(Width, Height);
        GroundTest::RegisterFurEffect();
        host = std::make_unique<GroundTest::RecordingHost>(renderer);
        world = GroundTest::MakeWorld(*host);
    }
    void TearDown() override
    {
        TestSupport::keepPictureIfFailed(Width, Height);
        TestSupport::ResetRenderer(*renderer);
    }

    // A flat 5 by 5 map, cells 10 by 10, centred on the origin: cell rows 0
    // and 1 on the base (red), row 2 blending into layer 2 (blue), row 3 on
    // layer 2. Layer 1 (green) matches no point.
    XML::Element* twoLayerMap(const std::string& repeatMode)
    {
        map.picture("height.png", 5, 5, [](unsigned, unsigned) { return 0; });
        map.picture("terrain.png", 5, 5, [](unsigned i, unsigned) { return i >= 3 ? 200 : 0; });
        map.flat("red.png", Red);
        map.flat("green.png", Green);
        map.flat("blue.png", Blue);
        return map.landscape("<landscape repeatMode=\"" + repeatMode +
                             "\"><images height=\"height.png\" terrain=\"terrain.png\"/>"
                             "<scale x=\"10\" y=\"1\" z=\"10\"/><origin x=\"0.5\" y=\"0\" z=\"0.5\"/>"
                             "<texture src=\"red.png\"/>"
                             "<layer><texture src=\"green.png\"/><colorrange min=\"100\" max=\"150\"/></layer>"
                             "<layer><texture src=\"blue.png\"/><colorrange min=\"180\" max=\"255\"/></layer>"
                             "</landscape>");
    }

    // The landscape first: it writes the map file that the terrain names.
    std::unique_ptr<Game::Ground> build(XML::Element* landscape)
    {
        auto ground = std::make_unique<Game::Ground>(world.get(), map.mapFile(), landscape);
        ground->loadPhysics();
        ground->loadGraphics();
        return ground;
    }

    Gra::Renderer* renderer = nullptr;
    std::unique_ptr<GroundTest::RecordingHost> host;
    std::unique_ptr<Game::World> world;
    MapFiles map;
};

using GroundPicture = GroundTestBase;

TEST_F(GroundPicture, TwoLayersShowTheirColoursAndBlendAcrossTheCellBetween)
{
    std::unique_ptr<Game::Ground> ground = build(twoLayerMap("repeat"));
    TestSupport::LookCamera camera(Math::Vector(0, 60, 0), Math::Vector(0, 0, 0), Math::Vector(1, 0, 0));
    frame(*ground, camera, Math::Vector(0, 60, 0), 0);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // Grid row i lies at x = 10 i - 20.
    EXPECT_TRUE(TestSupport::Near(seen(camera, -15, 0, 5), Red)) << TestSupport::Describe(seen(camera, -15, 0, 5));
    EXPECT_TRUE(TestSupport::Near(seen(camera, -5, 0, -12), Red));
    EXPECT_TRUE(TestSupport::Near(seen(camera, 15, 0, 5), Blue)) << TestSupport::Describe(seen(camera, 15, 0, 5));
    EXPECT_TRUE(TestSupport::Near(seen(camera, 30, 0, 0), Pixel{0, 0, 0, 255})) << "outside the one tile";

    // Across row 2 the blue fades in from the base: alpha 0 at x = 0, 1 at 10.
    const Pixel nearBase = seen(camera, 1, 0, 3), middle = seen(camera, 5, 0, 3), nearBlue = seen(camera, 9, 0, 3);
    EXPECT_GT(nearBase.r, 160) << TestSupport::Describe(nearBase);
    EXPECT_GT(middle.r, 90) << TestSupport::Describe(middle);
    EXPECT_GT(middle.b, 90) << TestSupport::Describe(middle);
    EXPECT_LT(middle.r, 150) << TestSupport::Describe(middle);
    EXPECT_GT(nearBlue.b, 160) << TestSupport::Describe(nearBlue);
    for (const Pixel& p : {nearBase, middle, nearBlue, seen(camera, -15, 0, 5), seen(camera, 15, 0, 5)})
        EXPECT_LE(p.g, 45) << "layer 1 drawn over " << TestSupport::Describe(p);

    // One tile: base, layer 2's cells, layer 2's edges (layer 1 draws nothing).
    EXPECT_EQ(ground->lastFrame().tiles, 1u);
    EXPECT_EQ(ground->lastFrame().quads, 16u + 4u);
}

TEST_F(GroundPicture, MirroredTilesAreSeenAndTheBackFaceIsCulledAfterwards)
{
    std::unique_ptr<Game::Ground> ground = build(twoLayerMap("mirror"));
    struct Case {
        float x, z;       // the eye, above this point
        float blueX, redX; // where the tile's layer-2 row and base row show
        const char* tile;
    } cases[] = {
        // Tile (1, 0) mirrors x across x = 20: local -15 (base) lands at 55.
        {40, 0, 25, 55, "(1, 0): front faces culled"},
        // Tile (1, 1) mirrors both axes.
        {40, 40, 25, 55, "(1, 1): back faces culled"},
        {-40, 0, -55, -25, "(-1, 0): front faces culled"},
        {0, 40, 15, -15, "(0, 1): back faces culled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tile);
        TestSupport::LookCamera camera(Math::Vector(c.x, 60, c.z), Math::Vector(c.x, 0, c.z), Math::Vector(1, 0, 0));
        glCullFace(GL_BACK);
        // A view distance of 0 draws the eye's own tile alone.
        frame(*ground, camera, Math::Vector(c.x, 60, c.z), 0);
        EXPECT_EQ(ground->lastFrame().tiles, 1u);
        EXPECT_TRUE(TestSupport::Near(seen(camera, c.blueX, 0, c.z + 3), Blue))
            << TestSupport::Describe(seen(camera, c.blueX, 0, c.z + 3));
        EXPECT_TRUE(TestSupport::Near(seen(camera, c.redX, 0, c.z + 3), Red))
            << TestSupport::Describe(seen(camera, c.redX, 0, c.z + 3));
        GLint culled = 0;
        glGetIntegerv(GL_CULL_FACE_MODE, &culled);
        EXPECT_EQ(culled, GL_BACK);
    }
}

TEST_F(GroundPicture, RepeatedTilesRepeatUnmirroredAndLeaveTheCulledFaceAlone)
{
    std::unique_ptr<Game::Ground> ground = build(twoLayerMap("repeat"));
    TestSupport::LookCamera camera(Math::Vector(40, 60, 0), Math::Vector(40, 0, 0), Math::Vector(1, 0, 0));
    frame(*ground, camera, Math::Vector(40, 60, 0), 0);
    // Tile (1, 0) is the tile moved by 40: its base row starts at x = 20.
    EXPECT_TRUE(TestSupport::Near(seen(camera, 25, 0, 3), Red)) << TestSupport::Describe(seen(camera, 25, 0, 3));
    EXPECT_TRUE(TestSupport::Near(seen(camera, 55, 0, 3), Blue)) << TestSupport::Describe(seen(camera, 55, 0, 3));

    // With the front face culled the terrain (seen from above) vanishes:
    // repeat mode never changes the culled face while it draws.
    glCullFace(GL_FRONT);
    frame(*ground, camera, Math::Vector(40, 60, 0), 0);
    EXPECT_TRUE(TestSupport::Near(seen(camera, 25, 0, 3), Pixel{0, 0, 0, 255}))
        << TestSupport::Describe(seen(camera, 25, 0, 3));
    GLint culled = 0;
    glGetIntegerv(GL_CULL_FACE_MODE, &culled);
    EXPECT_EQ(culled, GL_BACK);
}

TEST_F(GroundPicture, BadEyesAndDistancesDrawNoTileAndHugeDistancesStayBounded)
{
    std::unique_ptr<Game::Ground> ground = build(twoLayerMap("mirror"));
    TestSupport::LookCamera camera(Math::Vector(0, 60, 0), Math::Vector(0, 0, 0), Math::Vector(1, 0, 0));
    const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
    struct Case {
        Math::Vector eye;
        float distance;
    } none[] = {{{nan, 60, 0}, 100}, {{0, 60, inf}, 100}, {{0, 60, 0}, nan}, {{0, 60, 0}, inf}, {{0, 60, 0}, -5}};
    for (const Case& c : none) {
        frame(*ground, camera, c.eye, c.distance);
        EXPECT_EQ(ground->lastFrame().tiles, 0u);
        EXPECT_EQ(ground->lastFrame().drawCalls, 0u);
    }
    // Tiles of 40 m seen to 100 km: the loop stops at its bound per axis.
    ground->setCulling(false);
    frame(*ground, camera, Math::Vector(0, 60, 0), 1e5f);
    EXPECT_EQ(ground->lastFrame().tiles, unsigned(Game::GroundGrid::MaxTilesPerAxis * Game::GroundGrid::MaxTilesPerAxis));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GroundPicture, ATileOfManyChunksIsRepeatedOnlyAsOftenAsAFrameAllows)
{
    // 129 by 129 points 1 cm apart: 16 chunks along each axis in a tile of
    // 1.28 m, seen to 2000 m. Repeated as often as one-chunk tiles would be,
    // a frame drew 128 by 128 copies of the whole grid.
    map.picture("height.png", 129, 129, [](unsigned i, unsigned j) { return int((7 * i + 3 * j) % 256); });
    map.picture("terrain.png", 129, 129, [](unsigned, unsigned) { return 0; });
    map.flat("red.png", Red);
    std::unique_ptr<Game::Ground> ground =
        build(map.landscape("<landscape repeatMode=\"mirror\"><images height=\"height.png\" terrain=\"terrain.png\"/>"
                            "<scale x=\"0.01\" y=\"1\" z=\"0.01\"/><origin x=\"0.5\" y=\"0\" z=\"0.5\"/>"
                            "<texture src=\"red.png\"/></landscape>"));
    const long cap = Game::GroundGrid::TileCap(16);
    EXPECT_EQ(cap, Game::GroundGrid::MinTilesPerAxis);
    TestSupport::LookCamera camera(Math::Vector(0, 3, 0), Math::Vector(5, 0, 0));
    for (bool culled : {false, true}) {
        SCOPED_TRACE(culled ? "culled" : "full");
        ground->setCulling(culled);
        frame(*ground, camera, Math::Vector(0, 3, 0), 2000);
        EXPECT_LE(ground->lastFrame().tiles, unsigned(cap * cap));
        EXPECT_LE(ground->lastFrame().quads, (unsigned long)(cap * cap) * 128 * 128);
        if (!culled) {
            EXPECT_EQ(ground->lastFrame().tiles, unsigned(cap * cap));
        }
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A bumpy map of 65 by 65 points, 8 m cells, with three layers by height.
XML::Element* bumpyMap(MapFiles& map, const std::string& repeatMode)
{
    auto height = [](unsigned i, unsigned j) {
        const double v = 0.5 + 0.3 * std::sin(i * 0.21) * std::cos(j * 0.17) + 0.2 * std::sin((i + 2 * j) * 0.05);
        return int(std::lround(255 * std::min(1.0, std::max(0.0, v))));
    };
    map.picture("height.png", 65, 65, height);
    map.picture("terrain.png", 65, 65, height);
    map.flat("base.png", Pixel{90, 140, 60, 255});
    map.flat("sand.png", Pixel{210, 190, 120, 255});
    map.flat("rock.png", Pixel{120, 110, 100, 255});
    map.flat("snow.png", Pixel{240, 240, 250, 255});
    return map.landscape("<landscape repeatMode=\"" + repeatMode +
                         "\"><images height=\"height.png\" terrain=\"terrain.png\"/>"
                         "<scale x=\"8\" y=\"120\" z=\"8\"/><origin x=\"0.5\" y=\"0\" z=\"0.5\"/>"
                         "<texture src=\"base.png\"/>"
                         "<layer><texture src=\"sand.png\"/><colorrange min=\"60\" max=\"110\"/></layer>"
                         "<layer><texture src=\"rock.png\"/><colorrange min=\"140\" max=\"190\"/></layer>"
                         "<layer><texture src=\"snow.png\"/><colorrange min=\"170\" max=\"255\"/></layer>"
                         "</landscape>");
}

struct View {
    Math::Vector eye, target;
    const char* what;
};

// Draws every view culled and in full and compares the pictures pixel by
// pixel; returns the quads each submitted, summed over the views. With fog
// on (the renderer's fog) and its colour given, each view must also show
// terrain wholly in fog, which the culled drawing draws in that colour alone.
void compareCulledWithFull(Game::Ground& ground, const std::vector<View>& views, float viewDistance,
                           unsigned long& culledQuads, unsigned long& fullQuads, bool fog = false,
                           const Pixel* fogPixel = nullptr)
{
    culledQuads = fullQuads = 0;
    for (const View& v : views) {
        SCOPED_TRACE(v.what);
        TestSupport::LookCamera camera(v.eye, v.target);
        ground.setCulling(false);
        frame(ground, camera, v.eye, viewDistance, fog);
        const std::vector<Pixel> full = TestSupport::backBuffer(Width, Height);
        fullQuads += ground.lastFrame().quads;
        // Twice, so that a state the first culled frame leaves behind shows.
        ground.setCulling(true);
        frame(ground, camera, v.eye, viewDistance, fog);
        frame(ground, camera, v.eye, viewDistance, fog);
        const std::vector<Pixel> culled = TestSupport::backBuffer(Width, Height);
        culledQuads += ground.lastFrame().quads;
        EXPECT_LE(ground.lastFrame().quads, fullQuads);

        unsigned differing = 0, lit = 0, fogged = 0;
        for (std::size_t k = 0; k < full.size(); ++k) {
            differing += full[k].r != culled[k].r || full[k].g != culled[k].g || full[k].b != culled[k].b;
            lit += full[k].r + full[k].g + full[k].b > 0;
            fogged += fogPixel != nullptr && full[k].r == fogPixel->r && full[k].g == fogPixel->g &&
                      full[k].b == fogPixel->b;
        }
        EXPECT_EQ(differing, 0u);
        EXPECT_GT(lit, full.size() / 4) << "the view shows too little terrain to compare";
        if (fogPixel != nullptr) {
            EXPECT_GT(fogged, full.size() / 100) << "the view shows too little terrain wholly in fog";
        }
        if (differing != 0)
            TestSupport::saveBackBuffer(std::string("ground-culled-") + v.what + (fog ? "-fog" : ""), Width,
                                        Height);
    }
    glDisable(GL_FOG);
}

TEST_F(GroundPicture, CulledDrawingGivesTheSamePixelsAsTheFullDrawing)
{
    for (const char* mode : {"mirror", "repeat"}) {
        SCOPED_TRACE(mode);
        MapFiles bumpy;
        XML::Element* landscape = bumpyMap(bumpy, mode);
        auto ground = std::make_unique<Game::Ground>(world.get(), bumpy.mapFile(), landscape);
        ground->loadPhysics();
        ground->loadGraphics();
        // Fog's end gives the view distance and the far plane, 1.73 times it.
        const float fogColour[4] = {0, 0, 0, 1};
        renderer->SetFogAttributes(300, 500, fogColour);
        renderer->SetShowsFog(false);
        const float d = renderer->viewDistance;
        ASSERT_GT(d, 800.0f);
        // The tile is 512 m wide and its edges lie at x, z = 256 + 512 k.
        const std::vector<View> views = {
            {{0, 70, 0}, {300, 55, 120}, "on the ground"},
            {{20, 300, 20}, {200, 0, 160}, "300 m above, looking down"},
            {{256, 90, -300}, {256, 60, 400}, "along a tile edge"},
            {{700, 140, 640}, {1100, 40, 900}, "into the mirrored tiles"},
            {{-300, 60, 100}, {-900, 70, -500}, "away over the negative tiles"},
        };
        unsigned long culledQuads = 0, fullQuads = 0;
        compareCulledWithFull(*ground, views, d, culledQuads, fullQuads);
        EXPECT_LT(culledQuads * 2, fullQuads) << "culling should leave out most of what is off screen";

        // In a grey fog: what lies wholly beyond its end is drawn in its
        // colour alone, untextured, and must still match to the pixel.
        const float grey[4] = {0.6f, 0.62f, 0.64f, 1};
        renderer->SetFogAttributes(150, 300, grey);
        const std::vector<View> foggy = {
            {{0, 70, 0}, {300, 55, 120}, "on the ground in fog"},
            {{20, 300, 20}, {200, 0, 160}, "300 m above in fog"},
            {{256, 90, -300}, {256, 60, 400}, "along a tile edge in fog"},
            {{700, 140, 640}, {1100, 40, 900}, "into the mirrored tiles in fog"},
        };
        const Pixel greyPixel{153, 158, 163, 255};
        compareCulledWithFull(*ground, foggy, renderer->viewDistance, culledQuads, fullQuads, true, &greyPixel);
        renderer->SetFogAttributes(300, 500, fogColour);
    }
}

TEST_F(GroundPicture, ATranslucentTexelKeepsTheAlphaTestAndTheFogHasNoShortcut)
{
    // Three texels in four of the base texture are clear, so that the alpha
    // test discards its fragments near and far (its smaller mipmaps average
    // to alpha 1/4) and the background shows through, in fog as well: the
    // culled drawing must keep the test and draw those chunks textured.
    MapFiles bumpy;
    XML::Element* landscape = bumpyMap(bumpy, "repeat");
    std::vector<std::uint8_t> rgba;
    for (unsigned i = 0; i < 8; ++i)
        for (unsigned j = 0; j < 8; ++j)
            rgba.insert(rgba.end(), {90, 140, 60, std::uint8_t(i % 2 == 1 && j % 2 == 1 ? 255 : 0)});
    TestSupport::writePng(bumpy.dir() + "/base.png", 8, 8, rgba);
    auto ground = std::make_unique<Game::Ground>(world.get(), bumpy.mapFile(), landscape);
    ground->loadGraphics();
    const float grey[4] = {0.6f, 0.62f, 0.64f, 1};
    renderer->SetFogAttributes(150, 300, grey);
    const std::vector<View> views = {{{0, 70, 0}, {300, 55, 120}, "on the ground in fog"}};
    unsigned long culledQuads = 0, fullQuads = 0;
    compareCulledWithFull(*ground, views, renderer->viewDistance, culledQuads, fullQuads, true);
}

TEST_F(GroundPicture, CulledDrawingOfTheShippedMapMatchesFromItsStart)
{
    const char* resources = std::getenv("VORTELIA_RESOURCES");
    ASSERT_NE(resources, nullptr);
    const std::string file = std::string(resources) + "/maps/greenvale/data.xml";
    XML::Document document(file.c_str());
    OS::Path mapFile(file.c_str());
    Game::Ground ground(world.get(), &mapFile, document.root->Children(L"landscape").Get(0));
    ground.loadPhysics();
    ground.loadGraphics();
    const float fogColour[4] = {0.72f, 0.8f, 0.88f, 1};
    renderer->SetFogAttributes(350, 1300, fogColour);
    renderer->SetShowsFog(false);
    const std::vector<View> views = {
        {{0, 30, -10}, {0, 18, -120}, "the first start position"},
        {{0, 330, -10}, {0, 200, -400}, "300 m above the start"},
    };
    unsigned long culledQuads = 0, fullQuads = 0;
    compareCulledWithFull(ground, views, renderer->viewDistance, culledQuads, fullQuads);
    EXPECT_LT(culledQuads * 3, fullQuads);

    // With the map's fog on, as the game draws it, and from the benchmark's
    // eyes. On the ground the hills hide most of what lies beyond the fog;
    // from above it shows.
    const std::vector<View> onTheGround = {
        {{0, 30, -10}, {0, 18, -120}, "the first start position in fog"},
        {{-15, 30, -30}, {60, 20, -30}, "behind the start, facing +x, in fog"},
    };
    compareCulledWithFull(ground, onTheGround, renderer->viewDistance, culledQuads, fullQuads, true);
    EXPECT_LT(culledQuads * 3, fullQuads);
    // What fog hides wholly is drawn once, and only where the nearer
    // terrain leaves it a chance to be seen: far less than without fog.
    unsigned long plainQuads = 0;
    compareCulledWithFull(ground, onTheGround, renderer->viewDistance, plainQuads, fullQuads);
    EXPECT_LT(culledQuads * 2, plainQuads);
    const std::vector<View> above = {
        {{-15, 330, -30}, {60, 300, -30}, "300 m above, in fog"},
        {{0, 330, -10}, {0, 200, -400}, "300 m above the start, in fog"},
    };
    const Pixel fogPixel{184, 204, 224, 255};
    compareCulledWithFull(ground, above, renderer->viewDistance, culledQuads, fullQuads, true, &fogPixel);
    EXPECT_LT(culledQuads * 3, fullQuads);
}

TEST_F(GroundPicture, EachShippedMapMatchesFromTheChaseCameraNearTheGroundAnd300MetresUp)
{
    // The eyes of the benchmarks: a level helicopter held 10 m and 300 m
    // above the first start position, seen 10 up and 15 back, in the map's
    // own fog.
    const char* resources = std::getenv("VORTELIA_RESOURCES");
    ASSERT_NE(resources, nullptr);
    for (const char* mapId : {"greenvale", "highlands"}) {
        SCOPED_TRACE(mapId);
        const std::string file = std::string(resources) + "/maps/" + mapId + "/data.xml";
        XML::Document document(file.c_str());
        OS::Path mapFile(file.c_str());
        Game::Ground ground(world.get(), &mapFile, document.root->Children(L"landscape").Get(0));
        ground.loadGraphics();
        const TestSupport::MapSettings map(document.root);
        renderer->SetFogAttributes(map.fogBegin, map.fogEnd, map.fogColour);
        std::vector<View> views;
        for (float above : {10.0f, 300.0f})
            views.push_back(View{map.ChaseEye(above), map.Held(above),
                                 above < 100 ? "10 m above the start" : "300 m above the start"});
        unsigned long culledQuads = 0, fullQuads = 0;
        compareCulledWithFull(ground, views, renderer->viewDistance, culledQuads, fullQuads, true);
        EXPECT_LT(culledQuads * 3, fullQuads);
    }
}

// ---- The GL state of the terrain's draws and after them -------------------------

// What every ranged draw of the terrain sees: whether it textures, and for
// each client array whether it is on and the buffer it fetches from.
struct DrawSeen {
    bool texturing = false;
    bool on[4] = {false, false, false, false}; // vertex, texture coordinate, normal, colour
    GLint buffer[4] = {0, 0, 0, 0};
};
const GLenum ArrayNames[4] = {GL_VERTEX_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY};
const char* const ArrayWords[4] = {"vertex", "texture-coordinate", "normal", "colour"};

std::vector<DrawSeen>* drawsSeen = nullptr;
PFNGLDRAWRANGEELEMENTSEXTPROC realDrawRange = nullptr;

void APIENTRY recordingDrawRange(GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type,
                                 const GLvoid* indices)
{
    static const GLenum bindings[4] = {GL_VERTEX_ARRAY_BUFFER_BINDING, GL_TEXTURE_COORD_ARRAY_BUFFER_BINDING,
                                       GL_NORMAL_ARRAY_BUFFER_BINDING, GL_COLOR_ARRAY_BUFFER_BINDING};
    DrawSeen seen;
    seen.texturing = glIsEnabled(GL_TEXTURE_2D);
    for (int a = 0; a < 4; ++a) {
        seen.on[a] = glIsEnabled(ArrayNames[a]);
        glGetIntegerv(bindings[a], &seen.buffer[a]);
    }
    drawsSeen->push_back(seen);
    realDrawRange(mode, start, end, count, type, indices);
}

// Routes the terrain's ranged draws through the recorder while it lives.
class DrawRecorder {
public:
    DrawRecorder()
    {
        realDrawRange = Gra::GL().DrawRangeElementsEXT;
        drawsSeen = &draws;
        Gra::GL().DrawRangeElementsEXT = recordingDrawRange;
    }
    ~DrawRecorder()
    {
        Gra::GL().DrawRangeElementsEXT = realDrawRange;
        drawsSeen = nullptr;
    }
    DrawRecorder(const DrawRecorder&) = delete;
    DrawRecorder& operator=(const DrawRecorder&) = delete;

    std::vector<DrawSeen> draws;
};

using GroundDrawState = GroundTestBase;

TEST_F(GroundDrawState, EveryDrawFetchesOnlyTheTerrainsOwnArraysAndTheFrameLeavesTheStateItWasGiven)
{
    MapFiles bumpy;
    XML::Element* landscape = bumpyMap(bumpy, "mirror");
    auto ground = std::make_unique<Game::Ground>(world.get(), bumpy.mapFile(), landscape);
    ground->loadGraphics();
    ASSERT_NE(Gra::GL().DrawRangeElementsEXT, nullptr);
    // The far plane well beyond the terrain; fog's end as each case sets it.
    const float grey[4] = {0.6f, 0.62f, 0.64f, 1};
    renderer->SetFogAttributes(300, 500, grey);

    // Whatever drew last (a model, the overlays) leaves its own small buffer
    // behind every array pointer.
    unsigned stranger = 0;
    const float few[12] = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
    Gra::UploadStaticBuffer(GL_ARRAY_BUFFER_ARB, stranger, sizeof few, few);

    std::vector<GLint> own = {GLint(ground->vertexBuffer), GLint(ground->texCoordBuffer),
                              GLint(ground->normalBuffer)};
    for (const Game::Ground::Layer& layer : ground->GetLayers())
        if (layer.edgeColourBuffer != 0)
            own.push_back(GLint(layer.edgeColourBuffer));

    struct Case {
        View view;
        float fogEnd;
        bool allInFog; // every chunk the view holds lies beyond fog's end
    } cases[] = {
        {{{20, 330, 20}, {200, 0, 160}, "300 m above, all of it beyond fog's end"}, 100, true},
        {{{0, 70, 0}, {300, 55, 120}, "on the ground, the far part beyond fog's end"}, 300, false},
        {{{0, 70, 0}, {300, 55, 120}, "on the ground without fog"}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view.what);
        glFogf(GL_FOG_START, 0.5f * c.fogEnd);
        glFogf(GL_FOG_END, c.fogEnd);
        TestSupport::LookCamera camera(c.view.eye, c.view.target);
        for (int frameNumber = 0; frameNumber < 2; ++frameNumber) {
            Gra::GL().BindBufferARB(GL_ARRAY_BUFFER_ARB, stranger);
            glVertexPointer(3, GL_FLOAT, 0, nullptr);
            glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
            glNormalPointer(GL_FLOAT, 0, nullptr);
            glColorPointer(4, GL_UNSIGNED_BYTE, 0, nullptr);
            Gra::GL().BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
            glEnable(GL_TEXTURE_2D);
            glEnableClientState(GL_VERTEX_ARRAY);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glDisableClientState(GL_COLOR_ARRAY);
            glColor4f(1, 1, 1, 1);

            DrawRecorder recorder;
            frame(*ground, camera, c.view.eye, renderer->viewDistance, c.fogEnd > 0);
            ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            ASSERT_FALSE(recorder.draws.empty());

            unsigned fogOnly = 0;
            for (const DrawSeen& d : recorder.draws) {
                fogOnly += !d.texturing;
                // A textured draw fetches positions, texture coordinates and
                // normals, and colours where it blends; one in the fog colour
                // alone fetches positions only.
                EXPECT_TRUE(d.on[0]);
                EXPECT_EQ(d.on[1], d.texturing);
                EXPECT_EQ(d.on[2], d.texturing);
                for (int a = 0; a < 4; ++a) {
                    const bool owned = std::find(own.begin(), own.end(), d.buffer[a]) != own.end();
                    EXPECT_TRUE(!d.on[a] || owned)
                        << "the " << ArrayWords[a] << " array fetches from buffer " << d.buffer[a]
                        << (d.texturing ? " in a textured draw" : " in a draw in the fog colour");
                }
            }
            if (c.allInFog)
                EXPECT_EQ(fogOnly, recorder.draws.size()) << "the view should lie wholly beyond fog's end";
            else if (c.fogEnd > 0)
                EXPECT_GT(fogOnly, 0u) << "the view should reach beyond fog's end";
            else
                EXPECT_EQ(fogOnly, 0u);

            // The state between frames: the frame finds it and leaves it.
            EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
            EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
            EXPECT_TRUE(glIsEnabled(GL_NORMAL_ARRAY));
            EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
            EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
            EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
            EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
            EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
            EXPECT_FALSE(glIsEnabled(GL_BLEND));
            GLint culled = 0;
            glGetIntegerv(GL_CULL_FACE_MODE, &culled);
            EXPECT_EQ(culled, GL_BACK);
            float colour[4] = {0, 0, 0, 0};
            glGetFloatv(GL_CURRENT_COLOR, colour);
            EXPECT_EQ(colour[3], 1.0f);
        }
    }
    glDisable(GL_FOG);
    Gra::GL().DeleteBuffersARB(1, &stranger);
}

// ---- Loading steps and their order --------------------------------------------

using GroundLoading = GroundTestBase;

TEST_F(GroundLoading, TheLaterStepFreesTheGridWhicheverComesFirst)
{
    for (bool physicsFirst : {true, false}) {
        SCOPED_TRACE(physicsFirst ? "physics first" : "graphics first");
        XML::Element* landscape = twoLayerMap("repeat");
        auto ground = std::make_unique<Game::Ground>(world.get(), map.mapFile(), landscape);
        ASSERT_NE(ground->GetLoadingInformation(), nullptr);
        EXPECT_FALSE(ground->GetLoadingInformation()->physicsDone);
        EXPECT_EQ(ground->GetLoadingInformation()->cells.size(), 16u);
        EXPECT_EQ(renderer->ground, nullptr);
        if (physicsFirst) {
            ground->loadPhysics();
            ASSERT_NE(ground->GetLoadingInformation(), nullptr);
            EXPECT_TRUE(ground->GetLoadingInformation()->physicsDone);
            ground->loadGraphics();
        } else {
            ground->loadGraphics();
            ASSERT_NE(ground->GetLoadingInformation(), nullptr);
            EXPECT_TRUE(ground->GetLoadingInformation()->graphicsDone);
            EXPECT_TRUE(ground->GetLoadingInformation()->positions.empty());
            EXPECT_EQ(renderer->ground, ground.get());
            ground->loadPhysics();
        }
        EXPECT_EQ(ground->GetLoadingInformation(), nullptr);
        EXPECT_EQ(renderer->ground, ground.get());
        NewtonBody* body = ground->GetBody();
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(NewtonBodyGetUserData(body), ground.get());
        float matrix[16];
        NewtonBodyGetMatrix(body, matrix);
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(matrix[k], k % 5 == 0 ? 1.0f : 0.0f);
        float mass = -1, ixx, iyy, izz;
        NewtonBodyGetMassMatrix(body, &mass, &ixx, &iyy, &izz);
        EXPECT_EQ(mass, 0.0f);

        // Again, with the grid gone: nothing changes and nothing breaks.
        const int bodies = NewtonWorldGetBodyCount(world->GetPhysicsWorld());
        ground->loadPhysics();
        ground->loadGraphics();
        EXPECT_EQ(ground->GetBody(), body);
        EXPECT_EQ(NewtonWorldGetBodyCount(world->GetPhysicsWorld()), bodies);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

        ground.reset();
        EXPECT_EQ(renderer->ground, nullptr);
        EXPECT_EQ(NewtonWorldGetBodyCount(world->GetPhysicsWorld()), bodies - 1);
    }
}

TEST_F(GroundLoading, GraphicsTwiceBeforePhysicsBuildsOnceAndKeepsTheGridForPhysics)
{
    XML::Element* landscape = twoLayerMap("repeat");
    auto ground = std::make_unique<Game::Ground>(world.get(), map.mapFile(), landscape);
    ground->loadGraphics();
    const unsigned vertexBuffer = ground->vertexBuffer, baseCount = ground->GetBaseIndexCount();
    ground->loadGraphics();
    EXPECT_EQ(ground->vertexBuffer, vertexBuffer);
    EXPECT_EQ(ground->GetBaseIndexCount(), baseCount);
    ASSERT_NE(ground->GetLoadingInformation(), nullptr);
    EXPECT_EQ(ground->GetLoadingInformation()->cells.size(), 16u);
    ground->loadPhysics();
    EXPECT_NE(ground->GetBody(), nullptr);
    EXPECT_EQ(ground->GetLoadingInformation(), nullptr);
}

TEST_F(GroundLoading, FurShellsRegisterOnlyWhenTheEffectIsSupportedAndLeaveWithTheTerrain)
{
    GroundTest::RegisterFurEffect(true);
    {
        XML::Element* landscape = twoLayerMap("repeat");
        Game::Ground ground(world.get(), map.mapFile(), landscape);
        EXPECT_TRUE(ground.IsFurLayerAttached());
        EXPECT_EQ(renderer->alphaMeshes.size(), 1u);
    }
    EXPECT_TRUE(renderer->alphaMeshes.empty());
    GroundTest::RegisterFurEffect(false);
    XML::Element* landscape = twoLayerMap("repeat");
    Game::Ground ground(world.get(), map.mapFile(), landscape);
    EXPECT_FALSE(ground.IsFurLayerAttached());
    EXPECT_TRUE(renderer->alphaMeshes.empty());
}

// ---- A bad landscape -------------------------------------------------------------

using GroundFailure = GroundTestBase;

TEST_F(GroundFailure, ABadLandscapeRaisesItsErrorUnderTheMapContextAndLeavesNothingBehind)
{
    GroundTest::RegisterFurEffect(true);
    const std::string good = "<images height=\"h.png\" terrain=\"t.png\"/><texture src=\"red.png\"/>";
    struct Case {
        std::string landscape;
        unsigned side, otherSide; // of the height map
        std::string message;
    } cases[] = {
        {"<landscape>" + good + "</landscape>", 5, 5, "Invalid landscape repeat mode"},
        {"<landscape repeatMode=\"tile\">" + good + "</landscape>", 5, 5, "Invalid landscape repeat mode"},
        {"<landscape repeatMode=\"Mirror\">" + good + "</landscape>", 5, 5, "Invalid landscape repeat mode"},
        {"<landscape repeatMode=\"repeat\">" + good + "</landscape>", 1, 1, "Height map is smaller than 2 by 2 pixels"},
        {"<landscape repeatMode=\"repeat\">" + good + "</landscape>", 5, 4, "Height map is not square: 5 by 4 pixels"},
        {"<landscape repeatMode=\"repeat\">" + good + "</landscape>", 1026, 1026,
         "Height map is larger than 1025 by 1025 pixels"},
        {"<landscape repeatMode=\"repeat\">" + good + "<scale x=\"0\"/></landscape>", 5, 5,
         "Landscape scale x and z have to be finite and greater than 0"},
        {"<landscape repeatMode=\"repeat\">" + good + "<scale z=\"-4\"/></landscape>", 5, 5,
         "Landscape scale x and z have to be finite and greater than 0"},
        {"<landscape repeatMode=\"repeat\">" + good + "<scale x=\"inf\"/></landscape>", 5, 5,
         "Landscape scale x and z have to be finite and greater than 0"},
    };
    map.flat("red.png", Red);
    map.picture("t.png", 5, 5, [](unsigned, unsigned) { return 0; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message + " / " + c.landscape);
        map.picture("h.png", c.side, c.otherSide, [](unsigned, unsigned) { return 7; });
        XML::Element* landscape = map.landscape(c.landscape);
        const std::string text =
            TestSupport::errorTextOf([&] { Game::Ground ground(world.get(), map.mapFile(), landscape); });
        EXPECT_TRUE(TestSupport::errorTextIs(
            text, {"Loading map file " + std::string(map.mapFile()->CString()) + " - landscape"}, c.message));
        EXPECT_EQ(renderer->ground, nullptr);
        EXPECT_TRUE(renderer->alphaMeshes.empty());
    }
    // Every context line was popped again.
    EXPECT_TRUE(TestSupport::errorTextIs(TestSupport::errorTextOf([] { throw VT_ERROR("after"); }),
                                         "tests/world/GroundDrawTest.cpp", {}, "after"));
}

TEST_F(GroundFailure, ALayerIsReadUnderItsNumberAndMustBeALayer)
{
    map.flat("red.png", Red);
    map.picture("h.png", 3, 3, [](unsigned, unsigned) { return 0; });
    map.picture("t.png", 3, 3, [](unsigned, unsigned) { return 0; });
    XML::Element* landscape = map.landscape(
        "<landscape repeatMode=\"repeat\"><images height=\"h.png\" terrain=\"t.png\"/><texture src=\"red.png\"/>"
        "<layer><texture src=\"red.png\"/></layer><layer><texture src=\"missing.png\"/></layer></landscape>");
    const std::string text =
        TestSupport::errorTextOf([&] { Game::Ground ground(world.get(), map.mapFile(), landscape); });
    const std::string context = "Loading map file " + std::string(map.mapFile()->CString()) + " - landscape";
    EXPECT_NE(text.find(context + ":\n\tReading layer 1:\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Reading layer 0"), std::string::npos) << text;

    XML::Element* notALayer = landscape->Children(L"texture").Get(0);
    EXPECT_TRUE(TestSupport::errorTextIs(TestSupport::errorTextOf([&] {
                                             Game::Ground::Layer layer(map.mapFile(), *notALayer, world.get(), 1);
                                         }),
                                         "src/world/Ground.cpp", {}, "Not a layer element"));
}

TEST_F(GroundFailure, WithoutTheFurEffectTheTerrainRefusesToLoad)
{
    XML::Element* landscape = twoLayerMap("repeat");
    auto& effects = Gra::Effect::GetAllEffects();
    auto found = effects.find("ground_fur");
    ASSERT_NE(found, effects.end());
    Gra::Effect* fur = found->second;
    effects.erase(found);
    const std::string text =
        TestSupport::errorTextOf([&] { Game::Ground ground(world.get(), map.mapFile(), landscape); });
    effects["ground_fur"] = fur;
    EXPECT_TRUE(TestSupport::errorTextIs(
        text, "src/world/GroundFur.cpp", {"Loading map file " + std::string(map.mapFile()->CString()) + " - landscape"},
        "Fur effect has to be set up prior to using ground!"));
}

} // namespace
