// Where a track piece puts a rail car: the straight and the circular rule on
// bare frames, so no model or window is needed.
#include "world/RailCircularPiece.h"
#include "world/RailStraightPiece.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <type_traits>

namespace {

using Math::Matrix;
using Math::Vector;
using Rail::CircularPiece;
using Rail::StraightPiece;

// Compares the first three elements of a row within a tolerance. The fourth column is left out, so
// tests that care about the bottom right element check result(3, 3) themselves.
void expectRow(const Matrix& m, int row, Vector expected, float tolerance = 1e-3f)
{
    EXPECT_NEAR(m(row, 0), expected.x, tolerance) << "row " << row;
    EXPECT_NEAR(m(row, 1), expected.y, tolerance) << "row " << row;
    EXPECT_NEAR(m(row, 2), expected.z, tolerance) << "row " << row;
}

// Compares all 16 elements exactly, without a tolerance. That suits its uses here, where a matrix
// is either copied over or left alone and no arithmetic may have touched it.
void expectSame(const Matrix& a, const Matrix& b)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(a.m[i], b.m[i]) << "element " << i;
}

// A matrix no rule would produce, to see whether an answer wrote it.
Matrix marker()
{
    // The elements run from 7 to 22, so none is 0 or 1. A result whose (3, 3) element equals 1 has
    // therefore really been written.
    Matrix m;
    for (int i = 0; i < 16; ++i)
        m.m[i] = 7.0f + float(i);
    return m;
}

// The length is that of the whole piece, while the rule takes half of it. The position is compared
// for accepted points only, so refused cases leave it empty.
struct StraightCase {
    float length;
    Vector point;
    bool accepted;
    Vector position;
};

class StraightAtIdentity : public ::testing::TestWithParam<StraightCase> {};

TEST_P(StraightAtIdentity, AcceptsPointsAlongItsLengthAndPutsThemOnItsAxis)
{
    const StraightCase& c = GetParam();
    Matrix result = marker();
    // The frame sits in the middle of the piece: length 10 is passed as 5 and covers x from -5 to
    // 5, both ends included.
    EXPECT_EQ(StraightPiece::MatrixForPoint(Matrix(), c.length * 0.5f, result, c.point), c.accepted);
    if (c.accepted) {
        expectRow(result, 3, c.position);
        EXPECT_EQ(result(3, 3), 1.0f);
        // The axes stay those of the piece however far to the side the point lies, since a
        // straight piece has one direction along its whole length.
        expectRow(result, 0, Vector(1, 0, 0));
        expectRow(result, 1, Vector(0, 1, 0));
        expectRow(result, 2, Vector(0, 0, 1));
    }
}

// Only the distance along x decides. The point (-4, -7, 30) is 30 off to the side and still
// accepted, while (-5.001, 3, 0) is refused for one thousandth too much along the piece.
INSTANTIATE_TEST_SUITE_P(
    Cases, StraightAtIdentity,
    ::testing::Values(StraightCase{10, Vector(3, 2, 1), true, Vector(3, 0, 0)},
                      StraightCase{10, Vector(-4, -7, 30), true, Vector(-4, 0, 0)},
                      StraightCase{10, Vector(5, 0, 0), true, Vector(5, 0, 0)}, // the end belongs to it
                      StraightCase{10, Vector(5.001f, 0, 0), false, Vector()},
                      StraightCase{10, Vector(-5.001f, 3, 0), false, Vector()},
                      // An undescribed piece has length 0: only its own cross-section.
                      StraightCase{0, Vector(0, 4, -2), true, Vector(0, 0, 0)},
                      StraightCase{0, Vector(0.0001f, 0, 0), false, Vector()}));

TEST(StraightPiece, FollowsItsOwnFrame)
{
    // Turned 90 degrees about y: its x axis is (0, 0, -1).
    const Matrix frame = Math::EulerMatrix(0, 90, 0, 10, 0, 5, Math::Degrees);
    Matrix result;
    // The offset from the frame is (2, 3, -3). Along the axis (0, 0, -1) that is 3, within the
    // half length 5, so the position is (10, 0, 5) + 3 * (0, 0, -1) = (10, 0, 2).
    ASSERT_TRUE(StraightPiece::MatrixForPoint(frame, 5, result, Vector(12, 3, 2)));
    expectRow(result, 3, Vector(10, 0, 2));
    expectRow(result, 0, Vector(0, 0, -1));
    // The offset along z is -5.01, which is 5.01 along the piece's axis and so just past its end.
    EXPECT_FALSE(StraightPiece::MatrixForPoint(frame, 5, result, Vector(10, 0, -0.01f)));
}

