// The carousel with the shipped helicopters in a real window: registration,
// selection, the camera, and what a frame shows once the circle has turned.
#include "menu/HelicopterSelectionCircle.h"
#include "menu/StartScreenHelicopter.h"

#include "core/Error.h"
#include "gra/Effect.h"
#include "gra/GLContext.h"
#include "os/Path.h"
#include "res/VTLMFile.h"
#include "support/ErrorText.h"
#include "support/GlCapture.h"
#include "support/GlWindow.h"
#include "support/TempDir.h"
#include "world/HelicopterDescription.h"

#include <GL/glu.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

using Game::HelicopterSelectionCircle;
using Game::StartScreenHelicopter;

namespace {

// The expected camera distance and the pixel index in lit() both rest on this size.
constexpr unsigned W = 1024, H = 768;

// An unset variable gives an empty string, because building a std::string from a null pointer is
// undefined.
std::string resources()
{
    const char* dir = std::getenv("VORTELIA_RESOURCES");
    return dir ? dir : "";
}

Gra::Effect* mirrorEffect()
{
    Gra::Effect* effect = Gra::Effect::EffectWithID("startup_mirror", L"Mirror effect", false);
    effect->SetRequires(Gra::Effect::GLSLVertexShader);
    return effect;
}

// The descriptions are shared by all tests. A test that reads other ones calls this again at its
// end.
void useShippedHelicopters()
{
    Game::HelicopterDescription::ReadDescriptionsBelow(OS::Path(resources()));
}

// Where a world point lands in the window under the carousel's camera.
Math::Vector project(HelicopterSelectionCircle& circle, const Math::Vector& p)
{
    // The camera's matrix is built on the GL stack only to be read back, and the pop restores the
    // caller's. Projection and viewport are taken as they currently stand, so the result is right
    // only while the renderer's own are set.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    circle.ApplyTransformation();
    double model[16], projection[16];
    int viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glPopMatrix();
    double x, y, z;
    // Window coordinates from gluProject have their origin at the bottom left, so a larger y is
    // higher up. The pixel rows in lit() are counted the same way.
    gluProject(p.x, p.y, p.z, model, projection, viewport, &x, &y, &z);
    return Math::Vector(float(x), float(y), float(z));
}

struct Region {
    int count = 0;        // pixels brighter than the background
    double brightness = 0; // their mean of r + g + b
};

// Measures the half-open rectangle from (x0, y0) up to but without (x1, y1). It is clamped to the
// window, so a rectangle wholly outside yields a count of 0 instead of reading past the buffer.
Region lit(int x0, int y0, int x1, int y1)
{
    Region region;
    const std::vector<TestSupport::Pixel> pixels = TestSupport::backBuffer(W, H);
    for (int y = std::max(0, y0); y < std::min(int(H), y1); ++y)
        for (int x = std::max(0, x0); x < std::min(int(W), x1); ++x) {
            const TestSupport::Pixel& p = pixels[std::size_t(y) * W + x];
            const int sum = p.r + p.g + p.b;
            // The sum runs from 0 to 765. A pixel of (8, 8, 8) gives 24 and still counts as
            // background, while (9, 8, 8) counts as lit.
            if (sum > 24) {
                ++region.count;
                region.brightness += sum;
            }
        }
    // Without lit pixels the mean stays 0 and the division by zero is avoided.
    if (region.count > 0)
        region.brightness /= region.count;
    return region;
}

// Each test starts with a reset renderer, the mirror effect registered and the shipped
// descriptions loaded. The effect outlives a single test, so tests that enable it or override its
// support set that back before they end.
class CarouselDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        renderer = &TestSupport::CleanRenderer(W, H);
        effect = mirrorEffect();
        useShippedHelicopters();
    }

    // Turns the circle until it rests and the selected helicopter has spun
    // a little, then draws one frame.
    void settleAndDraw(HelicopterSelectionCircle& circle)
    {
        // The limit of 600 steps is ten simulated seconds, so a turn that never ends cannot hang
        // the test. The circle turns 1.2 radians a second by the shorter way, so half a circle
        // takes about 2.6 seconds or 157 steps. The circle must have been shown, since the
        // renderer animates only what is registered with it.
        for (int i = 0; i < 600 && circle.GetTurn().moving; ++i)
            renderer->Animate(1.0f / 60);
        renderer->Animate(1.0f / 60);
        // The translucent floor needs alpha blending for anything beneath it to shine through.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        renderer->render();
    }

    // Draws a settled frame and measures the front helicopter half way up
    // its height and as far below the floor, where only the reflection can
    // show through the translucent floor.
    void drawFront(HelicopterSelectionCircle& circle, Region& above, Region& below)
    {
        // Index 0 is in front only while the selection made at construction stands, so callers
        // must not select another helicopter first.
        const StartScreenHelicopter& front = *circle.GetHelicopters()[0];
        settleAndDraw(circle);
        // The matrix is read after the drawing because it holds the resting place only once the
        // turn is over. Elements 12 and 14 are the x and z of its translation.
        const Math::Matrix& m = front.GetModelMatrix();
        // The model is lifted by -minY to stand on the floor, so its top is at maxY - minY.
        // Heights of -1.2 and 2.0 put it at 3.2, and the two measured points at 1.6 and -1.6.
        const float top = front.GetHeights().maxY - front.GetHeights().minY;
        const Math::Vector foot = project(circle, Math::Vector(m.m[12], 0, m.m[14]));
        const Math::Vector head = project(circle, Math::Vector(m.m[12], top * 0.5f, m.m[14]));
        const Math::Vector deep = project(circle, Math::Vector(m.m[12], -top * 0.5f, m.m[14]));
        // Each region is 40 by 12 pixels, so a count can be 480 at most. The limits of 100 in the
        // tests are to be read against that.
        above = lit(int(foot.x) - 20, int(head.y) - 6, int(foot.x) + 20, int(head.y) + 6);
        below = lit(int(foot.x) - 20, int(deep.y) - 6, int(foot.x) + 20, int(deep.y) + 6);
    }

    Gra::Renderer* renderer = nullptr;
    Gra::Effect* effect = nullptr;
};

} // namespace

