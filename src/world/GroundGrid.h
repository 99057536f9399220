// The terrain's grid arithmetic, kept free of GL so that it can be checked
// without a window: heights, normals and layer picks of the grid points, the
// cells each draw list takes, the chunks a frame may skip when it cannot see
// them, and the tiles that repeat the terrain around the eye.
#pragma once

#include "core/Math.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Game {

// The position at row * rowLength + column (w = 1); a row or column past the
// grid reads the grid's last row or column.
Math::Vector getVertexAt(const float* positions, unsigned rowLength, unsigned rowCount, unsigned row,
                         unsigned column);

// One normal (three floats) per grid point, from the four neighbours; a
// neighbour outside the grid counts as the point itself.
void calculateNormals(const float* positions, float* normals, unsigned rowLength, unsigned rowCount);

// 1 for even tile numbers, -1 for odd ones (and for NaN).
float mirrorScale(float tile);

struct GroundGrid {
    // One grid cell, its corners in the order (i, j), (i, j+1), (i+1, j),
    // (i+1, j+1) for row i and column j.
    struct Quad {
        Quad();
        Math::Vector positions[4];
        unsigned layers[4] = {0, 0, 0, 0};
        Math::Vector normals[4];
    };

    // Which cells a quad list takes for a layer index L: a corner is on L
    // when its index equals L and below L when it is smaller.
    enum VBOMode : unsigned {
        AnyCorner = 0, // some corner on L
        FullQuads = 1, // some corner on L, none below
        EdgeQuads = 2, // some corner on L, not all, and some below
    };

    // The largest height-map side accepted. The grid and its cells take about
    // 180 bytes per point, and every one of them is drawn in each tile, so
    // this keeps both bounded while leaving room far above the shipped maps.
    static constexpr unsigned MaxSide = 1025;
    // Every cell is drawn as two triangles split along the diagonal from
    // (i, j+1) to (i+1, j), the split of the collision faces. A quad would
    // leave the split to the driver, and the blended edge quads must cover
    // their opaque cells exactly, depth for depth, wherever they are drawn.
    static constexpr unsigned VerticesPerCell = 6;
    // Cells per side of the chunks a frame culls. Smaller chunks hug the
    // view and fog's end more tightly; their runs still join into few draws.
    static constexpr unsigned ChunkCells = 8;
    // The most tiles drawn along either axis, however small the tiles are
    // next to the view distance, so that a frame stays bounded: 128 by 128
    // tiles of one chunk each take Mesa's software renderer here about 0.1 s
    // culled and 0.2 to 0.3 s drawn whole (bench_world_ground's
    // BM_SmallTiles). It covers tiles of 40 m out to about 2500 m.
    static constexpr long MaxTilesPerAxis = 128;
    // Tiles of many chunks are repeated fewer times: along one axis as many
    // as fill FrameChunksPerAxis chunks, but never fewer than
    // MinTilesPerAxis, enough to reach the view distance from tiles a
    // quarter as wide as it. A map of small cells and many points then draws
    // about as many chunks as one of small tiles, not 128 by 128 copies of
    // its whole grid.
    static constexpr long FrameChunksPerAxis = 128, MinTilesPerAxis = 9;
    static long TileCap(unsigned chunksAlongAxis);

    // Throws Error unless the height map can make a grid: square, at least 2
    // by 2 and at most MaxSide by MaxSide.
    static void CheckHeightMapSize(unsigned width, unsigned height);
    // Throws Error unless scale x and z are finite and positive and scale y
    // and the origin are finite (anything else makes the tiles endless or
    // the heights meaningless).
    static void CheckScaleAndOrigin(const Math::Vector& scale, const Math::Vector& origin);

    // Throws Error when a grid of this side, scale and origin would place a
    // point beyond the range of a float (finite numbers that overflow).
    static void CheckExtent(unsigned side, const Math::Vector& scale, const Math::Vector& origin);

    // The height of a red value: red * scaleY / 255 + offsetY.
    static float Height(unsigned char red, float scaleY, float offsetY);

    struct LayerRange {
        unsigned char min = 0, max = 255;
    };
    // The 1-based position of the last range holding t, or 0 for none.
    static unsigned LayerIndex(unsigned char t, const std::vector<LayerRange>& ranges);

