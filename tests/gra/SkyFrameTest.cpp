// The sky box in the frame: drawn first around the eye without fog, covered
// by everything after it, with fog back on for the 3-D passes.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include <GL/gl.h>

#include "support/GlCapture.h"
#include "support/GlWindow.h"
#include "RecordingGround.h"
#include "gra/Skybox.h"
#include "os/Path.h"
#include "support/TempDir.h"
#include "xml/Document.h"

namespace {

using TestSupport::Pixel;

// At the origin looking down -z.
struct SkyCamera : Gra::Camera {
    void ApplyTransformation() override {}
    void GetCameraPosition(Math::Vector& position) override { position = Math::Vector(0, 0, 0, 1); }
};

struct FogRecorder : Gra::Object3D {
    void render() override
    {
        fogOn = glIsEnabled(GL_FOG);
        glDisable(GL_TEXTURE_2D);
        glColor3f(1, 1, 1);
        glBegin(GL_QUADS);
        glVertex3f(-1, -1, -4);
        glVertex3f(1, -1, -4);
        glVertex3f(1, 1, -4);
        glVertex3f(-1, 1, -4);
        glEnd();
        glEnable(GL_TEXTURE_2D);
    }
    bool fogOn = false;
};

// A blue sky box of size 4 described in dir.
struct BlueSky {
    explicit BlueSky(TestSupport::TempDir& dir) : mapPath(dir.file("data.xml").c_str())
    {
        for (const char* face : {"px.png", "nx.png", "pz.png", "nz.png", "py.png"})
            TestSupport::writeFlatPng(dir.file(face), 4, 4, Pixel{0, 0, 255, 255});
        std::istringstream xml("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<skybox size=\"4\" verticalOrientation=\"-x\">"
                               "<texture side=\"+x\" src=\"px.png\"/><texture side=\"-x\" src=\"nx.png\"/>"
                               "<texture side=\"+z\" src=\"pz.png\"/><texture side=\"-z\" src=\"nz.png\"/>"
                               "<texture side=\"+y\" src=\"py.png\"/></skybox>");
        document.reset(new XML::Document(xml));
    }
    OS::Path mapPath;
    std::unique_ptr<XML::Document> document;
};

TEST(SkyFrame, SkyIsDrawnWithoutFogAndCoveredByTheMeshes)
{
    Gra::Renderer& renderer = TestSupport::CleanRenderer();
    TestSupport::TempDir dir;
    BlueSky sky(dir);

    const float red[4] = {1, 0, 0, 1};
    // Far plane at 5.2: the box (half size 2) and the mesh (at 5) lie inside.
    renderer.SetFogAttributes(0, 3, red);
    renderer.SetShowsFog(true);
    SkyCamera camera;
    FogRecorder mesh;
    renderer.setCamera(&camera);
    renderer.addMesh(&mesh);
    // A mode change right before the frame leaves the 3-D state on, depth
    // testing included; the sky box must still write no depth.
    ASSERT_TRUE(renderer.SetVideoMode(renderer.width, renderer.height, false));
    {
        Gra::Skybox box(&renderer, &sky.mapPath, sky.document->root);
        ASSERT_EQ(renderer.skybox, &box);
        renderer.render();

        EXPECT_TRUE(mesh.fogOn) << "fog is back on after the sky";
        const int cx = int(renderer.width / 2), cy = int(renderer.height / 2);
        Pixel covered = TestSupport::backBufferPixel(cx, cy);
        EXPECT_GT(covered.r, 230) << "the mesh, fully fogged, covers the sky";
        EXPECT_LT(covered.b, 30);
        Pixel sky = TestSupport::backBufferPixel(5, 5);
        EXPECT_LT(sky.r, 30) << "the sky is drawn without fog";
        EXPECT_GT(sky.b, 230);
        TestSupport::keepPictureIfFailed(renderer.width, renderer.height);
    }
    EXPECT_EQ(renderer.skybox, nullptr);
    renderer.removeMesh(&mesh);
    renderer.setCamera(nullptr);
    renderer.SetShowsFog(false);
    TestSupport::CleanRenderer();
}

// Stands at (3, 4, 5) looking down -z.
struct StandingCamera : Gra::Camera {
    void ApplyTransformation() override { glTranslatef(-3, -4, -5); }
    void GetCameraPosition(Math::Vector& position) override { position = Math::Vector(3, 4, 5, 1); }
};

TEST(SkyFrame, GroundGetsTheCameraPositionWithFogBackOn)
{
    Gra::Renderer& renderer = TestSupport::CleanRenderer();
    TestSupport::TempDir dir;
    BlueSky sky(dir);
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
    renderer.SetFogAttributes(0, 3, grey);
    renderer.SetShowsFog(true);
    StandingCamera camera;
    Game::Ground ground;
    ground.paint = true;
    renderer.setCamera(&camera);
    renderer.setGround(&ground);
    {
        Gra::Skybox box(&renderer, &sky.mapPath, sky.document->root);
        renderer.render();
    }
    // The terrain comes after the sky and covers it (fully fogged grey).
    Pixel centre = TestSupport::backBufferPixel(int(renderer.width / 2), int(renderer.height / 2));
    EXPECT_NEAR(centre.r, 128, 3);
    EXPECT_NEAR(centre.b, 128, 3);
    Pixel corner = TestSupport::backBufferPixel(5, 5);
    EXPECT_LT(corner.r, 30);
    EXPECT_GT(corner.b, 230);
    TestSupport::keepPictureIfFailed(renderer.width, renderer.height);
    EXPECT_EQ(ground.calls, 1);
    EXPECT_EQ(ground.eye.x, 3);
    EXPECT_EQ(ground.eye.y, 4);
    EXPECT_EQ(ground.eye.z, 5);
    EXPECT_EQ(ground.eye.w, 1);
    EXPECT_FLOAT_EQ(ground.viewDistance, 3 * 1.7320508f);
    EXPECT_TRUE(ground.fog);
    EXPECT_TRUE(ground.depthTest && ground.cullFace && ground.alphaTest && ground.arrays);
    EXPECT_FALSE(ground.blend);
    TestSupport::CleanRenderer();
}

} // namespace
