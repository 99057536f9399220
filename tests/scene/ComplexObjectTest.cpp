// Complex objects drawn, advanced and registered through a real renderer, with
// small models built in memory from flat-colour quads.
#include "gra/ComplexObject.h"

#include "SceneWindow.h"
#include "core/Error.h"
#include "os/Path.h"
#include "res/VTLMFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include <GL/gl.h>

using Gra::ComplexObject;
using TestSupport::Pixel;

namespace {

// Black doubles as the empty background: the tests expect it wherever nothing may be drawn, so no
// part is made in it.
const Pixel Black{0, 0, 0};
const Pixel Red{255, 0, 0};
const Pixel Green{0, 255, 0};
const Pixel Blue{0, 0, 255};
const Pixel Yellow{255, 255, 0};

// Writes the picture anew on each call and returns its path. Parts of one colour share a name, and
// so a file with the same content.
std::string colourTexture(const std::string& name, Pixel colour)
{
    const std::string path = TestSupport::ScratchDir() + "/" + name + ".png";
    SceneTest::WriteFlatPng(path, colour);
    return path;
}

// What a test wants of one mesh. The defaults give an opaque quad that neither turns nor advances,
// so a test sets just the fields it is about.
struct Part {
    explicit Part(Pixel c) : colour(c) {}
    Pixel colour;
    bool alpha = false;
    unsigned behaviour = 0;
    float speed = 0;
    Math::Vector axis{0, 0, 1};
    Math::Matrix matrix;
    std::string texture; // overrides the colour's picture when set
};

// A model assembled in memory: every mesh a unit quad in the xy plane
// around its own origin, facing +z.
class Model {
public:
    Model() : path((TestSupport::ScratchDir() + "/memory.vtlm").c_str()), file(new Res::VTLMFile(&path, -1)) {}

    // Appends the mesh to the file and returns it so that later parts can name it as their parent.
    // The tests add the root first and reach it through getRoot().
    Res::VTLMMesh* add(const Part& part, Res::VTLMMesh* parent = nullptr)
    {
        auto* mesh = new Res::VTLMMesh();
        mesh->vertexCount = 4;
        // Counter-clockwise from the lower left corner as seen from +z. The quad reaches 0.5
        // either side of its origin, so parts whose origins are 2 or 3 units apart on one axis
        // never overlap and a sample at a centre belongs to one part.
        mesh->positions = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0};
        mesh->normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
        mesh->texCoords = {0, 0, 1, 0, 1, 1, 0, 1};
        Res::VTLMMesh::Group group;
        group.indexCount = 6;
        // Both triangles share the diagonal 0-2 and keep the counter-clockwise order, so they face
        // +z like the normals.
        group.indices = {0, 1, 2, 0, 2, 3};
        // The name spells out the colour, so green becomes c0_255_0; the underscores keep
        // different colours from running into the same name.
        const std::string texture = part.texture.empty()
            ? colourTexture("c" + std::to_string(part.colour.r) + "_" + std::to_string(part.colour.g) + "_"
                                + std::to_string(part.colour.b),
                            part.colour)
            : part.texture;
        group.texture = new OS::Path(texture.c_str());
        mesh->groups.push_back(group);
        mesh->alpha = part.alpha;
        mesh->behaviour = part.behaviour;
        mesh->speed = part.speed;
        mesh->axis = part.axis;
        mesh->matrix = part.matrix;
        // The link has to be made on both sides. Children keep the order of the add calls, which
        // the tests rely on when they pick nodes with getChildren().at(i).
        if (parent) {
            mesh->parent = parent;
            parent->children.push_back(mesh);
        }
        file->meshes.push_back(mesh);
        return mesh;
    }

    Res::VTLMFile* get() { return file.get(); }

private:
    // Must stay above file: members are built in declaration order and the constructor hands this
    // path's address to the new VTLMFile. It is also destroyed after it.
    OS::Path path;
    std::unique_ptr<Res::VTLMFile> file;
};

Math::Matrix translation(float x, float y, float z)
{
    return Math::Matrix(Math::Vector(x, y, z));
}

