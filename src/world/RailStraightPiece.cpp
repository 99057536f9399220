/*
 * Places a rail car on straight track by projecting its point onto the piece's x axis.
 */
#include "world/RailStraightPiece.h"

#include <cmath>

namespace Rail {

StraightPiece::StraightPiece(Game::World* world, OS::Path* model, const Math::Matrix& matrix, float length)
    : Piece(world, model, matrix), halfLength(length * 0.5f)
{
}

bool StraightPiece::CalculateMatrixForPoint(Math::Matrix& result, const Math::Vector& point, float)
{
    return MatrixForPoint(matrix, halfLength, result, point);
}

bool StraightPiece::MatrixForPoint(const Math::Matrix& frame, float halfLength, Math::Matrix& result,
                                   const Math::Vector& point)
{
    result = frame;
    const Math::Vector o = frame.row(3), x = frame.row(0);
    // With origin 0, x axis (1, 0, 0) and point (7, 3, 0), d is 7 and the result lies at (7, 0,
    // 0).
    const float d = (point.x - o.x) * x.x + (point.y - o.y) * x.y + (point.z - o.z) * x.z;
    // The negated test also refuses NaN.
    if (!(std::fabs(d) <= halfLength))
        return false;
    result(3, 0) = o.x + d * x.x;
    result(3, 1) = o.y + d * x.y;
    result(3, 2) = o.z + d * x.z;
    result(3, 3) = 1;
    return true;
}

} // namespace Rail