TEST_F(CarouselDrawing, ShowAndHideRegisterTheCameraAndEveryHelicopterOnce)
{
    HelicopterSelectionCircle circle(renderer);
    ASSERT_EQ(circle.GetHelicopters().size(), 3u);
    // Nothing is registered by construction, the model included.
    EXPECT_TRUE(renderer->meshes.empty());
    EXPECT_TRUE(renderer->animatedObjects.empty());

    circle.Show();
    // The second call must add nothing, which the counts of exactly 1 below verify.
    circle.Show();
    EXPECT_EQ(renderer->camera, &circle);
    // The circle before its helicopters, so that the positions are set
    // before the helicopters place their models; the rotors come along.
    ASSERT_FALSE(renderer->animatedObjects.empty());
    EXPECT_EQ(renderer->animatedObjects[0], &circle);
    const auto& animated = renderer->animatedObjects;
    EXPECT_EQ(std::count(animated.begin(), animated.end(), &circle), 1);
    for (const auto& heli : circle.GetHelicopters()) {
        const auto& meshes = renderer->meshes;
        EXPECT_EQ(std::count(animated.begin(), animated.end(), heli.get()), 1);
        EXPECT_EQ(std::count(meshes.begin(), meshes.end(), heli.get()), 1);
    }
    // Each helicopter and its model's root.
    EXPECT_EQ(renderer->meshes.size(), 6u);
    // The circle and three helicopters make four, so more than four means that rotors were
    // registered too.
    EXPECT_GT(animated.size(), 4u);

    circle.Hide();
    // Hiding a circle that is already hidden must be harmless.
    circle.Hide();
    EXPECT_EQ(renderer->camera, nullptr);
    EXPECT_TRUE(renderer->meshes.empty());
    EXPECT_TRUE(renderer->animatedObjects.empty());
}

