// The carousel's arithmetic, without a window: the circle and camera for a
// number of helicopters, the circle's turn, and each helicopter's own turn
// and placing matrix.
#include "menu/CarouselGeometry.h"

#include "os/Path.h"
#include "res/VTLMFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace Game::Carousel;

namespace {

constexpr float fovx1024x768 = 1024.0f / 768.0f * 60.0f;

// Where the carousel puts helicopter index once the circle rests at angle.
Math::Vector standPoint(const Layout& layout, unsigned index, float circleAngle, float minY = 0)
{
    Turn turn;
    turn.currentAngle = circleAngle;
    Spin spin;
    spin.position = turn.positionOf(index, layout.angleStep);
    spin.radius = float(layout.radius);
    spin.minY = minY;
    spin.advance(0, 0.5f);
    return spin.modelMatrix() * Math::Vector(0, 0, 0, 1);
}

// Angle between the camera's line of sight and the line to p, in degrees.
double offAxisDegrees(const Layout& layout, const Math::Vector& p)
{
    const double d = layout.cameraDistance;
    const double ex = 0, ey = d / 3, ez = -d;
    const double vx = 0 - ex, vy = -0.1 * d - ey, vz = 0 - ez;
    const double px = p.x - ex, py = p.y - ey, pz = p.z - ez;
    const double dot = vx * px + vy * py + vz * pz;
    const double lengths = std::sqrt(vx * vx + vy * vy + vz * vz) * std::sqrt(px * px + py * py + pz * pz);
    return std::acos(dot / lengths) * 180.0 / M_PI;
}

} // namespace

TEST(CarouselLayout, TwoHelicoptersStandHalfATurnApartAndTheCameraSeesTheWholeCircle)
{
    const Layout layout = LayoutFor(2, fovx1024x768);
    EXPECT_FLOAT_EQ(layout.angleStep, Pi);
    EXPECT_NEAR(layout.radius, 7.5, 1e-6);
    EXPECT_NEAR(layout.cameraDistance, 15.0 / std::sin(40.0 * M_PI / 180.0), 1e-4);
    EXPECT_NEAR(layout.cameraDistance, 23.34, 0.005);

    const Math::Vector eye = EyeFor(layout.cameraDistance);
    EXPECT_NEAR(eye.x, 0, 1e-6);
    EXPECT_NEAR(eye.y, 7.78, 0.005);
    EXPECT_NEAR(eye.z, -23.34, 0.005);
}

TEST(CarouselLayout, NeighboursStandFifteenUnitsApartAlongTheChord)
{
    for (unsigned n : {3u, 4u, 7u}) {
        const Layout layout = LayoutFor(n, fovx1024x768);
        EXPECT_FLOAT_EQ(layout.angleStep, 2 * Pi / float(n)) << n;
        const Math::Vector a = standPoint(layout, 0, 0), b = standPoint(layout, 1, 0);
        // The points stand at (radius, 0, 1) turned about the centre, so the
        // chord between them is a little longer than at (radius, 0, 0).
        const double chord = 2 * std::sqrt(layout.radius * layout.radius + 1) * std::sin(layout.angleStep / 2);
        EXPECT_NEAR(std::hypot(a.x - b.x, a.z - b.z), chord, 1e-3) << n;
        EXPECT_NEAR(2 * layout.radius * std::sin(layout.angleStep / 2), 15.0, 1e-4) << n;
    }
}

TEST(CarouselLayout, ALoneHelicopterStandsAtTheCentreInView)
{
    const Layout layout = LayoutFor(1, fovx1024x768);
    EXPECT_EQ(layout.radius, 0.0);
    EXPECT_TRUE(std::isfinite(layout.cameraDistance));
    EXPECT_NEAR(layout.cameraDistance, 7.5 / std::sin(40.0 * M_PI / 180.0), 1e-4);

    const Math::Vector p = standPoint(layout, 0, 0);
    EXPECT_LT(std::hypot(p.x, p.z), 1.01);
    // Within the vertical half-angle of the 60 degree view.
    EXPECT_LT(offAxisDegrees(layout, p), 30.0);
}

TEST(CarouselLayout, TheSelectedHelicopterStandsInFrontOfTheCamera)
{
    for (unsigned n : {1u, 2u, 3u, 4u, 7u})
        for (unsigned selected = 0; selected < n; ++selected) {
            const Layout layout = LayoutFor(n, fovx1024x768);
            const float rest = float(selected) * layout.angleStep;
            const Math::Vector p = standPoint(layout, selected, rest);
            // Nearest to the camera of all, and almost on its line of sight.
            EXPECT_LT(std::fabs(p.x), 0.1 * std::fabs(p.z) + 1) << n << " " << selected;
            for (unsigned other = 0; other < n; ++other) {
                if (other != selected) {
                    EXPECT_GT(standPoint(layout, other, rest).z, p.z) << n << " " << selected;
                }
            }
            EXPECT_LT(offAxisDegrees(layout, p), 30.0) << n << " " << selected;
        }
}