// Where a point of the z = 0 plane appears for the camera at (0, 0, 10)
// looking at the origin, with the renderer's 60-degree perspective.
void project(float x, float y, int& px, int& py)
{
    // The cotangent of half the 60-degree field of view, about 1.732: a point 10 units away
    // reaches the top edge at y = 10 / 1.732, about 5.77.
    const double f = 1.0 / std::tan(30.0 * 3.14159265358979 / 180.0);
    const double aspect = double(SceneTest::WindowWidth) / SceneTest::WindowHeight;
    // Dividing by the fixed distance 10 holds for z = 0 alone. The result in -1..1 is then scaled
    // to pixels: y = 3 gives 0.52, which lands at 0.76 of the height, counted from the bottom.
    px = int(std::lround((f / aspect * x / 10.0 + 1.0) * 0.5 * SceneTest::WindowWidth));
    py = int(std::lround((f * y / 10.0 + 1.0) * 0.5 * SceneTest::WindowHeight));
}

// Reads what the last drawing left in the back buffer, so a frame has to be drawn after any change
// and before this call.
Pixel seenAt(float x, float y)
{
    int px, py;
    project(x, y, px, py);
    return TestSupport::backBufferPixel(px, py);
}

// Objects under test are given the address of owner and are local to the test bodies, so the
// fixture's matrix and camera outlive them. Assigning to owner is how a test moves an object.
class ComplexObjectTest : public ::testing::Test {
protected:
    ComplexObjectTest()
        : renderer(SceneTest::CleanRenderer()), camera(Math::Vector(0, 0, 10), Math::Vector(0, 0, 0))
    {
    }
    void frame()
    {
        renderer.setCamera(&camera);
        renderer.render();
    }
    template <class T, class U>
    static long entries(const std::vector<T*>& list, U* item)
    {
        // The lists hold pointers to different base classes of a node, and these may differ in
        // address from the node itself. Converting to the list's own element type first makes the
        // comparison find the right entry.
        return std::count(list.begin(), list.end(), static_cast<T*>(item));
    }

    Gra::Renderer& renderer;
    TestSupport::LookCamera camera;
    Math::Matrix owner;
};

// A macro rather than a function, so that a failure reports the line of the test and the text of
// the expression. The pixel is read once into seen_ and used for both the check and the message;
// do/while makes the whole a single statement.
#define EXPECT_COLOUR(actual, expected)                                                                       \
    do {                                                                                                      \
        const Pixel seen_ = (actual);                                                                           \
        EXPECT_TRUE(TestSupport::Near(seen_, (expected))) << #actual << " is " << TestSupport::Describe(seen_)    \
                                                        << ", expected " << TestSupport::Describe(expected);    \
    } while (0)

} // namespace

// An opaque child is expected to swing with its parent, from (3, 0) to (0, 3), while a transparent
// child keeps to the matrices alone and stays at (-3, 0).
TEST_F(ComplexObjectTest, RotatingParentTurnsItsOpaqueChildButNotItsTransparentOne)
{
    Model model;
    Part hub{Red};
    hub.behaviour = 1;
    hub.speed = 1;
    Res::VTLMMesh* root = model.add(hub);
    Part blade{Green};
    blade.matrix = translation(3, 0, 0);
    model.add(blade, root);
    Part glass{Blue};
    glass.alpha = true;
    glass.matrix = translation(-3, 0, 0);
    model.add(glass, root);

    ComplexObject object(model.get(), &owner, &renderer);
    frame();
    EXPECT_COLOUR(seenAt(0, 0), Red);
    EXPECT_COLOUR(seenAt(3, 0), Green);
    EXPECT_COLOUR(seenAt(-3, 0), Blue);

    // Speed 1 is 120 degrees per second: a quarter turn about z.
    renderer.Animate(0.75f);
    // 0.75 s x 120 degrees x speed 1; the values are exact in binary, so a plain equality is
    // enough.
    EXPECT_EQ(object.getRoot().getAngle(), 90.0f);
    frame();
    EXPECT_COLOUR(seenAt(0, 0), Red);
    EXPECT_COLOUR(seenAt(3, 0), Black);
    EXPECT_COLOUR(seenAt(0, 3), Green);
    EXPECT_COLOUR(seenAt(-3, 0), Blue);
    // Where the glass would be if it had taken the hub's quarter turn as well.
    EXPECT_COLOUR(seenAt(0, -3), Black);
}

