// The sky box read from a map's element and drawn around the eye through a
// real renderer, with flat-colour face pictures.
#include "gra/Skybox.h"

#include "SceneWindow.h"
#include "core/Error.h"
#include "gra/Texture.h"
#include "os/Path.h"
#include "xml/Document.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <GL/gl.h>

using Gra::Skybox;
using TestSupport::Pixel;

namespace {

// Each colour differs from the others by a full 255 in at least one channel, so a single pixel
// tells which face was seen, whatever small rounding the drawing adds.
const Pixel Red{255, 0, 0};
const Pixel Green{0, 255, 0};
const Pixel Blue{0, 0, 255};
const Pixel Yellow{255, 255, 0};
const Pixel Magenta{255, 0, 255};
const Pixel Cyan{0, 255, 255};
const Pixel White{255, 255, 255};
const Pixel Black{0, 0, 0};

// Puts the XML declaration in front, so the tests write just the element itself.
XML::Element* parse(const std::string& text)
{
    std::istringstream in("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + text);
    XML::Document document(in);
    return document.root;
}

// A map package in the scratch directory with its face pictures: +x red,
// -x green, +z blue, +y cyan, -z yellow with a magenta pixel at its top
// right, and "sky.png" for the top: upper half white, lower half cyan.
class SkyboxTest : public ::testing::Test {
protected:
    // The renderer is fetched in the initialiser list, before the body writes any picture into the
    // scratch directory.
    SkyboxTest() : renderer(SceneTest::CleanRenderer())
    {
        // Counts up across tests, giving each its own directory: map1, map2 and so on. Textures
        // are cached by path, so a picture cached for an earlier test can never stand in for one
        // this test expects to be loaded.
        static int packages = 0;
        dir = TestSupport::ScratchDir() + "/map" + std::to_string(++packages);
        ::mkdir(dir.c_str(), 0755);
        SceneTest::WriteFlatPng(dir + "/px.png", Red);
        SceneTest::WriteFlatPng(dir + "/nx.png", Green);
        SceneTest::WriteFlatPng(dir + "/pz.png", Blue);
        SceneTest::WriteFlatPng(dir + "/py.png", Cyan);
        std::vector<std::uint8_t> rgba(4 * 4 * 4);
        for (unsigned i = 0; i < 16; ++i) {
            // Index 15 is row 3, column 3 of the 4 by 4 picture. That pixel becomes (255, 0, 255),
            // the others (255, 255, 0).
            const bool topRight = i == 15; // bottom row first: the last pixel
            rgba[4 * i] = 255;
            rgba[4 * i + 1] = topRight ? 0 : 255;
            rgba[4 * i + 2] = topRight ? 255 : 0;
            rgba[4 * i + 3] = 255;
        }
        TestSupport::writePng(dir + "/nz.png", 4, 4, rgba);
        // Reuses the buffer; the alpha bytes keep the 255 written by the loop above. Indices 8 to
        // 15 are rows 2 and 3, the upper half.
        for (unsigned i = 0; i < 16; ++i) {
            const bool upper = i >= 8;
            rgba[4 * i] = upper ? 255 : 0;
            rgba[4 * i + 1] = 255;
            rgba[4 * i + 2] = 255;
        }
        TestSupport::writePng(dir + "/sky.png", 4, 4, rgba);
        // The constructor writes no data.xml. The path only says where the map lies, and the src
        // attributes resolve to files beside it. It lives in the fixture and so outlasts the boxes
        // built in the test bodies.
        mapPath.reset(new OS::Path((dir + "/data.xml").c_str()));
    }

    // A box with all five sides that can be named. There is no entry for the bottom because "-y"
    // is refused as a side; that face borrows from the -z picture.
    std::string fullBox(const std::string& orientation, const std::string& extra = "")
    {
        return "<skybox size=\"100\" verticalOrientation=\"" + orientation +
               "\">"
               "<texture side=\"+x\" src=\"px.png\"/><texture side=\"-x\" src=\"nx.png\"/>"
               "<texture side=\"+z\" src=\"pz.png\"/><texture side=\"-z\" src=\"nz.png\"/>"
               "<texture side=\"+y\" src=\"py.png\"/>" +
               extra + "</skybox>";
    }

    // Renders one frame and reads a pixel, by default the middle of the window. The target is eye
    // plus direction, so the direction need not have unit length: from (50, 20, -70) toward +x the
    // camera looks at (51, 20, -70). The frame stays in the back buffer, and a caller may read
    // further pixels from it.
    Pixel centreLooking(Math::Vector eye, Math::Vector direction, Math::Vector up, int x = 320, int y = 240)
    {
        TestSupport::LookCamera camera(eye, Math::Vector(eye.x + direction.x, eye.y + direction.y, eye.z + direction.z),
                                     up);
        renderer.setCamera(&camera);
        renderer.render();
        // The camera is a local of this method, so the renderer must let go of it before the
        // return.
        renderer.setCamera(nullptr);
        return TestSupport::backBufferPixel(x, y);
    }

    // Returns the message of the Error thrown while parsing or building the box, copied into a
    // string before the exception goes away. The marker text at the end stands for a box that was
    // built without an error.
    std::string errorOf(const std::string& xml)
    {
        try {
            Skybox box(&renderer, mapPath.get(), parse(xml));
        } catch (const Error& e) {
            return e.what();
        }
        return "(no error)";
    }

    Gra::Renderer& renderer;
    std::string dir;
    std::unique_ptr<OS::Path> mapPath;
};

} // namespace

TEST_F(SkyboxTest, FiveFacesByCameraDirection)
{
    Skybox box(&renderer, mapPath.get(), parse(fullBox("-x")));
    // Construction alone registers the box with the renderer; no further call is needed.
    EXPECT_EQ(renderer.skybox, &box);
    // Away from the origin: the box is centred on the eye.
    const Math::Vector eye(50, 20, -70);
    // Each view needs an up vector that is not parallel to its direction. That is why the views
    // along y use -z and +z instead of the y axis.
    const struct {
        const char* name;
        Math::Vector direction, up;
        Pixel colour;
    } views[] = {
        {"+x", {1, 0, 0}, {0, 1, 0}, Red},
        {"-x", {-1, 0, 0}, {0, 1, 0}, Green},
        {"+z", {0, 0, 1}, {0, 1, 0}, Blue},
        {"-z", {0, 0, -1}, {0, 1, 0}, Yellow},
        {"up", {0, 1, 0}, {0, 0, -1}, Cyan},
        // The bottom takes the top-right pixel of the -z picture.
        {"down", {0, -1, 0}, {0, 0, 1}, Magenta},
    };
    for (const auto& view : views) {
        // Looking down also shows that all four bottom corners sample one texel: nz.png is yellow
        // but for its top-right pixel, so any spread would bring yellow in.
        const Pixel seen = centreLooking(eye, view.direction, view.up);
        EXPECT_TRUE(TestSupport::Near(seen, view.colour))
            << view.name << ": " << TestSupport::Describe(seen) << ", expected " << TestSupport::Describe(view.colour);
    }
    // A modelview stack starts at depth 1; a larger value would mean that drawing the box left a
    // matrix pushed.
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1);
}

