// A piece of rail track: a placed object whose model is track, together with
// the geometry that tells a rail car where on the track it belongs.
#pragma once

#include "world/StaticObject.h"

namespace Rail {

class Piece : public Game::StaticObject {
public:
    Piece(Game::World* world, OS::Path* model, const Math::Matrix& matrix);
    ~Piece() override;

    // Whether point lies along this piece; if so, result becomes the frame a
    // car standing there takes: its position on the track and the track's
    // direction as x axis. distance is how far the car's two rail contact
    // points lie from its reference point along its x axis.
    virtual bool CalculateMatrixForPoint(Math::Matrix& result, const Math::Vector& point, float distance) = 0;

    // Ends 0 and 1; any other end is ignored.
    void SetEndPiece(unsigned end, Piece* piece);
    Piece* GetEndPiece(unsigned end) const { return end < 2 ? endPieces[end] : nullptr; }
    // Joins a and b at their first free ends (end 1 is replaced when both
    // are taken). Neighbours are not owned.
    static void Connect(Piece* a, Piece* b);

private:
    Piece* endPieces[2] = {nullptr, nullptr};
};

} // namespace Rail