TEST_F(ComplexObjectTest, TransparentPartsFollowTheirOwnRotationAndTheMatricesAbove)
{
    Model model;
    Res::VTLMMesh* root = model.add(Part{Red});
    Part arm{Green};
    arm.matrix = translation(0, 2, 0);
    arm.behaviour = 1;
    arm.speed = 1;
    Res::VTLMMesh* middle = model.add(arm, root);
    // Drawn on its own: the arm's matrix applies, the arm's turn does not,
    // while its own turn (about its own origin) does.
    Part glass{Blue};
    glass.alpha = true;
    glass.behaviour = 1;
    glass.speed = 1;
    glass.matrix = translation(3, 0, 0);
    model.add(glass, middle);

    ComplexObject object(model.get(), &owner, &renderer);
    renderer.Animate(0.75f);
    frame();
    EXPECT_COLOUR(seenAt(0, 2), Green);
    // The arm's place plus the glass's offset: (0, 2) + (3, 0). The glass turns about its own
    // centre, so that centre does not move.
    EXPECT_COLOUR(seenAt(3, 2), Blue);
    // Had the arm's turn applied too, the offset (3, 0) would have become (0, 3) and the glass
    // would show here.
    EXPECT_COLOUR(seenAt(0, 5), Black);
}

// With behaviour 2 the angle still counts up to 90, but drawing ignores it: the blade stays at (3,
// 0) instead of moving to (0, 3).
TEST_F(ComplexObjectTest, OtherBehavioursAdvanceButDoNotTurn)
{
    Model model;
    Part hub{Red};
    hub.behaviour = 2;
    hub.speed = 1;
    Res::VTLMMesh* root = model.add(hub);
    Part blade{Green};
    blade.matrix = translation(3, 0, 0);
    model.add(blade, root);

    ComplexObject object(model.get(), &owner, &renderer);
    renderer.Animate(0.75f);
    EXPECT_EQ(object.getRoot().getAngle(), 90.0f);
    frame();
    EXPECT_COLOUR(seenAt(3, 0), Green);
    EXPECT_COLOUR(seenAt(0, 3), Black);
}

// A non-zero behaviour adds speed x seconds x 120 to the angle, so -0.5 over one second gives -60.
// With behaviour 0 the angle stays at 0 even at speed 5.
TEST_F(ComplexObjectTest, AngleGrowsWithSpeedAndTime)
{
    const struct {
        unsigned behaviour;
        float speed;
        float seconds;
        float angle;
    } cases[] = {
        {1, 1.0f, 0.5f, 60.0f}, // 120 degrees per second and unit of speed
        {1, 0.0f, 10.0f, 0.0f}, // a rotation without speed never turns
        {0, 5.0f, 1.0f, 0.0f},  // no behaviour, no change
        {1, -0.5f, 1.0f, -60.0f},
    };
    for (const auto& c : cases) {
        Gra::Renderer& clean = SceneTest::CleanRenderer();
        Model model;
        Part part{Red};
        part.behaviour = c.behaviour;
        part.speed = c.speed;
        model.add(part);
        // Lives for one pass of the loop, and is destroyed before the model it was built from
        // because it is declared after it.
        ComplexObject object(model.get(), &owner, &clean);
        clean.Animate(c.seconds);
        EXPECT_FLOAT_EQ(object.getRoot().getAngle(), c.angle) << "behaviour " << c.behaviour << " speed " << c.speed;
    }
}

TEST_F(ComplexObjectTest, DrawsWhereTheOwnerMatrixIsAtEveryFrame)
{
    Model model;
    model.add(Part{Yellow});
    ComplexObject object(model.get(), &owner, &renderer);
    frame();
    EXPECT_COLOUR(seenAt(0, 0), Yellow);

    // Nothing is called on the object: it keeps the pointer to owner and reads the matrix again
    // when it draws.
    owner = translation(-2, 1, 0);
    frame();
    EXPECT_COLOUR(seenAt(0, 0), Black);
    EXPECT_COLOUR(seenAt(-2, 1), Yellow);

    // Repointed at another matrix, it draws there from the next frame on.
    const Math::Matrix other = translation(2, -1, 0);
    object.SetOwnerMatrix(&other);
    EXPECT_EQ(object.GetOwnerMatrix(), &other);
    frame();
    // owner still says (-2, 1), so black here shows that the old matrix is no longer consulted.
    EXPECT_COLOUR(seenAt(-2, 1), Black);
    EXPECT_COLOUR(seenAt(2, -1), Yellow);
}