TEST_F(SkyboxTest, TopPictureUpperEdgePointsTowardTheNamedSide)
{
    const struct {
        const char* orientation;
        Math::Vector toward;
    } cases[] = {{"-x", {-1, 0, 0}}, {"-z", {0, 0, -1}}, {"+x", {1, 0, 0}}, {"+z", {0, 0, 1}}};
    // Each pass has its own box, which leaves the renderer when the pass ends, so no orientation
    // is judged by the box before it.
    for (const auto& c : cases) {
        Skybox box(&renderer, mapPath.get(),
                   parse("<skybox size=\"100\" verticalOrientation=\"" + std::string(c.orientation) +
                         "\"><texture side=\"+y\" src=\"sky.png\"/></skybox>"));
        // Looking straight up with the named side at the top of the window.
        const Math::Vector eye(0, 0, 0);
        // The named side is passed as the up vector and so lies toward the top of the window. If
        // the picture's upper edge points there too, its white half shows at y = 440 and its cyan
        // half at y = 40. A picture turned by 180 degrees would swap them, and a quarter turn
        // would put the colours side by side.
        const Pixel top = centreLooking(eye, Math::Vector(0, 1, 0), c.toward, 320, 440);
        const Pixel bottom = TestSupport::backBufferPixel(320, 40);
        EXPECT_TRUE(TestSupport::Near(top, White)) << c.orientation << ": top " << TestSupport::Describe(top);
        EXPECT_TRUE(TestSupport::Near(bottom, Cyan)) << c.orientation << ": bottom " << TestSupport::Describe(bottom);
    }
}

