/*
 * Fills the grid's positions and texture coordinates row by row, then the quad indices, whose
 * order depends on which way ys runs.
 */
#include "gra/NinePatch.h"

namespace Gra {

NinePatch NinePatch::Build(const float xs[4], const float ys[4])
{
    // The edges and the middle stretch the single texel column at u = 0.25.
    const float us[4] = {0.0f, 0.25f, 0.25f, 0.0f};
    const float vs[4] = {0.5f, 0.75f, 0.75f, 1.0f};

    NinePatch patch;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            // Row 2, column 1 is vertex 9, with its floats at 18 and 19.
            const int vertex = 4 * row + column;
            patch.positions[2 * vertex] = xs[column];
            patch.positions[2 * vertex + 1] = ys[row];
            patch.texCoords[2 * vertex] = us[column];
            patch.texCoords[2 * vertex + 1] = vs[row];
        }
    // The first quad is 0, 1, 5, 4 when ys rises and 4, 5, 1, 0 when it falls, so the winding
    // stays the same.
    const bool upward = ys[0] < ys[3];
    unsigned* index = patch.indices;
    for (unsigned row = 0; row < 3; ++row)
        for (unsigned column = 0; column < 3; ++column) {
            const unsigned lower = upward ? row : row + 1;
            const unsigned upper = upward ? row + 1 : row;
            *index++ = 4 * lower + column;
            *index++ = 4 * lower + column + 1;
            *index++ = 4 * upper + column + 1;
            *index++ = 4 * upper + column;
        }
    return patch;
}

} // namespace Gra
