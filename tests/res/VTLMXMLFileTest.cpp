/*
 * Checks how an XML description and the OBJ files it names are compiled into a model in memory.
 * Most tests write their inputs into the fixture's temporary directory, load the description, and
 * look at the resulting lists or at the error text. They follow face corners as they merge into
 * vertices, nested meshes as they become a list, and errors as they collect context lines on the
 * way up. The last test feeds in randomly damaged OBJ text.
 */
#include "res/VTLMXMLFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <stdexcept>

#include "core/Error.h"
#include "support/ErrorText.h"
#include "os/Path.h"
#include "res/WavefrontFile.h"
#include "support/TempDir.h"
#include "xml/Document.h"

using TestSupport::errorTextIs;
using TestSupport::errorTextOf;

using Res::VTLMFile;
using Res::VTLMMesh;
using Res::VTLMXMLFile;
using Res::VTLMXMLMesh;

namespace {

const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// A unit quad: four positions, one normal, four texture coordinates.
const std::string quadData = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvn 0 0 1\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";

std::string prep(const std::string& body, const char* version = "2")
{
    return declaration + "<vtlmprep version=\"" + version + "\">" + body + "</vtlmprep>\n";
}

// load() and failure() both replace path, which frees the old one, so a model from an earlier load
// must be finished with before the next. The tests declare the fixture before the model, so the
// model is destroyed first.
struct Fixture {
    TestSupport::TempDir dir;
    std::unique_ptr<OS::Path> path;

    std::unique_ptr<VTLMXMLFile> load(const std::string& xml)
    {
        path = std::make_unique<OS::Path>(dir.write("model.vtlmprep", xml).c_str());
        return std::make_unique<VTLMXMLFile>(path.get());
    }
    std::string failure(const std::string& xml)
    {
        path = std::make_unique<OS::Path>(dir.write("model.vtlmprep", xml).c_str());
        return errorTextOf([&] { VTLMXMLFile model(path.get()); });
    }
    // Uses the current path, which is null until load() or failure() has run.
    std::string context() const { return std::string("Reading VTLM XML File ") + path->CString(); }
};

// Gathers the eight floats of vertex v: positions and normals step by 3, texture coordinates by 2.
// Vertex 2 starts at positions[6], normals[6] and texCoords[4].
std::vector<float> vertex(const VTLMMesh& m, unsigned v)
{
    return {m.positions[3 * v], m.positions[3 * v + 1], m.positions[3 * v + 2], m.normals[3 * v],
            m.normals[3 * v + 1], m.normals[3 * v + 2], m.texCoords[2 * v], m.texCoords[2 * v + 1]};
}

} // namespace