// Hide takes the object out of the renderer's drawing but leaves it usable: a direct call to
// render still draws it, without its transparent parts, as the renderer draws those through a list
// of their own.
TEST_F(ComplexObjectTest, HiddenObjectDrawsNothingButItsOwnRenderStillDrawsTheOpaqueTree)
{
    Model model;
    Res::VTLMMesh* root = model.add(Part{Red});
    Part glass{Blue};
    glass.alpha = true;
    glass.matrix = translation(3, 0, 0);
    model.add(glass, root);
    ComplexObject object(model.get(), &owner, &renderer);
    frame();
    // Shows that the object was visible to begin with; without this, an empty buffer after Hide
    // would prove nothing.
    ASSERT_TRUE(TestSupport::Near(seenAt(0, 0), Red));

    object.Hide();
    frame();
    long lit = 0;
    // Counts over the whole buffer instead of sampling, so a part drawn in an unexpected place is
    // caught too.
    for (const Pixel& p : SceneTest::BackBuffer())
        lit += !TestSupport::Near(p, Black);
    EXPECT_EQ(lit, 0);

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The renderer is bypassed here, so the test does by hand what is needed around the call: it
    // clears the buffers, applies the camera, and afterwards resets the matrix so the camera's
    // transformation is not left behind.
    camera.ApplyTransformation();
    object.render();
    glLoadIdentity();
    EXPECT_COLOUR(seenAt(0, 0), Red);
    // The glass belongs here at (3, 0), but the object's own render leaves it out.
    EXPECT_COLOUR(seenAt(3, 0), Black);
}

// Follows which nodes the renderer's three lists hold. Opaque nodes below the root are in no
// drawing list, since the root draws them; each transparent node has its own entry; and a node is
// animated by its behaviour.
TEST_F(ComplexObjectTest, RegistrationAfterConstructionHideAndShow)
{
    // root: opaque and turning; a: opaque; b: transparent and turning;
    // c (below b): transparent.
    Model model;
    Part rootPart{Red};
    // Speed stays at 0: the behaviour alone puts a node among the animated ones.
    rootPart.behaviour = 1;
    Res::VTLMMesh* root = model.add(rootPart);
    model.add(Part{Green}, root);
    Part bPart{Blue};
    bPart.alpha = true;
    bPart.behaviour = 1;
    Res::VTLMMesh* b = model.add(bPart, root);
    Part cPart{Yellow};
    cPart.alpha = true;
    model.add(cPart, b);

    ComplexObject object(model.get(), &owner, &renderer);
    ComplexObject::SubMesh* nodeRoot = &object.getRoot();
    ComplexObject::SubMesh* nodeA = nodeRoot->getChildren().at(0);
    ComplexObject::SubMesh* nodeB = nodeRoot->getChildren().at(1);
    ComplexObject::SubMesh* nodeC = nodeB->getChildren().at(0);

    // Checks the lists for an object registered n times. The total sizes together with the counts
    // per node leave no room for a stray entry: n = 2 means 2 opaque, 4 transparent and 4 animated
    // entries.
    auto expectTimes = [&](long n, const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(renderer.meshes.size(), std::size_t(n));
        EXPECT_EQ(entries(renderer.meshes, nodeRoot), n);
        EXPECT_EQ(renderer.alphaMeshes.size(), std::size_t(2 * n));
        EXPECT_EQ(entries(renderer.alphaMeshes, nodeB), n);
        EXPECT_EQ(entries(renderer.alphaMeshes, nodeC), n);
        EXPECT_EQ(entries(renderer.alphaMeshes, nodeA), 0);
        EXPECT_EQ(renderer.animatedObjects.size(), std::size_t(2 * n));
        EXPECT_EQ(entries(renderer.animatedObjects, nodeRoot), n);
        EXPECT_EQ(entries(renderer.animatedObjects, nodeB), n);
        EXPECT_EQ(entries(renderer.animatedObjects, nodeA), 0);
        EXPECT_EQ(entries(renderer.animatedObjects, nodeC), 0);
    };
    expectTimes(1, "constructed");
    // Transparent and animated nodes are registered in pre-order.
    EXPECT_EQ(renderer.alphaMeshes.at(0), static_cast<Gra::AlphaObject*>(nodeB));
    EXPECT_EQ(renderer.alphaMeshes.at(1), static_cast<Gra::AlphaObject*>(nodeC));
    EXPECT_EQ(renderer.animatedObjects.at(0), static_cast<Gra::AnimatedObject*>(nodeRoot));

    object.Hide();
    expectTimes(0, "hidden");
    object.Show();
    expectTimes(1, "shown again");
    object.Show();
    expectTimes(2, "shown twice");
    // One Hide removes every duplicate, so calls to Show and Hide need not be balanced.
    object.Hide();
    expectTimes(0, "hidden once after two shows");
}

