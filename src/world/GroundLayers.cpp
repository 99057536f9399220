// The texture layers' buffers and their draws: the cells a layer lists and
// the edges it blends over lower layers.
#include "world/GroundInternal.h"

#include <cstdint>
#include <utility>

using namespace Game::GroundGL;

namespace Game {

// A layer owns its three buffer objects but not its texture, so destroying it deletes only the
// buffers.
Ground::Layer::~Layer()
{
    release();
}

// The assignment releases this object's buffers first, so the buffer names must already be 0 when
// the body runs.
Ground::Layer::Layer(Layer&& other) noexcept
{
    *this = std::move(other);
}

Ground::Layer& Ground::Layer::operator=(Layer&& other) noexcept
{
    if (this == &other)
        return *this;
    // Must come before the names are overwritten, or the old buffers could no longer be deleted.
    release();
    min = other.min, max = other.max, index = other.index, texture = other.texture, fur = other.fur;
    // Taking each name and leaving 0 keeps one owner per buffer: the source's destructor then
    // deletes nothing.
    elementBuffer = std::exchange(other.elementBuffer, 0u);
    indexCount = std::exchange(other.indexCount, 0u);
    lowestIndex = std::exchange(other.lowestIndex, 0u);
    highestIndex = std::exchange(other.highestIndex, 0u);
    edgeElementBuffer = std::exchange(other.edgeElementBuffer, 0u);
    edgeColourBuffer = std::exchange(other.edgeColourBuffer, 0u);
    edgeQuadCount = std::exchange(other.edgeQuadCount, 0u);
    edgeLowestIndex = std::exchange(other.edgeLowestIndex, 0u);
    edgeHighestIndex = std::exchange(other.edgeHighestIndex, 0u);
    elementChunks = std::move(other.elementChunks);
    edgeChunks = std::move(other.edgeChunks);
    return *this;
}

// Safe to repeat, since deleteBuffer zeroes each name. The zero counts make both render methods
// return early, so the stale spans and index bounds are not read.
void Ground::Layer::release()
{
    deleteBuffer(elementBuffer);
    deleteBuffer(edgeElementBuffer);
    deleteBuffer(edgeColourBuffer);
    indexCount = edgeQuadCount = 0;
}

void Ground::Layer::loadVBOs(std::vector<Quad>& quads, unsigned cellsPerRow, unsigned rows)
{
    // upload overwrites a name without deleting its buffer, so a reload has to free the old ones
    // first.
    release();
    makeElementVBOForTerrain(index, quads, cellsPerRow, rows, elementBuffer, indexCount, lowestIndex, highestIndex,
                             &elementChunks);
    // The edge indexes and colours use this layout's vertex numbering, so they fit only vertex
    // arrays chunked the same way.
    const GroundGrid::ChunkLayout layout(cellsPerRow, rows);
    GroundGrid::ElementList edges = GroundGrid::BuildElementList(index, quads, layout, EdgeQuads);
    // Six indexes make a cell: 12 indexes give 2 quads.
    edgeQuadCount = unsigned(edges.indexes.size() / GroundGrid::VerticesPerCell);
    edgeLowestIndex = edges.lowest;
    edgeHighestIndex = edges.highest;
    upload(GL_ELEMENT_ARRAY_BUFFER_ARB, edgeElementBuffer, edges.indexes.size() * sizeof(std::uint32_t),
           edges.indexes.data());
    edgeChunks = std::move(edges.chunks);
    // Without edges the colour buffer stays 0, and renderEdges returns before binding it.
    if (edgeQuadCount > 0) {
        const std::vector<std::uint8_t> colours = GroundGrid::EdgeColours(index, quads, layout);
        upload(GL_ARRAY_BUFFER_ARB, edgeColourBuffer, colours.size(), colours.data());
    }
}

void Ground::Layer::render()
{
    // With no visibility list the whole layer goes out as one draw; the runs stay empty and the
    // count is dropped.
    std::vector<GroundGrid::Run> runs;
    DrawCount counted;
    render(nullptr, runs, counted);
}

void Ground::Layer::renderEdges()
{
    std::vector<GroundGrid::Run> runs;
    DrawCount counted;
    renderEdges(nullptr, runs, counted);
}

void Ground::Layer::render(const std::vector<char>* visible, std::vector<GroundGrid::Run>& scratch,
                           DrawCount& counted)
{
    if (indexCount == 0)
        return;
    glBindTexture(GL_TEXTURE_2D, texture);
    drawElements(elementBuffer, indexCount, lowestIndex, highestIndex, elementChunks, visible, scratch, counted);
}

void Ground::Layer::renderEdges(const std::vector<char>* visible, std::vector<GroundGrid::Run>& scratch,
                                DrawCount& counted)
{
    if (edgeQuadCount == 0)
        return;
    // The terrain's vertex, texture-coordinate and normal arrays stay bound.
    Gra::GL().BindBufferARB(GL_ARRAY_BUFFER_ARB, edgeColourBuffer);
    // The null pointer means offset 0 in the colour buffer, which must therefore be bound first.
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, nullptr);
    glBindTexture(GL_TEXTURE_2D, texture);
    drawElements(edgeElementBuffer, GroundGrid::VerticesPerCell * edgeQuadCount, edgeLowestIndex, edgeHighestIndex,
                 edgeChunks, visible, scratch, counted);
}

void Ground::Layer::setEdgeState()
{
    glEnableClientState(GL_COLOR_ARRAY);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Edges repeat triangles of the opaque cells at equal depth, which GL_LESS would reject.
    glDepthFunc(GL_LEQUAL);
}

} // namespace Game
