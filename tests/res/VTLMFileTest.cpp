/*
 * Checks that a model written to .vtlm bytes reads back the same, and that damaged input ends in
 * an error that names the file instead of an inconsistent model. buildModel fills an empty model,
 * WriteToFile turns it into a file, and the reading constructor brings it back for expectSound and
 * expectSameMesh to judge. ModelBytes supplies hand-made files with wrong parents, oversized
 * counts or deep chains. The tests at the end look at single meshes: what a failed read leaves
 * behind, defaults, bounds and destruction.
 */
#include "res/VTLMFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include "core/Error.h"
#include "support/ErrorText.h"
#include "ModelBytes.h"
#include "ModelCompare.h"
#include "net/DataStream.h"
#include "os/Path.h"
#include "support/TempDir.h"

using TestSupport::errorTextIs;
using TestSupport::errorTextOf;

using Res::VTLMFile;
using Res::VTLMMesh;

namespace {

// The four colours share no value, so a swapped pair shows up in a comparison. With base 2 they
// are 2 to 5, 12 to 15, 22 to 25 and 32 to 35, and the shininess is 4, all exact as floats.
void setGroup(VTLMMesh::Group& g, OS::Path* model, const char* texture, std::vector<unsigned> indices, float base)
{
    g.texture = model->RelativePath(texture);
    g.indices = std::move(indices);
    g.indexCount = static_cast<unsigned>(g.indices.size());
    for (int i = 0; i < 4; ++i) {
        g.colour0[i] = base + i;
        g.colour1[i] = base + 10 + i;
        g.colour2[i] = base + 20 + i;
        g.colour3[i] = base + 30 + i;
    }
    g.shininess = base * 2;
}

// Appends to the three arrays but sets vertexCount outright, so the mesh has to come in without
// vertices; a second call would leave the count and the arrays at odds.
void setVertices(VTLMMesh& m, unsigned count, float base)
{
    m.vertexCount = count;
    for (unsigned v = 0; v < count; ++v) {
        // For base 1 and v 2 the position is (3, -2, 0.25). Steps of 0.125 are exact in binary, so
        // the round trip can compare with plain equality.
        m.positions.insert(m.positions.end(), {base + v, -base * v, 0.125f * v});
        m.normals.insert(m.normals.end(), {0, 1, base});
        m.texCoords.insert(m.texCoords.end(), {0.5f * v, 1 - 0.5f * v});
    }
}

// Root with two children, the second of which has a child; a transparent
// rotating mesh; two convex parts and a static soup.
void buildModel(VTLMFile& model)
{
    auto* root = new VTLMMesh;
    auto* a = new VTLMMesh;
    auto* b = new VTLMMesh;
    auto* c = new VTLMMesh;
    // The order matters: a parent is stored as a position in this list and has to stand before its
    // children, or the reader drops the link.
    for (VTLMMesh* m : {root, a, b, c})
        model.meshes.push_back(m);
    a->parent = root;
    b->parent = root;
    c->parent = b;
    root->children = {a, b};
    b->children = {c};

    setVertices(*root, 4, 1);
    root->groups.resize(2);
    setGroup(root->groups[0], model.path, "body.png", {0, 1, 2}, 1);
    setGroup(root->groups[1], model.path, "textures/glass.png", {0, 2, 3, 3, 2, 1}, 2);
    // The other three meshes keep the default identity matrix, so the root's rotation is the only
    // one that the byte comparison in the round trip has to leave out.
    root->matrix = Math::EulerMatrix(10, 20, 30, 1, 2, 3, Math::Degrees);
    setVertices(*a, 3, 5);
    a->groups.resize(1);
    setGroup(a->groups[0], model.path, "body.png", {2, 1, 0}, 3);
    a->alpha = true;
    a->behaviour = 1;
    a->speed = 2.5f;
    a->axis = Math::Vector(0, 1, 0, 1);
    b->behaviour = 7; // unknown kinds stay as they are
    setVertices(*c, 1, 9);

    VTLMFile::Collision one;
    one.pointCount = 2;
    one.points = {1, 2, 3, 4, 5, 6};
    VTLMFile::Collision two;
    two.pointCount = 1;
    two.points = {-1, -2, -3};
    model.collisions = {one, two};
    model.treeVertices = {Math::Vector(0, 0, 0, 1), Math::Vector(1, 0, 0, 1), Math::Vector(0, 0, 1, 1)};
    model.treeVertexCount = 3;
    // Tree indices start at 1, so 1 to 3 address the three vertices above. Their count need not be
    // a multiple of three.
    model.treeIndices = {1, 2, 3, 3, 2, 1, 1};
    model.treeIndexCount = 7;
}

std::string writtenModel(const TestSupport::TempDir& dir)
{
    OS::Path path(dir.file("model.vtlm").c_str());
    VTLMFile model(&path, -1);
    buildModel(model);
    model.WriteToFile(&path);
    return TestSupport::readFile(path.CString());
}

// The model must be one the rest of the game can use without checks.
void expectSound(const VTLMFile& model)
{
    for (std::size_t i = 0; i < model.meshes.size(); ++i) {
        const VTLMMesh* m = model.meshes[i];
        ASSERT_EQ(m->positions.size(), std::size_t(m->vertexCount) * 3);
        ASSERT_EQ(m->normals.size(), std::size_t(m->vertexCount) * 3);
        ASSERT_EQ(m->texCoords.size(), std::size_t(m->vertexCount) * 2);
        for (const VTLMMesh::Group& g : m->groups) {
            ASSERT_EQ(g.indices.size(), g.indexCount);
            ASSERT_NE(g.texture, nullptr);
            // Mesh indices start at 0, so one equal to vertexCount is already outside. Tree
            // indices start at 1 and may equal their count.
            for (unsigned index : g.indices)
                ASSERT_LT(index, m->vertexCount);
        }
        if (m->parent) {
            // A parent that stands strictly before its child rules out cycles, so a walk up the
            // parents ends. The parent must also list the child exactly once.
            ASSERT_LT(model.GetIndexOfMesh(m->parent), i);
            ASSERT_EQ(std::count(m->parent->children.begin(), m->parent->children.end(), m), 1);
        }
        for (const VTLMMesh* child : m->children)
            ASSERT_EQ(child->parent, m);
    }
    ASSERT_EQ(model.treeVertices.size(), model.treeVertexCount);
    ASSERT_EQ(model.treeIndices.size(), model.treeIndexCount);
    for (unsigned index : model.treeIndices) {
        ASSERT_GE(index, 1u);
        ASSERT_LE(index, model.treeVertexCount);
    }
    for (const VTLMFile::Collision& c : model.collisions) {
        ASSERT_EQ(c.type, 1u);
        ASSERT_EQ(c.points.size(), std::size_t(c.pointCount) * 3);
    }
    ASSERT_EQ(model.singleConvex, model.collisions.size() == 1);
}

} // namespace

