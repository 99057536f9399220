/*
 * Turns a height grid into the data for drawing it and decides which parts of it are near or in
 * view, without calling GL. A ChunkLayout numbers the points chunk by chunk, and vertices, element
 * lists and edge colours agree only when they are built from the same layout. Chunk boxes, placed
 * for a tile, are tested against a frustum, and per-chunk visibility flags are then merged into
 * runs of elements. Separate arithmetic picks the range of repeated tiles around the eye. The
 * functions keep no changing state between calls, so results depend on the arguments alone.
 */
#include "world/GroundGrid.h"

#include "core/Error.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace Game {

namespace {

Math::Vector minus(const Math::Vector& a, const Math::Vector& b)
{
    return Math::Vector(a.x - b.x, a.y - b.y, a.z - b.z, 0);
}

Math::Vector cross(const Math::Vector& a, const Math::Vector& b)
{
    return Math::Vector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0);
}

void add(Math::Vector& sum, const Math::Vector& v)
{
    sum.x += v.x, sum.y += v.y, sum.z += v.z;
}

bool finite(const Math::Vector& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void push(std::vector<float>& out, const Math::Vector& v)
{
    out.push_back(v.x), out.push_back(v.y), out.push_back(v.z);
}

// How many of the layout's cells draw the layer in the mode, into selected;
// false, and nothing to draw, when quads hold fewer cells than the layout.
bool countSelected(unsigned layer, GroundGrid::VBOMode mode, const std::vector<GroundGrid::Quad>& quads,
                   const GroundGrid::ChunkLayout& layout, std::size_t& selected)
{
    // Widened before multiplying, so a large layout cannot wrap round in unsigned arithmetic.
    // Quads beyond this number are ignored.
    const std::size_t cells = std::size_t(layout.cellsPerRow) * layout.rows;
    if (quads.size() < cells)
        return false;
    selected = 0;
    for (std::size_t q = 0; q < cells; ++q)
        selected += GroundGrid::Selects(mode, layer, quads[q].layers);
    return true;
}

} // namespace

// Reads past the far edges are clamped: row 5 of 4 rows gives row 3. The arguments are unsigned,
// so a row of -1 would wrap and become the last row, not the first. Both rowLength and rowCount
// must be at least 1, or the subtraction here wraps too.
Math::Vector getVertexAt(const float* positions, unsigned rowLength, unsigned rowCount, unsigned row,
                         unsigned column)
{
    row = std::min(row, rowCount - 1);
    column = std::min(column, rowLength - 1);
    const float* p = positions + 3 * (std::size_t(row) * rowLength + column);
    return Math::Vector(p[0], p[1], p[2], 1);
}

// Sums the cross products of neighbouring edge vectors around a point and normalises the sum, so
// larger faces weigh more. A neighbour missing at the border is replaced by the point itself,
// which makes its edge zero and removes the two products that use it. With columns along +x and
// rows along -z on flat ground, u is (0, 0, 1), r is (1, 0, 0) and their product is (0, 1, 0).
void calculateNormals(const float* positions, float* normals, unsigned rowLength, unsigned rowCount)
{
    for (unsigned i = 0; i < rowCount; ++i)
        for (unsigned j = 0; j < rowLength; ++j) {
            const Math::Vector c = getVertexAt(positions, rowLength, rowCount, i, j);
            const Math::Vector up = i > 0 ? getVertexAt(positions, rowLength, rowCount, i - 1, j) : c;
            const Math::Vector down = i + 1 < rowCount ? getVertexAt(positions, rowLength, rowCount, i + 1, j) : c;
            const Math::Vector left = j > 0 ? getVertexAt(positions, rowLength, rowCount, i, j - 1) : c;
            const Math::Vector right = j + 1 < rowLength ? getVertexAt(positions, rowLength, rowCount, i, j + 1) : c;
            const Math::Vector u = minus(up, c), d = minus(down, c), l = minus(left, c), r = minus(right, c);
            Math::Vector n(0, 0, 0, 0);
            add(n, cross(u, r));
            add(n, cross(l, u));
            add(n, cross(d, l));
            add(n, cross(r, d));
            n = n.normalized();
            float* out = normals + 3 * (std::size_t(i) * rowLength + j);
            out[0] = n.x, out[1] = n.y, out[2] = n.z;
        }
}