TEST(CarouselTurn, OneTenthOfASecondTurnsTwelveHundredthsAndAQuarterTurnTakesFourteen)
{
    Turn turn;
    turn.turnTo(Pi / 2);
    ASSERT_TRUE(turn.advance(0.1f));
    EXPECT_NEAR(turn.currentAngle, 0.12f, 1e-6);
    unsigned updates = 1;
    while (turn.moving && updates < 100) {
        turn.advance(0.1f);
        ++updates;
    }
    EXPECT_EQ(updates, 14u);
    // Turning up it stops past the target, within one step.
    EXPECT_GE(turn.currentAngle, Pi / 2);
    EXPECT_LT(turn.currentAngle - Pi / 2, 0.12f);
}

TEST(CarouselTurn, ATurnPastHalfACircleGoesTheOtherWayThroughTwoPi)
{
    // Four helicopters, the circle at rest on helicopter 0, helicopter 3
    // chosen: three quarters up is one quarter down.
    const float step = LayoutFor(4, fovx1024x768).angleStep;
    Turn turn;
    turn.turnTo(3 * step);
    ASSERT_TRUE(turn.advance(0.1f));
    EXPECT_NEAR(turn.currentAngle, TwoPi - 0.12f, 1e-5);
    unsigned updates = 1;
    while (turn.moving && updates < 100) {
        turn.advance(0.1f);
        EXPECT_GT(turn.currentAngle, 3 * step - 0.12f);
        ++updates;
    }
    // One update fewer than the same quarter upwards: turning down it stops
    // as soon as the target is less than a step away.
    EXPECT_EQ(updates, 13u);
    // Turning down it stops short of the target, within one step.
    EXPECT_GE(turn.currentAngle, 3 * step);
    EXPECT_LT(turn.currentAngle - 3 * step, 0.12f);
}

TEST(CarouselTurn, AtRestNothingMoves)
{
    Turn turn;
    turn.currentAngle = 1.0f;
    turn.targetAngle = 1.0f;
    EXPECT_FALSE(turn.advance(0.5f));
    EXPECT_EQ(turn.currentAngle, 1.0f);
    EXPECT_FALSE(turn.moving);
}

TEST(CarouselTurn, HelicoptersStandBehindEachOtherFromTheSelectedOffset)
{
    Turn turn;
    turn.currentAngle = 0.3f;
    EXPECT_FLOAT_EQ(turn.positionOf(0, 1.5f), 0.3f + SelectedOffset);
    // Not reduced into one turn.
    EXPECT_FLOAT_EQ(turn.positionOf(3, 1.5f), 0.3f - 4.5f + SelectedOffset);
}

TEST(CarouselSpin, HighlightChangesStartAndEndTheReturn)
{
    struct Case {
        bool highlighted, returning, on;
        bool expectHighlighted, expectReturning;
    } cases[] = {
        {false, true, true, true, false},   // gaining the highlight ends a return
        {true, false, false, false, true},  // losing it starts one
        {true, false, true, true, false},   // no change
        {false, true, false, false, true},  // no change
        {false, false, false, false, false},
    };
    for (const Case& c : cases) {
        Spin spin;
        spin.highlighted = c.highlighted;
        spin.returning = c.returning;
        spin.setHighlight(c.on);
        EXPECT_EQ(spin.highlighted, c.expectHighlighted);
        EXPECT_EQ(spin.returning, c.expectReturning);
    }
}

TEST(CarouselSpin, TheSelectedHelicopterTurnsThreeTenthsARadianASecond)
{
    Spin spin;
    spin.setHighlight(true);
    for (int i = 0; i < 120; ++i)
        spin.advance(1.0f / 120, 0.5f);
    EXPECT_NEAR(spin.spin, 0.3f, 1e-5);
}