TEST_F(CarouselDrawing, HelicoptersComeInIdentifierOrderAndAreSelectedByIndexOrId)
{
    HelicopterSelectionCircle circle(renderer);
    const auto& helis = circle.GetHelicopters();
    ASSERT_EQ(helis.size(), 3u);
    // The order is that of the ids, so an index does not depend on how the file system lists the
    // folders.
    EXPECT_EQ(helis[0]->GetDescription()->id, "goliath");
    EXPECT_EQ(helis[1]->GetDescription()->id, "hornet");
    EXPECT_EQ(helis[2]->GetDescription()->id, "kestrel");
    EXPECT_EQ(circle.GetSelectedIndex(), 0u);
    EXPECT_TRUE(helis[0]->GetTurn().highlighted);
    // Construction selects index 0 and marks the circle as moving although it is already at that
    // angle. The flag is cleared by a later update that finds nothing to turn.
    EXPECT_TRUE(circle.GetTurn().moving);
    // The turn starts from a known angle.
    EXPECT_EQ(circle.GetTurn().currentAngle, 0.0f);

    circle.SelectHelicopter(std::string("kestrel"));
    EXPECT_EQ(circle.GetSelectedIndex(), 2u);
    EXPECT_EQ(circle.GetSelectedHelicopterID(), "kestrel");
    EXPECT_FALSE(helis[0]->GetTurn().highlighted);
    EXPECT_TRUE(helis[0]->GetTurn().returning);
    EXPECT_TRUE(helis[2]->GetTurn().highlighted);
    // The target is the plain multiple of the step, here 4π/3 for three helicopters. It is not
    // reduced to the shorter way; the direction is chosen while turning.
    EXPECT_FLOAT_EQ(circle.GetTurn().targetAngle, 2 * circle.GetLayout().angleStep);

    // An unknown id is ignored and keeps the selection, whereas an index out of range throws.
    circle.SelectHelicopter(std::string("albatross"));
    EXPECT_EQ(circle.GetSelectedIndex(), 2u);

    // Index 3 is one past the end. The check has to come before any change, or the old helicopter
    // would have lost its highlight by the time the error is raised.
    const std::string text = TestSupport::errorTextOf([&] { circle.SelectHelicopter(3u); });
    EXPECT_TRUE(TestSupport::errorTextIs(text, "src/menu/HelicopterSelectionCircle.cpp", {},
                                         "Trying to select a helicopter that doesn't exist"));
    EXPECT_EQ(circle.GetSelectedIndex(), 2u);
    EXPECT_TRUE(helis[2]->GetTurn().highlighted);
}

TEST_F(CarouselDrawing, ChoosingTheSelectedOrAnUnknownHelicopterAtRestStartsNoTurn)
{
    HelicopterSelectionCircle circle(renderer);
    circle.SelectHelicopter(1u);
    // The circle is never shown here, so it is animated directly instead of through the renderer.
    for (int i = 0; i < 600 && circle.GetTurn().moving; ++i)
        circle.animate(1.0f / 60);
    ASSERT_FALSE(circle.GetTurn().moving);
    // These values are later compared for exact equality, since at rest no arithmetic may touch
    // them.
    const float rest = circle.GetTurn().currentAngle;
    const float standing = circle.GetHelicopters()[0]->GetTurn().position;

    circle.SelectHelicopter(1u);
    EXPECT_FALSE(circle.GetTurn().moving);
    circle.SelectHelicopter(std::string("albatross"));
    EXPECT_FALSE(circle.GetTurn().moving);
    EXPECT_EQ(circle.GetSelectedIndex(), 1u);
    for (int i = 0; i < 10; ++i)
        circle.animate(1.0f / 60);
    EXPECT_EQ(circle.GetTurn().currentAngle, rest);
    EXPECT_EQ(circle.GetHelicopters()[0]->GetTurn().position, standing);
    // The selected one keeps its highlight; it does not start returning.
    EXPECT_TRUE(circle.GetHelicopters()[1]->GetTurn().highlighted);
    EXPECT_FALSE(circle.GetHelicopters()[1]->GetTurn().returning);
}