// With the second argument the constructor does not read the file, so the path need not exist. The
// model keeps the pointer it is given, not a copy, so the path has to live as long as the model
// uses it.
TEST(VTLMFile, EmptyModel)
{
    OS::Path path("/nowhere/model.vtlm");
    VTLMFile model(&path, -1);
    EXPECT_EQ(model.path, &path);
    EXPECT_TRUE(model.meshes.empty());
    EXPECT_TRUE(model.collisions.empty());
    EXPECT_FALSE(model.singleConvex);
    EXPECT_EQ(model.treeVertexCount, 0u);
    EXPECT_EQ(model.treeIndexCount, 0u);
    EXPECT_EQ(model.GetIndexOfMesh(nullptr), 0u);
}

TEST(VTLMFile, RoundTrip)
{
    TestSupport::TempDir dir;
    OS::Path path(dir.file("model.vtlm").c_str());
    VTLMFile original(&path, -1);
    buildModel(original);
    original.WriteToFile(&path);

    VTLMFile copy(&path);
    expectSound(copy);
    ASSERT_EQ(copy.meshes.size(), original.meshes.size());
    for (std::size_t i = 0; i < copy.meshes.size(); ++i) {
        SCOPED_TRACE(i);
        expectSameMesh(*original.meshes[i], *copy.meshes[i], original, copy);
    }
    EXPECT_EQ(copy.meshes[0]->groups[1].texture->CString(), dir.path() + "/textures/glass.png");
    EXPECT_EQ(copy.meshes[1]->parent, copy.meshes[0]);
    EXPECT_EQ(copy.meshes[3]->parent, copy.meshes[2]);
    ASSERT_EQ(copy.collisions.size(), 2u);
    EXPECT_FALSE(copy.singleConvex);
    EXPECT_EQ(copy.collisions[0].points, original.collisions[0].points);
    EXPECT_EQ(copy.collisions[1].points, original.collisions[1].points);
    EXPECT_EQ(copy.collisions[1].pointCount, 1u);
    ASSERT_EQ(copy.treeVertexCount, 3u);
    EXPECT_EQ(copy.treeVertices[2].z, 1);
    EXPECT_EQ(copy.treeVertices[2].w, 1);
    EXPECT_EQ(copy.treeIndices, original.treeIndices);

    // Writing what was read gives the same bytes again, apart from the
    // root's compressed rotation (bytes 13 to 20), which the 16-bit
    // quantisation may move by a step.
    const std::string first = TestSupport::readFile(path.CString());
    OS::Path again(dir.file("again.vtlm").c_str());
    copy.WriteToFile(&again);
    const std::string second = TestSupport::readFile(again.CString());
    ASSERT_EQ(second.size(), first.size());
    // The first 13 bytes are four of magic, one of version, four of mesh count and four of the
    // root's parent index. From byte 21 on come the root's position and the rest, where the
    // identity rotations of the other meshes must return bit for bit.
    EXPECT_EQ(second.substr(0, 13), first.substr(0, 13));
    EXPECT_EQ(second.substr(21), first.substr(21));
}

