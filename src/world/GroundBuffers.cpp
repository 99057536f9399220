// The terrain's GL buffers, uploaded once from the grid, and what the culled
// frames learn about the textures then.
#include "world/GroundInternal.h"

#include "gra/Renderer.h"
#include "world/World.h"

#include <cstdint>
#include <utility>

using namespace Game::GroundGL;

namespace Game {

namespace {

// Whether every level of the texture has alpha 1 at every texel (or no
// alpha at all), so that no filtering of it yields less.
bool textureIsOpaque(unsigned name)
{
    // Without a texture name there is nothing to examine. Answering false is the cautious choice:
    // it clears opaqueTextures, so renderCulled keeps the alpha test on and uses neither the fog
    // shortcut nor the occlusion queries.
    if (name == 0)
        return false;
    glBindTexture(GL_TEXTURE_2D, name);
    std::vector<unsigned char> alpha;
    for (int level = 0; level < 32; ++level) {
        GLint width = 0, height = 0, alphaBits = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
        // The first level without a size ends the mipmap chain. At level 0 that means the texture
        // has no image, which does not count as opaque; later it means every level before passed.
        if (width <= 0 || height <= 0)
            return level > 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_ALPHA_SIZE, &alphaBits);
        if (alphaBits == 0)
            continue;
        // Rows padded to the pack alignment, whatever it is.
        GLint alignment = 4;
        glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
        const std::size_t a = alignment > 0 ? std::size_t(alignment) : 1;
        // One byte per texel, rounded up to the alignment: a width of 5 with alignment 4 gives (5
        // + 3) / 4 * 4 = 8 bytes a row. A buffer of width * height alone would be overrun.
        const std::size_t stride = (std::size_t(width) + a - 1) / a * a;
        alpha.assign(stride * std::size_t(height), 0);
        glGetTexImage(GL_TEXTURE_2D, level, GL_ALPHA, GL_UNSIGNED_BYTE, alpha.data());
        for (GLint y = 0; y < height; ++y)
            for (GLint x = 0; x < width; ++x)
                if (alpha[std::size_t(y) * stride + std::size_t(x)] != 255)
                    return false;
    }
    return true;
}

} // namespace

void Ground::makeElementVBOForTerrain(unsigned layer, std::vector<Quad>& quads, unsigned cellsPerRow, unsigned rows,
                                      unsigned& buffer, unsigned& count, unsigned& lowest, unsigned& highest,
                                      std::vector<GroundGrid::Span>* chunks)
{
    GroundGrid::ElementList list =
        GroundGrid::BuildElementList(layer, quads, GroundGrid::ChunkLayout(cellsPerRow, rows));
    // Counts indexes, not cells or quads.
    count = unsigned(list.indexes.size());
    lowest = list.lowest;
    highest = list.highest;
    upload(GL_ELEMENT_ARRAY_BUFFER_ARB, buffer, list.indexes.size() * sizeof(std::uint32_t), list.indexes.data());
    if (chunks != nullptr)
        *chunks = std::move(list.chunks);
}

void Ground::makeVBOForTerrain(unsigned layer, VBOMode mode, std::vector<Quad>& quads, unsigned cellsPerRow,
                               unsigned rows, unsigned& vertexBuffer, unsigned& normalBuffer, unsigned& colourBuffer,
                               unsigned& texCoordBuffer, unsigned& quadCount, std::vector<GroundGrid::Span>* chunks)
{
    GroundGrid::QuadList list =
        GroundGrid::BuildQuadList(layer, mode, quads, GroundGrid::ChunkLayout(cellsPerRow, rows));
    quadCount = list.quadCount;
    upload(GL_ARRAY_BUFFER_ARB, colourBuffer, list.colours.size() * sizeof(float), list.colours.data());
    upload(GL_ARRAY_BUFFER_ARB, normalBuffer, list.normals.size() * sizeof(float), list.normals.data());
    upload(GL_ARRAY_BUFFER_ARB, vertexBuffer, list.positions.size() * sizeof(float), list.positions.data());
    upload(GL_ARRAY_BUFFER_ARB, texCoordBuffer, list.texCoords.size() * sizeof(float), list.texCoords.data());
    if (chunks != nullptr)
        *chunks = std::move(list.chunks);
}

