// The rows the rail joint adds for a car on a track frame, and what a
// physics joint refuses before it touches the physics layer.
#include "world/RailJoint.h"

#include "physic/Body.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <stdexcept>
#include <string>

namespace {

using Math::Matrix;
using Math::Vector;
using Rail::Joint;

float dot(const Vector& a, const Vector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vector minus(const Vector& a, const Vector& b)
{
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z);
}

void expectNear(const Vector& a, const Vector& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-3f) << what;
}

TEST(RailJointRows, HoldTheCarOnTheTrackAcrossAndUpButNotAlong)
{
    const Matrix track(Vector(4, 0, 0));
    const Matrix car = Math::EulerMatrix(0, 0, 0, 6, 1, 0.5f, Math::Degrees);
    const auto rows = Joint::Rows(track, car);
    // Rows 1 and 2 hold the reference point vertically and sideways only.
    expectNear(rows[0].onCar, Vector(6, 1, 0.5f), "row 1 on the car");
    expectNear(rows[0].onTrack, Vector(4, 0, 0), "row 1 on the track");
    expectNear(rows[0].direction, Vector(0, 1, 0), "row 1 direction");
    expectNear(rows[1].direction, Vector(0, 0, 1), "row 2 direction");
    for (const auto& row : rows)
        EXPECT_NEAR(row.direction.x, 0, 1e-6f) << "no row acts along the track";
    // Row 5 keeps the car's up axis on the track's, sideways.
    expectNear(rows[4].onCar, Vector(6, 51, 0.5f), "row 5 on the car");
    expectNear(rows[4].onTrack, Vector(4, 50, 0), "row 5 on the track");
    expectNear(rows[4].direction, Vector(0, 0, 1), "row 5 direction");
}

// A track turned 90 degrees about y and a car turned about a slanted axis,
// so that no axis of the car lies along one of the track's: every row shows
// which frame its points and its direction come from.
const float third = 1.0f / 3.0f;
const Matrix slantedTrack(Vector(0, 0, -1, 0), Vector(0, 1, 0, 0), Vector(1, 0, 0, 0), Vector(4, 0, 0));

struct RowsCase {
    const char* name;
    Matrix car;
    Joint::Row rows[Joint::RowCount];
};

std::ostream& operator<<(std::ostream& out, const RowsCase& c)
{
    return out << c.name;
}

class RailJointAllRows : public ::testing::TestWithParam<RowsCase> {};

TEST_P(RailJointAllRows, TakeTheirPointsAndDirectionsFromTheRightFrames)
{
    const auto rows = Joint::Rows(slantedTrack, GetParam().car);
    for (int i = 0; i < Joint::RowCount; ++i) {
        SCOPED_TRACE("row " + std::to_string(i + 1));
        expectNear(rows[i].onCar, GetParam().rows[i].onCar, "on the car");
        expectNear(rows[i].onTrack, GetParam().rows[i].onTrack, "on the track");
        expectNear(rows[i].direction, GetParam().rows[i].direction, "direction");
    }
}

const Vector b(6, 1, 0.5f), a(4, 0, 0), ya(0, 1, 0), za(1, 0, 0);
// 50 ahead along the track; 50 along the car's x axis, which either way
// round is the same point here.
const Vector g(4, 0, -50), f(6 + 100 * third, 1 + 100 * third, 0.5f - 50 * third);
// b + 50 along the car's y axis, a + 50 along the track's.
const Vector upOnCar(6 - 50 * third, 1 + 100 * third, 0.5f + 100 * third), upOnTrack(4, 50, 0);

INSTANTIATE_TEST_SUITE_P(
    Cases, RailJointAllRows,
    ::testing::Values(
        RowsCase{"along",
                 Matrix(Vector(2 * third, 2 * third, -third, 0), Vector(-third, 2 * third, 2 * third, 0),
                        Vector(2 * third, -third, 2 * third, 0), b),
                 {{b, a, ya}, {b, a, za}, {f, g, ya}, {f, g, za}, {upOnCar, upOnTrack, za}}},
        // Turned about its own y axis: x . x of the track < 0, the point behind.
        RowsCase{"against",
                 Matrix(Vector(-2 * third, -2 * third, third, 0), Vector(-third, 2 * third, 2 * third, 0),
                        Vector(-2 * third, third, -2 * third, 0), b),
                 {{b, a, ya}, {b, a, za}, {f, g, ya}, {f, g, za}, {upOnCar, upOnTrack, za}}}),
    [](const ::testing::TestParamInfo<RowsCase>& info) { return std::string(info.param.name); });

struct HeadingCase {
    float carYaw; // degrees, about the track's up axis
    float leverSign; // +1: the point ahead of the car, -1: the point behind it
};

class RailJointHeading : public ::testing::TestWithParam<HeadingCase> {};

TEST_P(RailJointHeading, UsesThePointOnTheCarThatLiesAlongTheTrack)
{
    const Matrix track(Vector(0, 2, 0));
    const Matrix car = Math::EulerMatrix(0, GetParam().carYaw, 0, 1, 2, 0, Math::Degrees);
    const auto rows = Joint::Rows(track, car);
    const Vector b = car.row(3), xb = car.row(0);
    for (int i : {2, 3}) {
        expectNear(rows[i].onTrack, Vector(50, 2, 0), "50 ahead along the track");
        const Vector lever = minus(rows[i].onCar, b);
        EXPECT_NEAR(dot(lever, xb), 50 * GetParam().leverSign, 1e-3f) << "row " << i + 1;
        // The held point lies on the track's side of the car, never 100 m
        // away on the other, which would turn the car about.
        EXPECT_GT(dot(minus(rows[i].onCar, b), track.row(0)), 0) << "row " << i + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RailJointHeading,
                         ::testing::Values(HeadingCase{0, 1}, HeadingCase{20, 1}, HeadingCase{-89, 1},
                                           HeadingCase{180, -1}, HeadingCase{170, -1}, HeadingCase{-100, -1}));

TEST(RailJointRows, CarAgainstTheTrackOnItIsAlreadySatisfied)
{
    const Matrix track = Math::EulerMatrix(0, 30, 0, 5, 0, 5, Math::Degrees);
    const Matrix car = Math::EulerMatrix(0, 210, 0, 5, 0, 5, Math::Degrees);
    for (const auto& row : Joint::Rows(track, car))
        EXPECT_NEAR(dot(minus(row.onTrack, row.onCar), row.direction), 0, 1e-3f);
}

class BodilessCar : public Physic::Body {
public:
    void UpdatePhysics(float) override {}
};

class NoRows : public Physic::Joint {
public:
    using Physic::Joint::Joint;
    void SubmitConstraint() override {}
};

TEST(PhysicJoint, RefusesDegreesOfFreedomBelowOne)
{
    BodilessCar car;
    for (int dof : {0, -1, -100}) {
        try {
            NoRows joint(nullptr, nullptr, &car, dof);
            ADD_FAILURE() << "dof " << dof << " accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), "DOF has to be larger than zero");
        }
    }
}

TEST(PhysicJoint, RefusesABodyThatDoesNotExist)
{
    BodilessCar car;
    EXPECT_THROW(NoRows(nullptr, nullptr, &car, 5), std::invalid_argument);
    EXPECT_THROW(NoRows(nullptr, nullptr, nullptr, 5), std::invalid_argument);
}

} // namespace