TEST_F(SkyboxTest, FaceTexturesComeFromTheCacheAndClampAtTheirEdges)
{
    Skybox box(&renderer, mapPath.get(), parse(fullBox("+z")));
    // In the order of the side indices: +x is 0, -x 1, +z 2, -z 3 and +y 4. This differs from the
    // order in which the faces are drawn.
    const char* files[Skybox::SideCount] = {"px.png", "nx.png", "pz.png", "nz.png", "py.png"};
    for (int side = 0; side < Skybox::SideCount; ++side) {
        OS::Path path((dir + "/" + files[side]).c_str());
        const unsigned name = renderer.GetTexture(&path)->name;
        // Asking the renderer for the same path gives the cached texture, so equal names show that
        // the box did not load a second copy.
        EXPECT_EQ(box.texture(side), name) << files[side];
        // Clamping is set on the shared texture, for every user of the file.
        glBindTexture(GL_TEXTURE_2D, name);
        GLint s = 0, t = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &s);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &t);
        EXPECT_EQ(s, GL_CLAMP_TO_EDGE) << files[side];
        EXPECT_EQ(t, GL_CLAMP_TO_EDGE) << files[side];
    }
}

TEST_F(SkyboxTest, LaterTextureOfASideWinsAndMissingSidesStayZero)
{
    Skybox box(&renderer, mapPath.get(),
               parse("<skybox size=\"100\" verticalOrientation=\"-z\">"
                     "<texture side=\"+y\" src=\"py.png\"/><texture side=\"+y\" src=\"sky.png\"/>"
                     "<texture side=\"+x\" src=\"px.png\"/></skybox>"));
    OS::Path second((dir + "/sky.png").c_str());
    // Both pictures were named for +y, sky.png last, so its texture must be the one kept.
    EXPECT_EQ(box.texture(Skybox::Top), renderer.GetTexture(&second)->name);
    EXPECT_NE(box.texture(Skybox::PlusX), 0u);
    // OpenGL never hands out 0 as a generated texture name, so 0 can mark a side that the map left
    // out.
    EXPECT_EQ(box.texture(Skybox::MinusX), 0u);
    EXPECT_EQ(box.texture(Skybox::PlusZ), 0u);
    EXPECT_EQ(box.texture(Skybox::MinusZ), 0u);
}

TEST_F(SkyboxTest, MissingSizeDrawsNothingVisible)
{
    Skybox box(&renderer, mapPath.get(),
               parse("<skybox verticalOrientation=\"+x\"><texture side=\"+x\" src=\"px.png\"/></skybox>"));
    // Without a size attribute the cube has size 0 and all its corners fall together, so its faces
    // have no area to draw.
    for (int v = 0; v < Skybox::VertexCount * 3; ++v)
        ASSERT_EQ(box.vertexArray()[v], 0.0f);
    // With a sky box the frame clears only depth.
    glClearColor(0, 0, 0, 0);
    // The colours of an earlier frame would otherwise remain in the buffer, and a black pixel
    // would prove nothing about this box.
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_TRUE(TestSupport::Near(centreLooking(Math::Vector(0, 0, 0), Math::Vector(1, 0, 0), Math::Vector(0, 1, 0)),
                                Black));
}