void Ground::loadGraphics()
{
    // graphicsBuilt outlives the grid, while graphicsDone goes with it when the later step frees
    // it.
    if (loadingInformation == nullptr || loadingInformation->graphicsDone || graphicsBuilt)
        return;
    LoadingInformation& info = *loadingInformation;
    // Layer 0 is the base under the others, whose indexes start at 1.
    makeElementVBOForTerrain(0, info.cells, info.columns, info.rows, baseElementBuffer, baseIndexCount,
                             baseLowestIndex, baseHighestIndex, &baseChunks);
    triangleCount = 0;
    for (Layer& layer : layers)
        layer.loadVBOs(info.cells, info.columns, info.rows);

    // The same columns and rows as the element lists above were cut with, so one chunk number
    // means the same piece in the boxes, the spans and the scratch marks.
    chunkLayout = GroundGrid::ChunkLayout(info.columns, info.rows);
    chunkBoxes = GroundGrid::ChunkBoxes(info.cells, chunkLayout);
    tileBox = GroundGrid::Union(chunkBoxes);
    // Sized once here; renderCulled only refills the marks and indexes them by chunk number.
    visibleScratch.assign(chunkLayout.count(), 0);
    foggedScratch.assign(chunkLayout.count(), 0);
    {
        GroundGrid::ElementList cells = GroundGrid::BuildCellList(chunkLayout);
        upload(GL_ELEMENT_ARRAY_BUFFER_ARB, cellElementBuffer, cells.indexes.size() * sizeof(std::uint32_t),
               cells.indexes.data());
        cellChunks = std::move(cells.chunks);
    }
    queries = Queries::Load();
    // One translucent texel in the base or any layer settles it for the whole terrain, and the
    // layers after it are not read back.
    opaqueTextures = textureIsOpaque(texture);
    for (const Layer& layer : layers)
        opaqueTextures = opaqueTextures && textureIsOpaque(layer.texture);
    // textureIsOpaque leaves the texture it examined bound.
    glBindTexture(GL_TEXTURE_2D, 0);

    // All three arrays are rearranged by the same layout, because a single index has to pick the
    // position, normal and texture coordinates of the same grid point.
    const std::vector<float> normals = GroundGrid::ChunkedVertices(info.normals, 3, chunkLayout);
    const std::vector<float> positions = GroundGrid::ChunkedVertices(info.positions, 3, chunkLayout);
    const std::vector<float> texCoords = GroundGrid::ChunkedVertices(info.texCoords, 2, chunkLayout);
    upload(GL_ARRAY_BUFFER_ARB, normalBuffer, normals.size() * sizeof(float), normals.data());
    upload(GL_ARRAY_BUFFER_ARB, vertexBuffer, positions.size() * sizeof(float), positions.data());
    upload(GL_ARRAY_BUFFER_ARB, texCoordBuffer, texCoords.size() * sizeof(float), texCoords.data());

    // Swapping with an empty vector gives the memory back, which clear() would not. The cells
    // stay, as loadPhysics may still have to build its tree from them.
    std::vector<float>().swap(info.positions);
    std::vector<float>().swap(info.normals);
    std::vector<float>().swap(info.texCoords);
    graphicsBuilt = true;
    // The reset leaves info dangling, so nothing below may use it.
    if (info.physicsDone)
        loadingInformation.reset();
    else
        info.graphicsDone = true;

    // Registered last, when every buffer and chunk list a draw needs is in place.
    world->GetRenderer()->setGround(this);
}

} // namespace Game