// Even tiles give 1 and odd ones -1. The absolute value makes negative tiles work alike: -3
// becomes 3, the remainder is 1 and the result -1.
float mirrorScale(float tile)
{
    return std::fmod(std::fabs(tile), 2.0f) < 0.5f ? 1.0f : -1.0f;
}

GroundGrid::Quad::Quad()
{
    for (Math::Vector& v : positions)
        v = Math::Vector(0, 0, 0, 1);
    for (Math::Vector& v : normals)
        v = Math::Vector(0, 0, 0, 1);
}

// The square test comes first, which is why the later limits need to look at the width only.
void GroundGrid::CheckHeightMapSize(unsigned width, unsigned height)
{
    if (width != height)
        throw VT_ERROR("Height map is not square: ", std::to_string(width), " by ", std::to_string(height),
                       " pixels");
    if (width < 2)
        throw VT_ERROR("Height map is smaller than 2 by 2 pixels");
    if (width > MaxSide)
        throw VT_ERROR("Height map is larger than ", std::to_string(MaxSide), " by ", std::to_string(MaxSide),
                       " pixels");
}

// Scale x and z must be positive, while y may be zero or negative, giving flat or inverted ground.
void GroundGrid::CheckScaleAndOrigin(const Math::Vector& scale, const Math::Vector& origin)
{
    if (!(std::isfinite(scale.x) && std::isfinite(scale.z) && scale.x > 0 && scale.z > 0))
        throw VT_ERROR("Landscape scale x and z have to be finite and greater than 0");
    if (!std::isfinite(scale.y))
        throw VT_ERROR("Landscape scale y has to be finite");
    if (!finite(origin))
        throw VT_ERROR("Landscape origin has to be finite");
}

// Bounds the largest coordinate by the terrain's extent times one plus the size of the origin. A
// side of 257 with scale 2 and origin 0.5 gives 256 * 2 * 1.5 = 768. Working in double keeps
// products too large for a float finite, so they can be compared.
void GroundGrid::CheckExtent(unsigned side, const Math::Vector& scale, const Math::Vector& origin)
{
    const double extent = side > 0 ? double(side - 1) : 0.0;
    const double x = std::fabs(extent * scale.x) * (1 + std::fabs(double(origin.x)));
    const double z = std::fabs(extent * scale.z) * (1 + std::fabs(double(origin.z)));
    const double y = std::fabs(double(scale.y)) * (1 + std::fabs(double(origin.y)));
    const double limit = std::numeric_limits<float>::max();
    // Written as a negated conjunction so that a NaN, which fails every comparison, is refused as
    // well.
    if (!(x < limit && y < limit && z < limit))
        throw VT_ERROR("Landscape scale and origin place the terrain beyond the float range");
}

// Maps 0 to offsetY and 255 to scaleY + offsetY. For example, red 51 with scale 10 and offset 1
// gives 510 / 255 + 1 = 3.
float GroundGrid::Height(unsigned char red, float scaleY, float offsetY)
{
    return (float(red) * scaleY) / 255.0f + offsetY;
}

// Where ranges overlap the last match wins, and 0 means that none matched. With ranges 0 to 100
// and 80 to 200, a value of 90 gives 2 and a value of 250 gives 0. Both ends of a range are
// inclusive.
unsigned GroundGrid::LayerIndex(unsigned char t, const std::vector<LayerRange>& ranges)
{
    unsigned index = 0;
    for (std::size_t k = 0; k < ranges.size(); ++k)
        if (ranges[k].min <= t && t <= ranges[k].max)
            index = unsigned(k + 1);
    return index;
}

