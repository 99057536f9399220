// Straight rail track: a segment along the piece's x axis, centred on its
// origin.
#pragma once

#include "world/RailPiece.h"

namespace Rail {

class StraightPiece : public Piece {
public:
    StraightPiece(Game::World* world, OS::Path* model, const Math::Matrix& matrix, float length);

    // distance plays no part on a straight piece. result is overwritten with
    // the piece's own matrix even when the point is refused.
    bool CalculateMatrixForPoint(Math::Matrix& result, const Math::Vector& point, float distance) override;

    // The same rule for any frame, without a model behind it.
    static bool MatrixForPoint(const Math::Matrix& frame, float halfLength, Math::Matrix& result,
                               const Math::Vector& point);

    float GetHalfLength() const { return halfLength; }

private:
    float halfLength;
};

} // namespace Rail
