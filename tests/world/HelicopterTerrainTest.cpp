// The shipped helicopters flown fast into a hill side built as the terrain
// builds its collision: a grid of 4 m cells, two triangles each, in one
// static tree. A body the physics layer lets into the single layer of
// triangles comes out under the hill.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>

#include "HelicopterTestWorld.h"

namespace {

using HeliTest::TestWorld;

// A round hill 60 m high, its steepest slope about 45 degrees, centred
// 90 m along x.
constexpr float kCell = 4;
constexpr int kCells = 50; // from x = 0 to 200 and z = -100 to 100
constexpr float kHillX = 90, kHillHeight = 60, kHillWidth = 35;

float hillAt(float x, float z)
{
    const float dx = x - kHillX;
    return kHillHeight * std::exp(-(dx * dx + z * z) / (2 * kHillWidth * kHillWidth));
}

float cornerX(int i) { return i * kCell; }
float cornerZ(int j) { return j * kCell - kCells * kCell / 2; }

// The height of the triangles themselves, as the cell at (x, z) splits them.
float surfaceAt(float x, float z)
{
    const float fi = x / kCell, fj = (z + kCells * kCell / 2) / kCell;
    const int i = int(std::floor(fi)), j = int(std::floor(fj));
    if (i < 0 || j < 0 || i >= kCells || j >= kCells)
        return 0;
    const float u = fi - i, w = fj - j;
    auto h = [](int a, int b) { return hillAt(cornerX(a), cornerZ(b)); };
    if (u + w <= 1)
        return h(i, j) + u * (h(i + 1, j) - h(i, j)) + w * (h(i, j + 1) - h(i, j));
    return h(i + 1, j + 1) + (1 - u) * (h(i, j + 1) - h(i + 1, j + 1)) + (1 - w) * (h(i + 1, j) - h(i + 1, j + 1));
}

void addHill(NewtonWorld* w)
{
    NewtonCollision* tree = NewtonCreateTreeCollision(w, nullptr);
    NewtonTreeCollisionBeginBuild(tree);
    auto put = [](float* out, int i, int j) {
        out[0] = cornerX(i), out[1] = hillAt(cornerX(i), cornerZ(j)), out[2] = cornerZ(j);
    };
    for (int i = 0; i < kCells; ++i)
        for (int j = 0; j < kCells; ++j) {
            // Split along the diagonal from (i, j + 1) to (i + 1, j), both
            // faces counter-clockwise seen from above.
            float face[9];
            put(face, i, j + 1), put(face + 3, i + 1, j), put(face + 6, i, j);
            NewtonTreeCollisionAddFace(tree, 3, face, 12, 1);
            put(face, i + 1, j), put(face + 3, i, j + 1), put(face + 6, i + 1, j + 1);
            NewtonTreeCollisionAddFace(tree, 3, face, 12, 1);
        }
    NewtonTreeCollisionEndBuild(tree, 1);
    NewtonBody* hill = NewtonCreateBody(w, tree);
    NewtonReleaseCollision(w, tree);
    NewtonBodySetMassMatrix(hill, 0, 0, 0, 0);
}

using Approach = std::tuple<const char*, float>; // helicopter, heading in degrees

class IntoTheHill : public ::testing::TestWithParam<Approach> {};

INSTANTIATE_TEST_SUITE_P(Shipped, IntoTheHill,
                         ::testing::Combine(::testing::ValuesIn(HeliTest::kShippedHelicopters),
                                            ::testing::Values(0.0f, 90.0f)),
                         [](const ::testing::TestParamInfo<Approach>& info) {
                             return std::string(std::get<0>(info.param)) + "_heading" +
                                    std::to_string(int(std::get<1>(info.param)));
                         });

// Flown at 60 m/s level into the slope at 15 m, hovering lift on: it stops
// against the hill or glances off it, and never gets under its surface.
TEST_P(IntoTheHill, AtSixtyItStaysOnTheNearSide)
{
    TestWorld t;
    addHill(t.world->GetPhysicsWorld());
    const float start[3] = {10, 15, 0};
    Game::Helicopter* h =
        t.spawn(std::get<0>(GetParam()),
                Math::EulerMatrix(0, std::get<1>(GetParam()), 0, start[0], start[1], start[2], Math::Degrees));
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h->GetBody(), nullptr);
    h->GetState().lift = 0.5f;
    const float velocity[3] = {60, 0, 0};
    NewtonBodySetVelocity(h->GetBody(), velocity);
    ASSERT_LT(surfaceAt(start[0], start[2]), start[1] - 10) << "starts clear of the hill";

    float deepest = 1e9f, furthest = 0;
    for (int s = 0; s < 3 * 120; ++s) {
        t.step();
        const Math::Matrix& m = h->GetState().matrix;
        deepest = std::min(deepest, m.m[13] - surfaceAt(m.m[12], m.m[14]));
        furthest = std::max(furthest, m.m[12]);
    }
    float v[3];
    NewtonBodyGetVelocity(h->GetBody(), v);
    EXPECT_GT(deepest, -0.5f) << "went under the hill's surface";
    EXPECT_LT(furthest, kHillX) << "went on past the hill's top";
    EXPECT_LT(v[0], 30) << "still flying on into the hill";
}

} // namespace