// The lowest layer among a cell's corners fills the cell, and higher ones present there are drawn
// over it as edges. For corners 0, 1, 1, 2, FullQuads selects layer 0 alone, EdgeQuads selects
// layers 1 and 2, and AnyCorner selects all three. A layer above 0 that has no lower corner in the
// cell fills it too.
bool GroundGrid::Selects(VBOMode mode, unsigned layer, const unsigned corners[4])
{
    unsigned on = 0, below = 0;
    for (int k = 0; k < 4; ++k) {
        on += corners[k] == layer;
        below += corners[k] < layer;
    }
    switch (mode) {
    case AnyCorner:
        return on > 0;
    case FullQuads:
        return on > 0 && below == 0;
    case EdgeQuads:
        return on > 0 && on < 4 && below > 0;
    }
    return false;
}

// Divisions round up, so 10 cells in chunks of 4 make 3 columns, the last one narrower. A chunk
// size of 0 becomes 1 to avoid dividing by zero. Members are initialised in declaration order, so
// chunkCells must stay declared ahead of chunkColumns and chunkRows, which read it.
GroundGrid::ChunkLayout::ChunkLayout(unsigned cellsPerRow_, unsigned rows_, unsigned chunkCells_)
    : cellsPerRow(cellsPerRow_), rows(rows_), chunkCells(std::max(1u, chunkCells_)),
      chunkColumns((cellsPerRow_ + chunkCells - 1) / chunkCells), chunkRows((rows_ + chunkCells - 1) / chunkCells)
{
    // A running total: entry c is the first vertex number of chunk c, and the extra last entry is
    // the number of all vertices. A chunk of 4 by 4 cells takes 25 numbers, because chunks do not
    // share their border points.
    vertexBase.resize(std::size_t(count()) + 1, 0);
    for (unsigned c = 0; c < count(); ++c)
        vertexBase[c + 1] = vertexBase[c] + (rowsOf(c) + 1) * (columnsOf(c) + 1);
}

// Reorders row-by-row grid data into the layout's chunk numbering. Points on a border between
// chunks are copied once for each chunk that touches them. A grid that is too short yields zeros,
// still at the full size.
std::vector<float> GroundGrid::ChunkedVertices(const std::vector<float>& grid, unsigned components,
                                               const ChunkLayout& layout)
{
    std::vector<float> out(std::size_t(layout.vertexCount()) * components);
    const std::size_t n = std::size_t(layout.cellsPerRow) + 1;
    if (grid.size() < n * (std::size_t(layout.rows) + 1) * components)
        return out;
    for (unsigned c = 0; c < layout.count(); ++c)
        layout.forEachPoint(c, [&](unsigned i, unsigned j, unsigned k) {
            std::copy_n(&grid[(i * n + j) * components], components, &out[std::size_t(k) * components]);
        });
    return out;
}

// With too few quads the result has no chunk spans at all. Otherwise there is one span for each
// chunk, even an empty one, so span positions match chunk numbers. Cells are appended chunk by
// chunk, which keeps the indexes of a chunk contiguous.
GroundGrid::ElementList GroundGrid::BuildElementList(unsigned layer, const std::vector<Quad>& quads,
                                                     const ChunkLayout& layout, VBOMode mode)
{
    ElementList list;
    std::size_t selected = 0;
    if (!countSelected(layer, mode, quads, layout, selected))
        return list;
    list.indexes.reserve(VerticesPerCell * selected);
    list.chunks.resize(layout.count());
    bool any = false;
    unsigned lowest = 0, highest = 0;
    for (unsigned c = 0; c < layout.count(); ++c) {
        Span& span = list.chunks[c];
        span.first = unsigned(list.indexes.size());
        layout.forEachCell(c, [&](unsigned i, unsigned j) {
            if (!Selects(mode, layer, quads[std::size_t(i) * layout.cellsPerRow + j].layers))
                return;
            // Corners b and d are found by stepping one from a and cc, which relies on the points
            // of a chunk row having consecutive numbers.
            const std::uint32_t a = layout.vertex(c, i, j), b = a + 1, cc = layout.vertex(c, i + 1, j + 1),
                                d = cc - 1;
            list.indexes.insert(list.indexes.end(), {a, b, d, b, cc, d});
            // a is the cell's smallest index and cc its largest.
            if (span.count == 0)
                span.lowest = a, span.highest = cc;
            span.lowest = std::min(span.lowest, a);
            span.highest = std::max(span.highest, cc);
            span.count += VerticesPerCell;
        });
        // A chunk with no selected cells has no real index range and must not widen the range of
        // the list.
        if (span.count > 0) {
            lowest = any ? std::min(lowest, span.lowest) : span.lowest;
            highest = any ? std::max(highest, span.highest) : span.highest;
            any = true;
        }
    }
    list.lowest = lowest;
    list.highest = highest;
    return list;
}

