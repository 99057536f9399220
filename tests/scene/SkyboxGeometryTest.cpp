// The sky box's keyword tables and the cube it builds, without any GL.
#include "gra/Skybox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using Gra::Skybox;

namespace {

struct Cube {
    float vertices[Skybox::VertexCount * 3];
    float texCoords[Skybox::VertexCount * 2];

    Cube(float size, int orientation) { Skybox::BuildGeometry(size, orientation, vertices, texCoords); }
    float x(int v) const { return vertices[3 * v]; }
    float y(int v) const { return vertices[3 * v + 1]; }
    float z(int v) const { return vertices[3 * v + 2]; }
    float s(int v) const { return texCoords[2 * v]; }
    float t(int v) const { return texCoords[2 * v + 1]; }
};

} // namespace

TEST(SkyboxKeywords, OrientationTable)
{
    const struct {
        const wchar_t* text;
        int index;
    } cases[] = {{L"-x", 0}, {L"-z", 1}, {L"+x", 2}, {L"+z", 3}, {L"+y", -1}, {L"-y", -1},
                 {L"-X", -1}, {L"+Z", -1}, {L"", -1}, {L"x", -1}, {L"-x ", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(Skybox::OrientationIndex(c.text), c.index) << std::wstring(c.text).size();
}

TEST(SkyboxKeywords, SideTable)
{
    const struct {
        const wchar_t* text;
        int index;
    } cases[] = {{L"+x", 0}, {L"-x", 1}, {L"+z", 2}, {L"-z", 3}, {L"+y", 4},
                 {L"-y", -1}, {L"+Y", -1}, {L"+X", -1}, {L"", -1}, {L"top", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(Skybox::SideIndex(c.text), c.index);
}

TEST(SkyboxGeometry, FacesLieOnTheCubeOfHalfTheSize)
{
    const Cube cube(10.0f, 0);
    // Each face's constant coordinate, in drawing order: +x, -x, +z, top, -z, bottom.
    const struct {
        int axis;
        float value;
    } planes[6] = {{0, 5}, {0, -5}, {2, 5}, {1, 5}, {2, -5}, {1, -5}};
    for (int face = 0; face < 6; ++face)
        for (int k = 0; k < 4; ++k) {
            const int v = 4 * face + k;
            const float coords[3] = {cube.x(v), cube.y(v), cube.z(v)};
            EXPECT_EQ(coords[planes[face].axis], planes[face].value) << "face " << face << " vertex " << k;
            for (float c : coords)
                EXPECT_EQ(std::fabs(c), 5.0f);
        }
}

TEST(SkyboxGeometry, MissingSizePutsEveryVertexAtTheEye)
{
    const Cube cube(0.0f, 2);
    for (int v = 0; v < Skybox::VertexCount; ++v) {
        EXPECT_EQ(cube.x(v), 0.0f);
        EXPECT_EQ(cube.y(v), 0.0f);
        EXPECT_EQ(cube.z(v), 0.0f);
    }
}

// Seen from inside the cube every side image stands upright (t = 1 at the
// top) and unmirrored (s grows to the viewer's right).
TEST(SkyboxGeometry, SideImagesAreUprightAndUnmirroredFromInside)
{
    const Cube cube(2.0f, 0);
    // Side faces: their first vertex, the direction the viewer looks, and
    // the viewer's right for that direction with y up.
    const struct {
        int first;
        float right[3];
    } sides[4] = {
        {0, {0, 0, 1}},   // looking toward +x, right is +z
        {4, {0, 0, -1}},  // toward -x
        {8, {-1, 0, 0}},  // toward +z
        {16, {1, 0, 0}},  // toward -z
    };
    for (const auto& side : sides)
        for (int k = 0; k < 4; ++k) {
            const int v = side.first + k;
            EXPECT_EQ(cube.t(v), cube.y(v) > 0 ? 1.0f : 0.0f) << "vertex " << v;
            const float along = cube.x(v) * side.right[0] + cube.z(v) * side.right[2];
            EXPECT_EQ(cube.s(v), along > 0 ? 1.0f : 0.0f) << "vertex " << v;
        }
}

TEST(SkyboxGeometry, TopImagePointsTowardTheNamedSide)
{
    // For each orientation: the axis and sign of the side the image's upper
    // edge (t = 1) points to.
    const struct {
        int orientation;
        int axis;
        float sign;
    } cases[] = {{0, 0, -1}, {1, 2, -1}, {2, 0, 1}, {3, 2, 1}};
    for (const auto& c : cases) {
        const Cube cube(2.0f, c.orientation);
        int upper = 0;
        for (int v = 12; v < 16; ++v) {
            const float coord = c.axis == 0 ? cube.x(v) : cube.z(v);
            if (cube.t(v) == 1.0f) {
                ++upper;
                EXPECT_EQ(coord, c.sign) << "orientation " << c.orientation << " vertex " << v;
            }
        }
        EXPECT_EQ(upper, 2);
    }
}

TEST(SkyboxGeometry, TopCoordinatesByOrientation)
{
    // (s, t) of the top corners (h,h,h), (-h,h,h), (-h,h,-h), (h,h,-h).
    const float expected[4][4][2] = {
        {{1, 0}, {1, 1}, {0, 1}, {0, 0}},
        {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
        {{0, 1}, {0, 0}, {1, 0}, {1, 1}},
        {{1, 1}, {0, 1}, {0, 0}, {1, 0}},
    };
    for (int o = 0; o < 4; ++o) {
        const Cube cube(4.0f, o);
        const float corners[4][2] = {{2, 2}, {-2, 2}, {-2, -2}, {2, -2}};
        for (int j = 0; j < 4; ++j) {
            const int v = 12 + j;
            EXPECT_EQ(cube.x(v), corners[j][0]);
            EXPECT_EQ(cube.z(v), corners[j][1]);
            EXPECT_EQ(cube.s(v), expected[o][j][0]) << "orientation " << o << " corner " << j;
            EXPECT_EQ(cube.t(v), expected[o][j][1]) << "orientation " << o << " corner " << j;
        }
    }
}

TEST(SkyboxGeometry, BottomSamplesTheTopRightTexel)
{
    for (int o = 0; o < 4; ++o) {
        const Cube cube(8.0f, o);
        for (int v = 20; v < 24; ++v) {
            EXPECT_EQ(cube.s(v), 1.0f);
            EXPECT_EQ(cube.t(v), 1.0f);
        }
    }
}