TEST(VTLMFile, OddButValidFiles)
{
    TestSupport::TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        std::function<void(const VTLMFile&)> check;
    };
    // After the header come the mesh count and the meshes, the collision count with a type, a
    // point count and points for each part, the tree vertex count and vertices, and last the tree
    // index count and indices. noCollision() writes these three counts as 0.
    std::vector<Case> cases = {
        {"no meshes", ModelBytes().header().u32(0).noCollision().bytes,
         [](const VTLMFile& m) {
             EXPECT_TRUE(m.meshes.empty());
             EXPECT_FALSE(m.singleConvex);
         }},
        {"first mesh names a parent", ModelBytes().header().u32(1).mesh(0, 3, {0, 1, 2}).noCollision().bytes,
         [](const VTLMFile& m) {
             ASSERT_EQ(m.meshes.size(), 1u);
             EXPECT_EQ(m.meshes[0]->parent, nullptr);
         }},
        {"parent index of its own or a later position",
         ModelBytes().header().u32(3).mesh(3, 1, {}).mesh(1, 1, {}).mesh(0, 1, {}).noCollision().bytes,
         [](const VTLMFile& m) {
             // Of three meshes, mesh 0 names parent 3, past the end, mesh 1 names itself, and mesh
             // 2 names mesh 0. Only the last link survives; the others become null without an
             // error.
             ASSERT_EQ(m.meshes.size(), 3u);
             EXPECT_EQ(m.meshes[1]->parent, nullptr);
             EXPECT_EQ(m.meshes[2]->parent, m.meshes[0]);
             EXPECT_EQ(m.meshes[0]->children, std::vector<VTLMMesh*>{m.meshes[2]});
         }},
        {"one collision of type 5", ModelBytes().header().u32(0).u32(1).u32(5).u32(1).f32(1).f32(2).f32(3).u32(0).u32(0).bytes,
         [](const VTLMFile& m) {
             ASSERT_EQ(m.collisions.size(), 1u);
             EXPECT_EQ(m.collisions[0].type, 1u);
             EXPECT_EQ(m.collisions[0].points, (std::vector<float>{1, 2, 3}));
             EXPECT_TRUE(m.singleConvex);
         }},
        {"two collisions", ModelBytes().header().u32(0).u32(2).u32(1).u32(0).u32(1).u32(0).u32(0).u32(0).bytes,
         [](const VTLMFile& m) {
             EXPECT_EQ(m.collisions.size(), 2u);
             EXPECT_FALSE(m.singleConvex);
         }},
        {"trailing bytes", ModelBytes().header().u32(0).noCollision().raw("junk after the end").bytes,
         [](const VTLMFile& m) { EXPECT_TRUE(m.meshes.empty()); }},
        {"seven tree indices",
         ModelBytes().header().u32(0).u32(0).u32(1).f32(1).f32(2).f32(3).u32(7).u32(1).u32(1).u32(1).u32(1).u32(1).u32(1).u32(1).bytes,
         [](const VTLMFile& m) {
             EXPECT_EQ(m.treeIndexCount, 7u);
             EXPECT_EQ(m.treeVertices[0].y, 2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OS::Path path(dir.write("odd.vtlm", c.bytes).c_str());
        VTLMFile model(&path);
        expectSound(model);
        c.check(model);
    }
}

namespace {

// Each mesh the child of the one before it.
std::string chainOfMeshes(std::uint32_t count)
{
    ModelBytes b;
    b.header().u32(count);
    // The first mesh names 0xffffffff, which is no position in the list, and so becomes the root;
    // mesh 3 names mesh 2. A count of n gives n levels.
    for (std::uint32_t i = 0; i < count; ++i)
        b.mesh(i == 0 ? 0xffffffffu : i - 1, 0, {});
    return b.noCollision().bytes;
}

} // namespace

// A chain of 256 levels still loads, while the same chain with one more mesh is among the refused
// files below. The last mesh, at position 255, has 254 as its parent.
TEST(VTLMFile, DeepButBoundedMeshChainsLoad)
{
    TestSupport::TempDir dir;
    OS::Path path(dir.write("deep.vtlm", chainOfMeshes(256)).c_str());
    VTLMFile model(&path);
    ASSERT_EQ(model.meshes.size(), 256u);
    EXPECT_EQ(model.meshes.back()->parent, model.meshes[254]);
}

// Several counts wrap when they are turned into a byte size in 32 bits: 0x40000000 indices of four
// bytes come to 0, and 0x15555556 points of twelve bytes come to 8. The size has to be worked out
// in a wider type, or such a count looks small enough to read.
TEST(VTLMFile, BrokenFilesAreRefused)
{
    TestSupport::TempDir dir;
    const char* const endOfData = "Trying to access behind end of data";
    const char* const badIndex = "Triangle index refers to a vertex the mesh does not have";
    const char* const badTreeIndex = "Collision triangle index refers to a vertex that does not exist";
    // The part before the vertices takes 41 bytes, and padding in steps of four stops at 101. A
    // million vertices of eight floats would need 32 million bytes, so the reader has to refuse
    // the count.
    ModelBytes million;
    million.header().u32(1).u32(1).identity().u32(0).u32(1000000);
    while (million.bytes.size() < 100)
        million.u32(0);
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"shorter than the magic", "OVR", endOfData},
        {"empty", "", endOfData},
        {"wrong magic", ModelBytes().raw("OVRX").raw("\x02").u32(0).noCollision().bytes, "Not a valid .vtlm file, lacks header"},
        {"version 3", ModelBytes().header(3).u32(0).noCollision().bytes, "File does not have correct version"},
        {"no version byte", "OVRR", endOfData},
        {"a million vertices in 100 bytes", million.bytes, endOfData},
        {"vertex count that overflows 32 bits", ModelBytes().header().u32(1).u32(1).identity().u32(0).u32(0x80000000u).bytes, endOfData},
        {"texture name longer than the file",
         ModelBytes().header().u32(1).u32(1).identity().u32(0).u32(0).u32(1).u32(0xfffffff0u).raw("abc").bytes, endOfData},
        {"index count longer than the file",
         [] {
             // An empty mesh with one group, whose texture name is empty and whose 17 floats are
             // all present. The index count 0x40000001 times four bytes wraps to 4 in 32 bits,
             // exactly the number of bytes that follow it.
             ModelBytes b;
             b.header().u32(1).u32(1).identity().u32(0).u32(0).u32(1).u32(0);
             for (int i = 0; i < 17; ++i)
                 b.f32(0);
             return b.u32(0x40000001u).u32(0).bytes;
         }(),
         endOfData},
        {"point count longer than the file", ModelBytes().header().u32(0).u32(1).u32(1).u32(0x15555556u).bytes, endOfData},
        {"tree vertex count longer than the file", ModelBytes().header().u32(0).u32(0).u32(0x15555556u).u32(0).bytes, endOfData},
        {"tree index count longer than the file", ModelBytes().header().u32(0).u32(0).u32(0).u32(0x40000000u).bytes, endOfData},
        {"many meshes, few bytes", ModelBytes().header().u32(0xffffffffu).mesh(0, 1, {0}).bytes, endOfData},
        {"group index at the vertex count", ModelBytes().header().u32(1).mesh(1, 3, {0, 1, 3}).noCollision().bytes, badIndex},
        {"huge group index", ModelBytes().header().u32(1).mesh(1, 3, {0xffffffffu, 1, 2}).noCollision().bytes, badIndex},
        {"group index in a mesh without vertices", ModelBytes().header().u32(1).mesh(1, 0, {0}).noCollision().bytes, badIndex},
        {"tree index 0", ModelBytes().header().u32(0).u32(0).u32(1).f32(0).f32(0).f32(0).u32(3).u32(1).u32(0).u32(1).bytes, badTreeIndex},
        {"tree index past the vertices", ModelBytes().header().u32(0).u32(0).u32(1).f32(0).f32(0).f32(0).u32(3).u32(1).u32(2).u32(1).bytes, badTreeIndex},
        {"tree indices without vertices", ModelBytes().header().u32(0).u32(0).u32(0).u32(1).u32(1).bytes, badTreeIndex},
        {"a chain of 257 meshes", chainOfMeshes(257), "Meshes nested more than 256 levels deep"},
    };
    // A count beyond the data fails as the read stream's own read would, so
    // every end-of-data text is the same, head included.
    std::string streamEnd;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OS::Path path(dir.write("broken.vtlm", c.bytes).c_str());
        const std::string text = errorTextOf([&] { VTLMFile model(&path); });
        EXPECT_TRUE(errorTextIs(text, {std::string("Reading VTLM File ") + path.CString()}, c.message));
        // This compares pointers, not text, which works because the table entries copy the pointer
        // endOfData itself. The first such case sets the reference, and the texts can match in
        // full because the cases share one file name.
        if (c.message == endOfData) {
            if (streamEnd.empty())
                streamEnd = text;
            EXPECT_EQ(text, streamEnd);
        }
    }
    OS::Path missing(dir.file("missing.vtlm").c_str());
    EXPECT_TRUE(errorTextIs(errorTextOf([&] { VTLMFile model(&missing); }),
                            {std::string("Reading VTLM File ") + missing.CString()}, "Could not open file"));
    // An error raised afterwards must not carry the reading context, so each failed constructor
    // has to take its own back on the way out.
    EXPECT_EQ(std::string(VT_ERROR("after").what()).find("Reading VTLM"), std::string::npos);
}