// The same triangles and chunk order as BuildElementList, but with no selection, so the index
// ranges follow from the layout without comparing cell by cell.
GroundGrid::ElementList GroundGrid::BuildCellList(const ChunkLayout& layout)
{
    ElementList list;
    list.indexes.reserve(std::size_t(VerticesPerCell) * layout.cellsPerRow * layout.rows);
    list.chunks.resize(layout.count());
    for (unsigned c = 0; c < layout.count(); ++c) {
        Span& span = list.chunks[c];
        span.first = unsigned(list.indexes.size());
        layout.forEachCell(c, [&](unsigned i, unsigned j) {
            const std::uint32_t a = layout.vertex(c, i, j), b = a + 1, cc = layout.vertex(c, i + 1, j + 1),
                                d = cc - 1;
            list.indexes.insert(list.indexes.end(), {a, b, d, b, cc, d});
            span.count += VerticesPerCell;
        });
        if (span.count > 0) {
            // A chunk's points are numbered in one dense range.
            span.lowest = layout.vertex(c, layout.firstRow(c), layout.firstColumn(c));
            // The far corner lies one past the last cell in both directions, as n cells have n + 1
            // points.
            span.highest = layout.vertex(c, layout.firstRow(c) + layout.rowsOf(c),
                                         layout.firstColumn(c) + layout.columnsOf(c));
        }
    }
    // Vertex numbers rise from chunk to chunk, so the first chunk holds the lowest and the last
    // chunk the highest.
    if (!list.indexes.empty()) {
        list.lowest = list.chunks.front().lowest;
        list.highest = list.chunks.back().highest;
    }
    return list;
}

// White throughout, with alpha 255 at points of the layer and 0 elsewhere, so interpolation fades
// the layer out across an edge cell. If quads are incomplete, alpha is 0 everywhere.
std::vector<std::uint8_t> GroundGrid::EdgeColours(unsigned layer, const std::vector<Quad>& quads,
                                                 const ChunkLayout& layout)
{
    std::vector<std::uint8_t> colours(4 * std::size_t(layout.vertexCount()), 255);
    const bool complete = quads.size() >= std::size_t(layout.cellsPerRow) * layout.rows;
    for (unsigned c = 0; c < layout.count(); ++c)
        layout.forEachPoint(c, [&](unsigned i, unsigned j, unsigned k) {
            // The point's layer, from a cell that has it as a corner.
            const unsigned ci = std::min(i, layout.rows - 1), cj = std::min(j, layout.cellsPerRow - 1);
            // Corners are numbered 0 and 1 along row i, then 2 and 3 along row i + 1. Points on
            // the last row or column have no cell of their own and use the one before: with 4
            // rows, point row 4 reads cell row 3, so its corner is 2 or 3.
            const unsigned corner = 2 * (i - ci) + (j - cj);
            const bool on = complete && quads[std::size_t(ci) * layout.cellsPerRow + cj].layers[corner] == layer;
            colours[4 * std::size_t(k) + 3] = on ? 255 : 0;
        });
    return colours;
}

