// A model's meshes drawn from their GL buffers: the picture shows the group's
// texture, compiling happens once for the whole tree, a compile that fails on
// a missing texture keeps no buffers, and the cache keeps its models.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/GlCapture.h"
#include "support/GlWindow.h"
#include "core/Error.h"
#include "gra/GLContext.h"
#include "gra/Mesh.h"
#include "gra/Texture.h"
#include "os/Path.h"
#include "res/VTLMFile.h"
#include "support/TempDir.h"

namespace {

using TestSupport::Pixel;

// Buffer names GL knows right now (names are small integers here).
int liveBuffers()
{
    // Name 0 is never a buffer. GL also denies a name that was generated but not yet bound, so
    // only buffers that really exist count. The tests compare differences, since other buffers may
    // be alive already.
    int count = 0;
    for (GLuint name = 1; name < 4096; ++name)
        if (Gra::GL().IsBufferARB(name))
            ++count;
    return count;
}

// A square of side 2 * half in the z = 0 plane facing +z, one group.
Res::VTLMMesh* square(float half, const std::string& textureFile)
{
    // The caller gets a raw pointer. The tests hand it to a model's mesh list, and resetting that
    // model must give the buffers back.
    auto* mesh = new Res::VTLMMesh();
    mesh->vertexCount = 4;
    mesh->positions = {-half, -half, 0, half, -half, 0, half, half, 0, -half, half, 0};
    mesh->normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    mesh->texCoords = {0, 0, 1, 0, 1, 1, 0, 1};
    Res::VTLMMesh::Group group;
    group.indexCount = 6;
    // Two triangles that share the diagonal from vertex 0 to vertex 2, both counter-clockwise seen
    // from +z, so they face the camera.
    group.indices = {0, 1, 2, 0, 2, 3};
    group.texture = new OS::Path(textureFile.c_str());
    mesh->groups.push_back(group);
    return mesh;
}

// Lets one mesh be registered with the renderer for a frame. It does not own the mesh, which must
// outlive it.
struct MeshDrawing : Gra::Object3D {
    explicit MeshDrawing(Res::VTLMMesh* m) : mesh(m) {}
    void render() override { mesh->render(); }
    Res::VTLMMesh* mesh;
};

struct FrontCamera : Gra::Camera {
    void ApplyTransformation() override { glTranslatef(0, 0, -10); }
    void GetCameraPosition(Math::Vector& position) override { position = Math::Vector(0, 0, 10, 1); }
};

// Left half red, right half green.
void writeTwoColourPng(const std::string& file)
{
    std::vector<std::uint8_t> rgba(16 * 16 * 4);
    for (unsigned i = 0; i < 16 * 16; ++i) {
        // i % 16 is the column: pixel 23 is column 7 and red, pixel 24 is column 8 and green. Rows
        // are alike, so the picture looks the same whichever row is stored first.
        const bool left = i % 16 < 8;
        rgba[i * 4] = left ? 255 : 0;
        rgba[i * 4 + 1] = left ? 0 : 255;
        rgba[i * 4 + 2] = 0;
        rgba[i * 4 + 3] = 255;
    }
    TestSupport::writePng(file, 16, 16, rgba);
}

// Offers a reset renderer, a scratch directory and an empty model that takes the meshes a test
// builds.
class ModelDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        renderer = &TestSupport::CleanRenderer();
        modelPath.reset(new OS::Path(dir.file("model.vtlm").c_str()));
        model.reset(new Res::VTLMFile(modelPath.get(), -1));
    }
    void TearDown() override
    {
        TestSupport::keepPictureIfFailed(renderer->width, renderer->height);
        TestSupport::CleanRenderer();
    }

    // Draws one frame with the mesh and returns the pixel dx to the right of the centre. The
    // camera and the drawing are locals, so both are taken out of the renderer before the return.
    // The picture stays in the back buffer, so a test can sample more points without another
    // frame.
    Pixel drawAndSample(Res::VTLMMesh* mesh, int dx)
    {
        FrontCamera camera;
        MeshDrawing drawing(mesh);
        renderer->setCamera(&camera);
        renderer->addMesh(&drawing);
        renderer->render();
        renderer->removeMesh(&drawing);
        renderer->setCamera(nullptr);
        return TestSupport::backBufferPixel(int(renderer->width / 2) + dx, int(renderer->height / 2));
    }

    TestSupport::TempDir dir;
    Gra::Renderer* renderer = nullptr;
    // Declared before the model, so it is destroyed after it: the model was built with this
    // pointer.
    std::unique_ptr<OS::Path> modelPath;
    std::unique_ptr<Res::VTLMFile> model;
};

