// The framed panel the interface atlas draws (the load screen's frame, the
// error box): a nine-patch on a 4 by 4 grid of vertices textured with the
// left half of the atlas' frame cells, mirrored on the right side.
#pragma once

namespace Gra {

struct NinePatch {
    // Vertex number 4 * row + column; nine quads of four indices each.
    float positions[32];
    float texCoords[32];
    unsigned indices[36];

    // The grid through the vertex columns xs (left to right) and rows ys,
    // which may run up or down the window; row 0 takes the cells' outer
    // edge. Each quad starts at its lower left corner and runs
    // counter-clockwise either way.
    static NinePatch Build(const float xs[4], const float ys[4]);
};

} // namespace Gra
