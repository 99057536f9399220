// The helicopter and the missile with a renderer: their models come from the
// renderer's cache and are shown while they live, the cameras look where the
// pose says, and a missing missile model fails where the world loads.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "HelicopterTestWorld.h"
#include "core/Error.h"
#include "gra/ComplexObject.h"
#include "gra/Renderer.h"
#include "support/GlWindow.h"
#include "support/TempDir.h"

namespace {

using HeliTest::TestWorld;

bool cached(Gra::Renderer& renderer, const std::string& tail)
{
    return std::any_of(renderer.models.begin(), renderer.models.end(), [&](const auto& entry) {
        const std::string path = entry.first.CString();
        return path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0;
    });
}

// Where the modelview matrix takes a point.
Math::Vector viewOf(const Math::Vector& p)
{
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    return Math::Matrix(m) * Math::Vector(p.x, p.y, p.z, 1);
}

TEST(HelicopterModel, ComesFromTheCacheWithTheMissileAndIsShownWhileItLives)
{
    Gra::Renderer& renderer = TestSupport::CleanRenderer();
    {
        TestWorld t(false, &renderer);
        Game::Helicopter* h = t.spawn("kestrel", Math::Matrix(Math::Vector(0, 50, 0)));
        ASSERT_NE(h, nullptr);
        EXPECT_TRUE(cached(renderer, "helicopters/kestrel/kestrel.vtlm"));
        // Loaded with the first helicopter that can fire, not at the first shot.
        EXPECT_TRUE(cached(renderer, "helicopters/common/missile.vtlm"));
        const size_t shown = renderer.meshes.size();
        EXPECT_GE(shown, 1u);
        h->FireMissileServer(0);
        ASSERT_EQ(t.missiles().size(), 1u);
        EXPECT_GT(renderer.meshes.size(), shown);
        renderer.setCamera(h);
    }
    // Gone with the world, and the camera with the helicopter.
    EXPECT_TRUE(renderer.meshes.empty());
    EXPECT_TRUE(renderer.alphaMeshes.empty());
    EXPECT_EQ(renderer.camera, nullptr);
}

TEST(HelicopterModel, CamerasLookFromBehindAndFromTheCockpit)
{
    Gra::Renderer& renderer = TestSupport::CleanRenderer();
    TestWorld t(false, &renderer);
    const Math::Matrix pose = Math::EulerMatrix(0, 90, 0, 10, 50, 20, Math::Degrees);
    Game::Helicopter* h = t.spawn("kestrel", pose);
    ASSERT_NE(h, nullptr);
    glMatrixMode(GL_MODELVIEW);

    h->ApplyTransformation();
    Math::Vector eye;
    h->GetCameraPosition(eye);
    EXPECT_EQ(eye.x, -10);
    EXPECT_EQ(eye.y, 5);
    // The eye sits at the view's origin and the helicopter straight ahead.
    const Math::Vector atEye = viewOf(eye);
    EXPECT_NEAR(std::hypot(atEye.x, atEye.y, atEye.z), 0, 1e-3f);
    const Math::Vector atHeli = viewOf(pose.row(3));
    EXPECT_NEAR(atHeli.x, 0, 1e-3f);
    EXPECT_NEAR(atHeli.y, 0, 1e-3f);
    EXPECT_LT(atHeli.z, 0);

    ASSERT_EQ(h->nextCameraMode(), 1u);
    h->ApplyTransformation();
    h->GetCameraPosition(eye);
    const Math::Vector forward = pose.row(0);
    EXPECT_NEAR(eye.x, 10 + 2 * forward.x, 1e-4f);
    EXPECT_NEAR(eye.y, 50, 1e-4f);
    EXPECT_NEAR(eye.z, 20 + 2 * forward.z, 1e-4f);
    const Math::Vector ahead = viewOf(Math::Vector(10 + 3 * forward.x, 50, 20 + 3 * forward.z));
    EXPECT_NEAR(ahead.x, 0, 1e-3f);
    EXPECT_NEAR(ahead.y, 0, 1e-3f);
    EXPECT_NEAR(ahead.z, -1, 1e-3f);
    glLoadIdentity();
}

// Pixels of the picture that are not the black background.
unsigned drawnPixels(Gra::Renderer& renderer, Gra::Camera& camera)
{
    renderer.setCamera(&camera);
    renderer.render();
    const auto picture = TestSupport::backBuffer(320, 240);
    return unsigned(std::count_if(picture.begin(), picture.end(), [](const TestSupport::Pixel& p) {
        return !TestSupport::Near(p, TestSupport::Pixel{0, 0, 0, 255}, 8);
    }));
}

TEST(HelicopterModel, DrawsTheNewestSavedStateAfterManySaves)
{
    Gra::Renderer& renderer = TestSupport::CleanRenderer();
    TestSupport::LookCamera camera(Math::Vector(0, 50, 25), Math::Vector(0, 50, 0));
    TestWorld t(false, &renderer);
    Game::Helicopter* h = t.spawn("kestrel", Math::Matrix(Math::Vector(0, 50, 0)));
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h->GetModel(), nullptr);
    h->GetState().lift = 0.25f;
    // Enough records to make a store that moves them as it grows move them
    // many times over.
    const unsigned saves = 300;
    for (unsigned tick = 1; tick <= saves; ++tick)
        h->SaveNetState(tick);
    EXPECT_EQ(h->StateCount(), saves + 1);
    EXPECT_EQ(h->GetState().tick, saves);
    EXPECT_EQ(h->GetState().lift, 0.25f);
    EXPECT_EQ(h->GetState().matrix.m[13], 50);
    EXPECT_EQ(h->GetModel()->GetOwnerMatrix(), &h->GetState().matrix);
    EXPECT_GT(drawnPixels(renderer, camera), 100u);

    // The kit's transform goes into the newest record, and the model follows
    // it out of the view.
    t.step();
    EXPECT_EQ(h->GetModel()->GetOwnerMatrix()->m[13], h->GetState().matrix.m[13]);
    h->SetMatrix(Math::Matrix(Math::Vector(500, 50, 0)).m);
    EXPECT_EQ(drawnPixels(renderer, camera), 0u);
    renderer.setCamera(nullptr);
    TestSupport::keepPictureIfFailed(320, 240);
}

TEST(HelicopterModel, MissingMissileModelFailsWhenTheHelicopterIsMade)
{
    Gra::Renderer& renderer = TestSupport::CleanRenderer();
    // The game's start directory without the shared package: the renderer
    // has what it needs already, the world looks here from now on.
    TestSupport::TempDir start;
    ASSERT_EQ(chdir(start.path().c_str()), 0);
    ASSERT_EQ(std::string(OS::Path::GetStartPath()->CString()).find(start.path()), 0u)
        << "the start path was fixed before the test could move it";
    TestWorld t(false, &renderer);
    EXPECT_THROW(t.world->CreateActor("hli", "kestrel", 0), Error);
    EXPECT_TRUE(t.world->GetActors().empty());
    EXPECT_TRUE(renderer.meshes.empty());
    const std::string resources = HeliTest::resourcesDir();
    ASSERT_EQ(chdir(resources.c_str()), 0);
}

} // namespace