TEST_F(ModelDrawing, TexturedMeshFromBuffersShowsItsTexture)
{
    const std::string texture = dir.file("two.png");
    writeTwoColourPng(texture);
    Res::VTLMMesh* mesh = square(3, texture);
    model->meshes.push_back(mesh);

    mesh->Compile(renderer);
    ASSERT_TRUE(mesh->compiled);
    EXPECT_NE(mesh->positionBuffer, 0u);
    EXPECT_NE(mesh->groups[0].indexBuffer, 0u);
    EXPECT_NE(mesh->groups[0].textureName, 0u);

    Pixel left = drawAndSample(mesh, -30);
    // Samples the frame that drawAndSample has just left. The two points lie on either side of the
    // middle, where the texture changes from red to green.
    Pixel right = TestSupport::backBufferPixel(int(renderer->width / 2) + 30, int(renderer->height / 2));
    EXPECT_GT(left.r, 200);
    EXPECT_LT(left.g, 50);
    EXPECT_LT(right.r, 50);
    EXPECT_GT(right.g, 200);
    Pixel outside = TestSupport::backBufferPixel(3, 3);
    // A point near the window's corner stays black, so the colours come from the square and not
    // from a filled screen.
    EXPECT_LT(outside.r + outside.g + outside.b, 30);
}

TEST_F(ModelDrawing, CompilingTheRootCompilesTheTreeOnce)
{
    const std::string texture = dir.file("flat.png");
    TestSupport::writeFlatPng(texture, 4, 4, Pixel{0, 0, 255, 255});
    Res::VTLMMesh* root = square(1, texture);
    Res::VTLMMesh* child = square(1, texture);
    child->parent = root;
    root->children.push_back(child);
    model->meshes.push_back(root);
    // The child is listed in the model as well as under its root, so compiling the root must reach
    // it through children, and the model must still release its buffers just once.
    model->meshes.push_back(child);

    const int before = liveBuffers();
    root->Compile(renderer);
    EXPECT_TRUE(child->compiled);
    // Two meshes with 3 + 1 buffers each make 8.
    EXPECT_EQ(liveBuffers(), before + 8) << "3 vertex buffers and one index buffer per mesh";
    const unsigned name = child->positionBuffer;
    // The second call must do nothing: the count would show an extra set of buffers, and the name
    // a replaced one.
    root->Compile(renderer);
    EXPECT_EQ(liveBuffers(), before + 8);
    EXPECT_EQ(child->positionBuffer, name);
    EXPECT_EQ(root->groups[0].textureName, child->groups[0].textureName) << "one texture from the cache";

    model.reset();
    EXPECT_EQ(liveBuffers(), before) << "the model gives its buffers back";
}

TEST_F(ModelDrawing, FailedTextureKeepsNoBuffersAndALaterCompileWorks)
{
    const std::string texture = dir.file("late.png");
    // The path is stored before the picture exists. That works because the file is read in Compile
    // and not when the mesh is built.
    Res::VTLMMesh* root = square(3, dir.file("fine.png"));
    TestSupport::writeFlatPng(dir.file("fine.png"), 4, 4, Pixel{0, 255, 0, 255});
    Res::VTLMMesh* child = square(1, texture);
    child->parent = root;
    root->children.push_back(child);
    model->meshes.push_back(root);
    model->meshes.push_back(child);

    const int before = liveBuffers();
    // Repeated so that a leak adds up: one buffer lost per failure would give before + 2 on the
    // second attempt.
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_THROW(root->Compile(renderer), Error);
        EXPECT_FALSE(root->compiled);
        EXPECT_FALSE(child->compiled);
        // Only the root's group, which did compile, holds a buffer.
        EXPECT_EQ(liveBuffers(), before + 1) << "attempt " << attempt;
    }

    // With the missing picture in place, the same tree must compile without being built again. The
    // total of 8 shows that the index buffer held since the failures was not left behind beside a
    // new one.
    TestSupport::writeFlatPng(texture, 4, 4, Pixel{255, 0, 0, 255});
    root->Compile(renderer);
    EXPECT_TRUE(root->compiled);
    EXPECT_TRUE(child->compiled);
    EXPECT_EQ(liveBuffers(), before + 8);
    Pixel p = drawAndSample(root, 0);
    EXPECT_GT(p.g, 200) << "the root shows its texture";

    model.reset();
    EXPECT_EQ(liveBuffers(), before);
}

