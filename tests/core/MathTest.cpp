/*
 * Checks vectors and 4x4 matrices against numbers worked out by hand or by a second route.
 * Matrices hold the turned axes in rows 0 to 2 and the translation in row 3, so a vector acts as a
 * row to the left of the matrix, although it is written m * v. Euler rotations apply pitch about
 * x, then yaw about y, then roll about z.
 */
#include "core/Math.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Math;

namespace {

void expectMatrixNear(const Matrix& a, const Matrix& b, float eps = 1e-5f)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], eps) << "element " << i;
}

// The rotation written out as the explicit product of the three rows.
Matrix explicitEuler(float ax, float ay, float az)
{
    // Angles are in radians here; p, y and z turn about the x, y and z axis.
    Matrix p(Vector(1, 0, 0, 0), Vector(0, std::cos(ax), std::sin(ax), 0),
             Vector(0, -std::sin(ax), std::cos(ax), 0), Vector(0, 0, 0, 1));
    Matrix y(Vector(std::cos(ay), 0, -std::sin(ay), 0), Vector(0, 1, 0, 0),
             Vector(std::sin(ay), 0, std::cos(ay), 0), Vector(0, 0, 0, 1));
    Matrix z(Vector(std::cos(az), std::sin(az), 0, 0), Vector(-std::sin(az), std::cos(az), 0, 0),
             Vector(0, 0, 1, 0), Vector(0, 0, 0, 1));
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k) {
                // Element (i, k) of p * y, summed by hand so that the expected result doesn't rest
                // on Matrix's own product.
                float pyk = 0;
                for (int l = 0; l < 4; ++l)
                    pyk += p(i, l) * y(l, k);
                s += pyk * z(k, j);
            }
            r(i, j) = s;
        }
    return r;
}

} // namespace

TEST(Vector, NormalizedAddsASmallBias)
{
    Vector zero = Vector(0, 0, 0).normalized();
    EXPECT_FLOAT_EQ(zero.x, 0);
    EXPECT_FLOAT_EQ(zero.w, 1);
    // 0.001 is added to the squared length: 9 becomes 9.001, so the result stays just below 1, and
    // a zero vector is divided by sqrt(0.001) rather than by 0.
    EXPECT_FLOAT_EQ(Vector(3, 0, 0).normalized().x, 3.0f / std::sqrt(9.001f));
    EXPECT_LT(Vector(3, 0, 0).normalized().x, 1.0f);
}

TEST(Vector, DivisionByZeroIsUnguarded)
{
    Vector v = Vector(2, 0, -1) / 0.0f;
    // 2 / 0 and -1 / 0 are infinite with opposite signs, and isinf() accepts both; 0 / 0 is NaN.
    EXPECT_TRUE(std::isinf(v.x));
    EXPECT_TRUE(std::isnan(v.y));
    EXPECT_TRUE(std::isinf(v.z));
}

TEST(Vector, ArithmeticSetsWToOne)
{
    Vector a(1, 2, 3, 7);
    Vector sum = (a += Vector(1, 1, 1, 5));
    EXPECT_FLOAT_EQ(sum.x, 2);
    // The 7 and the 5 in w are both lost, in a itself as well.
    EXPECT_FLOAT_EQ(a.w, 1);
    Vector scaled = 2.0f * Vector(1, 2, 3, 0);
    EXPECT_FLOAT_EQ(scaled.z, 6);
    EXPECT_FLOAT_EQ(scaled.w, 1);
    // w takes no part: the 9 would otherwise make the length more than 5.
    EXPECT_FLOAT_EQ(Vector(3, 4, 0, 9).length(), 5);
}

TEST(EulerMatrix, MatchesTheExplicitProductWithAllThreeAngles)
{
    // Three different non-zero angles, so a swapped order or sign changes the result.
    const float ax = 30, ay = -50, az = 110;
    Matrix m = EulerMatrix(ax, ay, az, 4, 5, 6, Degrees);
    Matrix expected = explicitEuler(ax * 3.1415927f / 180, ay * 3.1415927f / 180, az * 3.1415927f / 180);
    expected(3, 0) = 4;
    expected(3, 1) = 5;
    expected(3, 2) = 6;
    expectMatrixNear(m, expected);

    // The same angles in radians give the same rotation.
    Matrix r = EulerMatrix(ax * 3.1415927f / 180, ay * 3.1415927f / 180, az * 3.1415927f / 180, 4, 5, 6, Radians);
    expectMatrixNear(m, r);
}