// A cut file is a correct prefix, so no wrong value turns up before the data runs out, and the
// message is the same at each length from 0 to one byte short.
TEST(VTLMFile, EveryTruncationIsRefused)
{
    TestSupport::TempDir dir;
    const std::string full = writtenModel(dir);
    for (std::size_t length = 0; length < full.size(); ++length) {
        OS::Path path(dir.write("cut.vtlm", full.substr(0, length)).c_str());
        const std::string text = errorTextOf([&] { VTLMFile model(&path); });
        ASSERT_TRUE(errorTextIs(text, {std::string("Reading VTLM File ") + path.CString()},
                                "Trying to access behind end of data"))
            << "length " << length;
    }
}

TEST(VTLMFile, CorruptedFilesLoadSoundlyOrFail)
{
    TestSupport::TempDir dir;
    const std::string full = writtenModel(dir);
    const std::string path = dir.file("corrupt.vtlm");
    OS::Path osPath(path.c_str());
    std::mt19937 random(20261218);
    unsigned loaded = 0, refused = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string bytes = full;
        const int changes = 1 + random() % 4;
        for (int k = 0; k < changes; ++k) {
            const std::size_t at = random() % bytes.size();
            switch (random() % 4) {
            case 0:
                bytes[at] = static_cast<char>(random());
                break;
            case 1: // a big count or index
                bytes[at] = static_cast<char>(0x7f + random() % 2 * 0x80);
                break;
            case 2: // a small one
                // Writes a big-endian number from 0 to 7 over four bytes, which need not line up
                // with a field. Near the end of the file the loop stops early and writes zeros
                // only.
                for (std::size_t i = at; i < at + 4 && i < bytes.size(); ++i)
                    bytes[i] = i + 1 == at + 4 ? static_cast<char>(random() % 8) : 0;
                break;
            default:
                bytes.resize(at);
                // A cut at 0 would leave nothing, and the next change takes a remainder by
                // bytes.size(). One byte keeps that from being a division by zero.
                if (bytes.empty())
                    bytes = "O";
                break;
            }
        }
        dir.write("corrupt.vtlm", bytes);
        try {
            VTLMFile model(&osPath);
            expectSound(model);
            ++loaded;
        } catch (const std::exception& e) {
            ASSERT_EQ(std::string(e.what()).rfind("In file ", 0), 0u) << e.what();
            ++refused;
        }
        // A failed ASSERT in expectSound only ends that function and not this loop, so the test
        // stops here and names the round.
        if (HasFatalFailure())
            FAIL() << "round " << round;
    }
    // Both outcomes must have happened, or the mutations test nothing.
    EXPECT_GT(loaded, 100u);
    EXPECT_GT(refused, 100u);
}