// The constructor already registers the object, so one Show makes a second entry and each update
// reaches the node twice: 2 x 0.25 s x 120 gives 60 degrees instead of 30.
TEST_F(ComplexObjectTest, DoubleShowAdvancesTwicePerUpdate)
{
    Model model;
    Part part{Red};
    part.behaviour = 1;
    part.speed = 1;
    model.add(part);
    ComplexObject object(model.get(), &owner, &renderer);
    object.Show();
    renderer.Animate(0.25f);
    EXPECT_FLOAT_EQ(object.getRoot().getAngle(), 60.0f);
}

TEST_F(ComplexObjectTest, DestructionUnregistersEverything)
{
    Model model;
    Part part{Red};
    part.behaviour = 1;
    Res::VTLMMesh* root = model.add(part);
    Part glass{Blue};
    glass.alpha = true;
    model.add(glass, root);
    {
        ComplexObject object(model.get(), &owner, &renderer);
        // Doubles the entries, so the destructor has to remove more than one of each; any left
        // over would point at a destroyed node.
        object.Show();
        ASSERT_FALSE(renderer.alphaMeshes.empty());
    }
    EXPECT_TRUE(renderer.meshes.empty());
    EXPECT_TRUE(renderer.alphaMeshes.empty());
    EXPECT_TRUE(renderer.animatedObjects.empty());
}

// The blade is in neither drawing list, as the sizes below show, and yet it appears: the
// transparent root draws it as part of its own rendering.
TEST_F(ComplexObjectTest, TransparentRootStaysOutOfTheOpaqueListAndDrawsItsOpaqueChildren)
{
    Model model;
    Part glass{Blue};
    glass.alpha = true;
    Res::VTLMMesh* root = model.add(glass);
    Part blade{Green};
    blade.matrix = translation(3, 0, 0);
    model.add(blade, root);

    ComplexObject object(model.get(), &owner, &renderer);
    EXPECT_TRUE(renderer.meshes.empty());
    ASSERT_EQ(renderer.alphaMeshes.size(), 1u);
    EXPECT_EQ(renderer.alphaMeshes[0], static_cast<Gra::AlphaObject*>(&object.getRoot()));
    frame();
    EXPECT_COLOUR(seenAt(0, 0), Blue);
    EXPECT_COLOUR(seenAt(3, 0), Green);

    object.Hide();
    EXPECT_TRUE(renderer.alphaMeshes.empty());
}

// A constructor that throws never gets its destructor run, so anything registered before the throw
// would stay in the renderer as a dangling pointer. The lists must therefore still be empty.
TEST_F(ComplexObjectTest, ModelWithoutMeshesIsRefusedWithoutRegistering)
{
    Model model;
    EXPECT_THROW(ComplexObject(model.get(), &owner, &renderer), std::out_of_range);
    EXPECT_TRUE(renderer.meshes.empty());
    EXPECT_TRUE(renderer.alphaMeshes.empty());
    EXPECT_TRUE(renderer.animatedObjects.empty());
}

