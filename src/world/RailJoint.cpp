/*
 * Turns the car's place on the track into joint rows. SubmitConstraint asks the current piece for
 * the track frame, tries its neighbours if refused, and hands both frames to Rows.
 */
#include "world/RailJoint.h"

#include "physic/Newton.h"
#include "world/RailCar.h"
#include "world/RailPiece.h"

namespace Rail {

namespace {

Math::Vector plus(const Math::Vector& a, float f, const Math::Vector& b)
{
    return Math::Vector(a.x + f * b.x, a.y + f * b.y, a.z + f * b.z);
}

} // namespace

Joint::Joint(Game::World* world, Piece* piece_, Car* car_)
    : Physic::Joint(world, nullptr, car_, RowCount), piece(piece_), car(car_)
{
}

std::array<Joint::Row, Joint::RowCount> Joint::Rows(const Math::Matrix& A, const Math::Matrix& B)
{
    const Math::Vector a = A.row(3), b = B.row(3);
    const Math::Vector xa = A.row(0), ya = A.row(1), za = A.row(2);
    const Math::Vector xb = B.row(0), yb = B.row(1);
    const Math::Vector g = plus(a, 50, xa);
    const bool sameWay = xa.x * xb.x + xa.y * xb.y + xa.z * xb.z >= 0;
    // The car's far point must lie on the same side as the track's. For a car facing backwards it
    // is taken 50 behind, or the rows would turn the car round.
    const Math::Vector f = plus(b, sameWay ? 50.0f : -50.0f, xb);
    // No row acts along xa, which leaves the car free to roll.
    return {{{b, a, ya}, {b, a, za}, {f, g, ya}, {f, g, za}, {plus(b, 50, yb), plus(a, 50, ya), za}}};
}

void Joint::SubmitConstraint()
{
    if (piece == nullptr || GetJoint() == nullptr)
        return;
    Math::Matrix B;
    car->GetTrackMatrix(B);
    const Math::Vector b = B.row(3);
    const float distance = car->GetTrackCenterToMatrixPointDistance();

    Math::Matrix A;
    if (!piece->CalculateMatrixForPoint(A, b, distance)) {
        Piece* next = nullptr;
        for (unsigned end = 0; end < 2 && next == nullptr; ++end) {
            Piece* candidate = piece->GetEndPiece(end);
            if (candidate && candidate->CalculateMatrixForPoint(A, b, distance))
                next = candidate;
        }
        // Only direct neighbours were tried, so a car that passes a whole piece in one step is let
        // go for good.
        piece = next;
        if (piece == nullptr)
            return;
    }
    for (const Row& row : Rows(A, B))
        NewtonUserJointAddLinearRow(GetJoint(), &row.onCar.x, &row.onTrack.x, &row.direction.x);
}

} // namespace Rail
