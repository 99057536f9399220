// Curved rail track: an arc around the piece's origin in the plane of its x
// and z axes, from its x axis (angle 0) towards its z axis.
#pragma once

#include "world/RailPiece.h"

namespace Rail {

class CircularPiece : public Piece {
public:
    // angle in radians.
    CircularPiece(Game::World* world, OS::Path* model, const Math::Matrix& matrix, float radius, float angle);

    // A refused point leaves result untouched. The car's reference point is
    // put inside the rail circle so that its two contact points, distance
    // ahead and behind, lie on it; a car longer than the circle is wide is
    // put on the centre. A point with no direction from the centre is
    // refused.
    bool CalculateMatrixForPoint(Math::Matrix& result, const Math::Vector& point, float distance) override;

    // The same rule for any frame, without a model behind it.
    static bool MatrixForPoint(const Math::Matrix& frame, float radius, float angle, Math::Matrix& result,
                               const Math::Vector& point, float distance);

    float GetRadius() const { return radius; }
    float GetAngle() const { return angle; }

private:
    float radius;
    float angle;
};

} // namespace Rail