TEST_F(SkyboxTest, DestructionClearsTheRenderersSkyBox)
{
    {
        Skybox box(&renderer, mapPath.get(), parse(fullBox("+x")));
        ASSERT_EQ(renderer.skybox, &box);
    }
    // The renderer lives on after the box, so a pointer left here would be followed in the next
    // frame.
    EXPECT_EQ(renderer.skybox, nullptr);
}

TEST_F(SkyboxTest, ErrorsCarryTheirContextAndRegisterNothing)
{
    // Element names and keywords are matched with their case, so "Skybox", "-X" and "+X" are
    // refused. A missing attribute gives the same message as a wrong one. The texture cases leave
    // out the size, which is no error by itself.
    const struct {
        const char* xml;
        const char* message;
    } cases[] = {
        {"<sky size=\"10\" verticalOrientation=\"-x\"/>", "Element is not a skybox element"},
        {"<Skybox size=\"10\" verticalOrientation=\"-x\"/>", "Element is not a skybox element"},
        {"<skybox size=\"10\"/>", "Invalid value for skybox orientation given"},
        {"<skybox size=\"10\" verticalOrientation=\"+y\"/>", "Invalid value for skybox orientation given"},
        {"<skybox size=\"10\" verticalOrientation=\"-X\"/>", "Invalid value for skybox orientation given"},
        {"<skybox size=\"10\" verticalOrientation=\"\"/>", "Invalid value for skybox orientation given"},
        {"<skybox verticalOrientation=\"-x\"><texture side=\"+X\" src=\"px.png\"/></skybox>",
         "Invalid attribute for skybox texture side given"},
        {"<skybox verticalOrientation=\"-x\"><texture side=\"-y\" src=\"px.png\"/></skybox>",
         "Invalid attribute for skybox texture side given"},
        {"<skybox verticalOrientation=\"-x\"><texture src=\"px.png\"/></skybox>",
         "Invalid attribute for skybox texture side given"},
        // A bad side after a good one: the good one's picture is loaded first.
        {"<skybox verticalOrientation=\"-x\"><texture side=\"+x\" src=\"px.png\"/>"
         "<texture side=\"bottom\" src=\"nz.png\"/></skybox>",
         "Invalid attribute for skybox texture side given"},
    };
    for (const auto& c : cases) {
        const std::string text = errorOf(c.xml);
        // The context line comes first, and the message follows on a new line after a tab. A
        // search is used instead of a comparison, so the text may hold more around this part.
        EXPECT_NE(text.find(std::string("Loading skybox:\n\t") + c.message), std::string::npos)
            << c.xml << "\n" << text;
        // When a constructor throws, its object's destructor does not run. A box registered before
        // the failure would therefore never be taken out again.
        EXPECT_EQ(renderer.skybox, nullptr) << c.xml;
    }
    // The picture read before the bad side stays in the cache.
    EXPECT_EQ(renderer.textures.count(OS::Path((dir + "/px.png").c_str())), 1u);
    // Every way out popped the context.
    EXPECT_EQ(std::string(VT_ERROR("after").what()).find("Loading skybox"), std::string::npos);
}

TEST_F(SkyboxTest, UnreadablePictureFailsWithThePicturesOwnError)
{
    const char* sources[] = {"missing.png", ""};
    for (const char* src : sources) {
        // Element, orientation and side are all valid here, which leaves the picture as the only
        // cause of the failure.
        const std::string text = errorOf("<skybox size=\"10\" verticalOrientation=\"-x\"><texture side=\"-z\" src=\"" +
                                         std::string(src) + "\"/></skybox>");
        EXPECT_NE(text.find("Loading skybox:\n\t"), std::string::npos) << src << "\n" << text;
        // The attribute errors all begin with "Invalid", so its absence shows that the failure was
        // not reported as one of them.
        EXPECT_EQ(text.find("Invalid"), std::string::npos) << text;
        EXPECT_NE(text, "(no error)");
        EXPECT_EQ(renderer.skybox, nullptr);
    }
}
