/*
 * Checks the conversion between three Euler angles in radians and a 16-float matrix in both
 * directions. Setting is compared element by element with Math::EulerMatrix and with one quarter
 * turn written out by hand. Getting is checked by rebuilding a matrix from the angles it returns.
 */
#include <gtest/gtest.h>

#include "core/Math.h"
#include "physic/Newton.h"

namespace {

struct Angles {
    float a0, a1, a2;
};

class EulerTest : public ::testing::TestWithParam<Angles> {};

TEST_P(EulerTest, AgreesWithMathEulerMatrix)
{
    const Angles a = GetParam();
    const float angles[3] = {a.a0, a.a1, a.a2};
    float m[16];
    for (float& v : m)
        v = 7; // every element must be written
    NewtonSetEulerAngle(angles, m);
    Math::Matrix expected = Math::EulerMatrix(a.a0, a.a1, a.a2, 0, 0, 0, Math::Radians);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m[i], expected.m[i], 1e-6f) << "element " << i;
}

TEST_P(EulerTest, GetInvertsSetUpToEquivalentAngles)
{
    const Angles a = GetParam();
    const float angles[3] = {a.a0, a.a1, a.a2};
    float m[16], back[3], again[16];
    NewtonSetEulerAngle(angles, m);
    NewtonGetEulerAngle(m, back);
    NewtonSetEulerAngle(back, again);
    // Different angle triples can describe the same rotation, so the rebuilt matrix is compared
    // and not the angles.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(again[i], m[i], 2e-3f) << "element " << i;
}

INSTANTIATE_TEST_SUITE_P(Rotations, EulerTest,
                         ::testing::Values(Angles{0, 0, 0}, Angles{1.5707964f, 0, 0}, Angles{0, 1.5707964f, 0},
                                           Angles{0, 0, 1.5707964f}, Angles{0.3f, -0.7f, 2.1f},
                                           Angles{-2.5f, 0.4f, -1.0f}, Angles{0.5f, -1.5707964f, 0.25f}));

TEST(Euler, QuarterYawMatchesTheKnownRows)
{
    const float angles[3] = {0, 1.5707964f, 0};
    float m[16];
    NewtonSetEulerAngle(angles, m);
    // Row 0 becomes (0, 0, -1) and row 2 (1, 0, 0), which fixes the turn's direction without
    // relying on Math::EulerMatrix.
    const float expected[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m[i], expected[i], 1e-6f) << "element " << i;
}

} // namespace