TEST(CarouselSpin, AtOneHundredTwentyUpdatesAReturnStopsWhereItFirstFacesTheCommonDirection)
{
    const float staticAngle = 0.5f;
    Spin spin;
    spin.position = 2.0f;
    spin.setHighlight(true);
    for (int i = 0; i < 500; ++i)
        spin.advance(1.0f / 120, staticAngle);
    spin.setHighlight(false);
    ASSERT_TRUE(spin.returning);

    const float facing = Wrap(staticAngle - spin.position);
    const float ahead = Wrap(facing - spin.spin);
    int updates = 0;
    while (spin.returning && updates < 10000) {
        spin.advance(1.0f / 120, staticAngle);
        ++updates;
    }
    // One window-wide step per update, so no further full turn.
    EXPECT_NEAR(updates, ahead / 0.0025f + 1, 1.5);
    // The step of the arriving update is still taken...
    EXPECT_NEAR(spin.spin, Wrap(facing + 0.0025f), 1e-4);
    // ... and the next one faces the common direction exactly.
    spin.advance(1.0f / 120, staticAngle);
    EXPECT_FALSE(spin.returning);
    EXPECT_FLOAT_EQ(spin.spin, Wrap(facing));
}

TEST(CarouselSpin, AtSixtyUpdatesAReturnCanJumpTheWindowAndTurnOnceMore)
{
    // A step of 0.005 rad over a window of 0.0025: from 0.0535 rad short of
    // facing the updates reach 0.0035 short, then 0.0015 past, and turn on.
    Spin spin;
    spin.position = 0;
    spin.highlighted = false;
    spin.returning = true;
    spin.spin = 0.5f - 0.0535f;
    int updates = 0;
    while (spin.returning && updates < 3 * 1257) {
        spin.advance(1.0f / 60, 0.5f);
        ++updates;
    }
    EXPECT_FALSE(spin.returning);
    // More than one whole turn, which takes 1257 updates.
    EXPECT_GT(updates, 1257);
}

TEST(CarouselSpin, OthersKeepFacingTheCommonDirectionWhileTheCircleTurns)
{
    for (float position : {0.0f, 1.0f, 2.5f, 5.9f}) {
        Spin spin;
        spin.position = position;
        spin.radius = 8;
        spin.advance(1.0f / 60, 0.5f);
        // The helicopter's forward axis, in the world.
        const Math::Vector forward = spin.modelMatrix().rotateVector(Math::Vector(1, 0, 0));
        EXPECT_NEAR(forward.x, std::cos(0.5f), 1e-5) << position;
        EXPECT_NEAR(forward.z, -std::sin(0.5f), 1e-5) << position;
    }
}

TEST(CarouselSpin, TheModelMatrixPlacesTheModelOnTheCircleStandingOnTheFloor)
{
    Spin spin;
    spin.radius = 10;
    spin.minY = -1.2f;
    const Math::Vector origin = spin.modelMatrix() * Math::Vector(0, 0, 0, 1);
    EXPECT_NEAR(origin.x, 10, 1e-5);
    EXPECT_NEAR(origin.y, 1.2f, 1e-5);
    EXPECT_NEAR(origin.z, 1, 1e-5);

    // Turned a quarter about the centre: (10, 0, 1) goes to (1, 0, -10).
    spin.position = Pi / 2;
    const Math::Vector turned = spin.modelMatrix() * Math::Vector(0, -1.2f, 0, 1);
    EXPECT_NEAR(turned.x, 1, 1e-4);
    EXPECT_NEAR(turned.y, 0, 1e-5);
    EXPECT_NEAR(turned.z, -10, 1e-4);
}

TEST(CarouselModel, HeightsAndMirrorDimsComeFromTheFirstMeshAlone)
{
    OS::Path path("/nonexistent/model.vtlm");
    Res::VTLMFile model(&path, 0);
    auto* first = new Res::VTLMMesh;
    first->positions = {0, -1.2f, 0, 1, 2.0f, 1, -1, 0.5f, 3};
    first->vertexCount = 3;
    first->matrix = Math::Matrix(Math::Vector(0, 50, 0));
    auto* child = new Res::VTLMMesh;
    child->positions = {0, -9, 0, 0, 9, 0};
    child->vertexCount = 2;
    first->AddChild(child);
    model.meshes = {first, child};

    const Heights heights = FirstMeshHeights(model);
    EXPECT_FLOAT_EQ(heights.minY, -1.2f);
    EXPECT_FLOAT_EQ(heights.maxY, 2.0f);
    const MirrorDims dims = MirrorDimsFor(heights);
    EXPECT_FLOAT_EQ(dims.halfTop, 1.0f);
    EXPECT_FLOAT_EQ(dims.bottom, -1.2f);
}

TEST(CarouselModel, AModelWithoutMeshesIsRefusedBeforeAnythingIsRead)
{
    OS::Path path("/nonexistent/empty.vtlm");
    Res::VTLMFile model(&path, 0);
    EXPECT_THROW(FirstMeshHeights(model), std::out_of_range);
}
