// The terrain's grid arithmetic without a window: normals, heights, layer
// picks, the cells each list takes, chunks and culling, the tiles around the
// eye, and the collision faces.
#include "world/Ground.h"
#include "world/GroundGrid.h"

#include "physic/Newton.h"
#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <utility>
#include <vector>

namespace {

using Game::GroundGrid;
using Quad = GroundGrid::Quad;

// An n by n grid of spacing (sx, sz) with heights from f(i, j).
template <class F>
std::vector<float> grid(unsigned n, float sx, float sz, F height)
{
    // Points are stored row by row, i along x and j along z, three floats to a point. Point (i, j)
    // therefore starts at float 3 * (i * n + j), which is how the tests below index the normals.
    std::vector<float> p;
    for (unsigned i = 0; i < n; ++i)
        for (unsigned j = 0; j < n; ++j)
            p.insert(p.end(), {sx * float(i), height(i, j), sz * float(j)});
    return p;
}

// Cells of a flat grid of cellsPerRow by rows cells, unit spacing, with the
// corner layers of cell q from layersOf(q).
template <class F>
std::vector<Quad> cells(unsigned cellsPerRow, unsigned rows, F layersOf)
{
    // Row-major storage: cell (i, j) is element i * cellsPerRow + j, and layersOf is given that
    // same number.
    std::vector<Quad> quads(std::size_t(cellsPerRow) * rows);
    for (unsigned i = 0; i < rows; ++i)
        for (unsigned j = 0; j < cellsPerRow; ++j) {
            Quad& q = quads[std::size_t(i) * cellsPerRow + j];
            // Corner order within a cell is (i, j), (i, j+1), (i+1, j), (i+1, j+1). The layer
            // lists returned by layersOf follow it, so {0, 0, 2, 2} puts layer 2 on the two
            // corners of row i+1.
            const unsigned di[4] = {0, 0, 1, 1}, dj[4] = {0, 1, 0, 1};
            for (int c = 0; c < 4; ++c) {
                q.positions[c] = Math::Vector(float(i + di[c]), 0, float(j + dj[c]), 1);
                q.normals[c] = Math::Vector(0, 1, 0, 1);
            }
            // The vector has to hold at least four entries, as the loop below indexes it without a
            // bounds check.
            const std::vector<unsigned> l = layersOf(i * cellsPerRow + j);
            for (int c = 0; c < 4; ++c)
                q.layers[c] = l[c];
        }
    return quads;
}

TEST(GroundNormals, FlatGroundPointsStraightUpEverywhereEdgesAndCornersIncluded)
{
    const unsigned n = 5;
    // The spacings differ, 2 along x and 3 along z, so the result has to be independent of the
    // cell's size and shape.
    const std::vector<float> p = grid(n, 2.0f, 3.0f, [](unsigned, unsigned) { return 7.0f; });
    // Filled with a value no normal can have, so a vertex that calculateNormals leaves unwritten
    // fails the checks instead of passing as zero.
    std::vector<float> normals(p.size(), -9.0f);
    Game::calculateNormals(p.data(), normals.data(), n, n);
    for (unsigned k = 0; k < n * n; ++k) {
        EXPECT_EQ(normals[3 * k], 0.0f) << "vertex " << k;
        // The bound is below 1 because the normalisation leaves vectors slightly short, most of
        // all at a corner with a single term, where the length is about 0.9995.
        EXPECT_GT(normals[3 * k + 1], 0.99f) << "vertex " << k;
        EXPECT_EQ(normals[3 * k + 2], 0.0f) << "vertex " << k;
    }
}

// The expected length is s / sqrt(s * s + 0.001), where s is the number of unit terms summed at
// the vertex. The small addend keeps the divisor above zero even for a zero sum, at the price of a
// length just under 1.
TEST(GroundNormals, InteriorAndCornerLengthsFollowTheSoftenedNormalisation)
{
    const unsigned n = 3;
    const std::vector<float> p = grid(n, 1, 1, [](unsigned, unsigned) { return 0.0f; });
    std::vector<float> normals(p.size());
    Game::calculateNormals(p.data(), normals.data(), n, n);
    // Vertex 4 of the 3 by 3 grid is (1, 1), the one interior point. The two expected lengths,
    // about 0.99997 and 0.99950, differ by far more than the tolerance, so a wrong number of terms
    // is noticed.
    EXPECT_NEAR(normals[3 * 4 + 1], 4.0f / std::sqrt(16.001f), 1e-6f); // centre: four terms
    EXPECT_NEAR(normals[1], 1.0f / std::sqrt(1.001f), 1e-6f);         // corner (0, 0): one term
}

TEST(GroundNormals, ASlopeRisingAlongXLeansTheNormalBackAlongX)
{
    const unsigned n = 4;
    const std::vector<float> p = grid(n, 1, 1, [](unsigned i, unsigned) { return 0.5f * float(i); });
    std::vector<float> normals(p.size());
    Game::calculateNormals(p.data(), normals.data(), n, n);
    // Vertex (1, 1) is an interior point of the 4 by 4 grid, so no border handling enters the
    // result.
    const float* c = &normals[3 * (1 * n + 1)];
    EXPECT_LT(c[0], 0.0f);
    // The plane y = 0.5 x has a normal in the direction (-0.5, 1, 0). Comparing the ratio of x to
    // y cancels the softened length, which would otherwise shift both components.
    EXPECT_NEAR(c[0] / c[1], -0.5f, 1e-5f);
    EXPECT_NEAR(c[2], 0.0f, 1e-6f);
}

TEST(GroundNormals, VertexReadsPastTheGridTakeTheLastRowAndColumn)
{
    // The height 10 * i + j spells out the row and column, so a wrong pick shows in y as well as
    // in x and z.
    const std::vector<float> p = grid(3, 1, 1, [](unsigned i, unsigned j) { return float(10 * i + j); });
    // Row 7 and column 9 are both clamped to 2, the last index of a side of 3, which gives the
    // point (2, 22, 2).
    const Math::Vector v = Game::getVertexAt(p.data(), 3, 3, 7, 9);
    EXPECT_EQ(v.x, 2.0f);
    EXPECT_EQ(v.y, 22.0f);
    EXPECT_EQ(v.z, 2.0f);
    EXPECT_EQ(v.w, 1.0f);
    // An index inside the grid is left alone. Row 1, column 2 gives 12, while swapped arguments
    // would give 21.
    EXPECT_EQ(Game::getVertexAt(p.data(), 3, 3, 1, 2).y, 12.0f);
}

TEST(GroundHeights, RedScaledByScaleYPlusTheOriginOffset)
{
    // origin y -0.5 with scale y 100 gives the offset -50.
    EXPECT_FLOAT_EQ(GroundGrid::Height(255, 100, -0.5f * 100), 50.0f);
    // Red 0 leaves the offset alone, so this is the lowest height the map can give for a positive
    // scale.
    EXPECT_FLOAT_EQ(GroundGrid::Height(0, 100, -0.5f * 100), -50.0f);
    // Red is divided by 255 before scaling: 51 / 255 * 255 + 0 = 51.
    EXPECT_FLOAT_EQ(GroundGrid::Height(51, 255, 0), 51.0f);
}

TEST(GroundLayers, TheLaterOfOverlappingLayersWinsAndAnEmptyRangeNeverMatches)
{
    // Ranges are numbered from 1 in list order, since 0 stands for the base layer where no range
    // matches. Both ends belong to the range: 10 and 100 give layer 1, 50 and 60 give layer 2. In
    // the third range the minimum lies above the maximum, so even red 200 falls back to 0.
    const std::vector<GroundGrid::LayerRange> ranges = {{10, 100}, {50, 60}, {200, 100}};
    struct Case {
        unsigned char t;
        unsigned index;
    } cases[] = {{9, 0}, {10, 1}, {49, 1}, {50, 2}, {60, 2}, {61, 1}, {100, 1}, {150, 0}, {200, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(GroundGrid::LayerIndex(c.t, ranges), c.index) << "red " << int(c.t);
    // With no ranges at all the result is the base layer too.
    EXPECT_EQ(GroundGrid::LayerIndex(77, {}), 0u);
}

TEST(GroundCells, SelectionRulesOfTheThreeModes)
{
    using M = GroundGrid::VBOMode;
    // AnyCorner takes a cell with the layer on some corner, FullQuads one whose lowest corner
    // layer is this layer, and EdgeQuads one that has the layer together with a lower one. With
    // corners {3, 2, 3, 3}, layer 2 is the lowest and is drawn in full, although three corners
    // carry another layer.
    struct Case {
        unsigned corners[4];
        unsigned layer;
        bool any, full, edge;
    } cases[] = {
        {{0, 0, 2, 2}, 0, true, true, false},
        {{0, 0, 2, 2}, 1, false, false, false},
        {{0, 0, 2, 2}, 2, true, false, true},
        {{2, 2, 2, 2}, 2, true, true, false},
        {{1, 2, 2, 2}, 2, true, false, true},
        {{3, 2, 3, 3}, 2, true, true, false},
        {{3, 3, 3, 3}, 2, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.corners[0] << c.corners[1] << c.corners[2] << c.corners[3] << " L"
                                          << c.layer);
        // In these rows any equals full or edge, and full and edge are not both true. A cell is
        // thus drawn at most once per layer, either opaque or blended.
        EXPECT_EQ(GroundGrid::Selects(M::AnyCorner, c.layer, c.corners), c.any);
        EXPECT_EQ(GroundGrid::Selects(M::FullQuads, c.layer, c.corners), c.full);
        EXPECT_EQ(GroundGrid::Selects(M::EdgeQuads, c.layer, c.corners), c.edge);
    }
}

TEST(GroundCells, ACellOnLayersZeroAndTwoIsOpaqueWithTheBaseAndBlendedOnceWithLayerTwo)
{
    // Corners (i, j), (i, j+1) on 0 and (i+1, j), (i+1, j+1) on 2.
    const std::vector<Quad> quads = cells(1, 1, [](unsigned) { return std::vector<unsigned>{0, 0, 2, 2}; });
    // The layout takes the cells per row first and the number of rows second, as cells() does.
    const GroundGrid::ChunkLayout layout(1, 1);
    const GroundGrid::ElementList base = GroundGrid::BuildElementList(0, quads, layout);
    // On a 2-wide grid (0,0) is 0, (0,1) 1, (1,0) 2 and (1,1) 3; both
    // triangles counter-clockwise from above, split from (0,1) to (1,0).
    EXPECT_EQ(base.indexes, (std::vector<std::uint32_t>{0, 1, 2, 1, 3, 2}));
    // The lowest and highest index bound the vertices that the list refers to.
    EXPECT_EQ(base.lowest, 0u);
    EXPECT_EQ(base.highest, 3u);
    // Without a mode argument the list follows the lowest corner layer. Layer 1 is on no corner,
    // and layer 2 is present but lies above layer 0, so both lists are empty.
    EXPECT_TRUE(GroundGrid::BuildElementList(1, quads, layout).indexes.empty());
    EXPECT_TRUE(GroundGrid::BuildElementList(2, quads, layout).indexes.empty());

    // Layer 1 lies between the two layers of the cell but is on none of its corners, so it gets no
    // blended cell.
    EXPECT_EQ(GroundGrid::BuildQuadList(1, GroundGrid::EdgeQuads, quads, layout).quadCount, 0u);
    const GroundGrid::QuadList edge = GroundGrid::BuildQuadList(2, GroundGrid::EdgeQuads, quads, layout);
    ASSERT_EQ(edge.quadCount, 1u);
    // Six vertices of four colour components make 24. The same vertices give 12 texture
    // coordinates and 18 position values below.
    ASSERT_EQ(edge.colours.size(), 24u);
    // Drawn (i, j), (i, j+1), (i+1, j), then (i, j+1), (i+1, j+1), (i+1, j):
    // alpha 1 on the two corners of row i+1.
    std::vector<float> alphas;
    // Alpha is the fourth component of each vertex, hence the start at 3 and the step of 4.
    for (std::size_t k = 3; k < edge.colours.size(); k += 4)
        alphas.push_back(edge.colours[k]);
    EXPECT_EQ(alphas, (std::vector<float>{0, 0, 1, 0, 1, 1}));
    // The texture coordinates are the row and column offset within the cell, in the drawn vertex
    // order, so (i+1, j) gets (1, 0).
    EXPECT_EQ(edge.texCoords, (std::vector<float>{0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0}));
    EXPECT_EQ(edge.positions, (std::vector<float>{0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 1, 1, 0, 0}));
    // Layer 2 is not the lowest layer here, so the cell must not turn up again among the full
    // quads.
    EXPECT_TRUE(GroundGrid::BuildQuadList(2, GroundGrid::FullQuads, quads, layout).colours.empty());

    // As drawn: the same cell in layer 2's edge list over the shared grid,
    // opaque white only at the grid points that carry layer 2.
    EXPECT_EQ(GroundGrid::BuildElementList(2, quads, layout, GroundGrid::EdgeQuads).indexes,
              (std::vector<std::uint32_t>{0, 1, 2, 1, 3, 2}));
    EXPECT_TRUE(GroundGrid::BuildElementList(1, quads, layout, GroundGrid::EdgeQuads).indexes.empty());
    // These colours are stored once per vertex of the layout rather than per drawn corner: 4
    // vertices of 4 bytes. Vertices 0 and 1 are on row i with alpha 0, vertices 2 and 3 on row i+1
    // with alpha 255.
    EXPECT_EQ(GroundGrid::EdgeColours(2, quads, layout),
              (std::vector<std::uint8_t>{255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 255, 255, 255, 255, 255}));
}

// The grid point (i, j) of every GL vertex of the layout, read back through
// the chunked copy of a grid whose points hold their own row and column.
std::vector<std::pair<unsigned, unsigned>> pointsOfVertices(const GroundGrid::ChunkLayout& layout)
{
    // A grid of cells has one more point than cells in each direction, which is why both loops
    // include their upper bound.
    std::vector<float> grid;
    for (unsigned i = 0; i <= layout.rows; ++i)
        for (unsigned j = 0; j <= layout.cellsPerRow; ++j)
            grid.insert(grid.end(), {float(i), 0, float(j)});
    // The 3 is the number of floats per point. ChunkedVertices puts the points into the order the
    // index lists refer to, with chunk borders repeated, so several vertices can map to the same
    // grid point.
    const std::vector<float> chunked = GroundGrid::ChunkedVertices(grid, 3, layout);
    std::vector<std::pair<unsigned, unsigned>> points;
    // The row was stored as x and the column as z. Both are small whole numbers, so the conversion
    // back from float is exact.
    for (std::size_t k = 0; k < chunked.size(); k += 3)
        points.emplace_back(unsigned(chunked[k]), unsigned(chunked[k + 2]));
    return points;
}

TEST(GroundCells, EveryCellIsListedOnceUnderItsLowestCornerLayer)
{
    const unsigned side = 37; // not a multiple of the chunk size
    // The four corners vary at different rates. Cell 5 gets {2, 1, 2, 1} and belongs to layer 1,
    // cell 4 gets {1, 1, 2, 0} and belongs to layer 0. The last corner is at most 1, so the list
    // of layer 2 has to stay empty.
    const std::vector<Quad> quads =
        cells(side, side, [](unsigned q) { return std::vector<unsigned>{q % 3, (q / 3) % 3, 2, q % 2}; });
    const GroundGrid::ChunkLayout layout(side, side);
    const auto points = pointsOfVertices(layout);
    // A multiset keeps duplicates, so a cell listed twice raises its size above that of the plain
    // set built from it at the end.
    std::multiset<unsigned> seen;
    for (unsigned layer = 0; layer < 3; ++layer) {
        const GroundGrid::ElementList list = GroundGrid::BuildElementList(layer, quads, layout);
        for (std::size_t k = 0; k < list.indexes.size(); k += GroundGrid::VerticesPerCell) {
            // The first index of a cell refers to its corner (i, j), which is enough to recover
            // the cell. Using at() makes an index beyond the vertices throw instead of reading
            // stray memory.
            const unsigned i = points.at(list.indexes[k]).first, j = points.at(list.indexes[k]).second;
            // Both triangles of the cell, on the diagonal (i, j+1) to (i+1, j).
            const std::pair<unsigned, unsigned> corners[6] = {{i, j},     {i, j + 1},     {i + 1, j},
                                                              {i, j + 1}, {i + 1, j + 1}, {i + 1, j}};
            for (int v = 0; v < 6; ++v)
                EXPECT_EQ(points.at(list.indexes[k + v]), corners[v]) << "cell " << i << " " << j << " corner " << v;
            const Quad& q = quads[i * side + j];
            EXPECT_EQ(std::min({q.layers[0], q.layers[1], q.layers[2], q.layers[3]}), layer);
            seen.insert(i * side + j);
        }
    }
    // The two checks work together: 37 * 37 = 1369 entries, and as many distinct ones, mean that
    // no cell is missing and none is repeated.
    EXPECT_EQ(seen.size(), std::size_t(side) * side);
    EXPECT_EQ(std::set<unsigned>(seen.begin(), seen.end()).size(), seen.size());
}

TEST(GroundCells, EachChunkOwnsOneContiguousPieceOfEveryList)
{
    // 40 cells in chunks of 16 split into 16, 16 and 8 on each axis, giving 3 by 3 chunks with
    // smaller ones at the far borders.
    const unsigned side = 40, chunk = 16;
    const std::vector<Quad> quads = cells(side, side, [](unsigned q) {
        // 7 leaves remainder 1 on division by 3, so l is simply q % 3. The cells cycle through {0,
        // 0, 1, 0}, {1, 1, 2, 1} and {2, 2, 0, 2}. The last kind has layer 0 as its lowest, so
        // layer 2 gets blended cells but no opaque ones.
        const unsigned l = (q * 7) % 3;
        return std::vector<unsigned>{l, l, (l + 1) % 3, l};
    });
    const GroundGrid::ChunkLayout layout(side, side, chunk);
    ASSERT_EQ(layout.count(), 9u);
    // Each chunk repeats its border points: (17 or 9) squared points each.
    EXPECT_EQ(layout.vertexCount(), (17u + 17u + 9u) * (17u + 17u + 9u));
    // The shared grid has 41 * 41 = 1681 points, the layout 43 * 43 = 1849 vertices. The
    // difference is the repeated borders.
    const auto points = pointsOfVertices(layout);
    for (unsigned layer = 0; layer < 3; ++layer) {
        const GroundGrid::ElementList list = GroundGrid::BuildElementList(layer, quads, layout);
        ASSERT_EQ(list.chunks.size(), layout.count());
        // Running end of the previous chunk's piece. Comparing it with the next start proves that
        // the pieces have neither gaps nor overlaps, and an empty chunk still has to carry the
        // right start.
        unsigned next = 0;
        for (unsigned c = 0; c < layout.count(); ++c) {
            const GroundGrid::Span& s = list.chunks[c];
            EXPECT_EQ(s.first, next) << "chunk " << c;
            next += s.count;
            // Chunks are numbered row by row: with three columns, chunk 5 is row 1, column 2.
            const unsigned ci = c / layout.chunkColumns, cj = c % layout.chunkColumns;
            for (unsigned k = s.first; k < s.first + s.count; ++k) {
                const unsigned v = list.indexes[k];
                // The span's own bounds have to cover the indexes of its piece, since a run of
                // chunks takes its bounds from them.
                EXPECT_GE(v, s.lowest);
                EXPECT_LE(v, s.highest);
                const unsigned i = points.at(v).first, j = points.at(v).second;
                // The upper bound is inclusive because a chunk holds its far border points itself.
                // Chunk row 1 spans the points 16 to 32, and row 32 occurs again in the next
                // chunk.
                EXPECT_TRUE(i >= ci * chunk && i <= (ci + 1) * chunk) << "chunk " << c << " point " << i;
                EXPECT_TRUE(j >= cj * chunk && j <= (cj + 1) * chunk) << "chunk " << c << " point " << j;
            }
        }
        EXPECT_EQ(next, list.indexes.size());
        const GroundGrid::QuadList edges = GroundGrid::BuildQuadList(layer, GroundGrid::EdgeQuads, quads, layout);
        // Spans of a quad list count quads, not vertices, so their sum is compared with quadCount.
        unsigned quadsSeen = 0;
        for (const GroundGrid::Span& s : edges.chunks) {
            EXPECT_EQ(s.first, quadsSeen);
            quadsSeen += s.count;
        }
        EXPECT_EQ(quadsSeen, edges.quadCount);
    }
}

TEST(GroundCells, AnEmptyListHasNoRangeEvenWhereTheCubeOfTheSideOverflows)
{
    // 1700 cubed does not fit in 32 bits.
    const std::vector<Quad> quads = cells(1700, 1, [](unsigned) { return std::vector<unsigned>{0, 0, 0, 0}; });
    // No corner carries layer 3, so the list is empty. The 1700 cells still divide into chunks,
    // and each of those needs a valid span with count 0.
    const GroundGrid::ElementList list = GroundGrid::BuildElementList(3, quads, GroundGrid::ChunkLayout(1700, 1));
    EXPECT_TRUE(list.indexes.empty());
    // An empty list reports 0 and 0 as its bounds rather than leftover starting values of a
    // minimum and maximum search.
    EXPECT_EQ(list.lowest, 0u);
    EXPECT_EQ(list.highest, 0u);
    for (const GroundGrid::Span& s : list.chunks)
        EXPECT_EQ(s.count, 0u);
    std::vector<GroundGrid::Run> runs;
    // The chunks are all marked visible here, so it is the empty spans alone that keep a run from
    // being made.
    GroundGrid::CollectRuns(list.chunks, std::vector<char>(list.chunks.size(), 1), runs);
    EXPECT_TRUE(runs.empty());
}

TEST(GroundTiles, RangesAroundTheEye)
{
    // The first tile is floor((eye - distance + offset) / tile) and the last is floor((eye +
    // distance + offset) / tile). With eye 0, offset 50, distance 150 and tile 100 that is
    // floor(-1) = -1 and floor(2) = 2. The last row needs a true floor: -1 / 100 belongs to tile
    // -1, while truncation would give 0.
    struct Case {
        float eye, offset, distance, tile;
        long first, last;
    } cases[] = {
        {0, 0, 150, 100, -2, 1},
        {0, 50, 150, 100, -1, 2},
        {0, 1024, 2251, 2048, -1, 1},
        {0, 0, 0, 100, 0, 0},
        {-1, 0, 0, 100, -1, -1},
    };
    for (const Case& c : cases) {
        const GroundGrid::TileRange r = GroundGrid::Tiles(c.eye, c.offset, c.distance, c.tile);
        EXPECT_EQ(r.first, c.first) << c.eye << " " << c.offset << " " << c.distance << " " << c.tile;
        EXPECT_EQ(r.last, c.last) << c.eye << " " << c.offset << " " << c.distance << " " << c.tile;
    }
}

TEST(GroundTiles, BadNumbersDrawNoTileAndHugeDistancesAreBounded)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // Besides NaN, infinity, a tile size of zero or less and a negative distance, two finite rows
    // are empty as well: at 1e30 a tile number no longer fits an integer type.
    struct Case {
        float eye, offset, distance, tile;
    } empty[] = {{nan, 0, 100, 10},  {0, 0, nan, 10},  {0, 0, inf, 10},   {inf, 0, 1, 10}, {0, nan, 1, 10},
                 {0, 0, 100, 0},     {0, 0, 100, -10}, {0, 0, 100, nan},  {0, 0, -5, 10},  {1e30f, 0, 10, 1},
                 {0, 0, 1e30f, 10}};
    for (const Case& c : empty)
        EXPECT_TRUE(GroundGrid::Tiles(c.eye, c.offset, c.distance, c.tile).empty())
            << c.eye << " " << c.offset << " " << c.distance << " " << c.tile;

    // A view of a million tiles to either side is cut down to the cap, not refused. The range that
    // is left still has to hold tile 505, where the eye is.
    const GroundGrid::TileRange wide = GroundGrid::Tiles(505, 0, 1e6f, 1);
    EXPECT_EQ(wide.count(), GroundGrid::MaxTilesPerAxis);
    EXPECT_LE(wide.first, 505);
    EXPECT_GE(wide.last, 505);
}

TEST(GroundTiles, SmallTilesReachTheViewDistanceOnBothSidesUpToTheCap)
{
    // Tiles of 40 m (5 by 5 points, 10 m apart, origin 0.5) seen to 2000 m:
    // the terrain 1500 m and 2000 m away on either side is there.
    const float tile = 40, offset = 20, distance = 2000;
    // The bound is ceil(2 * distance / tile) + 1. Here 4000 / 40 = 100, plus one because the view
    // rarely starts exactly on a tile border.
    EXPECT_EQ(GroundGrid::TileBound(distance, tile), 101);
    for (float eye : {0.0f, 17.0f, -1234.5f, 39.9f, 8000.0f}) {
        SCOPED_TRACE(eye);
        // For eye 0 the range runs from floor(-1980 / 40) = -50 to floor(2020 / 40) = 50, which is
        // 101 tiles and uses up the bound.
        const GroundGrid::TileRange r = GroundGrid::Tiles(eye, offset, distance, tile);
        EXPECT_LE(r.count(), 101);
        for (float away : {-2000.0f, -1500.0f, 0.0f, 1500.0f, 2000.0f}) {
            // The tile under a point is found by shifting it by the offset and rounding down, so
            // this recomputes the expected tile independently of Tiles.
            const long holding = long(std::floor((eye + away + offset) / tile));
            EXPECT_GE(holding, r.first) << away << " m away";
            EXPECT_LE(holding, r.last) << away << " m away";
        }
    }

    // Tiles small next to the distance stop at the cap, centred on the eye.
    struct Case {
        // Distance 20 with tile 40 gives 1 + 1 = 2. The two rows built from MaxTilesPerAxis land
        // exactly on the cap and one above it. In the row 3e38 over 1e-30 the quotient itself
        // exceeds the float range and must still give the cap, while input that cannot be used
        // gives 0.
        float distance, tile;
        long bound;
    } cases[] = {
        {0, 40, 1},
        {20, 40, 2},
        {150, 100, 4},
        {40 * (GroundGrid::MaxTilesPerAxis - 1) / 2.0f, 40, GroundGrid::MaxTilesPerAxis},
        {40 * GroundGrid::MaxTilesPerAxis / 2.0f, 40, GroundGrid::MaxTilesPerAxis},
        {1e6f, 1, GroundGrid::MaxTilesPerAxis},
        {3e38f, 1e-30f, GroundGrid::MaxTilesPerAxis},
        {-1, 40, 0},
        {100, 0, 0},
        {std::numeric_limits<float>::infinity(), 40, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GroundGrid::TileBound(c.distance, c.tile), c.bound) << c.distance << " " << c.tile;
    // Eye 505.5 with tiles of 1 stands on tile 505, and the capped range starts half the cap
    // before it.
    const GroundGrid::TileRange capped = GroundGrid::Tiles(505.5f, 0, 5000, 1);
    EXPECT_EQ(capped.count(), GroundGrid::MaxTilesPerAxis);
    EXPECT_EQ(capped.first, 505 - GroundGrid::MaxTilesPerAxis / 2);
}

TEST(GroundTiles, TilesOfManyChunksAreCappedByTheChunksAFrameDraws)
{
    // The cap shrinks as the chunks per tile grow, keeping the product level: 2 * 64 and 8 * 16
    // are both 128. It does not fall below MinTilesPerAxis, and 0 chunks gives the same cap as 1.
    struct Case {
        unsigned chunks;
        long cap;
    } cases[] = {
        {0, GroundGrid::MaxTilesPerAxis},
        {1, GroundGrid::MaxTilesPerAxis},
        {2, 64},
        {8, 16},
        {14, GroundGrid::MinTilesPerAxis},
        {32, GroundGrid::MinTilesPerAxis},
        {512, GroundGrid::MinTilesPerAxis},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GroundGrid::TileCap(c.chunks), c.cap) << c.chunks << " chunks";
    // The cap binds only where the view needs more tiles.
    EXPECT_EQ(GroundGrid::TileBound(2251, 2048, GroundGrid::TileCap(32)), 4);
    // Tiles of 1.28 seen to 2000 would need more than 3000 per axis, so here the cap decides.
    EXPECT_EQ(GroundGrid::TileBound(2000, 1.28f, GroundGrid::TileCap(16)), GroundGrid::MinTilesPerAxis);
    // The same cap has to be passed to Tiles, or its range would exceed what TileBound announced.
    // Eye 0 with half a tile of offset stands in tile 0, hence the start at minus half the cap.
    const GroundGrid::TileRange r = GroundGrid::Tiles(0, 0.64f, 2000, 1.28f, GroundGrid::TileCap(16));
    EXPECT_EQ(r.count(), GroundGrid::MinTilesPerAxis);
    EXPECT_EQ(r.first, -GroundGrid::MinTilesPerAxis / 2);
}

TEST(GroundTiles, MirrorScaleIsOneForEvenTilesAndMinusOneForOdd)
{
    // Neighbouring tiles are mirrored against each other so that their shared edges meet. Negative
    // odd numbers matter here: a remainder of -1 has to count as odd just as 1 does.
    struct Case {
        float tile, scale;
    } cases[] = {{0, 1}, {1, -1}, {-1, -1}, {2, 1}, {-2, 1}, {7, -1}, {-8, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(Game::mirrorScale(c.tile), c.scale) << c.tile;
    // NaN has no parity, yet the result is still one of the two scales and not NaN itself.
    EXPECT_EQ(Game::mirrorScale(std::numeric_limits<float>::quiet_NaN()), -1.0f);
}

TEST(GroundShape, HeightMapsThatCannotMakeAGridAreRefused)
{
    // Square sides from 2 to MaxSide are accepted, both ends included. The last row is one pixel
    // beyond the limit, and 257 by 256 fits the limits but is not square.
    struct Case {
        unsigned width, height;
        const char* message; // null: accepted
    } cases[] = {
        {2, 2, nullptr},
        {257, 257, nullptr},
        {GroundGrid::MaxSide, GroundGrid::MaxSide, nullptr},
        {1, 1, "Height map is smaller than 2 by 2 pixels"},
        {0, 0, "Height map is smaller than 2 by 2 pixels"},
        {257, 256, "Height map is not square: 257 by 256 pixels"},
        {GroundGrid::MaxSide + 1, GroundGrid::MaxSide + 1, "Height map is larger than 1025 by 1025 pixels"},
    };
    for (const Case& c : cases) {
        const std::string text =
            TestSupport::errorTextOf([&] { GroundGrid::CheckHeightMapSize(c.width, c.height); });
        // errorTextOf returns the text "<no exception>" when the call comes back normally, so
        // accepted sizes can be checked by the same route.
        if (c.message == nullptr)
            EXPECT_EQ(text, "<no exception>") << c.width << " by " << c.height;
        else
            EXPECT_TRUE(TestSupport::errorTextIs(text, "src/world/GroundGrid.cpp", {}, c.message));
    }
}

TEST(GroundShape, ScalesThatMakeTilesEndlessAreRefused)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const std::string xz = "Landscape scale x and z have to be finite and greater than 0";
    // The horizontal scales divide positions into tiles and so have to be above 0. The vertical
    // one merely stretches heights, so -3 is accepted and only a value that is not finite is
    // refused.
    struct Case {
        Math::Vector scale, origin;
        std::string message;
    } cases[] = {
        {{1, 1, 1}, {0.5f, 0, 0.5f}, ""},
        {{8, -3, 8}, {0, -1, 0}, ""},
        {{0, 1, 1}, {}, xz},
        {{1, 1, 0}, {}, xz},
        {{-2, 1, 1}, {}, xz},
        {{nan, 1, 1}, {}, xz},
        {{1, 1, inf}, {}, xz},
        {{1, nan, 1}, {}, "Landscape scale y has to be finite"},
        {{1, 1, 1}, {0, inf, 0}, "Landscape origin has to be finite"},
    };
    for (const Case& c : cases) {
        const std::string text = TestSupport::errorTextOf([&] { GroundGrid::CheckScaleAndOrigin(c.scale, c.origin); });
        // An empty message marks a row that has to be accepted.
        if (c.message.empty())
            EXPECT_EQ(text, "<no exception>");
        else
            EXPECT_TRUE(TestSupport::errorTextIs(text, "src/world/GroundGrid.cpp", {}, c.message));
    }
}

TEST(GroundShape, FiniteScalesThatOverflowTheGridAreRefused)
{
    const std::string message = "Landscape scale and origin place the terrain beyond the float range";
    // These inputs are finite, but their products exceed the float maximum of about 3.4e38. Side
    // 1025 spans 1024 * 1e36 = 1.024e39, side 3 with z scale 3e38 spans 6e38, and origin y 2 times
    // scale y 3e38 gives 6e38 as the height offset. The last row is large but stays far inside the
    // range.
    struct Case {
        unsigned side;
        Math::Vector scale, origin;
        bool refused;
    } cases[] = {
        {257, {8, 255, 8}, {0.5f, 0, 0.5f}, false},
        {1025, {1e36f, 1, 1}, {0, 0, 0}, true},
        {3, {1, 1, 3e38f}, {0, 0, 0}, true},
        {3, {1, 3e38f, 1}, {0, 2, 0}, true},
        {3, {1, 1, 1}, {3e38f, 0, 0}, true},
        {2, {1e30f, 1e30f, 1e30f}, {0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        const std::string text =
            TestSupport::errorTextOf([&] { GroundGrid::CheckExtent(c.side, c.scale, c.origin); });
        if (c.refused)
            EXPECT_TRUE(TestSupport::errorTextIs(text, "src/world/GroundGrid.cpp", {}, message)) << c.side;
        else
            EXPECT_EQ(text, "<no exception>") << c.side;
    }
}

// A perspective of 90 degrees, aspect 1, near 1 and far 100, looking down -z.
void perspective(float m[16])
{
    // The matrix is column-major, as OpenGL takes it, so m[4 * column + row] is the element
    // addressed.
    const float n = 1, f = 100;
    for (int k = 0; k < 16; ++k)
        m[k] = 0;
    // The cotangent of half the angle, 45 degrees, is 1. At depth d the view therefore reaches
    // from -d to d in x and y, which the box cases rely on.
    m[0] = 1;
    m[5] = 1;
    // Together with m[14] this maps the near plane to -1 and the far plane to 1. For z = -100 the
    // clip z is 10100 / 99 - 200 / 99 = 100, and divided by w = 100 it is 1.
    m[10] = -(f + n) / (f - n);
    // Clip w becomes -z, the distance ahead of the eye, so points behind the eye get a negative w.
    m[11] = -1;
    m[14] = -2 * f * n / (f - n);
}

GroundGrid::Box box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    GroundGrid::Box b;
    // The corners are stored as given, without sorting, so callers pass the lower value of each
    // axis first.
    b.min[0] = x0, b.min[1] = y0, b.min[2] = z0;
    b.max[0] = x1, b.max[1] = y1, b.max[2] = z1;
    return b;
}

TEST(GroundCulling, BoxesOutsideAnyPlaneOfTheFrustumAreCulled)
{
    float projection[16], identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    perspective(projection);
    const GroundGrid::Frustum f = GroundGrid::FrustumOf(projection, identity);
    // The side cases follow from the 90 degree view. A box at depth 9 to 11 sees an edge at 11 at
    // most, so x from 12 to 14 is outside and x from 9 to 14 crosses it. Boxes that straddle a
    // plane have to stay visible.
    struct Case {
        GroundGrid::Box b;
        bool visible;
        const char* what;
    } cases[] = {
        {box(-1, -1, -11, 1, 1, -9), true, "ahead"},
        {box(-1, -1, 5, 1, 1, 8), false, "behind"},
        {box(-1, -1, -0.5f, 1, 1, -0.2f), false, "before the near plane"},
        {box(-1, -1, -130, 1, 1, -101), false, "beyond the far plane"},
        {box(-1, -1, -101, 1, 1, -99), true, "across the far plane"},
        {box(12, -1, -11, 14, 1, -9), false, "right of the view"},
        {box(-14, -1, -11, -12, 1, -9), false, "left of the view"},
        {box(9, -1, -11, 14, 1, -9), true, "across the right edge"},
        {box(-1, 12, -11, 1, 13, -9), false, "above the view"},
        {box(-500, -1, -500, 500, 0, 500), true, "a ground plane all round"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GroundGrid::Intersects(f, c.b), c.visible) << c.what;

    // The modelview moves the eye: a translation by +20 along z puts the box
    // behind the eye into view.
    float moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -20, 1};
    // The modelview adds -20 to z, so the box at 5 to 8 lands at -15 to -12, between the near and
    // far planes.
    EXPECT_TRUE(GroundGrid::Intersects(GroundGrid::FrustumOf(projection, moved), box(-1, -1, 5, 1, 1, 8)));
}

TEST(GroundCulling, OnlyBoxesWhollyBeyondTheDepthLieInItsHalfSpace)
{
    // The eye at the origin looking down -z, then turned to look down +x
    // (a quarter turn about y) and moved 50 along x.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // In column-major order this gives view z = 50 - x, so the depth is x - 50 and depth 100 lies
    // at x = 150. The box from 155 to 170 has depths 105 to 120 and is beyond, the one from 140 to
    // 160 crosses.
    const float turned[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 50, 1};
    struct Case {
        const float* modelview;
        GroundGrid::Box b;
        bool beyond;
        const char* what;
    } cases[] = {
        {identity, box(-5, -5, -140, 5, 5, -120), true, "ahead, wholly beyond"},
        {identity, box(-5, -5, -120, 5, 5, -99), false, "across the depth"},
        {identity, box(-5, -5, -99, 5, 5, -80), false, "ahead, nearer"},
        {identity, box(-5, -5, 120, 5, 5, 140), false, "behind the eye"},
        // Depth counts along the view, not sideways: far to the side of a
        // near point is still near.
        {identity, box(500, -5, -60, 510, 5, -50), false, "far to the side"},
        {identity, box(-510, 300, -130, -500, 310, -110), true, "to the side and beyond"},
        {turned, box(155, -5, -5, 170, 5, 5), true, "turned: ahead along +x, beyond"},
        {turned, box(140, -5, -5, 160, 5, 5), false, "turned: across"},
        {turned, box(-170, -5, -5, -155, 5, 5), false, "turned: behind"},
    };
    // The test needs the whole box at depth 100 or more, unlike Intersects, which accepts a box
    // that is partly inside.
    for (const Case& c : cases)
        EXPECT_EQ(GroundGrid::WhollyInside(GroundGrid::DepthAtLeast(c.modelview, 100), c.b), c.beyond) << c.what;
    const float broken[16] = {0, 0, 0, 0, 0, 0, 0, 0, NAN, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_FALSE(GroundGrid::WhollyInside(GroundGrid::DepthAtLeast(broken, 100), box(-1, -1, -500, 1, 1, -400)));
}

TEST(GroundCells, TheCellListHoldsEveryCellOnceInEachChunksOwnRange)
{
    const unsigned side = 37;
    const GroundGrid::ChunkLayout layout(side, side);
    const auto points = pointsOfVertices(layout);
    // This list is built from the layout alone, with no quads or layers, so it covers the ground
    // regardless of what is painted on it.
    const GroundGrid::ElementList list = GroundGrid::BuildCellList(layout);
    ASSERT_EQ(list.indexes.size(), std::size_t(GroundGrid::VerticesPerCell) * side * side);
    ASSERT_EQ(list.chunks.size(), layout.count());
    std::set<unsigned> seen;
    unsigned next = 0;
    for (unsigned c = 0; c < layout.count(); ++c) {
        const GroundGrid::Span& s = list.chunks[c];
        EXPECT_EQ(s.first, next);
        // Chunks at the far borders are cut short when 37 does not divide evenly, so the count
        // comes from the chunk's own rows and columns.
        EXPECT_EQ(s.count, GroundGrid::VerticesPerCell * layout.rowsOf(c) * layout.columnsOf(c));
        next += s.count;
        for (unsigned k = s.first; k < s.first + s.count; k += GroundGrid::VerticesPerCell) {
            const unsigned i = points.at(list.indexes[k]).first, j = points.at(list.indexes[k]).second;
            // The triangles of the layer lists, on the same diagonal.
            const std::pair<unsigned, unsigned> corners[6] = {{i, j},     {i, j + 1},     {i + 1, j},
                                                              {i, j + 1}, {i + 1, j + 1}, {i + 1, j}};
            for (unsigned v = 0; v < 6; ++v) {
                EXPECT_EQ(points.at(list.indexes[k + v]), corners[v]);
                EXPECT_GE(list.indexes[k + v], s.lowest);
                EXPECT_LE(list.indexes[k + v], s.highest);
            }
            // The second member of the result is false when the cell was already in the set, which
            // names the repeated cell at once.
            EXPECT_TRUE(seen.insert(i * side + j).second) << "cell " << i << " " << j << " twice";
        }
    }
    EXPECT_EQ(seen.size(), std::size_t(side) * side);
    // The list as a whole reaches from the first vertex of the layout to the last one.
    EXPECT_EQ(list.lowest, 0u);
    EXPECT_EQ(list.highest, layout.vertexCount() - 1);
}

TEST(GroundCulling, PlacedBoxesFollowTheTileTranslationAndMirroring)
{
    const GroundGrid::Box b = box(1, 0, 2, 3, 5, 4);
    const GroundGrid::Box plain = GroundGrid::Placed(b, 100, 200, 1, 1);
    EXPECT_EQ(plain.min[0], 101.0f);
    EXPECT_EQ(plain.max[2], 204.0f);
    // Mirroring is applied before the translation and swaps the ends: x from 1 to 3 becomes -3 to
    // -1 and then 97 to 99, z from 2 to 4 becomes 196 to 198. Without exchanging minimum and
    // maximum the box would be inside out and the culling test would go wrong. Heights are not
    // touched.
    const GroundGrid::Box mirrored = GroundGrid::Placed(b, 100, 200, -1, -1);
    EXPECT_EQ(mirrored.min[0], 97.0f);
    EXPECT_EQ(mirrored.max[0], 99.0f);
    EXPECT_EQ(mirrored.min[2], 196.0f);
    EXPECT_EQ(mirrored.max[2], 198.0f);
    EXPECT_EQ(mirrored.max[1], 5.0f);
}

TEST(GroundCulling, ChunkBoxesHoldTheirCellsAndRunsJoinOnlyNeighbouringVisibleChunks)
{
    const unsigned side = 20;
    const std::vector<Quad> quads = cells(side, side, [](unsigned) { return std::vector<unsigned>{0, 0, 0, 0}; });
    // 20 cells in chunks of 8 split into 8, 8 and 4, so there are 3 by 3 chunks. Chunk 4 is the
    // middle one, from 8 to 16, and chunk 8 the last corner, from 16 to 20.
    const GroundGrid::ChunkLayout layout(side, side, 8);
    const std::vector<GroundGrid::Box> boxes = GroundGrid::ChunkBoxes(quads, layout);
    ASSERT_EQ(boxes.size(), 9u);
    EXPECT_LE(boxes[4].min[0], 8.0f);
    EXPECT_GE(boxes[4].max[0], 16.0f);
    // A box may be slightly larger than its cells, but by less than 0.1 here, so it still culls
    // tightly.
    EXPECT_GT(boxes[4].min[0], 7.9f);
    EXPECT_LE(boxes[8].min[2], 16.0f);
    EXPECT_GE(boxes[8].max[2], 20.0f);

    // A span is the first index, the count, and the lowest and highest vertex it uses.
    std::vector<GroundGrid::Span> spans = {{0, 4, 0, 10}, {4, 0, 0, 0}, {4, 8, 5, 30}, {12, 4, 40, 44}, {16, 4, 50, 60}};
    std::vector<GroundGrid::Run> runs;
    // Spans 0 and 2 touch, as the empty span 1 adds nothing between them, and join to 4 + 8 = 12
    // indexes with vertex bounds 0 to 30. Span 3 is hidden and holds 4 indexes, so joining across
    // it would draw them, and span 4 starts a run of its own at 16.
    GroundGrid::CollectRuns(spans, {1, 0, 1, 0, 1}, runs);
    ASSERT_EQ(runs.size(), 2u); // chunk 1 is empty and does not break the first run
    EXPECT_EQ(runs[0].first, 0u);
    EXPECT_EQ(runs[0].count, 12u);
    EXPECT_EQ(runs[0].lowest, 0u);
    EXPECT_EQ(runs[0].highest, 30u);
    EXPECT_EQ(runs[1].first, 16u);
    EXPECT_EQ(runs[1].count, 4u);
    // The vector still holds the two runs from before, so this also shows that CollectRuns
    // replaces its contents instead of appending.
    GroundGrid::CollectRuns(spans, {0, 0, 0, 0, 0}, runs);
    EXPECT_TRUE(runs.empty());
}

TEST(GroundCollision, EveryFaceOfAFlatMapFacesUp)
{
    const std::vector<Quad> flat = cells(3, 2, [](unsigned) { return std::vector<unsigned>{0, 0, 0, 0}; });
    std::vector<Quad> quads = flat;
    NewtonWorld* world = NewtonCreate(nullptr, nullptr);
    // The counts are passed as 2 rows and then 3 cells per row, the reverse of the order that
    // cells() takes.
    NewtonCollision* tree = Game::Ground::createNewtonCollision(quads, 2, 3, world);
    // 2 * 3 cells of two triangles each make 12 faces. The check is an ASSERT because the loop
    // below asks for faces by number.
    ASSERT_EQ(NewtonTreeCollisionGetTriangleCount(tree), 12);
    for (int t = 0; t < 12; ++t) {
        float c[9];
        int attribute = 0;
        // The nine floats are the three corners of the face, x, y and z each, in winding order.
        NewtonTreeCollisionGetTriangle(tree, t, c, &attribute);
        EXPECT_EQ(attribute, 1);
        const float ax = c[3] - c[0], ay = c[4] - c[1], az = c[5] - c[2];
        const float bx = c[6] - c[0], by = c[7] - c[1], bz = c[8] - c[2];
        // The cross product of the two edges from the first corner points to the side from which
        // the winding is counter-clockwise. For (0, 0, 0), (0, 0, 1), (1, 0, 0) it gives ny = 1 *
        // 1 - 0 * 0 = 1, and a reversed winding would give -1.
        const float nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
        EXPECT_GT(ny, 0.0f) << "triangle " << t;
        EXPECT_FLOAT_EQ(nx, 0.0f);
        EXPECT_FLOAT_EQ(nz, 0.0f);
    }
    // The collision belongs to the world, so it is released before the world is destroyed.
    NewtonReleaseCollision(world, tree);
    NewtonDestroy(world);
}

} // namespace