    // Whether the mode takes a cell with these corner layer indexes for L.
    static bool Selects(VBOMode mode, unsigned layer, const unsigned corners[4]);

    // The cells are laid out chunk by chunk (chunks row by row, the cells of
    // a chunk row by row), so that each chunk's part of every list is one
    // contiguous piece of its buffer. The GL vertex arrays are laid out the
    // same way: each chunk holds its own grid points (its border points
    // repeated in its neighbours), row by row. A chunk's draws then touch
    // one small, dense range of vertices, and vertices a few rows apart
    // never share a slot of a driver's vertex cache keyed by index modulo a
    // power of two, as a row length of 2^k + 1 points would make them do.
    struct ChunkLayout {
        ChunkLayout(unsigned cellsPerRow, unsigned rows, unsigned chunkCells = ChunkCells);
        unsigned cellsPerRow, rows, chunkCells, chunkColumns, chunkRows;
        unsigned count() const { return chunkColumns * chunkRows; }
        // First cell row and column of chunk c and its cells along each.
        unsigned firstRow(unsigned c) const { return (c / chunkColumns) * chunkCells; }
        unsigned firstColumn(unsigned c) const { return (c % chunkColumns) * chunkCells; }
        unsigned rowsOf(unsigned c) const { return std::min(chunkCells, rows - firstRow(c)); }
        unsigned columnsOf(unsigned c) const { return std::min(chunkCells, cellsPerRow - firstColumn(c)); }
        // The GL vertex of grid point (i, j), which must lie in chunk c.
        unsigned vertex(unsigned c, unsigned i, unsigned j) const
        {
            return vertexBase[c] + (i - firstRow(c)) * (columnsOf(c) + 1) + (j - firstColumn(c));
        }
        // All GL vertices.
        unsigned vertexCount() const { return vertexBase.empty() ? 0 : vertexBase.back(); }
        // Calls f(cell row, cell column) for every cell of chunk c.
        template <class F>
        void forEachCell(unsigned c, F&& f) const
        {
            const unsigned i0 = firstRow(c), j0 = firstColumn(c), i1 = i0 + rowsOf(c), j1 = j0 + columnsOf(c);
            for (unsigned i = i0; i < i1; ++i)
                for (unsigned j = j0; j < j1; ++j)
                    f(i, j);
        }
        // Calls f(grid row, grid column, GL vertex) for every point of chunk c.
        template <class F>
        void forEachPoint(unsigned c, F&& f) const
        {
            const unsigned i0 = firstRow(c), j0 = firstColumn(c), i1 = i0 + rowsOf(c), j1 = j0 + columnsOf(c);
            unsigned k = vertexBase[c];
            for (unsigned i = i0; i <= i1; ++i)
                for (unsigned j = j0; j <= j1; ++j)
                    f(i, j, k++);
        }

    private:
        std::vector<unsigned> vertexBase; // count() + 1 entries
    };

    // The GL vertex array of a grid array (components floats per point,
    // row by row, cellsPerRow + 1 points a row), chunk by chunk.
    static std::vector<float> ChunkedVertices(const std::vector<float>& grid, unsigned components,
                                              const ChunkLayout& layout);

    // A chunk's piece of a list: its first entry, how many, and the lowest
    // and highest vertex index it holds (0 and 0 when empty).
    struct Span {
        unsigned first = 0, count = 0, lowest = 0, highest = 0;
    };

    // The cells listed under one layer index (FullQuads, so each cell under
    // the lowest index of its corners), six vertex indexes each: the
    // triangles (i, j), (i, j+1), (i+1, j) and (i, j+1), (i+1, j+1), (i+1, j),
    // counter-clockwise seen from above. An empty list has lowest and
    // highest 0.
    struct ElementList {
        std::vector<std::uint32_t> indexes;
        unsigned lowest = 0, highest = 0;
        std::vector<Span> chunks; // first and count in indexes
    };
    // With mode EdgeQuads the same for the cells a layer blends over.
    static ElementList BuildElementList(unsigned layer, const std::vector<Quad>& quads, const ChunkLayout& layout,
                                        VBOMode mode = FullQuads);
    // Every cell once, in the same triangles: the terrain's shape alone, for
    // chunks whose every fragment fog turns into the fog colour.
    static ElementList BuildCellList(const ChunkLayout& layout);
    // The blended edges' colour at every GL vertex, four bytes each:
    // (255, 255, 255, 255) where the point carries the layer, else alpha 0.
    // Edges are drawn over the terrain's own vertex arrays with this colour,
    // so that the vertices they share are transformed once.
    static std::vector<std::uint8_t> EdgeColours(unsigned layer, const std::vector<Quad>& quads,
                                                 const ChunkLayout& layout);