TEST(VTLMFile, WritingToAnUnopenableTarget)
{
    TestSupport::TempDir dir;
    OS::Path path(dir.file("model.vtlm").c_str());
    VTLMFile model(&path, -1);
    buildModel(model);
    OS::Path target(dir.file("no/such/dir/model.vtlm").c_str());
    EXPECT_TRUE(errorTextIs(errorTextOf([&] { model.WriteToFile(&target); }),
                            {std::string("Writing to file ") + target.CString()}, "Could not open file for writing"));
}

// On Linux /dev/full can be opened, but writes to it fail for lack of space. With buffered output
// this may show up only at the flush or close, so those results count too.
TEST(VTLMFile, AFailedWriteIsReported)
{
    TestSupport::TempDir dir;
    OS::Path path(dir.file("model.vtlm").c_str());
    VTLMFile model(&path, -1);
    buildModel(model);
    OS::Path full("/dev/full");
    EXPECT_TRUE(errorTextIs(errorTextOf([&] { model.WriteToFile(&full); }), {"Writing to file /dev/full"},
                            "Could not write file"));
}

// A mesh read from a stream adds itself to its parent's children. When a constructor throws, the
// destructor does not run, so a link made too early would leave the parent with a dangling
// pointer.
TEST(VTLMMesh, AFailedRecordLeavesItsParentAlone)
{
    OS::Path path("/nowhere/model.vtlm");
    VTLMFile model(&path, -1);
    model.meshes.push_back(new VTLMMesh);
    const std::string record = ModelBytes().mesh(0, 2, {0, 1, 1}).bytes;
    // The record is 213 bytes long. One byte less cuts the last float, 21 less removes the 20-byte
    // tail and one byte of the last index, and 30 bytes end inside the vertex count.
    for (std::size_t cut : {record.size() - 1, record.size() - 21, std::size_t(30)}) {
        Net::ReadDataStream stream(record.data(), static_cast<unsigned>(cut));
        EXPECT_THROW(VTLMMesh mesh(stream, &model), std::exception);
        EXPECT_TRUE(model.meshes[0]->children.empty()) << "cut at " << cut;
    }
    Net::ReadDataStream whole(record.data(), static_cast<unsigned>(record.size()));
    VTLMMesh child(whole, &model);
    EXPECT_EQ(child.parent, model.meshes[0]);
    EXPECT_EQ(model.meshes[0]->children, std::vector<VTLMMesh*>{&child});
    EXPECT_EQ(model.meshes.size(), 1u);
    // child is declared after model and so is destroyed first; its pointer is taken out before the
    // model is torn down.
    model.meshes[0]->children.clear();
}