TEST_F(ModelDrawing, CacheKeepsOneModelPerPathAndItsOwnCopyOfThePath)
{
    const std::string texture = dir.file("flat.png");
    TestSupport::writeFlatPng(texture, 4, 4, Pixel{0, 0, 255, 255});
    model->meshes.push_back(square(1, texture));
    const std::string file = dir.file("cached.vtlm");
    OS::Path target(file.c_str());
    model->WriteToFile(&target);

    auto* transient = new OS::Path(file.c_str());
    Res::VTLMFile* cached = renderer->GetVTLM(transient);
    // Deleted before the model's path is read, so a model that had kept the caller's pointer would
    // now hold a dangling one.
    delete transient;
    ASSERT_NE(cached, nullptr);
    ASSERT_NE(cached->path, nullptr);
    EXPECT_EQ(std::string(cached->path->CString()), file) << "the model's path outlives the caller's";
    OS::Path again(file.c_str());
    // Another path object with the same text finds the same model, so the cache compares text and
    // not pointers.
    EXPECT_EQ(renderer->GetVTLM(&again), cached);
    ASSERT_EQ(cached->meshes.size(), 1u);
    EXPECT_EQ(cached->meshes[0]->vertexCount, 4u);

    OS::Path missing(dir.file("missing.vtlm").c_str());
    // A failed load must not leave an entry behind, or a later request could be answered with it.
    const std::size_t before = renderer->models.size();
    EXPECT_THROW(renderer->GetVTLM(&missing), Error);
    EXPECT_EQ(renderer->models.size(), before);
    EXPECT_THROW(renderer->GetVTLM(nullptr), Error);
}

TEST_F(ModelDrawing, CacheChoosesTheReaderByTheTextFromTheLastDot)
{
    const std::string texture = dir.file("flat.png");
    TestSupport::writeFlatPng(texture, 4, 4, Pixel{0, 0, 255, 255});
    model->meshes.push_back(square(1, texture));
    // The same binary model under names that pick either reader: the binary
    // reader loads it, the XML reader refuses it.
    struct Case {
        const char* name;
        bool binary;
    };
    // The match is on the last suffix and on its case: b.XML is not .xml, and c.vtlmprep.bak ends
    // in .bak, so both go to the binary reader, as does a name without a dot.
    for (Case c : {Case{"a.vtlm", true}, Case{"b.XML", true}, Case{"c.vtlmprep.bak", true}, Case{"noDot", true},
                   Case{"d.vtlmprep", false}, Case{"e.xml", false}}) {
        const std::string file = dir.file(c.name);
        OS::Path target(file.c_str());
        model->WriteToFile(&target);
        OS::Path request(file.c_str());
        if (c.binary) {
            Res::VTLMFile* loaded = nullptr;
            EXPECT_NO_THROW(loaded = renderer->GetVTLM(&request)) << c.name;
            // EXPECT_NO_THROW lets the test go on after a failure, so loaded may still be null
            // here.
            if (loaded != nullptr) {
                EXPECT_EQ(loaded->meshes.size(), 1u) << c.name;
            }
        } else {
            EXPECT_THROW(renderer->GetVTLM(&request), Error) << c.name;
        }
    }
}

} // namespace

namespace {

// The terrain's base: three buffers filled from outside, one texture.
class VertexBufferMesh : public ::testing::Test {
protected:
    void SetUp() override { renderer = &TestSupport::CleanRenderer(); }
    void TearDown() override
    {
        TestSupport::keepPictureIfFailed(renderer->width, renderer->height);
        // The test created these buffers and deletes them itself. fill sets the three names
        // together, so testing the first is enough to know whether it ran.
        const GLuint names[3] = {mesh.vertexBuffer, mesh.normalBuffer, mesh.texCoordBuffer};
        if (names[0] != 0)
            Gra::GL().DeleteBuffersARB(3, names);
        TestSupport::CleanRenderer();
    }