// The unindexed counterpart of BuildElementList, repeating corner data for each triangle vertex.
// Its spans count quads, not indexes or vertices, so a drawer has to multiply first and count by
// VerticesPerCell. Colours are filled for EdgeQuads only.
GroundGrid::QuadList GroundGrid::BuildQuadList(unsigned layer, VBOMode mode, const std::vector<Quad>& quads,
                                               const ChunkLayout& layout)
{
    QuadList list;
    std::size_t selected = 0;
    if (!countSelected(layer, mode, quads, layout, selected))
        return list;
    list.positions.reserve(3 * VerticesPerCell * selected);
    list.normals.reserve(3 * VerticesPerCell * selected);
    list.texCoords.reserve(2 * VerticesPerCell * selected);
    if (mode == EdgeQuads)
        list.colours.reserve(4 * VerticesPerCell * selected);
    list.chunks.resize(layout.count());
    // The two triangles of the element lists, (i, j), (i, j+1), (i+1, j) and
    // (i, j+1), (i+1, j+1), (i+1, j), as stored corners 0 to 3, with texture
    // coordinates (0, 0), (0, 1), (1, 1), (1, 0) at (i, j), (i, j+1),
    // (i+1, j+1), (i+1, j).
    static const int order[VerticesPerCell] = {0, 1, 2, 1, 3, 2};
    // Read by k, the place in the drawing order, and not by corner number, so a change to order
    // needs the same change here.
    static const float texCoords[2 * VerticesPerCell] = {0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0};
    for (unsigned c = 0; c < layout.count(); ++c) {
        Span& span = list.chunks[c];
        span.first = list.quadCount;
        layout.forEachCell(c, [&](unsigned i, unsigned j) {
            const Quad& quad = quads[std::size_t(i) * layout.cellsPerRow + j];
            if (!Selects(mode, layer, quad.layers))
                return;
            for (unsigned k = 0; k < VerticesPerCell; ++k) {
                const int corner = order[k];
                push(list.positions, quad.positions[corner]);
                push(list.normals, quad.normals[corner]);
                list.texCoords.push_back(texCoords[2 * k]);
                list.texCoords.push_back(texCoords[2 * k + 1]);
                if (mode == EdgeQuads)
                    list.colours.insert(list.colours.end(),
                                        {1.0f, 1.0f, 1.0f, quad.layers[corner] == layer ? 1.0f : 0.0f});
            }
            ++span.count;
            ++list.quadCount;
        });
    }
    return list;
}

// Bounds the corner positions of a chunk's cells and then widens the box a little. With too few
// quads the boxes come back as constructed, still one for each chunk.
std::vector<GroundGrid::Box> GroundGrid::ChunkBoxes(const std::vector<Quad>& quads, const ChunkLayout& layout)
{
    std::vector<Box> boxes(layout.count());
    const std::size_t cells = std::size_t(layout.cellsPerRow) * layout.rows;
    if (quads.size() < cells)
        return boxes;
    for (unsigned c = 0; c < layout.count(); ++c) {
        Box& box = boxes[c];
        bool first = true;
        layout.forEachCell(c, [&](unsigned i, unsigned j) {
            for (const Math::Vector& p : quads[std::size_t(i) * layout.cellsPerRow + j].positions) {
                const float v[3] = {p.x, p.y, p.z};
                for (int a = 0; a < 3; ++a) {
                    box.min[a] = first ? v[a] : std::min(box.min[a], v[a]);
                    box.max[a] = first ? v[a] : std::max(box.max[a], v[a]);
                }
                first = false;
            }
        });
        for (int a = 0; a < 3; ++a) {
            // The margin keeps rounding from culling a chunk at the edge of view and gives flat
            // ground some thickness. The last term grows with distance from zero, as float spacing
            // does. Heights from 0 to 10 give 0.01 + 0.01 + 0.0001 = 0.0201.
            const float margin = 0.001f * (box.max[a] - box.min[a]) + 0.01f +
                                 1e-5f * std::max(std::fabs(box.min[a]), std::fabs(box.max[a]));
            box.min[a] -= margin;
            box.max[a] += margin;
        }
    }
    return boxes;
}