TEST_F(CarouselDrawing, TheCameraLooksDownAtTheCircleFromItsDistance)
{
    HelicopterSelectionCircle circle(renderer);
    // In numbers, the radius is 8.66, adding 7.5 gives 16.16, and dividing by sin 40° gives a
    // distance of about 25.14.
    const double d = circle.GetLayout().cameraDistance;
    // Three helicopters at 1024 by 768: r = 15 / (2 sin 60°), FOVX 80.
    EXPECT_NEAR(d, (15 / (2 * std::sin(M_PI / 3)) + 7.5) / std::sin(40 * M_PI / 180), 1e-3);
    // The odd starting values show that x, y and z are overwritten while w is left as the caller
    // had it.
    Math::Vector eye(9, 9, 9, 0.25f);
    circle.GetCameraPosition(eye);
    EXPECT_FLOAT_EQ(eye.x, 0);
    EXPECT_FLOAT_EQ(eye.y, float(d) / 3);
    EXPECT_FLOAT_EQ(eye.z, -float(d));
    EXPECT_FLOAT_EQ(eye.w, 0.25f);
    // The centre below the circle projects to the middle of the window.
    const Math::Vector centre = project(circle, Math::Vector(0, float(-0.1 * d), 0));
    EXPECT_NEAR(centre.x, W / 2.0, 0.5);
    EXPECT_NEAR(centre.y, H / 2.0, 0.5);
}

TEST_F(CarouselDrawing, NoHelicopterInstalledIsRefusedWithTheSelectionError)
{
    TestSupport::TempDir empty;
    // The file makes the helicopters folder exist, so the case is a folder without any description
    // in it rather than a missing folder.
    empty.write("helicopters/readme.txt", "nothing installed\n");
    Game::HelicopterDescription::ReadDescriptionsBelow(OS::Path(empty.path()));
    // The constructor selects index 0 itself, which does not exist in an empty list, so the usual
    // selection error comes out of it.
    const std::string text = TestSupport::errorTextOf([&] { HelicopterSelectionCircle circle(renderer); });
    EXPECT_TRUE(TestSupport::errorTextIs(text, "src/menu/HelicopterSelectionCircle.cpp", {},
                                         "Trying to select a helicopter that doesn't exist"));
    useShippedHelicopters();
}

TEST_F(CarouselDrawing, AHelicopterNeedsTheMirrorEffectRegistered)
{
    auto& effects = Gra::Effect::GetAllEffects();
    // Erasing drops only the map's entry. The effect itself lives on and is put back through the
    // fixture's pointer.
    effects.erase("startup_mirror");
    const std::string text = TestSupport::errorTextOf([&] {
        StartScreenHelicopter heli(renderer, Game::HelicopterDescription::GetDescription("kestrel"));
    });
    // The entry is restored before the results are checked, so it is back whatever they say.
    effects["startup_mirror"] = effect;
    EXPECT_TRUE(TestSupport::errorTextIs(text, "src/menu/StartScreenHelicopter.cpp", {},
                                         "Mirror effect has to be setup prior to using StartScreenHelicopter"));
    // A helicopter whose construction failed must not stay registered, or the renderer would hold
    // a dangling pointer.
    EXPECT_TRUE(renderer->meshes.empty());
}

