/*
 * Checks the mass properties of collision shapes and the way triangle trees are built. Hulls,
 * cylinders and compounds are created from known solids, and massOf reads back their inertia and
 * centre, which are compared with the textbook formulas per unit mass. Shapes without volume or
 * with non-finite points must still give usable numbers. The tree tests add faces between a begin
 * and an end call, then count or read back the triangles. Shapes are released by the test that
 * creates them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "physic/Newton.h"
#include "TestWorld.h"

namespace {

using PhysicTest::World;

struct MassResult {
    float inertia[3];
    float centre[3];
};

MassResult massOf(const NewtonCollision* c)
{
    MassResult r;
    // An impossible starting value makes an element that the call leaves unwritten show up in the
    // comparisons.
    for (float& v : r.inertia)
        v = -99;
    for (float& v : r.centre)
        v = -99;
    NewtonConvexCollisionCalculateInertialMatrix(c, r.inertia, r.centre);
    return r;
}

// The corners of an axis-aligned box, with extra points inside and on faces
// that must not change the result.
std::vector<float> boxPoints(float x0, float y0, float z0, float dx, float dy, float dz, int stride)
{
    // The stride counts floats, not bytes. Eight corners and three extra points at stride 4 make
    // 44 floats.
    std::vector<float> out;
    auto add = [&](float x, float y, float z) {
        out.insert(out.end(), {x, y, z});
        for (int i = 3; i < stride; ++i)
            out.push_back(12345.0f); // padding the stride must skip
    };
    // Bits 0, 1 and 2 of i choose the far side in x, y and z, so the eight values visit each
    // corner once.
    for (int i = 0; i < 8; ++i)
        add(x0 + (i & 1 ? dx : 0), y0 + (i & 2 ? dy : 0), z0 + (i & 4 ? dz : 0));
    add(x0 + dx / 2, y0 + dy / 2, z0 + dz / 2);
    add(x0 + dx / 3, y0 + dy / 4, z0);
    add(x0 + dx, y0 + dy / 2, z0 + dz / 5);
    return out;
}

struct BoxCase {
    float x0, y0, z0, dx, dy, dz;
    int strideFloats;
};

class HullInertia : public ::testing::TestWithParam<BoxCase> {};

TEST_P(HullInertia, IsThatOfTheSolidBox)
{
    World w;
    const BoxCase b = GetParam();
    std::vector<float> pts = boxPoints(b.x0, b.y0, b.z0, b.dx, b.dy, b.dz, b.strideFloats);
    // The point count is the array size over the stride, 44 / 4 = 11, and the kit takes the stride
    // in bytes, hence the factor 4.
    NewtonCollision* hull = NewtonCreateConvexHull(w.world, int(pts.size()) / b.strideFloats, pts.data(),
                                                   b.strideFloats * 4, nullptr);
    MassResult r = massOf(hull);
    // Solid box formulas about the box's own centre. For sides 1, 2 and 3 they give 13/12, 10/12
    // and 5/12. The corner position does not enter, so a box far from the origin also checks that
    // the inertia is not taken about the origin.
    const float ex = (b.dy * b.dy + b.dz * b.dz) / 12, ey = (b.dx * b.dx + b.dz * b.dz) / 12,
                ez = (b.dx * b.dx + b.dy * b.dy) / 12;
    // The tolerance grows with the expected value, as float error does for larger boxes.
    EXPECT_NEAR(r.inertia[0], ex, 1e-4f * (1 + ex));
    EXPECT_NEAR(r.inertia[1], ey, 1e-4f * (1 + ey));
    EXPECT_NEAR(r.inertia[2], ez, 1e-4f * (1 + ez));
    EXPECT_NEAR(r.centre[0], b.x0 + b.dx / 2, 1e-4f);
    EXPECT_NEAR(r.centre[1], b.y0 + b.dy / 2, 1e-4f);
    EXPECT_NEAR(r.centre[2], b.z0 + b.dz / 2, 1e-4f);
    NewtonReleaseCollision(w.world, hull);
}

INSTANTIATE_TEST_SUITE_P(Boxes, HullInertia,
                         ::testing::Values(BoxCase{0, 0, 0, 1, 1, 1, 3}, // unit cube: 1/6 each
                                           BoxCase{0, 0, 0, 1, 1, 1, 4}, BoxCase{-3, 2, 5, 1, 2, 3, 3},
                                           BoxCase{10, -1, 0, 4, 0.5f, 2, 4}));

TEST(HullInertia, UnitCubeIsOneSixth)
{
    World w;
    std::vector<float> pts = boxPoints(-0.5f, -0.5f, -0.5f, 1, 1, 1, 3);
    NewtonCollision* hull = NewtonCreateConvexHull(w.world, int(pts.size()) / 3, pts.data(), 12, nullptr);
    MassResult r = massOf(hull);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(r.inertia[i], 1.0f / 6, 1e-5f);
        EXPECT_NEAR(r.centre[i], 0, 1e-5f);
    }
    NewtonReleaseCollision(w.world, hull);
}

TEST(HullInertia, TetrahedronCentreIsTheMeanOfItsCorners)
{
    // Not a box: the bounding-box guess would put the centre at (0.5, 0.5, 0.5).
    World w;
    const float pts[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    NewtonCollision* hull = NewtonCreateConvexHull(w.world, 4, pts, 12, nullptr);
    MassResult r = massOf(hull);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(r.centre[i], 0.25f, 1e-5f);
    // Per unit mass the second moment of x is 1/10 about the corner, so
    // 1/10 - 0.25^2 about the centre; Ixx adds those of y and z.
    const float sxx = 1.0f / 10 - 0.0625f;
    // 2 * (0.1 - 0.0625) = 0.075; by symmetry the other two axes would have the same value.
    EXPECT_NEAR(r.inertia[0], 2 * sxx, 1e-5f);
    NewtonReleaseCollision(w.world, hull);
}

TEST(CylinderInertia, AlongTheBodyXAxis)
{
    World w;
    // h is the full length. About its own axis the cylinder has 0.25 / 2 = 0.125, and across it
    // 0.0625 + 4 / 12, about 0.396, so a wrong axis is easily told apart.
    const float r = 0.5f, h = 2;
    float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    NewtonCollision* cyl = NewtonCreateCylinder(w.world, r, h, identity);
    MassResult m = massOf(cyl);
    EXPECT_NEAR(m.inertia[0], r * r / 2, 1e-6f);
    EXPECT_NEAR(m.inertia[1], r * r / 4 + h * h / 12, 1e-6f);
    EXPECT_NEAR(m.inertia[2], r * r / 4 + h * h / 12, 1e-6f);
    for (float c : m.centre)
        EXPECT_EQ(c, 0);
    NewtonReleaseCollision(w.world, cyl);
}

TEST(CylinderInertia, MissileShapeIsLongAlongX)
{
    World w;
    NewtonCollision* cyl = NewtonCreateCylinder(w.world, 0.0813710019f, 1.55578697f, nullptr);
    MassResult m = massOf(cyl);
    // For this thin shape the values are about 0.0033 along x and 0.203 across, a ratio near 61.
    // With a null matrix the axis must still be x.
    EXPECT_LT(m.inertia[0], m.inertia[1] / 10);
    EXPECT_FLOAT_EQ(m.inertia[1], m.inertia[2]);
    NewtonReleaseCollision(w.world, cyl);
}

TEST(CompoundInertia, TwoCubesMakeOneLongBox)
{
    World w;
    std::vector<float> a = boxPoints(0, 0, 0, 1, 1, 1, 3), b = boxPoints(1, 0, 0, 1, 1, 1, 3);
    NewtonCollision* parts[2] = {NewtonCreateConvexHull(w.world, int(a.size()) / 3, a.data(), 12, nullptr),
                                 NewtonCreateConvexHull(w.world, int(b.size()) / 3, b.data(), 12, nullptr)};
    NewtonCollision* compound = NewtonCreateCompoundCollision(w.world, 2, parts);
    // The compound keeps its parts alive by itself, so the creator gives up its own references
    // before the compound is used.
    NewtonReleaseCollision(w.world, parts[0]);
    NewtonReleaseCollision(w.world, parts[1]);
    EXPECT_EQ(NewtonCompoundCollisionGetPartCount(compound), 2);
    MassResult r = massOf(compound); // the parts must still be alive inside it
    EXPECT_NEAR(r.inertia[0], 2.0f / 12, 1e-4f);
    // The joined solid is 2 by 1 by 1, giving (4 + 1) / 12 about y. From the parts it is 1/6 for
    // each cube plus 0.5 squared for its distance from the common centre, which is the same 5/12.
    EXPECT_NEAR(r.inertia[1], 5.0f / 12, 1e-4f);
    EXPECT_NEAR(r.inertia[2], 5.0f / 12, 1e-4f);
    EXPECT_NEAR(r.centre[0], 1, 1e-4f);
    EXPECT_NEAR(r.centre[1], 0.5f, 1e-4f);
    NewtonReleaseCollision(w.world, compound);
}

TEST(CompoundInertia, BiggerPartWeighsMore)
{
    World w;
    std::vector<float> a = boxPoints(0, 0, 0, 1, 1, 1, 3), b = boxPoints(4, 0, 0, 3, 1, 1, 3);
    NewtonCollision* parts[2] = {NewtonCreateConvexHull(w.world, int(a.size()) / 3, a.data(), 12, nullptr),
                                 NewtonCreateConvexHull(w.world, int(b.size()) / 3, b.data(), 12, nullptr)};
    NewtonCollision* compound = NewtonCreateCompoundCollision(w.world, 2, parts);
    MassResult r = massOf(compound);
    // Parts are weighted by volume, here 1 and 3, so the centre lies at 17 / 4 = 4.25. Equal
    // weights would put it at 3.
    EXPECT_NEAR(r.centre[0], (0.5f * 1 + 5.5f * 3) / 4, 1e-4f);
    for (NewtonCollision* p : parts)
        NewtonReleaseCollision(w.world, p);
    NewtonReleaseCollision(w.world, compound);
}

TEST(DegenerateShapes, GiveFiniteMassProperties)
{
    World w;
    // In order: a flat square, a segment, a single point, no points at all, and a list in which
    // only the first point is finite.
    const float flat[] = {0, 0, 0, 2, 0, 0, 0, 0, 2, 2, 0, 2};
    const float line[] = {0, 0, 0, 1, 1, 1};
    const float single[] = {3, 4, 5};
    const float broken[] = {0, 0, 0, NAN, 1, 1, INFINITY, 0, 0};
    struct Case {
        const float* pts;
        int n;
    } cases[] = {{flat, 4}, {line, 2}, {single, 1}, {nullptr, 0}, {broken, 3}};
    for (const Case& c : cases) {
        NewtonCollision* hull = NewtonCreateConvexHull(w.world, c.n, c.pts, 12, nullptr);
        MassResult r = massOf(hull);
        for (int i = 0; i < 3; ++i) {
            // The point counts all differ, so printing c.n is enough to name the failing case.
            EXPECT_TRUE(std::isfinite(r.inertia[i])) << c.n;
            EXPECT_GE(r.inertia[i], 0) << c.n;
            EXPECT_TRUE(std::isfinite(r.centre[i])) << c.n;
        }
        NewtonReleaseCollision(w.world, hull);
    }
    NewtonCollision* none = NewtonCreateCompoundCollision(w.world, 0, nullptr);
    // An empty compound is a valid shape with no parts, and its mass properties must be exactly
    // zero, not merely finite.
    EXPECT_EQ(NewtonCompoundCollisionGetPartCount(none), 0);
    MassResult r = massOf(none);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r.inertia[i], 0);
        EXPECT_EQ(r.centre[i], 0);
    }
    NewtonReleaseCollision(w.world, none);
}

TEST(DegenerateShapes, FlatHullCentreIsItsMiddle)
{
    World w;
    // The rectangle lies in the plane y = 1 and has no volume to weight by. Because it is away
    // from the origin, a centre that fell back to zero would fail.
    const float flat[] = {0, 1, 0, 2, 1, 0, 0, 1, 4, 2, 1, 4};
    NewtonCollision* hull = NewtonCreateConvexHull(w.world, 4, flat, 12, nullptr);
    MassResult r = massOf(hull);
    EXPECT_NEAR(r.centre[0], 1, 1e-5f);
    EXPECT_NEAR(r.centre[1], 1, 1e-5f);
    EXPECT_NEAR(r.centre[2], 2, 1e-5f);
    NewtonReleaseCollision(w.world, hull);
}

// The parameter is the stride in bytes, 12 for packed corners and 16 for one float of padding.
class TreeStride : public ::testing::TestWithParam<int> {};

TEST_P(TreeStride, FacesAreReadAtTheGivenStride)
{
    World w;
    const int floats = GetParam() / 4;
    std::vector<float> quad;
    const float corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    for (const auto& c : corners) {
        quad.insert(quad.end(), c, c + 3);
        for (int i = 3; i < floats; ++i)
            quad.push_back(-777);
    }
    NewtonCollision* tree = NewtonCreateTreeCollision(w.world, nullptr);
    NewtonTreeCollisionBeginBuild(tree);
    NewtonTreeCollisionAddFace(tree, 3, quad.data(), GetParam(), 1);
    // Both faces read the same buffer; the first uses its first three corners and this one all
    // four, which makes three triangles in total.
    NewtonTreeCollisionAddFace(tree, 4, quad.data(), GetParam(), 2); // a polygon: two triangles
    NewtonTreeCollisionEndBuild(tree, 1);
    ASSERT_EQ(NewtonTreeCollisionGetTriangleCount(tree), 3);
    float tri[9];
    int attribute = -1;
    NewtonTreeCollisionGetTriangle(tree, 0, tri, &attribute);
    EXPECT_EQ(attribute, 1);
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(tri[3 * k + c], corners[k][c]);
    // Triangle 2 is the second half of the four-cornered face. Its last corner must be the fourth
    // in the buffer, (0, 0, 1), and it carries the attribute of its own face.
    NewtonTreeCollisionGetTriangle(tree, 2, tri, &attribute);
    EXPECT_EQ(attribute, 2);
    EXPECT_EQ(tri[6], 0);
    EXPECT_EQ(tri[8], 1);
    NewtonReleaseCollision(w.world, tree);
}

INSTANTIATE_TEST_SUITE_P(Strides, TreeStride, ::testing::Values(12, 16));

TEST(Tree, FacesWithBrokenCornersAreDropped)
{
    World w;
    const float good[] = {0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float bad[] = {0, 0, 0, NAN, 0, 0, 0, 0, 1};
    NewtonCollision* tree = NewtonCreateTreeCollision(w.world, nullptr);
    NewtonTreeCollisionBeginBuild(tree);
    // The broken face goes in first, so the test also shows that dropping it does not stop the
    // next face from being added.
    NewtonTreeCollisionAddFace(tree, 3, bad, 12, 0);
    NewtonTreeCollisionAddFace(tree, 3, good, 12, 0);
    NewtonTreeCollisionEndBuild(tree, 0);
    EXPECT_EQ(NewtonTreeCollisionGetTriangleCount(tree), 1);
    NewtonReleaseCollision(w.world, tree);
}

TEST(Tree, EmptyTreeOnABodyIsHarmless)
{
    World w;
    NewtonCollision* tree = NewtonCreateTreeCollision(w.world, nullptr);
    NewtonTreeCollisionBeginBuild(tree);
    NewtonTreeCollisionEndBuild(tree, 1);
    NewtonBody* ground = NewtonCreateBody(w.world, tree);
    NewtonReleaseCollision(w.world, tree);
    // Zero mass makes the ground static.
    NewtonBodySetMassMatrix(ground, 0, 0, 0, 0);

    NewtonCollision* cyl = NewtonCreateCylinder(w.world, 0.5f, 1, nullptr);
    NewtonBody* falling = NewtonCreateBody(w.world, cyl);
    NewtonReleaseCollision(w.world, cyl);
    NewtonBodySetMassMatrix(falling, 1, 1, 1, 1);
    // No force callback is set, so only this starting velocity carries the body. One second at 5
    // m/s would bring it to about -5, and the limit of -3 leaves room for damping.
    const float v[3] = {0, -5, 0};
    NewtonBodySetVelocity(falling, v);
    for (int i = 0; i < 120; ++i)
        NewtonUpdate(w.world, 1.0f / 120);
    float m[16];
    NewtonBodyGetMatrix(falling, m);
    EXPECT_LT(m[13], -3); // nothing to land on
}

} // namespace