TEST(VTLMMesh, Defaults)
{
    VTLMMesh mesh;
    EXPECT_EQ(mesh.parent, nullptr);
    EXPECT_EQ(mesh.vertexCount, 0u);
    EXPECT_FALSE(mesh.compiled);
    EXPECT_FALSE(mesh.alpha);
    EXPECT_EQ(mesh.positionBuffer, 0u);
    EXPECT_EQ(mesh.behaviour, 0u);
    EXPECT_EQ(mesh.speed, 0);
    EXPECT_EQ((std::vector<float>{mesh.axis.x, mesh.axis.y, mesh.axis.z, mesh.axis.w}), (std::vector<float>{0, 0, 0, 1}));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(mesh.matrix.m[i], i % 5 == 0 ? 1 : 0);
}

TEST(VTLMMesh, BoundingBox)
{
    VTLMMesh empty;
    Math::Vector min, max;
    empty.GetAABB(min, max);
    EXPECT_EQ((std::vector<float>{min.x, min.y, min.z, min.w}), (std::vector<float>{100000, 100000, 100000, 1}));
    EXPECT_EQ((std::vector<float>{max.x, max.y, max.z, max.w}), (std::vector<float>{-100000, -100000, -100000, 1}));

    VTLMMesh far;
    far.vertexCount = 2;
    far.positions = {200000, 1, -5, 200000, 3, 7};
    far.GetAABB(min, max);
    EXPECT_EQ(max.x, 200000);
    // The minimum starts at 100000 and only goes down, so two vertices at 200000 leave it where it
    // was.
    EXPECT_EQ(min.x, 100000);
    EXPECT_EQ(min.y, 1);
    EXPECT_EQ(max.y, 3);
    EXPECT_EQ(min.z, -5);
    EXPECT_EQ(max.z, 7);
}