// The first box seeds the result, so the values of a newly constructed Box never enter the union
// unless the list is empty.
GroundGrid::Box GroundGrid::Union(const std::vector<Box>& boxes)
{
    Box all;
    for (std::size_t k = 0; k < boxes.size(); ++k)
        for (int a = 0; a < 3; ++a) {
            all.min[a] = k == 0 ? boxes[k].min[a] : std::min(all.min[a], boxes[k].min[a]);
            all.max[a] = k == 0 ? boxes[k].max[a] : std::max(all.max[a], boxes[k].max[a]);
        }
    return all;
}

// Scales first and moves second, in the order the drawing code's translate and scale act on a
// vertex. A scale of -1 swaps the ends: x from 1 to 3 moved by 10 gives 9 and 7, which are sorted
// again. Heights are unchanged.
GroundGrid::Box GroundGrid::Placed(const Box& box, float dx, float dz, float sx, float sz)
{
    Box placed = box;
    const float x0 = dx + sx * box.min[0], x1 = dx + sx * box.max[0];
    const float z0 = dz + sz * box.min[2], z1 = dz + sz * box.max[2];
    placed.min[0] = std::min(x0, x1), placed.max[0] = std::max(x0, x1);
    placed.min[2] = std::min(z0, z1), placed.max[2] = std::max(z0, z1);
    return placed;
}

GroundGrid::Frustum GroundGrid::FrustumOf(const float projection[16], const float modelview[16])
{
    // clip = projection * modelview, column-major: element (row r, column c)
    // at [4 c + r].
    double clip[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += double(projection[4 * k + r]) * double(modelview[4 * c + k]);
            clip[4 * c + r] = sum;
        }
    auto row = [&](int r, int k) { return clip[4 * k + r]; };
    Frustum f;
    // A point is in view when -w <= x, y, z <= w in clip space, so each plane is the w row plus or
    // minus one axis row and is positive inside. The planes are not normalised: only the sign of a
    // result has meaning. They apply to boxes in the space the modelview transforms from.
    for (int p = 0; p < 6; ++p) {
        const int axis = p / 2;
        const double sign = p % 2 == 0 ? 1 : -1;
        for (int k = 0; k < 4; ++k)
            f.planes[p][k] = row(3, k) + sign * row(axis, k);
    }
    return f;
}

// A box is rejected only if it lies entirely behind one plane. One that is outside but straddles
// several planes near a frustum corner can still pass, which costs a needless draw but loses no
// ground. Touching a plane counts as inside.
bool GroundGrid::Intersects(const Frustum& frustum, const Box& box)
{
    for (const auto& plane : frustum.planes) {
        // The corner furthest along the plane's normal.
        double d = plane[3];
        for (int a = 0; a < 3; ++a)
            d += plane[a] * double(plane[a] >= 0 ? box.max[a] : box.min[a]);
        if (d < 0)
            return false;
    }
    return true;
}

// Eye space looks down -z, so depth is -z. With an identity modelview and depth 5, a point at z =
// -7 gives 7 - 5 = 2 and lies inside.
GroundGrid::Plane GroundGrid::DepthAtLeast(const float modelview[16], double depth)
{
    // Eye z is row 2 of the modelview: -z - depth >= 0.
    Plane plane;
    plane.a = -double(modelview[2]);
    plane.b = -double(modelview[6]);
    plane.c = -double(modelview[10]);
    plane.d = -double(modelview[14]) - depth;
    return plane;
}

// The reverse of the corner choice in Intersects: if even the worst corner is on the positive
// side, the whole box is.
bool GroundGrid::WhollyInside(const Plane& plane, const Box& box)
{
    // The corner least far along the plane's normal.
    const double d = plane.d + plane.a * double(plane.a >= 0 ? box.min[0] : box.max[0]) +
                     plane.b * double(plane.b >= 0 ? box.min[1] : box.max[1]) +
                     plane.c * double(plane.c >= 0 ? box.min[2] : box.max[2]);
    return d >= 0;
}

