/*
 * Keeps a rail piece's links to its neighbours, as plain pointers.
 */
#include "world/RailPiece.h"

namespace Rail {

Piece::Piece(Game::World* world, OS::Path* model, const Math::Matrix& matrix) : Game::StaticObject(world, model, matrix)
{
}

Piece::~Piece()
{
    endPieces[0] = endPieces[1] = nullptr;
}

void Piece::SetEndPiece(unsigned end, Piece* piece)
{
    if (end < 2)
        endPieces[end] = piece;
}

void Piece::Connect(Piece* a, Piece* b)
{
    // If end 0 of a is taken, b goes to end 1.
    a->SetEndPiece(a->endPieces[0] ? 1 : 0, b);
    b->SetEndPiece(b->endPieces[0] ? 1 : 0, a);
}

} // namespace Rail