TEST(VTLMMesh, DestroyingACompiledMeshHandsItsBuffersBack)
{
    // deleteBuffers is a plain function pointer, and only a lambda without captures converts to
    // one, so the list has to be static. It would keep its contents if the test ran twice, hence
    // the clear().
    static std::vector<unsigned> deleted;
    deleted.clear();
    auto* const previous = VTLMMesh::deleteBuffers;
    VTLMMesh::deleteBuffers = [](int count, const unsigned* names) { deleted.insert(deleted.end(), names, names + count); };
    {
        VTLMMesh never;
        never.groups.resize(1);
    }
    EXPECT_TRUE(deleted.empty());
    {
        // The mesh hands back 4, 5 and 6 first, then index buffer 8 of its first group. The second
        // group is not compiled and adds nothing.
        VTLMMesh mesh;
        mesh.compiled = true;
        mesh.positionBuffer = 4;
        mesh.normalBuffer = 5;
        mesh.texCoordBuffer = 6;
        mesh.groups.resize(2);
        mesh.groups[0].compiled = true;
        mesh.groups[0].indexBuffer = 8;
        mesh.groups[0].texture = new OS::Path("/x.png");
    }
    VTLMMesh::deleteBuffers = previous;
    EXPECT_EQ(deleted, (std::vector<unsigned>{4, 5, 6, 8}));
}