TEST(EulerMatrix, TurnsAboutXThenYThenZ)
{
    // Forward (1,0,0): pitch leaves it, yaw 90 turns it to (0,0,-1), roll about z leaves that.
    Matrix m = EulerMatrix(45, 90, 30, 0, 0, 0, Degrees);
    Vector v = m.rotateVector(Vector(1, 0, 0));
    EXPECT_NEAR(v.x, 0, 1e-5);
    EXPECT_NEAR(v.y, 0, 1e-5);
    EXPECT_NEAR(v.z, -1, 1e-5);
    // Up (0,1,0): pitch 45 tilts it towards +z, yaw moves that onto +x, roll 30 turns it about z.
    Vector up = m.rotateVector(Vector(0, 1, 0));
    const float s = std::sqrt(0.5f), c30 = std::cos(30 * 3.1415927f / 180), s30 = std::sin(30 * 3.1415927f / 180);
    // Pitch gives (0, s, s), yaw (s, s, 0), and roll mixes x and y into about 0.259 and 0.966.
    EXPECT_NEAR(up.x, s * c30 - s * s30, 1e-5);
    EXPECT_NEAR(up.y, s * s30 + s * c30, 1e-5);
    EXPECT_NEAR(up.z, 0, 1e-5);
}

TEST(EulerMatrix, EdgeCasesFromTheTable)
{
    expectMatrixNear(EulerMatrix(0, 90, 0, 1, 2, 3, Degrees),
                     Matrix(Vector(0, 0, -1, 0), Vector(0, 1, 0, 0), Vector(1, 0, 0, 0), Vector(1, 2, 3, 1)));
    Matrix pitch = EulerMatrix(90, 0, 0, 0, 0, 0, Degrees);
    // Pitch 90 turns y onto +z and z onto -y.
    EXPECT_NEAR(pitch(1, 2), 1, 1e-6);
    EXPECT_NEAR(pitch(2, 1), -1, 1e-6);
    EXPECT_NEAR(pitch(1, 1), 0, 1e-6);
}

TEST(YawMatrix, EqualsTheYawRowsOfEuler)
{
    expectMatrixNear(YawMatrix<Radians>(0.7f), EulerMatrix(0, 0.7f, 0, 0, 0, 0, Radians));
}

TEST(Matrix, ProductsAndVectorForms)
{
    Matrix m = EulerMatrix(10, 20, 30, 5, 6, 7, Degrees);
    Vector v(0.3f, -2, 4);

    // The translation (5, 6, 7) doesn't enter here; below, w = 1 adds it and w = 0 leaves it out.
    Vector rotated = m.rotateVector(v);
    Vector back = m.unrotateVector(rotated);
    EXPECT_NEAR(back.x, v.x, 1e-5);
    EXPECT_NEAR(back.y, v.y, 1e-5);
    EXPECT_NEAR(back.z, v.z, 1e-5);

    Vector direction = m * Vector(v.x, v.y, v.z, 0);
    EXPECT_NEAR(direction.x, rotated.x, 1e-5);
    Vector point = m * Vector(v.x, v.y, v.z, 1);
    EXPECT_NEAR(point.x, rotated.x + 5, 1e-5);
    EXPECT_NEAR(point.z, rotated.z + 7, 1e-5);

    // A x B applies A first: translating then turning moves the translation.
    Matrix t(Vector(1, 0, 0));
    Matrix turn = YawMatrix<Radians>(3.1415927f / 2);
    // The origin moves to (1, 0, 0) and is then turned to (0, 0, -1); turn * t would leave it at
    // (1, 0, 0).
    Vector p = (t * turn) * Vector(0, 0, 0, 1);
    EXPECT_NEAR(p.x, 0, 1e-6);
    EXPECT_NEAR(p.z, -1, 1e-6);
}

TEST(Matrix, ConstructorsKeepStorageOrderRowByRow)
{
    float values[16];
    for (int i = 0; i < 16; ++i)
        values[i] = static_cast<float>(i + 1);
    Matrix m(values);
    // Element (row, column) is at row * 4 + column: (1, 2) is index 6, which holds 7.
    EXPECT_FLOAT_EQ(m(1, 2), 7);
    EXPECT_FLOAT_EQ(m(3, 0), 13);
    Matrix rows(m.row(0), m.row(1), m.row(2), m.row(3));
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(rows.m[i], values[i]) << i;
    // A translation is the identity with the point as row 3.
    Matrix t(Vector(4, 5, 6, 0));
    // The last element is 1 although w was given as 0.
    const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(t.m[i], expected[i]) << i;
}

TEST(Vector, CompoundOperatorsReturnTheNewValue)
{
    Vector a(1, 2, 3, 0);
    Vector r = (a *= 2);
    EXPECT_FLOAT_EQ(r.y, 4);
    EXPECT_FLOAT_EQ(r.w, 1);
    r.y = 100; // a copy, not a reference
    EXPECT_FLOAT_EQ(a.y, 4);
    Vector h = Vector(1, 2, 3) / 2;
    EXPECT_FLOAT_EQ(h.z, 1.5f);
    EXPECT_FLOAT_EQ(h.w, 1);
}