// A caller must look at the returned value before using the matrix: the point here lies about 87
// along a piece of half length 1, yet the result is filled in. The circular rule differs and
// leaves the result alone when it refuses.
TEST(StraightPiece, RefusedPointStillOverwritesTheResultWithItsMatrix)
{
    const Matrix frame = Math::EulerMatrix(0, 30, 0, 1, 2, 3, Math::Degrees);
    Matrix result = marker();
    ASSERT_FALSE(StraightPiece::MatrixForPoint(frame, 1, result, Vector(100, 0, 0)));
    expectSame(result, frame);
}

// Ordered comparisons with a NaN are false, so a check written as "refuse if farther than the half
// length" would let this point through. The rule has to accept on a comparison that holds.
TEST(StraightPiece, RefusesAPointThatIsNotANumber)
{
    Matrix result;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(StraightPiece::MatrixForPoint(Matrix(), 5, result, Vector(nan, 0, 0)));
}

// The angle is the size of the arc in radians, counted from the frame's x axis towards its z axis.
// The distance shortens the radius to sqrt(50 * 50 - distance * distance), so 30 gives 40.
struct CircleCase {
    float angle;
    float distance;
    Vector point;
    bool accepted;
    Vector position;
};

class CircleAtIdentity : public ::testing::TestWithParam<CircleCase> {};

TEST_P(CircleAtIdentity, AcceptsPointsWithinItsArc)
{
    const CircleCase& c = GetParam();
    Matrix result = marker();
    EXPECT_EQ(CircularPiece::MatrixForPoint(Matrix(), 50, c.angle, result, c.point, c.distance), c.accepted);
    if (c.accepted) {
        expectRow(result, 3, c.position);
        EXPECT_EQ(result(3, 3), 1.0f);
    } else {
        // A refusal must not write a single element, which the exact comparison with the marker
        // shows.
        expectSame(result, marker());
    }
}

// The angle is a = atan2(z, x) in the piece's frame and has to lie between 0 and the arc's size.
// The point (-60, 0, 1) at 3.12 is refused by an arc of 2 and accepted by one of 4; (-60, 0, -1)
// comes out as -3.12 and is refused even by the arc of 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, CircleAtIdentity,
    ::testing::Values(CircleCase{2, 0, Vector(0, 0, 60), true, Vector(0, 0, 50)},   // a = pi/2
                      CircleCase{2, 30, Vector(0, 0, 60), true, Vector(0, 0, 40)},  // inside the rails
                      CircleCase{2, 0, Vector(0, 0, -60), false, Vector()},          // a = -pi/2
                      CircleCase{2, 0, Vector(-60, 0, 1), false, Vector()},          // a = 3.12
                      CircleCase{2, 0, Vector(60, 0, 0), true, Vector(50, 0, 0)},    // a = 0 starts it
                      // An arc beyond pi takes the far side too; atan2 never exceeds pi.
                      CircleCase{4, 0, Vector(-60, 0, 1), true, Vector(-49.9931f, 0, 0.8332f)},
                      CircleCase{4, 0, Vector(-60, 0, -1), false, Vector()}));

TEST(CircularPiece, GivesTheFrameOfTheTrackAtThePoint)
{
    Matrix result;
    ASSERT_TRUE(CircularPiece::MatrixForPoint(Matrix(), 50, 2, result, Vector(0, 0, 60), 0));
    // At a = pi/2 the x row lies along the tangent and points back towards angle 0.
    expectRow(result, 0, Vector(1, 0, 0));
    expectRow(result, 1, Vector(0, 1, 0));
    expectRow(result, 2, Vector(0, 0, -1)); // towards the centre
}

struct OffPlaneCase {
    const char* name;
    Vector point;
    Vector x, z, position;
};

std::ostream& operator<<(std::ostream& out, const OffPlaneCase& c)
{
    return out << c.name;
}

// The height also enters the x row, so off the plane the rows are not unit axes at right angles:
// in "above", row 0 has 0.599988 in y while row 1 stays (0, 1, 0).
class CircleOffTheArc : public ::testing::TestWithParam<OffPlaneCase> {};

// The direction to the point is taken whole, height included, and its length
// softened by 0.001 under the root: a point above the arc is not projected
// onto its plane, and one near the centre is not stretched to the rails.
TEST_P(CircleOffTheArc, TakesTheDirectionToThePointAsItIs)
{
    const OffPlaneCase& c = GetParam();
    Matrix result;
    ASSERT_TRUE(CircularPiece::MatrixForPoint(Matrix(), 50, 2, result, c.point, 0));
    expectRow(result, 0, c.x, 1e-4f);
    expectRow(result, 1, Vector(0, 1, 0), 1e-4f);
    expectRow(result, 2, c.z, 1e-4f);
    expectRow(result, 3, c.position, 1e-3f);
}