TEST_F(CarouselDrawing, AModelWithoutMeshesIsRefused)
{
    TestSupport::TempDir dir;
    OS::Path modelPath(dir.file("empty.vtlm").c_str());
    // This writes a valid model file with no meshes in it, so loading succeeds and the failure
    // comes from asking for the first mesh.
    Res::VTLMFile(&modelPath, 0).WriteToFile(&modelPath);
    // The mesh path is relative to the description's folder, so two steps up lead to the model in
    // the temporary directory's root.
    dir.write("helicopters/empty/data.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                            "<helicopter version=\"2\"><name>Empty</name><id>empty</id>"
                                            "<mesh src=\"../../empty.vtlm\" />"
                                            "<mainRotor offset=\"0 1 0\" /><heckRotor offset=\"-5 1 0\" />"
                                            "<physics mass=\"900\" maxLift=\"17658\" handlingForce=\"0.4\" "
                                            "heckRotorForce=\"2200\" /></helicopter>\n");
    Game::HelicopterDescription::ReadDescriptionsBelow(OS::Path(dir.path()));
    const Game::HelicopterDescription* empty = Game::HelicopterDescription::GetDescription("empty");
    // The pointer goes straight into the constructor below, so a null has to end the test here.
    ASSERT_NE(empty, nullptr);
    EXPECT_THROW(StartScreenHelicopter(renderer, empty), std::out_of_range);
    // The circle builds a helicopter for each description and must let the exception through
    // unchanged.
    EXPECT_THROW(HelicopterSelectionCircle circle(renderer), std::out_of_range);
    useShippedHelicopters();
}

TEST_F(CarouselDrawing, TheMirrorProgramIsPreparedWithTheModelsHeights)
{
    ASSERT_TRUE(effect->isSupported) << "the software renderer offers GLSL vertex shaders";
    StartScreenHelicopter heli(renderer, Game::HelicopterDescription::GetDescription("kestrel"));
    // The effect has not been enabled in this test, so the program is prepared whenever the effect
    // is supported, not just when it is switched on.
    ASSERT_NE(heli.GetMirrorProgram(), 0u);
    float dims[2] = {0, 0};
    auto getUniform = reinterpret_cast<PFNGLGETUNIFORMFVARBPROC>(SDL_GL_GetProcAddress("glGetUniformfvARB"));
    ASSERT_NE(getUniform, nullptr);
    // The values are read back from the linked program, so this checks what the shader receives.
    // Heights of -1.2 and 2.0 would arrive as 1.0 and -1.2.
    getUniform(heli.GetMirrorProgram(),
               Gra::GL().GetUniformLocationARB(heli.GetMirrorProgram(), "modelDims"), dims);
    EXPECT_FLOAT_EQ(dims[0], 0.5f * heli.GetHeights().maxY);
    EXPECT_FLOAT_EQ(dims[1], heli.GetHeights().minY);
    // Without this, heights that were never computed and are both 0 would pass the two checks
    // above.
    EXPECT_LT(heli.GetHeights().minY, heli.GetHeights().maxY);
}

TEST_F(CarouselDrawing, TheSelectedHelicopterStandsInTheLowerMiddleOnceTheTurnSettles)
{
    effect->SetIsEnabled(true);
    HelicopterSelectionCircle circle(renderer);
    circle.Show();
    circle.SelectHelicopter(std::string("kestrel"));
    settleAndDraw(circle);
    TestSupport::saveBackBuffer("carousel", W, H);

    const StartScreenHelicopter& kestrel = *circle.GetHelicopters()[2];
    const Math::Matrix& m = kestrel.GetModelMatrix();
    // The point on the floor under the model is used, because the spin about its own axis barely
    // moves it.
    const Math::Vector foot = project(circle, Math::Vector(m.m[12], 0, m.m[14]));
    // In pixels, x must lie between about 410 and 614, and y between about 77 and 384 from the
    // bottom.
    EXPECT_GT(foot.x, W * 0.4);
    EXPECT_LT(foot.x, W * 0.6);
    EXPECT_LT(foot.y, H * 0.5);
    EXPECT_GT(foot.y, H * 0.1);
    // The helicopter itself, above where it stands.
    const Region body = lit(int(foot.x) - 80, int(foot.y), int(foot.x) + 80, int(foot.y) + 120);
    EXPECT_GT(body.count, 2000);
    // The corners of the window show the empty background.
    EXPECT_EQ(lit(0, H - 40, 40, H).count, 0);
    EXPECT_EQ(lit(W - 40, H - 40, W, H).count, 0);
    TestSupport::keepPictureIfFailed(W, H);
    circle.Hide();
    effect->SetIsEnabled(false);
}

