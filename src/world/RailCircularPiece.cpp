/*
 * Places a rail car on a curved track: it takes the direction from the arc's centre to the point,
 * checks its angle against the arc and builds the car's frame along that direction.
 */
#include "world/RailCircularPiece.h"

#include <algorithm>
#include <cmath>

namespace Rail {

CircularPiece::CircularPiece(Game::World* world, OS::Path* model, const Math::Matrix& matrix, float radius_,
                             float angle_)
    : Piece(world, model, matrix), radius(radius_), angle(angle_)
{
}

bool CircularPiece::CalculateMatrixForPoint(Math::Matrix& result, const Math::Vector& point, float distance)
{
    return MatrixForPoint(matrix, radius, angle, result, point, distance);
}

bool CircularPiece::MatrixForPoint(const Math::Matrix& frame, float radius, float angle, Math::Matrix& result,
                                   const Math::Vector& point, float distance)
{
    const Math::Vector o = frame.row(3), x = frame.row(0), y = frame.row(1), z = frame.row(2);
    const Math::Vector r = Math::Vector(point.x - o.x, point.y - o.y, point.z - o.z).normalized();
    const float alongX = r.x * x.x + r.y * x.y + r.z * x.z;
    const float alongZ = r.x * z.x + r.y * z.y + r.z * z.z;
    // Straight above or at the centre no way round the arc is defined.
    if (alongX == 0 && alongZ == 0)
        return false;
    const float a = float(std::atan2(double(alongZ), double(alongX)));
    // Points on the negative z side give a negative angle and are refused. Written as a negated
    // test, it refuses NaN as well.
    if (!(a >= 0 && a <= angle))
        return false;
    // Pythagoras: with radius 100 and distance 9, s is about 99.6. The max keeps the root real
    // when distance exceeds radius, giving 0.
    const float s = std::sqrt(std::max(0.0f, radius * radius - distance * distance));
    // x along the track, z towards the centre, the reference point s out.
    result = Math::Matrix(Math::Vector(r.z, r.y, -r.x, 0), y, Math::Vector(-r.x, -r.y, -r.z, 0),
                          Math::Vector(o.x + s * r.x, o.y + s * r.y, o.z + s * r.z, 1));
    return true;
}

} // namespace Rail