    // Uploads both triangles whatever the argument is; triangles just sets how many are drawn, so
    // it must not exceed 2. Call it once per test: a second call would overwrite names that
    // TearDown has to delete.
    void fill(unsigned triangles)
    {
        // A square of side 6 facing +z, as two triangles.
        const float positions[18] = {-3, -3, 0, 3, -3, 0, 3, 3, 0, -3, -3, 0, 3, 3, 0, -3, 3, 0};
        const float normals[18] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
        const float texCoords[12] = {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1};
        const Gra::GLContext& gl = Gra::GL();
        GLuint names[3];
        gl.GenBuffersARB(3, names);
        mesh.vertexBuffer = names[0];
        mesh.normalBuffer = names[1];
        mesh.texCoordBuffer = names[2];
        gl.BindBufferARB(GL_ARRAY_BUFFER_ARB, mesh.vertexBuffer);
        gl.BufferDataARB(GL_ARRAY_BUFFER_ARB, sizeof positions, positions, GL_STATIC_DRAW_ARB);
        gl.BindBufferARB(GL_ARRAY_BUFFER_ARB, mesh.normalBuffer);
        gl.BufferDataARB(GL_ARRAY_BUFFER_ARB, sizeof normals, normals, GL_STATIC_DRAW_ARB);
        gl.BindBufferARB(GL_ARRAY_BUFFER_ARB, mesh.texCoordBuffer);
        gl.BufferDataARB(GL_ARRAY_BUFFER_ARB, sizeof texCoords, texCoords, GL_STATIC_DRAW_ARB);
        // While an array buffer is bound, GL takes vertex pointers as offsets into it, which would
        // upset later drawing from plain memory.
        gl.BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        const std::string file = dir.file("ground.png");
        TestSupport::writeFlatPng(file, 8, 8, Pixel{255, 255, 0, 255});
        OS::Path path(file.c_str());
        mesh.texture = renderer->GetTexture(&path)->name;
        mesh.triangleCount = triangles;
    }

    Pixel drawCentre()
    {
        FrontCamera camera;
        renderer->setCamera(&camera);
        renderer->addMesh(&mesh);
        renderer->render();
        renderer->removeMesh(&mesh);
        renderer->setCamera(nullptr);
        return TestSupport::backBufferPixel(int(renderer->width / 2), int(renderer->height / 2));
    }

    TestSupport::TempDir dir;
    Gra::Renderer* renderer = nullptr;
    Gra::Mesh mesh;
};

TEST_F(VertexBufferMesh, DrawsItsTrianglesWithItsTexture)
{
    fill(2);
    Pixel p = drawCentre();
    EXPECT_GT(p.r, 230);
    EXPECT_GT(p.g, 230);
    EXPECT_LT(p.b, 30);
    GLint bound = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING_ARB, &bound);
    // Pins down the state a draw leaves: code that passes plain memory pointers afterwards must
    // unbind this buffer first.
    EXPECT_EQ(GLuint(bound), mesh.normalBuffer) << "the normal buffer stays bound";
}

TEST_F(VertexBufferMesh, FreshMeshDrawsNothing)
{
    EXPECT_EQ(mesh.triangleCount, 0u);
    EXPECT_EQ(mesh.vertexBuffer, 0u);
    // Drawn with no buffers at all, then below with filled buffers and a count of 0. Both must
    // leave the black background.
    Pixel fresh = drawCentre();
    EXPECT_EQ(fresh.r + fresh.g + fresh.b, 0);
    fill(0);
    Pixel empty = drawCentre();
    EXPECT_EQ(empty.r + empty.g + empty.b, 0);
    // One triangle covers only the lower right half of the square.
    mesh.triangleCount = 1;
    // Not done through drawCentre: the centre lies on the triangle's diagonal edge, where coverage
    // depends on rounding. The points 20 pixels to either side are clear of it.
    FrontCamera camera;
    renderer->setCamera(&camera);
    renderer->addMesh(&mesh);
    renderer->render();
    renderer->removeMesh(&mesh);
    renderer->setCamera(nullptr);
    const int cx = int(renderer->width / 2), cy = int(renderer->height / 2);
    EXPECT_GT(TestSupport::backBufferPixel(cx + 20, cy - 20).r, 230);
    EXPECT_EQ(TestSupport::backBufferPixel(cx - 20, cy + 20).r, 0);
}

TEST(TextureReload, CheckLoadedRestoresADeletedName)
{
    // Called for its GL context, which the texture calls below need.
    TestSupport::CleanRenderer();
    TestSupport::TempDir dir;
    const std::string file = dir.file("again.png");
    TestSupport::writeFlatPng(file, 16, 4, Pixel{9, 9, 9, 255});
    Gra::Texture texture(file.c_str());
    texture.CheckLoaded(file.c_str());
    EXPECT_EQ(TestSupport::textureLevelSizes(texture.name).size(), 3u);
    // The object still holds the old number after this, so CheckLoaded cannot rely on a nonzero
    // name; it has to find out that GL no longer knows the texture.
    glDeleteTextures(1, &texture.name);
    ASSERT_FALSE(glIsTexture(texture.name));
    texture.CheckLoaded(file.c_str());
    EXPECT_TRUE(glIsTexture(texture.name));
    // Each level halves both sides and the chain ends once the shorter side is 1: 16 by 4, 8 by 2,
    // 4 by 1, with no 2 by 1 or 1 by 1 level.
    EXPECT_EQ(TestSupport::textureLevelSizes(texture.name), (std::vector<std::pair<int, int>>{{16, 4}, {8, 2}, {4, 1}}));
}

} // namespace