TEST_F(CarouselDrawing, TheMirrorEffectDrawsADarkerReflectionBelowTheFloorAndOffDrawsNone)
{
    HelicopterSelectionCircle circle(renderer);
    circle.Show();
    auto regions = [&](Region& above, Region& below) { drawFront(circle, above, below); };

    effect->SetIsEnabled(false);
    Region aboveOff, belowOff;
    regions(aboveOff, belowOff);
    TestSupport::saveBackBuffer("carousel-mirror-off", W, H);

    // The same circle is drawn again, so the switch has to take effect without building it anew.
    // It is at rest by now and advances by a single step, about 0.005 radians of spin, so both
    // pictures show nearly the same pose.
    effect->SetIsEnabled(true);
    Region aboveOn, belowOn;
    regions(aboveOn, belowOn);
    TestSupport::saveBackBuffer("carousel-mirror-on", W, H);

    // With no helicopter in the upper region the comparisons below would mean nothing, so the test
    // stops here.
    ASSERT_GT(aboveOn.count, 100);
    // With the effect the reflection shows below the floor, darker than the
    // helicopter; without it only the floor's tiles do.
    EXPECT_GT(belowOn.count, 100);
    EXPECT_LT(belowOn.brightness, aboveOn.brightness);
    // The floor alone is lit as well, so a count cannot prove a reflection. It has to be brighter
    // than the bare floor by a clear margin.
    EXPECT_GT(belowOn.brightness, belowOff.brightness + 10);
    circle.Hide();
    effect->SetIsEnabled(false);
}

TEST_F(CarouselDrawing, AnEnabledMirrorEffectTheDriverCannotRunDrawsNoReflection)
{
    Region above, belowOff;
    {
        effect->SetIsEnabled(false);
        HelicopterSelectionCircle circle(renderer);
        circle.Show();
        drawFront(circle, above, belowOff);
        circle.Hide();
    }
    // Enabled in the preferences, then found unsupported, as on a driver
    // without vertex shaders.
    effect->SetIsEnabled(true);
    // Support is overridden before the second circle is built, because the helicopters decide at
    // construction whether to prepare a mirror program.
    effect->OverrideIsSupported(false);
    Region aboveUnsupported, belowUnsupported;
    {
        HelicopterSelectionCircle circle(renderer);
        EXPECT_EQ(circle.GetHelicopters()[0]->GetMirrorProgram(), 0u);
        circle.Show();
        drawFront(circle, aboveUnsupported, belowUnsupported);
        TestSupport::keepPictureIfFailed(W, H);
        circle.Hide();
    }
    // The effect is shared, so later tests would find it unsupported if this were left out.
    effect->OverrideIsSupported(true);
    effect->SetIsEnabled(false);

    // The helicopter and its floor as without the effect, nothing below.
    EXPECT_GT(aboveUnsupported.count, 100);
    // Both circles were built anew and animated by the same steps, so they show the same pose.
    // That allows a tolerance of 1 on a scale of 765, and an exact comparison of the counts below
    // the floor.
    EXPECT_NEAR(aboveUnsupported.brightness, above.brightness, 1);
    EXPECT_EQ(belowUnsupported.count, belowOff.count);
    EXPECT_NEAR(belowUnsupported.brightness, belowOff.brightness, 1);
}
