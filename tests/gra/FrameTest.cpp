// The frame as the registered objects see it, in a real window: the GL state
// of each pass, the order and multiplicity of the lists, the splash picture,
// and the far plane that follows the fog.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <GL/gl.h>

#include "support/GlCapture.h"
#include "support/GlWindow.h"
#include "RecordingGround.h"
#include "gra/Renderer.h"
#include "os/UserDefaults.h"

namespace {

using TestSupport::CleanRenderer;

// The GL state at one moment, copied out so that a test can check it after the frame has moved on
// to the next pass. The matrices keep GL's column order: elements 12, 13 and 14 hold the
// translation, so [14] is the shift along z.
struct GlState {
    bool depthTest, cullFace, alphaTest, blend, normalArray, vertexArray, texCoordArray, texture2D;
    GLint matrixMode, alphaFunction;
    GLfloat alphaReference;
    float modelview[16];
    float projection[16];
};

// Asks GL itself and not the renderer, so it needs a current context and must not run between
// glBegin and glEnd. The struct starts uninitialised; a field added to GlState has to be filled
// here too.
GlState currentState()
{
    GlState s;
    s.depthTest = glIsEnabled(GL_DEPTH_TEST);
    s.cullFace = glIsEnabled(GL_CULL_FACE);
    s.alphaTest = glIsEnabled(GL_ALPHA_TEST);
    s.blend = glIsEnabled(GL_BLEND);
    s.normalArray = glIsEnabled(GL_NORMAL_ARRAY);
    s.vertexArray = glIsEnabled(GL_VERTEX_ARRAY);
    s.texCoordArray = glIsEnabled(GL_TEXTURE_COORD_ARRAY);
    s.texture2D = glIsEnabled(GL_TEXTURE_2D);
    glGetIntegerv(GL_ALPHA_TEST_FUNC, &s.alphaFunction);
    glGetFloatv(GL_ALPHA_TEST_REF, &s.alphaReference);
    glGetIntegerv(GL_MATRIX_MODE, &s.matrixMode);
    glGetFloatv(GL_MODELVIEW_MATRIX, s.modelview);
    glGetFloatv(GL_PROJECTION_MATRIX, s.projection);
    return s;
}

// The diagonal of a 4 by 4 matrix is elements 0, 5, 10 and 15, which is what i % 5 == 0 picks. The
// tolerance allows for rounding.
bool isIdentity(const float* m)
{
    for (int i = 0; i < 16; ++i)
        if (std::fabs(m[i] - (i % 5 == 0 ? 1.0f : 0.0f)) > 1e-6f)
            return false;
    return true;
}

// The far plane of a perspective projection matrix.
double farPlane(const float* p)
{
    // With near plane n and far plane f, p[10] is -(f + n) / (f - n) and p[14] is -2fn / (f - n).
    // Adding 1 to p[10] leaves -2n / (f - n), so the quotient is f. For n = 1 and f = 3 that is -3
    // / (-2 + 1) = 3. When f is large, p[10] lies close to -1 and the sum loses digits, so callers
    // compare with a tolerance.
    return double(p[14]) / (double(p[10]) + 1.0);
}

// Everyone writes its name into one shared log when it is drawn.
std::vector<std::string> drawLog;

// Logs each draw but keeps just the latest snapshot: an object registered twice leaves two log
// entries and one state. It draws nothing, so the picture and the GL state stay as the renderer
// left them.
struct Recording3D : Gra::Object3D {
    explicit Recording3D(std::string n) : name(std::move(n)) {}
    void render() override
    {
        drawLog.push_back(name);
        seen = currentState();
    }
    std::string name;
    GlState seen{};
};

struct RecordingAlpha : Gra::AlphaObject {
    explicit RecordingAlpha(std::string n) : name(std::move(n)) {}
    void render() override
    {
        drawLog.push_back(name);
        seen = currentState();
    }
    std::string name;
    GlState seen{};
};

struct Recording2D : Gra::Object2D {
    explicit Recording2D(std::string n) : name(std::move(n)) {}
    void render() override
    {
        drawLog.push_back(name);
        seen = currentState();
    }
    std::string name;
    GlState seen{};
};

// Collects one time per call, so a test can tell a skipped entry from one that was stepped twice.
struct RecordingAnimated : Gra::AnimatedObject {
    explicit RecordingAnimated(std::string n) : name(std::move(n)) {}
    void animate(float seconds) override
    {
        drawLog.push_back(name);
        times.push_back(seconds);
    }
    std::string name;
    std::vector<float> times;
};

// Looks down the -z axis from (0, 0, 10).
struct TestCamera : Gra::Camera {
    void ApplyTransformation() override
    {
        drawLog.push_back("camera");
        // Taken before the translation, so it shows the matrix the renderer hands to a camera.
        // Taken afterwards, its [14] would be -10 and the identity check would fail.
        seen = currentState();
        glTranslatef(0, 0, -10);
    }
    // Has to agree with the translation above: moving the world by -10 along z puts the eye at z =
    // 10.
    void GetCameraPosition(Math::Vector& position) override { position = Math::Vector(0, 0, 10, 1); }
    GlState seen{};
};

// A flat square of one colour in the z = 0 plane, facing the camera.
struct ColouredSquare : Gra::Object3D {
    ColouredSquare(float r_, float g_, float b_, float size_) : r(r_), g(g_), b(b_), size(size_) {}
    void render() override
    {
        // With texturing on, the bound texture would tint the colour. It is switched on again
        // below because meshes are drawn with it enabled. glColor3f also sets alpha to 1, which
        // passes the alpha test of greater than 0.5.
        glDisable(GL_TEXTURE_2D);
        glColor3f(r, g, b);
        glBegin(GL_QUADS);
        // Counter-clockwise seen from +z, which is a front face under GL's default. The reverse
        // order would be culled in the mesh pass.
        glVertex3f(-size, -size, 0);
        glVertex3f(size, -size, 0);
        glVertex3f(size, size, 0);
        glVertex3f(-size, size, 0);
        glEnd();
        glEnable(GL_TEXTURE_2D);
    }
    float r, g, b, size;
};

// Gives each test an empty log and a reset renderer. The tests compare the whole log, so an entry
// or a registered object left from an earlier test would break them.
class Frame : public ::testing::Test {
protected:
    void SetUp() override
    {
        drawLog.clear();
        renderer = &CleanRenderer();
    }
    void TearDown() override
    {
        // The picture has to be kept before the reset, which changes the renderer. The objects a
        // test registered were its locals and are destroyed by now, so no frame may be rendered
        // here with the old lists.
        TestSupport::keepPictureIfFailed(renderer->width, renderer->height);
        CleanRenderer();
    }
    Gra::Renderer* renderer = nullptr;
};

TEST(Splash, FillsA512SquareCentredIn800By600)
{
    const std::vector<std::uint8_t>& picture = TestSupport::SplashPicture();
    // Rows count from the bottom and a pixel takes four bytes: (150, 50) starts at byte (50 * 800
    // + 150) * 4 = 160600.
    auto at = [&](unsigned x, unsigned y) {
        const std::uint8_t* p = &picture[(std::size_t(y) * TestSupport::splashWidth + x) * 4];
        return TestSupport::Pixel{p[0], p[1], p[2], p[3]};
    };
    // The quad runs from (144, 44) to (656, 556); its lower half is red and
    // its upper half green when the picture stands upright.
    for (auto [x, y] : {std::pair{150u, 50u}, std::pair{650u, 50u}, std::pair{400u, 200u}}) {
        TestSupport::Pixel p = at(x, y);
        EXPECT_GT(p.r, 200) << x << "," << y;
        EXPECT_LT(p.g, 50) << x << "," << y;
    }
    for (auto [x, y] : {std::pair{150u, 550u}, std::pair{650u, 550u}, std::pair{400u, 400u}}) {
        TestSupport::Pixel p = at(x, y);
        EXPECT_GT(p.g, 200) << x << "," << y;
        EXPECT_LT(p.r, 50) << x << "," << y;
    }
    // Just outside each edge: x = 140 is 4 pixels left of the quad's edge at (800 - 512) / 2 =
    // 144, and y = 40 is 4 below (600 - 512) / 2 = 44. A quad of the wrong size or place lights
    // one of these points or leaves one of the inner ones dark.
    for (auto [x, y] : {std::pair{140u, 300u}, std::pair{660u, 300u}, std::pair{400u, 40u}, std::pair{400u, 560u}}) {
        TestSupport::Pixel p = at(x, y);
        EXPECT_LT(p.r + p.g + p.b, 30) << x << "," << y;
    }
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    if (::testing::Test::HasFailure())
        TestSupport::writePng(TestSupport::ScratchDir() + "/../splash-failed.png", TestSupport::splashWidth,
                              TestSupport::splashHeight, picture);
}

TEST_F(Frame, EachPassSeesItsOwnState)
{
    TestCamera camera;
    Recording3D mesh("mesh");
    RecordingAlpha alpha("alpha");
    Recording2D overlay("overlay");
    renderer->setCamera(&camera);
    renderer->addMesh(&mesh);
    renderer->addAlphaMesh(&alpha);
    renderer->add2DObject(&overlay);

    renderer->render();

    EXPECT_EQ(drawLog, (std::vector<std::string>{"camera", "mesh", "alpha", "overlay"}));

    EXPECT_TRUE(isIdentity(camera.seen.modelview)) << "a camera multiplies onto the identity";
    EXPECT_EQ(camera.seen.matrixMode, GL_MODELVIEW);

    EXPECT_TRUE(mesh.seen.depthTest);
    EXPECT_TRUE(mesh.seen.cullFace);
    EXPECT_TRUE(mesh.seen.alphaTest);
    EXPECT_FALSE(mesh.seen.blend);
    EXPECT_TRUE(mesh.seen.normalArray && mesh.seen.vertexArray && mesh.seen.texCoordArray);
    EXPECT_FLOAT_EQ(mesh.seen.modelview[14], -10.0f) << "the view is on the modelview matrix";
    // The initial far plane, with no fog set. Half a unit of slack covers the digits lost in
    // farPlane.
    EXPECT_NEAR(farPlane(mesh.seen.projection), 2000.0, 0.5);

    EXPECT_EQ(mesh.seen.alphaFunction, GL_GREATER);
    EXPECT_FLOAT_EQ(mesh.seen.alphaReference, 0.5f);
    EXPECT_TRUE(mesh.seen.texture2D);

    EXPECT_TRUE(alpha.seen.depthTest);
    EXPECT_TRUE(alpha.seen.cullFace);
    EXPECT_FALSE(alpha.seen.alphaTest);
    EXPECT_TRUE(alpha.seen.blend);
    EXPECT_TRUE(alpha.seen.normalArray && alpha.seen.vertexArray && alpha.seen.texCoordArray);
    EXPECT_FLOAT_EQ(alpha.seen.modelview[14], -10.0f);

    EXPECT_FALSE(overlay.seen.depthTest);
    EXPECT_FALSE(overlay.seen.cullFace);
    EXPECT_FALSE(overlay.seen.normalArray);
    EXPECT_TRUE(isIdentity(overlay.seen.modelview));
    // Window pixels: x from 0 to width maps onto -1..1.
    EXPECT_NEAR(overlay.seen.projection[0], 2.0 / renderer->width, 1e-6);
    // The scale is positive, so y grows upwards in overlays. At a height of 240 it is 2 / 240,
    // about 0.0083.
    EXPECT_NEAR(overlay.seen.projection[5], 2.0 / renderer->height, 1e-6);
    EXPECT_NEAR(overlay.seen.projection[12], -1.0, 1e-6);

    // What a frame leaves behind matters to GL code that runs between frames: the overlay
    // projection must be gone and the enabled flags switched off again, apart from blending.
    GlState after = currentState();
    EXPECT_EQ(after.matrixMode, GL_MODELVIEW);
    EXPECT_TRUE(isIdentity(after.modelview));
    EXPECT_NEAR(farPlane(after.projection), 2000.0, 0.5) << "the 3-D projection is back";
    EXPECT_FALSE(after.depthTest || after.cullFace || after.alphaTest || after.normalArray);
    EXPECT_TRUE(after.blend);
}

TEST_F(Frame, GroundComesAfterTheViewAndBeforeTheMeshesInThe3DState)
{
    TestCamera camera;
    Recording3D mesh("mesh");
    Game::Ground ground(&drawLog);
    renderer->setCamera(&camera);
    renderer->addMesh(&mesh);
    renderer->setGround(&ground);
    EXPECT_EQ(renderer->ground, &ground);
    const float colour[4] = {0, 0, 0, 1};
    // The fog is not switched on here, yet its end already sets the view distance the ground gets:
    // 100 * sqrt(3) = 173.205.
    renderer->SetFogAttributes(10, 100, colour);

    renderer->render();

    EXPECT_EQ(drawLog, (std::vector<std::string>{"camera", "ground", "mesh"}));
    EXPECT_EQ(ground.calls, 1);
    // Without a sky box the eye is not asked for: it stays at the origin.
    EXPECT_EQ(ground.eye.x, 0);
    EXPECT_EQ(ground.eye.y, 0);
    EXPECT_EQ(ground.eye.z, 0);
    EXPECT_EQ(ground.eye.w, 1);
    EXPECT_FLOAT_EQ(ground.viewDistance, 173.20508f);
    EXPECT_TRUE(ground.depthTest && ground.cullFace && ground.alphaTest && ground.arrays);
    EXPECT_FALSE(ground.blend);
    EXPECT_EQ(ground.alphaFunction, GL_GREATER);
    EXPECT_FLOAT_EQ(ground.alphaReference, 0.5f);
    EXPECT_FLOAT_EQ(ground.modelview[14], -10.0f) << "the view is on the modelview matrix";

    // Clearing the ground must stop further calls, so the second frame leaves the count at 1.
    renderer->setGround(nullptr);
    EXPECT_EQ(renderer->ground, nullptr);
    drawLog.clear();
    renderer->render();
    EXPECT_EQ(drawLog, (std::vector<std::string>{"camera", "mesh"}));
    EXPECT_EQ(ground.calls, 1);
}

TEST_F(Frame, WithoutCameraOnlyOverlaysOnTheBackground)
{
    Recording3D mesh("mesh");
    RecordingAlpha alpha("alpha");
    Recording2D overlay("overlay");
    Game::Ground ground;
    renderer->setGround(&ground);
    renderer->addMesh(&mesh);
    renderer->addAlphaMesh(&alpha);
    renderer->add2DObject(&overlay);
    renderer->setBGColor(0, 0, 1, 1);
    // Paints the buffer white first. White has full blue as well, so it is the red value of 0 at
    // the end that proves the frame cleared the buffer.
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The direct glClearColor call has replaced GL's clear colour, so the background is set once
    // more.
    renderer->setBGColor(0, 0, 1, 1);

    renderer->render();

    EXPECT_EQ(drawLog, (std::vector<std::string>{"overlay"}));
    // This ground was given no log, so its absence from drawLog proves nothing; the call count
    // does.
    EXPECT_EQ(ground.calls, 0);
    renderer->setGround(nullptr);
    TestSupport::Pixel p = TestSupport::backBufferPixel(int(renderer->width / 2), int(renderer->height / 2));
    EXPECT_EQ(p.r, 0);
    EXPECT_EQ(p.b, 255);
}

TEST_F(Frame, ClearsToTheBackgroundAndCoversItWithTheMeshes)
{
    TestCamera camera;
    ColouredSquare square(1, 0, 0, 1);
    renderer->setCamera(&camera);
    renderer->addMesh(&square);
    renderer->setBGColor(0, 1, 0, 1);

    renderer->render();

    const int cx = int(renderer->width / 2), cy = int(renderer->height / 2);
    TestSupport::Pixel centre = TestSupport::backBufferPixel(cx, cy);
    EXPECT_EQ(centre.r, 255);
    EXPECT_EQ(centre.g, 0);
    // Far outside the small square in the middle, so this pixel still shows the background.
    TestSupport::Pixel corner = TestSupport::backBufferPixel(5, 5);
    EXPECT_EQ(corner.r, 0);
    EXPECT_EQ(corner.g, 255);
}

TEST_F(Frame, DuplicatesAreDrawnTwiceAndOneRemovalDropsBoth)
{
    TestCamera camera;
    Recording3D a("a"), b("b"), stranger("stranger");
    RecordingAlpha far("far"), near("near");
    Recording2D o("o");
    renderer->setCamera(&camera);
    renderer->addMesh(&a);
    renderer->addMesh(&b);
    // Lists keep duplicates and registration order: a is drawn before and after b, not twice in a
    // row.
    renderer->addMesh(&a);
    renderer->addAlphaMesh(&far);
    renderer->addAlphaMesh(&near);
    renderer->addAlphaMesh(&far);
    renderer->add2DObject(&o);
    renderer->add2DObject(&o);

    renderer->render();
    EXPECT_EQ(drawLog, (std::vector<std::string>{"camera", "a", "b", "a", "far", "near", "far", "o", "o"}));

    drawLog.clear();
    renderer->removeMesh(&a);
    // Removing an object that was never registered must leave the list as it is.
    renderer->removeMesh(&stranger);
    renderer->removeAlphaMesh(&far);
    renderer->remove2DObject(&o);
    renderer->render();
    EXPECT_EQ(drawLog, (std::vector<std::string>{"camera", "b", "near"}));
    EXPECT_EQ(renderer->meshes, (std::vector<Gra::Object3D*>{&b}));
}

TEST_F(Frame, AnimatePassesTheTimeToEveryEntryInOrder)
{
    RecordingAnimated first("first"), second("second");
    renderer->addAnimatedObject(&first);
    renderer->addAnimatedObject(&second);
    // Entries are stepped, not objects: registered twice, first gets the full 0.016 twice in one
    // call.
    renderer->addAnimatedObject(&first);

    renderer->Animate(0.016f);
    EXPECT_EQ(drawLog, (std::vector<std::string>{"first", "second", "first"}));
    EXPECT_EQ(first.times, (std::vector<float>{0.016f, 0.016f}));
    EXPECT_EQ(second.times, (std::vector<float>{0.016f}));

    renderer->removeAnimatedObject(&first);
    drawLog.clear();
    renderer->Animate(0.5f);
    EXPECT_EQ(drawLog, (std::vector<std::string>{"second"}));
}

TEST_F(Frame, FarPlaneFollowsTheFogAcrossModeChanges)
{
    const float colour[4] = {0.25f, 0.5f, 0.75f, 1};
    renderer->SetFogAttributes(100, 500, colour);
    // The view distance is the fog's end times sqrt(3): 500 * 1.7320508 = 866.0254.
    EXPECT_FLOAT_EQ(renderer->viewDistance, 866.0254f);
    float projection[16];
    // Read with no frame in between, so SetFogAttributes itself must have loaded the new
    // projection and then put the matrix mode back.
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    EXPECT_NEAR(farPlane(projection), 866.0254, 0.05);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    float fogEnd = 0;
    glGetFloatv(GL_FOG_END, &fogEnd);
    EXPECT_FLOAT_EQ(fogEnd, 500);
    EXPECT_FALSE(renderer->GetShowsFog()) << "setting the fog does not switch it on";

    renderer->SetShowsFog(true);
    ASSERT_TRUE(renderer->SetVideoMode(400, 300, false));
    EXPECT_TRUE(renderer->GetShowsFog());
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    EXPECT_NEAR(farPlane(projection), 866.0254, 0.05) << "fog on: the far plane survives the new mode";
    EXPECT_NEAR(projection[5] / projection[0], 400.0 / 300.0, 1e-4) << "for the new aspect";
    // Asked of GL and not of the renderer, so the fog must really be set in the context after the
    // mode change.
    glGetFloatv(GL_FOG_END, &fogEnd);
    EXPECT_FLOAT_EQ(fogEnd, 500);

    renderer->SetShowsFog(false);
    // The far plane is checked after the mode change, which builds the projection anew; the fog's
    // own distances no longer count once it is off.
    ASSERT_TRUE(renderer->SetVideoMode(320, 240, false));
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    EXPECT_NEAR(farPlane(projection), 2000.0, 0.5) << "fog off: back to the initial far plane";
}

TEST_F(Frame, RefusedModeChangesNothing)
{
    OS::UserDefaults* defaults = OS::UserDefaults::StandardDefaults();
    // Marker values that differ from the sizes requested below, so a write by a refused call would
    // show.
    defaults->SetIntForKey(7, "display_width");
    defaults->SetIntForKey(9, "display_height");
    EXPECT_FALSE(renderer->SetVideoMode(0, 480, false));
    // Asks for fullscreen as well, so that a call which stored the flag before checking the size
    // would be caught below.
    EXPECT_FALSE(renderer->SetVideoMode(640, 0, true));
    EXPECT_EQ(renderer->width, 320u);
    EXPECT_EQ(renderer->height, 240u);
    EXPECT_FALSE(renderer->fullscreen);
    EXPECT_EQ(defaults->GetIntForKey("display_width"), 7) << "a refused mode writes no preference";
    EXPECT_EQ(defaults->GetIntForKey("display_height"), 9);

    ASSERT_TRUE(renderer->SetVideoMode(1024, 768, false));
    EXPECT_EQ(defaults->GetIntForKey("display_width"), 1024) << "a new mode is saved";
    EXPECT_EQ(defaults->GetIntForKey("display_height"), 768);
    EXPECT_FALSE(defaults->GetBoolForKey("display_fullscreen"));
    // GL returns x, y, width and height, so the size is in elements 2 and 3.
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 1024);
    EXPECT_EQ(viewport[3], 768);
    EXPECT_FLOAT_EQ(renderer->GetFOVX(), 80.0f);
    EXPECT_FLOAT_EQ(renderer->GetFOVY(), 60.0f);
}

} // namespace