TEST_F(ComplexObjectTest, FailedCompileCarriesItsContextAndRegistersNothing)
{
    Model model;
    Res::VTLMMesh* root = model.add(Part{Red});
    Part broken{Green};
    broken.texture = TestSupport::ScratchDir() + "/no-such-picture.png";
    broken.matrix = translation(3, 0, 0);
    Part animated{Blue};
    animated.behaviour = 1;
    animated.matrix = translation(-3, 0, 0);
    // Added ahead of the broken part, so it comes first among the children. Were nodes registered
    // while the tree is being compiled, this one could already be in the animated list when the
    // failure comes.
    model.add(animated, root);
    model.add(broken, root);

    try {
        ComplexObject object(model.get(), &owner, &renderer);
        FAIL() << "a missing texture must fail the construction";
    } catch (const Error& e) {
        const std::string text = e.what();
        // The root's compile compiles the whole tree, so the failure comes
        // out of one level.
        std::size_t count = 0;
        for (std::size_t at = text.find("Compiling mesh"); at != std::string::npos;
             at = text.find("Compiling mesh", at + 1))
            ++count;
        // A second occurrence would mean that the context was added again at each level on the way
        // out.
        EXPECT_EQ(count, 1u) << text;
    }
    EXPECT_TRUE(renderer.meshes.empty());
    EXPECT_TRUE(renderer.animatedObjects.empty());

    // A second attempt, once the picture exists, succeeds.
    SceneTest::WriteFlatPng(TestSupport::ScratchDir() + "/no-such-picture.png", Green);
    // Built from the same model as the failed attempt, which must therefore leave the meshes fit
    // to be compiled again.
    ComplexObject object(model.get(), &owner, &renderer);
    frame();
    EXPECT_COLOUR(seenAt(3, 0), Green);
    EXPECT_COLOUR(seenAt(-3, 0), Blue);
}

// GetPosition has to combine the matrices of the node, its ancestors and the owner just as drawing
// does. The offsets are chosen so that applying them in the wrong order gives a different point.
TEST_F(ComplexObjectTest, PositionOfANodeFollowsTheTreeAsDrawn)
{
    Model model;
    Res::VTLMMesh* root = model.add(Part{Red});
    Part arm{Green};
    arm.matrix = translation(1, 0, 0);
    Res::VTLMMesh* middle = model.add(arm, root);
    Part tip{Blue};
    tip.matrix = translation(0, 0, -2);
    model.add(tip, middle);

    // The owner turns a quarter about z (x axis to +y) and stands at (10, 0, 0).
    owner = Math::Matrix(Math::Vector(0, 1, 0, 0), Math::Vector(-1, 0, 0, 0), Math::Vector(0, 0, 1, 0),
                         Math::Vector(10, 0, 0, 1));
    ComplexObject object(model.get(), &owner, &renderer);
    ComplexObject::SubMesh* nodeArm = object.getRoot().getChildren().at(0);
    ComplexObject::SubMesh* nodeTip = nodeArm->getChildren().at(0);

    Math::Vector p;
    object.getRoot().GetPosition(p);
    EXPECT_FLOAT_EQ(p.x, 10);
    EXPECT_FLOAT_EQ(p.y, 0);
    nodeArm->GetPosition(p);
    // The arm's offset turns with the owner before the owner's position adds.
    EXPECT_NEAR(p.x, 10, 1e-6);
    // The owner turns the arm's offset (1, 0, 0) into (0, 1, 0), and adding (10, 0, 0) gives (10,
    // 1, 0). Added unturned it would be (11, 0, 0).
    EXPECT_NEAR(p.y, 1, 1e-6);
    EXPECT_NEAR(p.z, 0, 1e-6);
    nodeTip->GetPosition(p);
    EXPECT_NEAR(p.x, 10, 1e-6);
    EXPECT_NEAR(p.y, 1, 1e-6);
    // The tip's offset lies along the axis of the turn, so it passes through unchanged and only z
    // differs from the arm.
    EXPECT_NEAR(p.z, -2, 1e-6);

    // The same place on the screen: the arm drawn from the front.
    owner = Math::Matrix(Math::Vector(0, 1, 0, 0), Math::Vector(-1, 0, 0, 0), Math::Vector(0, 0, 1, 0),
                         Math::Vector(1, 0, 0, 1));
    // No frame has been drawn since owner changed, so the position must come from the matrix as it
    // is now: (1, 1, 0).
    nodeArm->GetPosition(p);
    frame();
    // The blue tip is two units behind the arm and overlaps it on the screen, so the nearer green
    // is what must be seen.
    EXPECT_COLOUR(seenAt(p.x, p.y), Green);
}
