/*
 * Builds models in memory, without reading a model file, and checks what the model class makes of
 * them in Newton: a hull or compound from the point clouds, and a tree of triangles from the index
 * list. Each test fills the model's public fields through one of two small helper structs, asks
 * for a collision and then queries Newton for part counts, inertia, centres or corners. The world
 * is declared first, so it is destroyed last, and collisions and bodies are given back while it
 * still exists.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/Math.h"
#include "physic/Newton.h"
#include "TestWorld.h"
#include "res/VTLMFile.h"

namespace {

using PhysicTest::World;

// Bits 0, 1 and 2 of i choose the far side in x, y and z, so i = 5 gives the corner (x0 + size, 0,
// size). Only x is offset: y and z run from 0 to size.
Res::VTLMFile::Collision cube(float x0, float size)
{
    Res::VTLMFile::Collision c;
    for (int i = 0; i < 8; ++i)
        c.points.insert(c.points.end(), {x0 + (i & 1 ? size : 0), i & 2 ? size : 0, i & 4 ? size : 0});
    c.pointCount = 8;
    return c;
}

// The single-hull flag follows the part count: set for exactly one part, clear for none or
// several. The tests rely on this to reach both kinds of shape.
struct Model {
    Res::VTLMFile file{nullptr, -1};
    explicit Model(std::vector<Res::VTLMFile::Collision> parts)
    {
        file.collisions = std::move(parts);
        file.singleConvex = file.collisions.size() == 1;
    }
};

TEST(ModelCollision, OnePartIsAPlainHull)
{
    World w;
    Model m({cube(0, 2)});
    NewtonCollision* shape = m.file.GetCollision(w.world);
    EXPECT_EQ(NewtonCompoundCollisionGetPartCount(shape), -1);
    float inertia[3], centre[3];
    NewtonConvexCollisionCalculateInertialMatrix(shape, inertia, centre);
    // For unit mass a cube of side 2 has (2² + 2²) / 12 = 8/12 about its centre, and that centre
    // is 1 up from the corner at 0.
    EXPECT_NEAR(inertia[0], 8.0f / 12, 1e-4f);
    EXPECT_NEAR(centre[1], 1, 1e-5f);
    NewtonReleaseCollision(w.world, shape);
}

TEST(ModelCollision, TwoPartsMakeACompoundOfTwo)
{
    World w;
    Model m({cube(0, 1), cube(3, 1)});
    NewtonCollision* shape = m.file.GetCollision(w.world);
    EXPECT_EQ(NewtonCompoundCollisionGetPartCount(shape), 2);
    float inertia[3], centre[3];
    NewtonConvexCollisionCalculateInertialMatrix(shape, inertia, centre);
    // Two equal cubes centred at x = 0.5 and 3.5 balance at 2.
    EXPECT_NEAR(centre[0], 2, 1e-4f);
    NewtonReleaseCollision(w.world, shape);
}

TEST(ModelCollision, NoPartsMakeAnEmptyCompoundABodyCanHold)
{
    World w;
    Model m({});
    NewtonCollision* shape = m.file.GetCollision(w.world);
    // Zero parts is still a compound, unlike the -1 that a plain hull reports.
    EXPECT_EQ(NewtonCompoundCollisionGetPartCount(shape), 0);
    NewtonBody* b = NewtonCreateBody(w.world, shape);
    NewtonReleaseCollision(w.world, shape);
    NewtonBodySetMassMatrix(b, 1, 1, 1, 1);
    const float v[3] = {0, -1, 0};
    NewtonBodySetVelocity(b, v);
    for (int i = 0; i < 10; ++i)
        NewtonUpdate(w.world, 1.0f / 120);
    float m16[16];
    NewtonBodyGetMatrix(b, m16);
    // The body starts at the origin and moves down at 1 per second for 10/120 s, so it gets at
    // most about 0.083 below it. Only the direction is checked.
    EXPECT_LT(m16[13], 0);
}

TEST(ModelCollision, APointCountBeyondThePointsReadsOnlyThePoints)
{
    World w;
    Res::VTLMFile::Collision c = cube(0, 1);
    c.pointCount = 1000;
    Model m({c});
    NewtonCollision* shape = m.file.GetCollision(w.world);
    float inertia[3], centre[3];
    NewtonConvexCollisionCalculateInertialMatrix(shape, inertia, centre);
    // A unit cube gives (1 + 1) / 12 = 1/6. Anything read past the eight real corners would
    // stretch the hull and change this.
    EXPECT_NEAR(inertia[0], 1.0f / 6, 1e-4f);
    NewtonReleaseCollision(w.world, shape);
}

TEST(ModelCollision, TwoBodiesOfOneModelOwnTheirShapes)
{
    World w;
    Model m({cube(0, 1), cube(2, 1)});
    NewtonCollision* s1 = m.file.GetCollision(w.world);
    NewtonCollision* s2 = m.file.GetCollision(w.world);
    EXPECT_NE(s1, s2);
    NewtonBody* b1 = NewtonCreateBody(w.world, s1);
    NewtonReleaseCollision(w.world, s1);
    NewtonBody* b2 = NewtonCreateBody(w.world, s2);
    NewtonReleaseCollision(w.world, s2);
    NewtonBodySetMassMatrix(b1, 1, 1, 1, 1);
    NewtonBodySetMassMatrix(b2, 1, 1, 1, 1);
    NewtonDestroyBody(w.world, b1);
    NewtonUpdate(w.world, 1.0f / 120); // b2's shape is intact
    float inertia[3], centre[3];
    // s2 was released above, but b2 still holds it, so it may be queried until b2 is destroyed.
    NewtonConvexCollisionCalculateInertialMatrix(s2, inertia, centre);
    EXPECT_NEAR(centre[0], 1.5f, 1e-4f);
    NewtonDestroyBody(w.world, b2);
}

// Indices count from 1. The sizes are taken before the vectors are moved from, since they would no
// longer be there to read afterwards.
struct TreeModel {
    Res::VTLMFile file{nullptr, -1};
    TreeModel(std::vector<Math::Vector> vertices, std::vector<unsigned> indices)
    {
        file.treeVertexCount = unsigned(vertices.size());
        file.treeVertices = std::move(vertices);
        file.treeIndexCount = unsigned(indices.size());
        file.treeIndices = std::move(indices);
    }
};

TEST(ModelTree, SevenIndicesGiveTwoTrianglesMovedByTheMatrix)
{
    World w;
    // The triples are 1 2 3 and 2 4 3; the seventh index completes no triangle and is dropped.
    TreeModel m({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 2, 1}}, {1, 2, 3, 2, 4, 3, 1});
    Math::Matrix moved(Math::Vector(10, 0, 0));
    NewtonCollision* tree = m.file.MakeCollisionTree(w.world, moved, true);
    ASSERT_EQ(NewtonTreeCollisionGetTriangleCount(tree), 2);
    float tri[9];
    // Starts at a value other than the expected 0, so the check fails if nothing is written.
    int attribute = -1;
    NewtonTreeCollisionGetTriangle(tree, 1, tri, &attribute);
    EXPECT_EQ(attribute, 0);
    // Vertices 2, 4 and 3 in index order, each moved by 10 in x. Small whole numbers are exact in
    // float, hence the comparison without tolerance.
    const float expected[9] = {11, 0, 0, 11, 2, 1, 10, 0, 1};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(tri[i], expected[i]) << i;
    NewtonReleaseCollision(w.world, tree);
}

TEST(ModelTree, RotationOfThePlacementApplies)
{
    World w;
    TreeModel m({{1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {1, 2, 3});
    Math::Matrix turned = Math::EulerMatrix(0, 90, 0, 0, 5, 0, Math::Degrees);
    NewtonCollision* tree = m.file.MakeCollisionTree(w.world, turned, false);
    ASSERT_EQ(NewtonTreeCollisionGetTriangleCount(tree), 1);
    float tri[9];
    NewtonTreeCollisionGetTriangle(tree, 0, tri, nullptr);
    // (1, 0, 0) turned by the quarter yaw is (0, 0, -1), then lifted by 5.
    EXPECT_NEAR(tri[0], 0, 1e-6f);
    EXPECT_NEAR(tri[1], 5, 1e-6f);
    EXPECT_NEAR(tri[2], -1, 1e-6f);
    NewtonReleaseCollision(w.world, tree);
}

TEST(ModelTree, NoTrianglesGiveAnEmptyTree)
{
    World w;
    TreeModel m({}, {});
    NewtonCollision* tree = m.file.MakeCollisionTree(w.world, Math::Matrix(), true);
    EXPECT_EQ(NewtonTreeCollisionGetTriangleCount(tree), 0);
    NewtonBody* b = NewtonCreateBody(w.world, tree);
    NewtonReleaseCollision(w.world, tree);
    // Zero mass makes the body static; the step then runs with an empty tree in the world.
    NewtonBodySetMassMatrix(b, 0, 0, 0, 0);
    NewtonUpdate(w.world, 1.0f / 120);
    NewtonDestroyBody(w.world, b);
}

TEST(ModelTree, IndicesOutsideTheVerticesSkipTheirTriangle)
{
    World w;
    // Of the three triples only 1 2 3 is usable: 0 lies below the first index and 4 beyond the
    // three vertices.
    TreeModel m({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {1, 2, 3, 0, 1, 2, 1, 2, 4});
    NewtonCollision* tree = m.file.MakeCollisionTree(w.world, Math::Matrix(), true);
    EXPECT_EQ(NewtonTreeCollisionGetTriangleCount(tree), 1);
    NewtonReleaseCollision(w.world, tree);
}

} // namespace