    // The quads a mode selects, with their own corners, six vertices each
    // in the triangles of the element lists: position, normal, texture
    // coordinate ((0, 0) at (i, j), (1, 1) at (i+1, j+1)) and, for EdgeQuads
    // only, colour (1, 1, 1, a) with a = 1 on the corners that carry the layer.
    struct QuadList {
        std::vector<float> positions, normals, colours, texCoords;
        unsigned quadCount = 0;
        std::vector<Span> chunks; // first and count in quads
    };
    static QuadList BuildQuadList(unsigned layer, VBOMode mode, const std::vector<Quad>& quads,
                                  const ChunkLayout& layout);

    // An axis-aligned box in the terrain's own coordinates.
    struct Box {
        float min[3] = {0, 0, 0}, max[3] = {0, 0, 0};
    };
    // Each chunk's bounds, widened a little so that rounding never culls a
    // chunk that touches the picture.
    static std::vector<Box> ChunkBoxes(const std::vector<Quad>& quads, const ChunkLayout& layout);
    static Box Union(const std::vector<Box>& boxes);
    // The box of a tile's chunk once moved by (dx, 0, dz) after scaling x and
    // z by sx and sz (each 1 or -1).
    static Box Placed(const Box& box, float dx, float dz, float sx, float sz);

    // The six clip planes (a, b, c, d; inside where a x + b y + c z + d >= 0)
    // of projection times modelview, both column-major as GL keeps them.
    struct Frustum {
        double planes[6][4];
    };
    static Frustum FrustumOf(const float projection[16], const float modelview[16]);
    // False only when the box lies wholly outside one plane.
    static bool Intersects(const Frustum& frustum, const Box& box);

    // The half-space (inside where a x + b y + c z + d >= 0) of the points
    // at least depth in front of the eye plane of a column-major modelview:
    // -z in eye coordinates >= depth. Linear fog's distance is never less
    // than that depth (it is either the eye-plane depth or the radial one).
    struct Plane {
        double a = 0, b = 0, c = 0, d = 0;
    };
    static Plane DepthAtLeast(const float modelview[16], double depth);
    // Whether every point of the box lies inside the plane's half-space.
    static bool WhollyInside(const Plane& plane, const Box& box);

    // Joins the spans of consecutive visible chunks into one draw each;
    // empty chunks neither draw nor break a run.
    struct Run {
        unsigned first = 0, count = 0, lowest = 0, highest = 0;
    };
    static void CollectRuns(const std::vector<Span>& chunks, const std::vector<char>& visible, std::vector<Run>& runs);

    // How many tiles along one axis the view may need: enough to reach
    // distance on both sides of the eye, wherever it stands in its tile
    // (ceil(2 distance / tile) + 1), but never more than cap. 0 for numbers
    // that place no tile.
    static long TileBound(float distance, float tile, long cap = MaxTilesPerAxis);

    // The tiles along one axis whose repetitions may lie within distance of
    // the eye: floor((eye + offset - distance) / tile) to floor((eye + offset
    // + distance) / tile), both included. Empty for non-finite input, a tile
    // that is not positive, or numbers beyond any tile the float positions
    // can place; at most TileBound(distance, tile, cap), kept around the
    // eye's own tile.
    struct TileRange {
        long first = 0, last = -1;
        bool empty() const { return last < first; }
        long count() const { return empty() ? 0 : last - first + 1; }
    };
    static TileRange Tiles(float eye, float offset, float distance, float tile, long cap = MaxTilesPerAxis);
};

} // namespace Game