// OBJ counts from 1, the mesh from 0. The four-cornered face is cut into a fan around its first
// corner, so corners 0 1 2 3 become the triangles 0 1 2 and 0 2 3.
TEST(VTLMXMLFile, QuadBecomesSixIndicesOverFourVertices)
{
    Fixture f;
    f.dir.write("quad.obj", quadData + "g q\nf 1/1/1 2/2/1 3/3/1 4/4/1\n");
    auto model = f.load(prep("<mesh src=\"quad.obj\"/>"));
    ASSERT_EQ(model->meshes.size(), 1u);
    const VTLMMesh& m = *model->meshes[0];
    EXPECT_EQ(m.parent, nullptr);
    EXPECT_EQ(m.vertexCount, 4u);
    ASSERT_EQ(m.groups.size(), 1u);
    EXPECT_EQ(m.groups[0].indices, (std::vector<unsigned>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(m.groups[0].indexCount, 6u);
    EXPECT_EQ(vertex(m, 2), (std::vector<float>{1, 1, 0, 0, 0, 1, 1, 1}));
    EXPECT_TRUE(static_cast<const VTLMXMLMesh&>(m).vertexIndexMap.empty());
    EXPECT_TRUE(model->collisions.empty());
    EXPECT_FALSE(model->singleConvex);
    EXPECT_EQ(model->treeVertexCount, 0u);
    EXPECT_EQ(model->treeIndexCount, 0u);
}

// Corners share a vertex only if position, texture coordinate and normal all agree, and the search
// spans the groups of a mesh. Group a makes vertices 0, 1 and 2. In group b, 1/1/1 finds 0, 3/3/1
// finds 2 and 4/4/1 becomes 3; then 1/1/2 becomes 4, while 2/2/1 and 4/4/1 find 1 and 3.
TEST(VTLMXMLFile, EqualCornersShareOneVertexAcrossGroups)
{
    Fixture f;
    f.dir.write("m.obj", quadData + "vn 1 0 0\n"
                                    "g a\nf 1/1/1 2/2/1 3/3/1\n"
                                    "g b\nf 1/1/1 3/3/1 4/4/1\nf 1/1/2 2/2/1 4/4/1\n");
    auto model = f.load(prep("<mesh src=\"m.obj\"/>"));
    const VTLMMesh& m = *model->meshes[0];
    ASSERT_EQ(m.groups.size(), 2u);
    EXPECT_EQ(m.groups[0].indices, (std::vector<unsigned>{0, 1, 2}));
    EXPECT_EQ(m.groups[1].indices, (std::vector<unsigned>{0, 2, 3, 4, 1, 3}));
    ASSERT_EQ(m.vertexCount, 5u);
    // 1/1/1 and 1/1/2 differ in the normal only: same position, own vertex.
    EXPECT_EQ(vertex(m, 4), (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(m.positions.size(), 15u);
    EXPECT_EQ(m.texCoords.size(), 10u);
}

// Meshes are listed in document order, a parent before its children, so the mesh inside the first
// child comes before the second child.
TEST(VTLMXMLFile, MeshAttributesAndTreeOrder)
{
    Fixture f;
    f.dir.write("parts/a.obj", quadData + "g x\nf 1/1/1 2/2/1 3/3/1\n");
    f.dir.write("parts/b.obj", "v 5 5 5\nvn 0 1 0\nvt 0.5 0.5\ng y\nf 1/1/1 1/1/1 1/1/1\n");
    auto model = f.load(prep("<mesh src=\"parts/a.obj\" offset=\"1 2 3\">"
                             "  <mesh src=\"parts/b.obj\" alpha=\"true\">"
                             "    <behaviour type=\"rotation\" speed=\"2.5\" axis=\"0 1 0\"/>"
                             "    <behaviour type=\"spin\" speed=\"9\"/>"
                             "    <mesh src=\"parts/a.obj\"><behaviour type=\"spin\" speed=\"9\" axis=\"1 1 1\"/></mesh>"
                             "  </mesh>"
                             "  <mesh src=\"parts/b.obj\" alpha=\"maybe\"/>"
                             "</mesh>"));
    ASSERT_EQ(model->meshes.size(), 4u);
    VTLMMesh* root = model->meshes[0];
    VTLMMesh* first = model->meshes[1];
    VTLMMesh* inner = model->meshes[2];
    VTLMMesh* second = model->meshes[3];
    // parts/b.obj names the corner 1/1/1 three times and so gives one vertex, which tells its
    // meshes from those of parts/a.obj.
    EXPECT_EQ(root->vertexCount, 3u);
    EXPECT_EQ(first->vertexCount, 1u);
    EXPECT_EQ(inner->vertexCount, 3u);
    EXPECT_EQ(second->vertexCount, 1u);
    EXPECT_EQ(root->children, (std::vector<VTLMMesh*>{first, second}));
    EXPECT_EQ(first->children, std::vector<VTLMMesh*>{inner});
    EXPECT_EQ(first->parent, root);
    EXPECT_EQ(inner->parent, first);
    EXPECT_EQ(second->parent, root);

    EXPECT_EQ((std::vector<float>{root->matrix.m[12], root->matrix.m[13], root->matrix.m[14], root->matrix.m[15]}),
              (std::vector<float>{1, 2, 3, 1}));
    EXPECT_EQ(root->matrix.m[0], 1);
    EXPECT_EQ(root->matrix.m[5], 1);
    EXPECT_FALSE(root->alpha);
    EXPECT_TRUE(first->alpha);
    EXPECT_FALSE(second->alpha);
    // The type rotation becomes 1. The spin element after it has an unknown type and is skipped as
    // a whole, so its speed of 9 does not replace 2.5.
    EXPECT_EQ(first->behaviour, 1u);
    EXPECT_EQ(first->speed, 2.5f);
    EXPECT_EQ((std::vector<float>{first->axis.x, first->axis.y, first->axis.z, first->axis.w}),
              (std::vector<float>{0, 1, 0, 1}));
    EXPECT_EQ(inner->behaviour, 0u);
    EXPECT_EQ(inner->speed, 0);
    EXPECT_EQ(inner->axis.x, 0);

    // Textures resolve against the OBJ file's directory.
    ASSERT_EQ(root->groups.size(), 1u);
    // The OBJ file names no material, so the texture is the bare directory of that file and not a
    // null pointer.
    EXPECT_EQ(std::string(root->groups[0].texture->CString()), f.dir.path() + "/parts");
}

// Kd, Ka, Ks and Ke of the material end up in colour0 to colour3 in that order, each with 1 as its
// fourth value, and Ns becomes the shininess.
TEST(VTLMXMLFile, GroupTexturesAndColoursComeFromTheMaterials)
{
    Fixture f;
    f.dir.write("obj/lib/m.mtl", "newmtl hull\nKd 1 0.5 0\nKa 0.25 0 0\nKs 0 0 1\nKe 0 1 0\nNs 40\nmap_Kd skin/hull.png\n");
    f.dir.write("obj/m.obj", "mtllib lib/m.mtl\n" + quadData + "g a\nusemtl hull\nf 1/1/1 2/2/1 3/3/1\ng empty\n");
    auto model = f.load(prep("<mesh src=\"obj/m.obj\"/>"));
    const VTLMMesh& m = *model->meshes[0];
    ASSERT_EQ(m.groups.size(), 2u);
    const VTLMMesh::Group& g = m.groups[0];
    // The texture name is joined to obj, the directory of the OBJ file, and not to obj/lib, where
    // the material file lies.
    EXPECT_EQ(std::string(g.texture->CString()), f.dir.path() + "/obj/skin/hull.png");
    EXPECT_EQ(std::vector<float>(g.colour0, g.colour0 + 4), (std::vector<float>{1, 0.5f, 0, 1}));
    EXPECT_EQ(std::vector<float>(g.colour1, g.colour1 + 4), (std::vector<float>{0.25f, 0, 0, 1}));
    EXPECT_EQ(std::vector<float>(g.colour2, g.colour2 + 4), (std::vector<float>{0, 0, 1, 1}));
    EXPECT_EQ(std::vector<float>(g.colour3, g.colour3 + 4), (std::vector<float>{0, 1, 0, 1}));
    EXPECT_EQ(g.shininess, 40);
    // A group without faces is still a group.
    EXPECT_EQ(m.groups[1].indexCount, 0u);
    EXPECT_TRUE(m.groups[1].indices.empty());
    EXPECT_NE(m.groups[1].texture, nullptr);
}

// Each object in a convex file becomes a part of its own, in the order of the files and of the
// objects in them: a.obj gives two, b.obj one. The static file gives one vertex list and one index
// list, with its groups joined.
TEST(VTLMXMLFile, ConvexPartsAndStaticTriangles)
{
    Fixture f;
    f.dir.write("m.obj", quadData + "g q\nf 1/1/1 2/2/1 3/3/1\n");
    f.dir.write("a.obj", "o one\nv 1 2 3\nv 4 5 6\no two\nv 7 8 9\n");
    f.dir.write("b.obj", "o b\nv -1 -2 -3\n");
    f.dir.write("ground.obj", "v 0 0 0\nv 1 0 0\nv 1 0 1\nv 0 0 1\nvn 0 1 0\nvt 0 0\n"
                              "g a\nf 1/1/1 2/1/1 3/1/1 4/1/1\ng b\nf 4/1/1 3/1/1 2/1/1\n");
    auto model = f.load(prep("<mesh src=\"m.obj\"/>"
                             "<moveableCollision><convex src=\"a.obj\"/><convex src=\"b.obj\"/></moveableCollision>"
                             "<staticCollision src=\"ground.obj\"/>"));
    ASSERT_EQ(model->collisions.size(), 3u);
    EXPECT_FALSE(model->singleConvex);
    EXPECT_EQ(model->collisions[0].points, (std::vector<float>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(model->collisions[0].pointCount, 2u);
    EXPECT_EQ(model->collisions[1].points, (std::vector<float>{7, 8, 9}));
    EXPECT_EQ(model->collisions[2].points, (std::vector<float>{-1, -2, -3}));
    EXPECT_EQ(model->collisions[2].type, 1u);

    EXPECT_EQ(model->treeVertexCount, 4u);
    EXPECT_EQ(model->treeVertices[2].x, 1);
    EXPECT_EQ(model->treeVertices[2].z, 1);
    // Unlike mesh indices, these keep the OBJ count from 1. The four-cornered face gives 1 2 3 and
    // 1 3 4, and the triangle of group b follows as 4 3 2: nine indices over four vertices.
    EXPECT_EQ(model->treeIndices, (std::vector<unsigned>{1, 2, 3, 1, 3, 4, 4, 3, 2}));
    EXPECT_EQ(model->treeIndexCount, 9u);
}

// singleConvex goes by the number of parts, not of files: two.obj is one file but gives two parts,
// and these are not merged although they hold the same point.
TEST(VTLMXMLFile, OneObjectMakesASingleConvex)
{
    Fixture f;
    f.dir.write("m.obj", quadData + "g q\nf 1/1/1 2/2/1 3/3/1\n");
    f.dir.write("one.obj", "o a\nv 1 2 3\n");
    f.dir.write("two.obj", "o a\nv 1 2 3\no b\nv 1 2 3\n");
    EXPECT_TRUE(f.load(prep("<mesh src=\"m.obj\"/><moveableCollision><convex src=\"one.obj\"/></moveableCollision>"))
                    ->singleConvex);
    // A file without "o" lines has no objects and gives no part.
    f.dir.write("none.obj", "v 1 2 3\n");
    EXPECT_TRUE(f.load(prep("<mesh src=\"m.obj\"/><moveableCollision><convex src=\"none.obj\"/></moveableCollision>"))
                    ->collisions.empty());
    EXPECT_FALSE(f.load(prep("<mesh src=\"m.obj\"/><moveableCollision><convex src=\"two.obj\"/></moveableCollision>"))
                     ->singleConvex);
}

// Each case pairs a description with the context lines that must follow the file's own line, from
// the outside in. An open mesh element adds one line; a bad index in a staticCollision comes
// without one.
TEST(VTLMXMLFile, ContentErrors)
{
    Fixture f;
    f.dir.write("m.obj", quadData + "g q\nf 1/1/1 2/2/1 3/3/1\n");
    const std::string mesh = "<mesh src=\"m.obj\"/>";
    const char* const badIndex = "Face index outside the lists of the Wavefront file";
    struct Case {
        const char* name;
        std::string xml;
        // The case two levels down expects three lines for the three meshes still open. The
        // sibling that was read before has taken its own line back.
        std::vector<std::string> extraContexts;
        const char* message;
    } cases[] = {
        {"root model", declaration + "<model version=\"2\">" + mesh + "</model>", {}, "Not a VTLM XML File at all"},
        {"no version", declaration + "<vtlmprep>" + mesh + "</vtlmprep>", {}, "File has wrong version, should be 2"},
        {"version 3", prep(mesh, "3"), {}, "File has wrong version, should be 2"},
        {"no mesh", prep(""), {}, "File has to have exactly one mesh element"},
        {"two meshes", prep(mesh + mesh), {}, "File has to have exactly one mesh element"},
        {"two moveableCollision", prep(mesh + "<moveableCollision /><moveableCollision />"), {},
         "At most one moveableCollision element allowed per file"},
        {"empty convex src", prep(mesh + "<moveableCollision><convex src=\"\"/></moveableCollision>"), {},
         "Convex collision has to have non-empty src attribute"},
        {"missing convex src", prep(mesh + "<moveableCollision><convex /></moveableCollision>"), {},
         "Convex collision has to have non-empty src attribute"},
        {"two staticCollision", prep(mesh + "<staticCollision src=\"m.obj\"/><staticCollision src=\"m.obj\"/>"), {},
         "At most one staticCollision element allowed per file"},
        {"position index past the list", prep("<mesh src=\"pos.obj\"/>"), {"Reading mesh tag"}, badIndex},
        {"normal index 0", prep("<mesh src=\"nrm.obj\"/>"), {"Reading mesh tag"}, badIndex},
        {"texture index past the list", prep("<mesh src=\"tex.obj\"/>"), {"Reading mesh tag"}, badIndex},
        {"bad index two levels down",
         prep("<mesh src=\"m.obj\"><mesh src=\"m.obj\"/><mesh src=\"m.obj\"><mesh src=\"pos.obj\"/></mesh></mesh>"),
         {"Reading mesh tag", "Reading mesh tag", "Reading mesh tag"},
         badIndex},
        {"static index past the positions", prep(mesh + "<staticCollision src=\"pos.obj\"/>"), {}, badIndex},
    };
    // quadData has four positions, one normal and four texture coordinates. Position 5 and texture
    // coordinate 9 lie past their lists, and normal 0 lies before the first, as OBJ counts from 1.
    f.dir.write("pos.obj", quadData + "g q\nf 1/1/1 2/2/1 5/3/1\n");
    f.dir.write("nrm.obj", quadData + "g q\nf 1/1/1 2/2/0 3/3/1\n");
    f.dir.write("tex.obj", quadData + "g q\nf 1/1/1 2/2/1 3/9/1\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = f.failure(c.xml);
        std::vector<std::string> contexts{f.context()};
        contexts.insert(contexts.end(), c.extraContexts.begin(), c.extraContexts.end());
        EXPECT_TRUE(errorTextIs(text, contexts, c.message));
    }
    EXPECT_EQ(std::string(VT_ERROR("after").what()).find("Reading"), std::string::npos);
}

TEST(VTLMXMLFile, FailuresOfTheFilesItReads)
{
    Fixture f;
    // failure() gets a statement of its own because context() reads the path it sets, and the
    // order in which arguments are evaluated is not fixed. The next check can nest the call, since
    // path already holds the same name by then.
    const std::string missingObj = f.failure(prep("<mesh src=\"absent.obj\"/>"));
    EXPECT_TRUE(errorTextIs(missingObj,
                            {f.context(), "Reading mesh tag", "Reading Wavefront File " + f.dir.path() + "/absent.obj"},
                            "Could not open file"));

    // An empty src names the description's own directory, which is no file.
    EXPECT_TRUE(errorTextIs(f.failure(prep("<mesh src=\"\" />")),
                            {f.context(), "Reading mesh tag", "Reading Wavefront File " + f.dir.path()},
                            "Could not open file"));

    f.dir.write("nolib.obj", "mtllib absent.mtl\n");
    f.path = std::make_unique<OS::Path>(f.dir.write("model.vtlmprep", prep("<mesh src=\"nolib.obj\"/>")).c_str());
    // A missing material library comes out as std::invalid_argument, so the exception type is
    // checked instead of a text. That needs the constructor call itself, hence the path set by
    // hand above.
    EXPECT_THROW(VTLMXMLFile model(f.path.get()), std::invalid_argument);

    const std::string notXml = f.failure("<vtlmprep version=\"2\"/>");
    EXPECT_NE(notXml.find("File doesn't have an XML declaration at the beginning"), std::string::npos);
    EXPECT_NE(notXml.find(f.context() + ":\n\t"), std::string::npos);
}

TEST(VTLMXMLMesh, RefusesOtherElements)
{
    TestSupport::TempDir dir;
    OS::Path path(dir.write("m.vtlmprep", prep("<mesh/>")).c_str());
    // This constructor leaves the description unread, so the mesh constructor is tried alone and
    // the error has no line for the file.
    VTLMXMLFile model(&path, -1);
    std::istringstream in(declaration + "<part src=\"m.obj\"/>");
    XML::Document document(in);
    // When a constructor throws, new gives the memory back by itself. The mesh must not have
    // entered model.meshes by then, or the list would hold a pointer to freed memory.
    EXPECT_TRUE(errorTextIs(errorTextOf([&] { new VTLMXMLMesh(&model, &path, *document.root, nullptr); }),
                            {"Reading mesh tag"}, "Not a mesh element"));
    EXPECT_TRUE(model.meshes.empty());
}

TEST(VTLMXMLFile, CorruptedObjFilesLoadSoundlyOrFail)
{
    // Random damage to a valid OBJ text, read both plainly and through the
    // model compiler; neither may read outside a list.
    Fixture f;
    const std::string valid = quadData + "vn 1 0 0\no a\ng a\nf 1/1/1 2/2/1 3/3/1\ng b\nf 1/1/2 3/3/1 4/4/2 2/2/1\n";
    // One OBJ file serves as mesh, static collision and convex part, so a damaged text that loads
    // has gone through all three.
    const std::string xml = prep("<mesh src=\"m.obj\"/><staticCollision src=\"m.obj\"/>"
                                 "<moveableCollision><convex src=\"m.obj\"/></moveableCollision>");
    f.path = std::make_unique<OS::Path>(f.dir.write("model.vtlmprep", xml).c_str());
    std::mt19937 random(1812);
    const std::string alphabet = "0123456789/ -.\nfvgont\t9e+";
    unsigned loaded = 0, refused = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text = valid;
        const int changes = 1 + random() % 5;
        for (int k = 0; k < changes; ++k) {
            const std::size_t at = random() % text.size();
            switch (random() % 3) {
            case 0:
                text[at] = alphabet[random() % alphabet.size()];
                break;
            case 1:
                text.insert(at, 1, alphabet[random() % alphabet.size()]);
                break;
            default:
                text.erase(at, 1 + random() % 3);
                break;
            }
            // The next change takes a remainder by text.size(), which must not be zero.
            if (text.empty())
                text = "v";
        }
        f.dir.write("m.obj", text);
        OS::Path obj(f.dir.file("m.obj").c_str());
        // This read stands outside the try block, so damaged text must not make it throw. It has
        // to give three lists of equal length that hold whole triangles, but the indices in them
        // may still be out of range.
        Res::WavefrontFile plain(&obj);
        ASSERT_EQ(plain.positionIndices.size(), plain.normalIndices.size());
        ASSERT_EQ(plain.positionIndices.size(), plain.texCoordIndices.size());
        ASSERT_EQ(plain.positionIndices.size() % 3, 0u);
        try {
            VTLMXMLFile model(f.path.get());
            for (const VTLMMesh* m : model.meshes)
                for (const VTLMMesh::Group& g : m->groups)
                    for (unsigned index : g.indices)
                        ASSERT_LT(index, m->vertexCount);
            for (unsigned index : model.treeIndices)
                ASSERT_TRUE(index >= 1 && index <= model.treeVertexCount);
            ++loaded;
        } catch (const std::exception& e) {
            // An index outside its list is the one accepted reason for refusal. The error carries
            // the mesh line if the mesh met the index, and just the file line if the static
            // collision did.
            ASSERT_TRUE(errorTextIs(e.what(), {f.context(), "Reading mesh tag"},
                                    "Face index outside the lists of the Wavefront file") ||
                        errorTextIs(e.what(), {f.context()}, "Face index outside the lists of the Wavefront file"))
                << e.what();
            ++refused;
        }
    }
    EXPECT_GT(loaded, 100u);
    EXPECT_GT(refused, 100u);
}