// Joins neighbouring visible chunks so that they can be drawn in one call. Spans starting at 0, 6
// and 18 with counts 6, 12 and 6 give one run of 24 when all are visible, and two runs of 6 when
// the middle one is hidden.
void GroundGrid::CollectRuns(const std::vector<Span>& chunks, const std::vector<char>& visible, std::vector<Run>& runs)
{
    runs.clear();
    bool open = false;
    for (std::size_t c = 0; c < chunks.size(); ++c) {
        const Span& span = chunks[c];
        // An empty chunk adds no elements, so it leaves an open run open even when it is hidden.
        if (span.count == 0)
            continue;
        // A chunk without a flag counts as hidden.
        if (c >= visible.size() || !visible[c]) {
            open = false;
            continue;
        }
        if (open && runs.back().first + runs.back().count == span.first) {
            Run& run = runs.back();
            run.count += span.count;
            run.lowest = std::min(run.lowest, span.lowest);
            run.highest = std::max(run.highest, span.highest);
        } else {
            runs.push_back(Run{span.first, span.count, span.lowest, span.highest});
            open = true;
        }
    }
}

// The more chunks a tile has along the axis, the fewer tiles are allowed, which limits the chunks
// handled in a frame until the minimum takes over.
long GroundGrid::TileCap(unsigned chunksAlongAxis)
{
    const long filling = FrameChunksPerAxis / long(std::max(chunksAlongAxis, 1u));
    return std::clamp(filling, MinTilesPerAxis, MaxTilesPerAxis);
}

// A stretch of twice the distance can touch one tile more than its rounded-up length in tiles:
// distance 100 and tile 50 give 4 + 1 = 5. Unusable input gives 0.
long GroundGrid::TileBound(float distance, float tile, long cap)
{
    if (!(std::isfinite(distance) && std::isfinite(tile)) || !(tile > 0) || distance < 0)
        return 0;
    // In double, and compared before it becomes a long: a tiny tile makes
    // the quotient as large as a float allows.
    const double needed = std::ceil(2.0 * double(distance) / double(tile)) + 1;
    return needed < double(cap) ? long(needed) : cap;
}

// Finds the tiles that reach within distance of the eye. With eye 30, offset 0, distance 100 and
// tile 50, low is -2 and high is 2. Input that is not finite, a tile size not above 0 or a
// negative distance returns the range as constructed.
GroundGrid::TileRange GroundGrid::Tiles(float eye, float offset, float distance, float tile, long cap)
{
    TileRange range;
    if (!(std::isfinite(eye) && std::isfinite(offset) && std::isfinite(distance) && std::isfinite(tile)) ||
        !(tile > 0) || distance < 0)
        return range;
    // Rounding is downwards and not towards zero, so a position just below 0 belongs to tile -1
    // and not to tile 0.
    const double low = std::floor((double(eye) + offset - distance) / tile);
    const double high = std::floor((double(eye) + offset + distance) / tile);
    const double centre = std::floor((double(eye) + offset) / tile);
    // Beyond this a tile's float translation can no longer tell tiles apart.
    const double limit = 1e7;
    if (!(std::fabs(low) < limit && std::fabs(high) < limit))
        return range;
    range.first = long(low);
    range.last = long(high);
    const long bound = TileBound(distance, tile, cap);
    // Too many tiles are trimmed around the one holding the eye. In the example above a cap of 3
    // gives first = max(-2, 0 - 1) = -1 and last = min(2, -1 + 3 - 1) = 1. The last tile is worked
    // out from the new first, so the two lines must keep their order.
    if (range.count() > bound) {
        const long middle = long(centre);
        range.first = std::max(range.first, middle - bound / 2);
        range.last = std::min(range.last, range.first + bound - 1);
    }
    return range;
}

} // namespace Game