// In "above" the softening moves a row by about 0.000016, less than the tolerance, so
// "near_centre" is the case that shows it: 0.03 / 0.043589 = 0.688247, and 50 times that is
// 34.41236.
INSTANTIATE_TEST_SUITE_P(
    Cases, CircleOffTheArc,
    ::testing::Values(
        // r = (0, 3, 4) / sqrt(25.001)
        OffPlaneCase{"above", Vector(0, 3, 4), Vector(0.799984f, 0.599988f, 0), Vector(0, -0.599988f, -0.799984f),
                     Vector(0, 29.9994f, 39.9992f)},
        // r = (0, 0, 0.03) / sqrt(0.0019)
        OffPlaneCase{"near_centre", Vector(0, 0, 0.03f), Vector(0.688247f, 0, 0), Vector(0, 0, -0.688247f),
                     Vector(0, 0, 34.41236f)}),
    [](const ::testing::TestParamInfo<OffPlaneCase>& info) { return std::string(info.param.name); });

TEST(CircularPiece, FollowsItsOwnFrame)
{
    // The shipped bend: turned 90 degrees about y, centre at (20, 20, 110).
    const Matrix frame = Math::EulerMatrix(0, 90, 0, 20, 20, 110, Math::Degrees);
    Matrix result;
    // Its x axis is (0, 0, -1), its z axis (1, 0, 0): angle 0 lies towards -z.
    ASSERT_TRUE(CircularPiece::MatrixForPoint(frame, 50, 1.5707964f, result, Vector(20, 20, 60), 0));
    expectRow(result, 3, Vector(20, 20, 60));
    // The offset (70, 0, 0) lies wholly along the frame's z axis, so a is pi/2, the very end of
    // the arc, which still belongs to it.
    ASSERT_TRUE(CircularPiece::MatrixForPoint(frame, 50, 1.5707964f, result, Vector(90, 20, 110), 0));
    expectRow(result, 3, Vector(70, 20, 110));
    // The offset (0, 0, 50) is -50 along the frame's x axis, half a turn from the start and twice
    // the arc's size.
    EXPECT_FALSE(CircularPiece::MatrixForPoint(frame, 50, 1.5707964f, result, Vector(20, 20, 160), 0));
}

// With distance 60 the value under the root would be 2500 - 3600 = -1100. The radius has to become
// 0 instead, and the point is still accepted because its angle lies in the arc.
TEST(CircularPiece, CarLongerThanTheCircleStandsOnTheCentreInsteadOfANaN)
{
    Matrix result;
    ASSERT_TRUE(CircularPiece::MatrixForPoint(Matrix(), 50, 2, result, Vector(0, 0, 60), 60));
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(std::isfinite(result.m[i])) << "element " << i;
    expectRow(result, 3, Vector(0, 0, 0));
}

// The points are offset from the centre by 0, 7 and -9 straight up or down, so x and z are both 0
// in the frame. atan2(0, 0) gives 0, which would count as the start of the arc, so the rule needs
// a test of its own for them.
TEST(CircularPiece, PointWithoutDirectionFromTheCentreIsRefused)
{
    const Matrix frame(Vector(3, 1, -2));
    for (Vector p : {Vector(3, 1, -2), Vector(3, 8, -2), Vector(3, -8, -2)}) {
        Matrix result = marker();
        EXPECT_FALSE(CircularPiece::MatrixForPoint(frame, 50, 2, result, p, 0)) << p.x << " " << p.y << " " << p.z;
        expectSame(result, marker());
    }
}

TEST(RailPieces, AreDestroyedWholeAndNeverCopied)
{
    // These are checked while compiling: a change that breaks one stops the build. A copied object
    // would carry a drawable that still points at the matrix of the first.
    static_assert(std::has_virtual_destructor<Game::StaticObject>::value, "a piece may be held as an object");
    static_assert(std::has_virtual_destructor<Rail::Piece>::value, "pieces are owned through Rail::Piece");
    static_assert(!std::is_copy_constructible<Game::StaticObject>::value, "the drawable points at the matrix");
    static_assert(!std::is_copy_assignable<Game::StaticObject>::value, "the drawable points at the matrix");
    static_assert(!std::is_copy_constructible<Rail::StraightPiece>::value, "the drawable points at the matrix");
    static_assert(!std::is_copy_constructible<Rail::CircularPiece>::value, "the drawable points at the matrix");
    SUCCEED();
}

} // namespace
