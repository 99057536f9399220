/*
 * Builds a map's landscape and draws it as a tile repeated or mirrored around the eye. The
 * constructor reads images and layers into a LoadingInformation, which loadGraphics turns into GL
 * buffers and loadPhysics into a static Newton body; they may run in either order, and the later
 * one frees it. Cells are grouped into chunks, and element lists, vertex arrays and boxes share
 * one chunk layout, so chunk flags select what is drawn. With culling on, chunks out of view are
 * dropped and those wholly in fog are drawn last. Loading graphics, drawing and destruction need a
 * current GL context.
 */
#include "world/Ground.h"

#include "core/Error.h"
#include "gra/Effect.h"
#include "gra/GLContext.h"
#include "gra/Renderer.h"
#include "gra/Shader.h"
#include "gra/Texture.h"
#include "os/Path.h"
#include "physic/Newton.h"
#include "res/Image.h"
#include "world/World.h"
#include "xml/AttributeArray.h"
#include "xml/Element.h"
#include "xml/ElementArray.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <SDL.h>
#include <utility>

namespace Game {

namespace {

// Takes the first child of that name; further ones are left unread.
XML::Element* firstChild(XML::Element* element, const wchar_t* name)
{
    return element->Children(name).Get(0);
}

// A file named by an attribute of the first child of that name, relative to
// the map file. The caller owns it.
std::unique_ptr<OS::Path> fileOf(OS::Path* mapFile, XML::Element* element, const wchar_t* child,
                                 const wchar_t* attribute)
{
    const std::wstring& name = firstChild(element, child)->Attribs()[attribute];
    return std::unique_ptr<OS::Path>(mapFile->RelativePath(name.c_str()));
}

// One fallback serves the three coordinates: the scale is read with 1, the origin with 0.
Math::Vector readVector(XML::Element* element, const wchar_t* child, float fallback)
{
    const XML::AttributeArray& a = firstChild(element, child)->Attribs();
    return Math::Vector(a.Float(L"x", fallback), a.Float(L"y", fallback), a.Float(L"z", fallback), 1);
}

// Setting the name back to 0 makes a second call do nothing, so release can run on a layer that
// was already released or moved from.
void deleteBuffer(unsigned& name)
{
    if (name != 0 && Gra::GL().DeleteBuffersARB != nullptr)
        Gra::GL().DeleteBuffersARB(1, &name);
    name = 0;
}

// A static buffer, or none for no data.
void upload(GLenum target, unsigned& name, std::size_t bytes, const void* data)
{
    // The old name is overwritten, not deleted, so a caller reloading a buffer must free it first.
    // Without data it stays 0, which drawElements takes as nothing to draw.
    name = 0;
    if (bytes == 0)
        return;
    Gra::UploadStaticBuffer(target, name, bytes, data);
    // An element buffer left bound would make later index pointers into client memory count as
    // buffer offsets.
    Gra::GL().BindBufferARB(target, 0);
}

void drawRange(unsigned lowest, unsigned highest, unsigned count, unsigned firstIndex)
{
    // With an element buffer bound the pointer is a byte offset: first index 6 starts at byte 24.
    // Widening before the multiplication keeps a large index from overflowing 32 bits on a 64-bit
    // platform.
    const void* offset = reinterpret_cast<const void*>(std::uintptr_t(firstIndex) * sizeof(std::uint32_t));
    if (Gra::GL().DrawRangeElementsEXT != nullptr)
        Gra::GL().DrawRangeElementsEXT(GL_TRIANGLES, lowest, highest, GLsizei(count), GL_UNSIGNED_INT, offset);
    else
        Gra::DrawRangeElementsEXT_Fake(GL_TRIANGLES, lowest, highest, GLsizei(count), GL_UNSIGNED_INT, offset);
}

// One element list over the bound vertex arrays: a single ranged draw for all
// of it, or one per run of visible chunks. An empty list draws nothing.
void drawElements(unsigned buffer, unsigned count, unsigned lowest, unsigned highest,
                  const std::vector<GroundGrid::Span>& chunks, const std::vector<char>* visible,
                  std::vector<GroundGrid::Run>& runs, Ground::DrawCount& counted)
{
    // With buffer 0 the offset would be read as a client memory address.
    if (count == 0 || buffer == 0)
        return;
    Gra::GL().BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, buffer);
    // Null stands for the whole list, drawn with the vertex range found when it was built.
    if (visible == nullptr) {
        drawRange(lowest, highest, count, 0);
        ++counted.drawCalls;
        counted.quads += count / GroundGrid::VerticesPerCell;
        return;
    }
    // Each run is one stretch of the list with a vertex range of its own, so the draw call names
    // only the vertices that run can touch.
    GroundGrid::CollectRuns(chunks, *visible, runs);
    for (const GroundGrid::Run& run : runs) {
        drawRange(run.lowest, run.highest, run.count, run.first);
        ++counted.drawCalls;
        counted.quads += run.count / GroundGrid::VerticesPerCell;
    }
}

// Whether every level of the texture has alpha 1 at every texel (or no
// alpha at all), so that no filtering of it yields less.
bool textureIsOpaque(unsigned name)
{
    if (name == 0)
        return false;
    glBindTexture(GL_TEXTURE_2D, name);
    std::vector<unsigned char> alpha;
    // The first level of zero size ends the mipmap chain. Reaching it at level 0 means there is no
    // image, which counts as not opaque; later it means the levels before it passed.
    for (int level = 0; level < 32; ++level) {
        GLint width = 0, height = 0, alphaBits = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
        if (width <= 0 || height <= 0)
            return level > 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_ALPHA_SIZE, &alphaBits);
        if (alphaBits == 0)
            continue;
        // Rows padded to the pack alignment, whatever it is.
        GLint alignment = 4;
        glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
        const std::size_t a = alignment > 0 ? std::size_t(alignment) : 1;
        // One byte per texel, rounded up to the alignment: width 5 with alignment 4 gives a stride
        // of 8.
        const std::size_t stride = (std::size_t(width) + a - 1) / a * a;
        alpha.assign(stride * std::size_t(height), 0);
        glGetTexImage(GL_TEXTURE_2D, level, GL_ALPHA, GL_UNSIGNED_BYTE, alpha.data());
        // Only the texels are compared; the padding bytes were filled with 0 and would pass for
        // transparent.
        for (GLint y = 0; y < height; ++y)
            for (GLint x = 0; x < width; ++x)
                if (alpha[std::size_t(y) * stride + std::size_t(x)] != 255)
                    return false;
    }
    return true;
}

// Whether the alpha test as set passes a fragment of this alpha, with room
// to spare for rounding.
bool alphaTestPasses(float alpha)
{
    if (!glIsEnabled(GL_ALPHA_TEST))
        return true;
    GLint function = GL_ALWAYS;
    GLfloat reference = 0;
    glGetIntegerv(GL_ALPHA_TEST_FUNC, &function);
    glGetFloatv(GL_ALPHA_TEST_REF, &reference);
    if (function == GL_ALWAYS)
        return true;
    // Other comparison functions answer false, which merely keeps the alpha test on. With a
    // reference of 0.5 the alpha has to be at least 0.51.
    return (function == GL_GREATER || function == GL_GEQUAL) && alpha >= reference + 0.01f;
}

} // namespace

// ---- Layer -------------------------------------------------------------------

Ground::Layer::Layer(OS::Path* mapFile, XML::Element& element, World* world, unsigned index_) : index(index_)
{
    if (element.Name() != L"layer")
        throw VT_ERROR("Not a layer element");
    std::unique_ptr<OS::Path> texturePath = fileOf(mapFile, &element, L"texture", L"src");
    texture = world->GetRenderer()->GetTexture(texturePath.get())->name;
    if (texture == 0)
        throw VT_ERROR("Layer has no texture");
    const XML::AttributeArray& range = firstChild(&element, L"colorrange")->Attribs();
    // Both bounds keep only their low 8 bits, to compare with one channel of the terrain map: 300
    // becomes 44.
    min = static_cast<unsigned char>(range.Int(L"min", 0) & 0xff);
    max = static_cast<unsigned char>(range.Int(L"max", 255) & 0xff);
    fur = firstChild(&element, L"effects")->Attribs().Bool(L"fur", false);
}

Ground::Layer::~Layer()
{
    release();
}

// The assignment first releases whatever names the new object holds, so they must default to 0.
// Moving matters when the layers vector grows, because two layers holding one buffer name would
// delete it twice.
Ground::Layer::Layer(Layer&& other) noexcept
{
    *this = std::move(other);
}

Ground::Layer& Ground::Layer::operator=(Layer&& other) noexcept
{
    // Releasing first would delete the very buffers about to be taken over.
    if (this == &other)
        return *this;
    release();
    min = other.min, max = other.max, index = other.index, texture = other.texture, fur = other.fur;
    // Names and counts are taken and zeroed in the source, so its destructor deletes nothing and
    // its render draws nothing.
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

void Ground::Layer::release()
{
    deleteBuffer(elementBuffer);
    deleteBuffer(edgeElementBuffer);
    deleteBuffer(edgeColourBuffer);
    // Zero counts make render and renderEdges return before they touch the deleted buffers.
    indexCount = edgeQuadCount = 0;
}

void Ground::Layer::loadVBOs(std::vector<Quad>& quads, unsigned cellsPerRow, unsigned rows)
{
    // The uploads below overwrite the names, so the old buffers have to go first.
    release();
    makeElementVBOForTerrain(index, quads, cellsPerRow, rows, elementBuffer, indexCount, lowestIndex, highestIndex,
                             &elementChunks);
    const GroundGrid::ChunkLayout layout(cellsPerRow, rows);
    // Edge cells get a list of their own because they are blended over what is already drawn, with
    // a colour per vertex.
    GroundGrid::ElementList edges = GroundGrid::BuildElementList(index, quads, layout, EdgeQuads);
    // Kept in cells; renderEdges multiplies by VerticesPerCell to get the index count back.
    edgeQuadCount = unsigned(edges.indexes.size() / GroundGrid::VerticesPerCell);
    edgeLowestIndex = edges.lowest;
    edgeHighestIndex = edges.highest;
    upload(GL_ELEMENT_ARRAY_BUFFER_ARB, edgeElementBuffer, edges.indexes.size() * sizeof(std::uint32_t),
           edges.indexes.data());
    edgeChunks = std::move(edges.chunks);
    if (edgeQuadCount > 0) {
        // The edge elements index the terrain's shared vertex arrays and this colour array alike,
        // so the colours must follow the same chunked vertex order; hence the same layout.
        const std::vector<std::uint8_t> colours = GroundGrid::EdgeColours(index, quads, layout);
        upload(GL_ARRAY_BUFFER_ARB, edgeColourBuffer, colours.size(), colours.data());
    }
}

// Draws the whole layer without culling and drops the statistics; the fur passes use this form.
void Ground::Layer::render()
{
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
    // The pointer refers to the buffer bound at this call: four bytes a vertex, tightly packed.
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, nullptr);
    glBindTexture(GL_TEXTURE_2D, texture);
    drawElements(edgeElementBuffer, GroundGrid::VerticesPerCell * edgeQuadCount, edgeLowestIndex, edgeHighestIndex,
                 edgeChunks, visible, scratch, counted);
}

// Shared by the edges of the layers, so drawTile sets it once. Blending itself is enabled by the
// caller, which also disables the colour array afterwards; the depth function is left at
// GL_LEQUAL.
void Ground::Layer::setEdgeState()
{
    glEnableClientState(GL_COLOR_ARRAY);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Edges lie on triangles already drawn from the same vertices, so fragments of equal depth
    // must pass.
    glDepthFunc(GL_LEQUAL);
}

// ---- FurLayer ----------------------------------------------------------------

Ground::FurLayer::FurLayer(World* world, Ground* ground_)
{
    attach(ground_, world->GetRenderer());
}

Ground::FurLayer::~FurLayer()
{
    // The renderer was given a raw pointer, which would dangle once this object is gone.
    if (registeredWith != nullptr)
        registeredWith->removeAlphaMesh(this);
}

void Ground::FurLayer::attach(Ground* ground_, Gra::Renderer* renderer)
{
    ground = ground_;
    // Registers at most once, so a second call changes only the ground it draws.
    if (renderer != nullptr && registeredWith == nullptr) {
        renderer->addAlphaMesh(this);
        registeredWith = renderer;
    }
}

void Ground::FurLayer::render()
{
    // furLayer equal to the number of layers means that the map has no fur.
    if (ground == nullptr || ground->furEffect == nullptr || !ground->furEffect->isEnabled ||
        !ground->furEffect->isSupported || !ground->graphicsBuilt || ground->furLayer >= ground->layers.size())
        return;
    Gra::GLContext& gl = Gra::GL();
    if (gl.UseProgramObjectARB == nullptr || gl.ActiveTextureARB == nullptr)
        return;
    const bool ati = ground->furEffect->usesATIFragmentShader;
    if (ati && gl.BindProgramARB != nullptr) {
        glEnable(GL_TEXT_FRAGMENT_SHADER_ATI);
        gl.BindProgramARB(GL_TEXT_FRAGMENT_SHADER_ATI, ground->furFragmentShader);
    }
    gl.UseProgramObjectARB(ground->furProgram);
    // The fur texture goes to unit 1, and unit 0 is made active again because the layer binds its
    // own texture to the active unit.
    gl.ActiveTextureARB(GL_TEXTURE1_ARB);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, ground->furTexture);
    gl.ActiveTextureARB(GL_TEXTURE0_ARB);
    Layer& layer = ground->layers[ground->furLayer];
    // Draws the layer ten times as shells, with furHeight, where the program has it, rising from
    // 0.05 to 0.5 in steps of 0.05.
    for (int k = 1; k <= 10; ++k) {
        if (ground->furHeightLocation >= 0)
            gl.Uniform1fARB(ground->furHeightLocation, float(k) / 20.0f);
        Gra::BindVertexArrays(ground->vertexBuffer, ground->texCoordBuffer, ground->normalBuffer);
        layer.render();
        // The colour array is on only for the edges; the layer's other cells are drawn without
        // per-vertex colours.
        glEnableClientState(GL_COLOR_ARRAY);
        layer.renderEdges();
        glDisableClientState(GL_COLOR_ARRAY);
        gl.BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    }
    gl.BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    gl.ActiveTextureARB(GL_TEXTURE1_ARB);
    glDisable(GL_TEXTURE_2D);
    gl.ActiveTextureARB(GL_TEXTURE0_ARB);
    // drawTile sets no program of its own, so the fixed pipeline has to be restored here.
    gl.UseProgramObjectARB(0);
    if (ati)
        glDisable(GL_TEXT_FRAGMENT_SHADER_ATI);
}

// ---- Ground ------------------------------------------------------------------

struct Ground::Queries {
    PFNGLGENQUERIESARBPROC gen = nullptr;
    PFNGLDELETEQUERIESARBPROC remove = nullptr;
    PFNGLBEGINQUERYARBPROC begin = nullptr;
    PFNGLENDQUERYARBPROC end = nullptr;
    PFNGLGETQUERYOBJECTUIVARBPROC result = nullptr;
    std::vector<GLuint> names;
    std::vector<unsigned> asked, group; // the seen chunks asked about, and their boxes
    std::vector<GroundGrid::Box> boxes;
    // Maps a block of chunks of the current tile to its entry in boxes, or -1 while it has none.
    std::vector<int> slot;
    // One entry a box: 0 not asked, 2 asked, and once the results are read 1 for hidden or 0 for
    // seen.
    std::vector<char> hidden;

    // Null unless the context counts samples that pass the depth test.
    static std::unique_ptr<Queries> Load()
    {
        const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        if (extensions == nullptr || std::strstr(extensions, "GL_ARB_occlusion_query") == nullptr)
            return nullptr;
        auto q = std::make_unique<Queries>();
        q->gen = reinterpret_cast<PFNGLGENQUERIESARBPROC>(SDL_GL_GetProcAddress("glGenQueriesARB"));
        q->remove = reinterpret_cast<PFNGLDELETEQUERIESARBPROC>(SDL_GL_GetProcAddress("glDeleteQueriesARB"));
        q->begin = reinterpret_cast<PFNGLBEGINQUERYARBPROC>(SDL_GL_GetProcAddress("glBeginQueryARB"));
        q->end = reinterpret_cast<PFNGLENDQUERYARBPROC>(SDL_GL_GetProcAddress("glEndQueryARB"));
        q->result = reinterpret_cast<PFNGLGETQUERYOBJECTUIVARBPROC>(SDL_GL_GetProcAddress("glGetQueryObjectuivARB"));
        auto countBits =
            reinterpret_cast<PFNGLGETQUERYIVARBPROC>(SDL_GL_GetProcAddress("glGetQueryivARB"));
        if (q->gen == nullptr || q->remove == nullptr || q->begin == nullptr || q->end == nullptr ||
            q->result == nullptr || countBits == nullptr)
            return nullptr;
        GLint bits = 0;
        // The extension may be present with a counter of 0 bits, in which case sample counts carry
        // no information.
        countBits(GL_SAMPLES_PASSED_ARB, GL_QUERY_COUNTER_BITS_ARB, &bits);
        if (bits <= 0)
            return nullptr;
        return q;
    }
    ~Queries()
    {
        // Load can drop an object whose remove pointer is still null; it has no names then, so the
        // pointer is not called.
        if (!names.empty())
            remove(GLsizei(names.size()), names.data());
    }
    // Grows the pool and keeps it for later frames. With 4 names and 10 wanted, only the 6 new
    // ones are generated, behind the old.
    void reserve(std::size_t count)
    {
        if (names.size() >= count)
            return;
        const std::size_t old = names.size();
        names.resize(count);
        gen(GLsizei(count - old), names.data() + old);
    }
};

Ground::Ground(World* world_, OS::Path* mapFile, XML::Element* landscape) : world(world_)
{
    ScopedErrorPrefix prefix("Loading map file %s - landscape", mapFile != nullptr ? mapFile->CString() : "");
    if (world == nullptr || world->GetRenderer() == nullptr)
        throw VT_ERROR("The terrain needs a world with a renderer");
    if (mapFile == nullptr || landscape == nullptr)
        throw VT_ERROR("The terrain needs a map file and its landscape element");
    Gra::Renderer* renderer = world->GetRenderer();

    std::unique_ptr<OS::Path> terrainPath = fileOf(mapFile, landscape, L"images", L"terrain");
    std::unique_ptr<OS::Path> heightPath = fileOf(mapFile, landscape, L"images", L"height");

    // The result is the position in the list: 0 for repeat, 1 for mirror, which the drawing code
    // tests for, and below 0 for another word.
    const int mode = landscape->Attribs().Enum(L"repeatMode", L"repeat", L"mirror", nullptr);
    if (mode < 0)
        throw VT_ERROR("Invalid landscape repeat mode");
    repeatMode = unsigned(mode);

    Res::Image terrainMap(terrainPath->CString());
    Res::Image heightMap(heightPath->CString());
    // Comes before buildGrid, which takes the width as the length of both sides and computes with
    // width - 1.
    GroundGrid::CheckHeightMapSize(heightMap.width, heightMap.height);

    const Math::Vector scale = readVector(landscape, L"scale", 1);
    const Math::Vector origin = readVector(landscape, L"origin", 0);
    GroundGrid::CheckScaleAndOrigin(scale, origin);
    GroundGrid::CheckExtent(heightMap.width, scale, origin);

    std::unique_ptr<OS::Path> basePath = fileOf(mapFile, landscape, L"texture", L"src");
    texture = renderer->GetTexture(basePath.get())->name;

    XML::ElementArray& layerElements = landscape->Children(L"layer");
    for (unsigned k = 0; k < layerElements.count(); ++k) {
        ScopedErrorPrefix layerPrefix("Reading layer %u", k);
        // Layers count from 1 because index 0 stands for the base texture's cells in the element
        // lists.
        layers.emplace_back(mapFile, *layerElements.Get(k), world, k + 1);
    }
    // The size of the list means no fur layer; when several layers ask for fur, the last one gets
    // it.
    furLayer = layers.size();
    for (std::size_t k = 0; k < layers.size(); ++k)
        if (layers[k].fur)
            furLayer = k;

    if (texture == 0)
        throw VT_ERROR("Keine Basistextur angegeben");

    // Needs the finished layer list for its colour ranges.
    buildGrid(heightMap, terrainMap, scale, origin);
    setUpFur();
    body = nullptr;
}

void Ground::buildGrid(Res::Image& heightMap, Res::Image& terrainMap, const Math::Vector& scale,
                       const Math::Vector& origin)
{
    const unsigned n = heightMap.width;
    const float extent = float(n - 1);
    // The origin is a fraction of the tile in x and z. With 257 pixels, scale 2 and origin 0.5,
    // extent is 256, the offset 256 and the tile 512 wide, so x runs from -256 to 256.
    originOffset = Math::Vector(extent * scale.x * origin.x, origin.y * scale.y, extent * scale.z * origin.z, 1);
    // n vertices span n - 1 cells, so neighbouring tiles set this far apart meet on their border
    // vertices.
    tileSize = Math::Vector(extent * scale.x, 0, extent * scale.z, 1);

    // Filled locally and stored at the end, so an exception half-way leaves no partial data in the
    // object.
    auto info = std::make_unique<LoadingInformation>();
    info->rows = info->columns = n - 1;
    info->vertexCount = n * n;
    info->positions.resize(std::size_t(3) * n * n);
    info->normals.resize(std::size_t(3) * n * n);
    info->texCoords.resize(std::size_t(2) * n * n);

    std::vector<GroundGrid::LayerRange> ranges;
    // Kept in the order of the layers, so that a position in it corresponds to a layer's index.
    for (const Layer& layer : layers)
        ranges.push_back(GroundGrid::LayerRange{layer.min, layer.max});
    std::vector<unsigned> layerIndexes(std::size_t(n) * n);

    for (unsigned i = 0; i < n; ++i)
        for (unsigned j = 0; j < n; ++j) {
            // i runs along x and j along z, with j the faster one.
            const std::size_t k = std::size_t(i) * n + j;
            unsigned char red, b, g, a;
            // Of the four channels only red is used, here for the height and below for the layer.
            heightMap.GetPixel(i, j, red, b, g, a);
            float* p = &info->positions[3 * k];
            p[0] = scale.x * float(i) - originOffset.x;
            p[1] = GroundGrid::Height(red, scale.y, originOffset.y);
            p[2] = scale.z * float(j) - originOffset.z;
            // Texture coordinates are the vertex numbers themselves, so they advance by 1 per
            // cell.
            info->texCoords[2 * k] = float(i);
            info->texCoords[2 * k + 1] = float(j);
            unsigned char t;
            // Read at the height map's coordinates without scaling, so the two images have to
            // match pixel for pixel.
            terrainMap.GetPixel(i, j, t, b, g, a);
            layerIndexes[k] = GroundGrid::LayerIndex(t, ranges);
        }

    // Takes the complete position array, so it has to wait for the loop above; the cells below
    // then copy its normals.
    calculateNormals(info->positions.data(), info->normals.data(), n, n);

    info->cells.resize(std::size_t(n - 1) * (n - 1));
    for (unsigned i = 0; i + 1 < n; ++i)
        for (unsigned j = 0; j + 1 < n; ++j) {
            Quad& quad = info->cells[std::size_t(i) * (n - 1) + j];
            // For n = 4, i = 1 and j = 2 the corners are vertices 6, 7, 10 and 11.
            // createNewtonCollision depends on this order.
            const std::size_t corners[4] = {std::size_t(i) * n + j, std::size_t(i) * n + j + 1,
                                            std::size_t(i + 1) * n + j, std::size_t(i + 1) * n + j + 1};
            for (int c = 0; c < 4; ++c) {
                const float* p = &info->positions[3 * corners[c]];
                const float* nn = &info->normals[3 * corners[c]];
                quad.positions[c] = Math::Vector(p[0], p[1], p[2], 1);
                quad.normals[c] = Math::Vector(nn[0], nn[1], nn[2], 1);
                // Each corner keeps its own layer, so one cell can belong to several layers at
                // once.
                quad.layers[c] = layerIndexes[corners[c]];
            }
        }

    // A client or a world without physics will make no body, so that half counts as done and
    // loadGraphics may free the data on its own.
    info->physicsDone = world->GetMode() == World::ClientMode || !world->HasPhysics();
    loadingInformation = std::move(info);
}

void Ground::setUpFur()
{
    furEffect = Gra::Effect::EffectWithID("ground_fur");
    if (furEffect == nullptr)
        throw VT_ERROR("Fur effect has to be set up prior to using ground!");
    // Without support the fur layer is not registered with the renderer, and the terrain is drawn
    // without it.
    if (!furEffect->isSupported)
        return;
    Gra::Renderer* renderer = world->GetRenderer();
    // Registered before the buffers exist; FurLayer::render waits for graphicsBuilt.
    furLayerObject.attach(this, renderer);
    Gra::GLContext& gl = Gra::GL();
    if (gl.UseProgramObjectARB == nullptr || gl.GetUniformLocationARB == nullptr || gl.Uniform1fARB == nullptr)
        return;
    // On this path the fragment stage is a separate ATI shader, so the GLSL program has a vertex
    // shader alone and no furHeight location is looked up.
    if (furEffect->usesATIFragmentShader) {
        furProgram = renderer->GetGLSLProgram("fur.vert", "")->id;
        OS::Path shaderPath("fur.atifrag");
        furFragmentShader = renderer->GetShader(&shaderPath, GL_TEXT_FRAGMENT_SHADER_ATI)->id;
        if (gl.BindProgramARB != nullptr && gl.ProgramLocalParameter4fARB != nullptr) {
            gl.BindProgramARB(GL_TEXT_FRAGMENT_SHADER_ATI, furFragmentShader);
            gl.ProgramLocalParameter4fARB(GL_TEXT_FRAGMENT_SHADER_ATI, 0, 0.3f, 0, 0, 0);
        }
        gl.UseProgramObjectARB(furProgram);
    } else {
        furProgram = renderer->GetGLSLProgram("fur.vert", "fur.frag")->id;
        // Uniforms are set on the program in use, so it has to be made current before the calls
        // below.
        gl.UseProgramObjectARB(furProgram);
        furHeightLocation = gl.GetUniformLocationARB(furProgram, "furHeight");
        // The location is -1 when the linked program has no such active uniform. The 1.0 is a
        // starting value that the shells replace.
        if (furHeightLocation >= 0)
            gl.Uniform1fARB(furHeightLocation, 1.0f);
    }
    transparencyLocation = gl.GetUniformLocationARB(furProgram, "transparency");
    if (transparencyLocation >= 0)
        gl.Uniform1fARB(transparencyLocation, 0.3f);
    gl.UseProgramObjectARB(0);
}

// The world must outlive this object, because its renderer is asked for here, and the GL context
// must still be current for the deletions.
Ground::~Ground()
{
    deleteBuffers();
    if (body != nullptr) {
        // Cuts the way back from the body to this object before the body is destroyed.
        NewtonBodySetUserData(body, nullptr);
        NewtonDestroyBody(NewtonBodyGetWorld(body), body);
        body = nullptr;
    }
    Gra::Renderer* renderer = world->GetRenderer();
    // Another ground may have registered itself since, and must not be unset by this one.
    if (renderer != nullptr && renderer->ground == this)
        renderer->setGround(nullptr);
    // Each layer frees its own buffers in its destructor.
    layers.clear();
}

void Ground::deleteBuffers()
{
    // The destructor of Queries deletes the GL query names; the layers' buffers are not touched
    // here.
    queries.reset();
    deleteBuffer(baseElementBuffer);
    deleteBuffer(cellElementBuffer);
    deleteBuffer(normalBuffer);
    deleteBuffer(texCoordBuffer);
    deleteBuffer(vertexBuffer);
}

NewtonCollision* Ground::createNewtonCollision(std::vector<Quad>& quads, unsigned, unsigned, NewtonWorld* world)
{
    // Two triangles per cell, sharing the diagonal from corner 1 to corner 2.
    NewtonCollision* tree = NewtonCreateTreeCollision(world, nullptr);
    NewtonTreeCollisionBeginBuild(tree);
    auto put = [](float* out, const Math::Vector& v) { out[0] = v.x, out[1] = v.y, out[2] = v.z; };
    for (const Quad& quad : quads) {
        // Corners 0 (i, j), 1 (i, j+1), 2 (i+1, j), 3 (i+1, j+1); both faces
        // counter-clockwise seen from above.
        float face[9];
        put(face, quad.positions[1]);
        put(face + 3, quad.positions[2]);
        put(face + 6, quad.positions[0]);
        // Three vertices, 12 bytes apart, with 1 as the face's attribute.
        NewtonTreeCollisionAddFace(tree, 3, face, 12, 1);
        put(face, quad.positions[2]);
        put(face + 3, quad.positions[1]);
        put(face + 6, quad.positions[3]);
        NewtonTreeCollisionAddFace(tree, 3, face, 12, 1);
    }
    // The 1 asks Newton to optimise the finished mesh.
    NewtonTreeCollisionEndBuild(tree, 1);
    return tree;
}

void Ground::loadPhysics()
{
    NewtonWorld* physics = world->GetPhysicsWorld();
    // Does nothing once the loading data is gone, after a first call, without a physics world, or
    // in client mode, where physicsDone was set from the start.
    if (loadingInformation == nullptr || body != nullptr || physics == nullptr || loadingInformation->physicsDone)
        return;
    NewtonCollision* tree = createNewtonCollision(loadingInformation->cells, loadingInformation->rows,
                                                  loadingInformation->columns, physics);
    body = NewtonCreateBody(physics, tree);
    // The body holds its own reference to the collision, so the one from creation is given back.
    NewtonReleaseCollision(physics, tree);
    // Zero mass makes the body static: it is collided with but does not move.
    NewtonBodySetMassMatrix(body, 0, 0, 0, 0);
    NewtonBodySetUserData(body, this);
    // Whichever of loadPhysics and loadGraphics finishes second frees the shared data; the first
    // only marks its half.
    if (loadingInformation->graphicsDone)
        loadingInformation.reset();
    else
        loadingInformation->physicsDone = true;
}

void Ground::makeElementVBOForTerrain(unsigned layer, std::vector<Quad>& quads, unsigned cellsPerRow, unsigned rows,
                                      unsigned& buffer, unsigned& count, unsigned& lowest, unsigned& highest,
                                      std::vector<GroundGrid::Span>* chunks)
{
    // The indexes refer to vertices in chunk order, so they fit only arrays passed through
    // ChunkedVertices with the same layout.
    GroundGrid::ElementList list =
        GroundGrid::BuildElementList(layer, quads, GroundGrid::ChunkLayout(cellsPerRow, rows));
    count = unsigned(list.indexes.size());
    lowest = list.lowest;
    highest = list.highest;
    upload(GL_ELEMENT_ARRAY_BUFFER_ARB, buffer, list.indexes.size() * sizeof(std::uint32_t), list.indexes.data());
    // A caller that draws the list whole can pass null and go without the chunk spans.
    if (chunks != nullptr)
        *chunks = std::move(list.chunks);
}

void Ground::makeVBOForTerrain(unsigned layer, VBOMode mode, std::vector<Quad>& quads, unsigned cellsPerRow,
                               unsigned rows, unsigned& vertexBuffer, unsigned& normalBuffer, unsigned& colourBuffer,
                               unsigned& texCoordBuffer, unsigned& quadCount, std::vector<GroundGrid::Span>* chunks)
{
    // Fills four parallel vertex arrays and a quad count, where the function above makes indexes
    // into shared vertices. An empty list leaves the four buffers at 0.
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
    // Runs once: graphicsBuilt stays set after the loading data is gone.
    if (loadingInformation == nullptr || loadingInformation->graphicsDone || graphicsBuilt)
        return;
    LoadingInformation& info = *loadingInformation;
    makeElementVBOForTerrain(0, info.cells, info.columns, info.rows, baseElementBuffer, baseIndexCount,
                             baseLowestIndex, baseHighestIndex, &baseChunks);
    triangleCount = 0;
    for (Layer& layer : layers)
        layer.loadVBOs(info.cells, info.columns, info.rows);

    // The same layout as the element lists were built with, so that a chunk number means the same
    // cells in flags, spans and boxes.
    chunkLayout = GroundGrid::ChunkLayout(info.columns, info.rows);
    chunkBoxes = GroundGrid::ChunkBoxes(info.cells, chunkLayout);
    // Lets renderCulled reject a whole tile before it looks at the chunks.
    tileBox = GroundGrid::Union(chunkBoxes);
    visibleScratch.assign(chunkLayout.count(), 0);
    foggedScratch.assign(chunkLayout.count(), 0);
    {
        // Lists the cells whatever their layers, for chunks in full fog, where the texture makes
        // no difference.
        GroundGrid::ElementList cells = GroundGrid::BuildCellList(chunkLayout);
        upload(GL_ELEMENT_ARRAY_BUFFER_ARB, cellElementBuffer, cells.indexes.size() * sizeof(std::uint32_t),
               cells.indexes.data());
        cellChunks = std::move(cells.chunks);
    }
    // Null when queries are not usable, which turns occlusion off and leaves the rest working.
    queries = Queries::Load();
    // One translucent texture is enough to keep the alpha test on for the terrain, and with it the
    // fog and occlusion shortcuts off.
    opaqueTextures = textureIsOpaque(texture);
    for (const Layer& layer : layers)
        opaqueTextures = opaqueTextures && textureIsOpaque(layer.texture);
    // textureIsOpaque leaves the last texture bound.
    glBindTexture(GL_TEXTURE_2D, 0);

    // The grid holds its vertices row by row; they are reordered here into the chunk order that
    // the element lists index.
    const std::vector<float> normals = GroundGrid::ChunkedVertices(info.normals, 3, chunkLayout);
    const std::vector<float> positions = GroundGrid::ChunkedVertices(info.positions, 3, chunkLayout);
    const std::vector<float> texCoords = GroundGrid::ChunkedVertices(info.texCoords, 2, chunkLayout);
    upload(GL_ARRAY_BUFFER_ARB, normalBuffer, normals.size() * sizeof(float), normals.data());
    upload(GL_ARRAY_BUFFER_ARB, vertexBuffer, positions.size() * sizeof(float), positions.data());
    upload(GL_ARRAY_BUFFER_ARB, texCoordBuffer, texCoords.size() * sizeof(float), texCoords.data());

    // Swapping with an empty vector frees the memory, which clear would not. The cells stay, since
    // loadPhysics may still need them.
    std::vector<float>().swap(info.positions);
    std::vector<float>().swap(info.normals);
    std::vector<float>().swap(info.texCoords);
    graphicsBuilt = true;
    // reset destroys what info refers to, so info must not be used after this branch.
    if (info.physicsDone)
        loadingInformation.reset();
    else
        info.graphicsDone = true;

    // Comes last, so the renderer is handed a ground whose buffers are complete.
    world->GetRenderer()->setGround(this);
}

// Draws base, layers and blended edges of one tile under the matrix already set. It ends with the
// alpha test on, blending off and no buffers bound, whatever the state was before.
void Ground::drawTile(const std::vector<char>* visible, DrawCount& counted, bool alphaTest)
{
    Gra::GLContext& gl = Gra::GL();
    // Passing false is right only when the test could not have rejected a fragment, as
    // renderCulled works out.
    if (!alphaTest)
        glDisable(GL_ALPHA_TEST);
    // The edge passes use a colour array, after which GL leaves the current colour undefined, so
    // it is set again for each tile.
    glColor3f(1, 1, 1);
    Gra::BindVertexArrays(vertexBuffer, texCoordBuffer, normalBuffer);
    glBindTexture(GL_TEXTURE_2D, texture);
    drawElements(baseElementBuffer, baseIndexCount, baseLowestIndex, baseHighestIndex, baseChunks, visible,
                 runScratch, counted);
    for (Layer& layer : layers)
        layer.render(visible, runScratch, counted);

    glEnable(GL_BLEND);
    // Edges fade out through alpha, and the alpha test could cut off their faint part.
    glDisable(GL_ALPHA_TEST);
    Layer::setEdgeState();
    for (Layer& layer : layers)
        layer.renderEdges(visible, runScratch, counted);
    // Left on, the array would tint the next tile's base and layers with edge colours.
    glDisableClientState(GL_COLOR_ARRAY);
    gl.BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    glEnable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
    gl.BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}

// Draws the one tile where it lies, without repetition, culling or statistics.
void Ground::render()
{
    if (!graphicsBuilt)
        return;
    DrawCount counted;
    drawTile(nullptr, counted);
}

void Ground::render(const Math::Vector& eye, float viewDistance)
{
    // Reset before the early return, so the numbers of an earlier frame do not linger.
    frame = FrameStatistics();
    if (!graphicsBuilt)
        return;
    // Finds the tile numbers within viewDistance of the eye along each axis; originOffset is
    // passed because tile 0 starts at minus that offset, not at 0.
    const GroundGrid::TileRange across = GroundGrid::Tiles(eye.x, originOffset.x, viewDistance, tileSize.x);
    const GroundGrid::TileRange along = GroundGrid::Tiles(eye.z, originOffset.z, viewDistance, tileSize.z);
    if (culling) {
        renderCulled(across, along);
        return;
    }
    const bool mirror = repeatMode == 1;
    for (long i = across.first; i <= across.last; ++i)
        for (long j = along.first; j <= along.last; ++j) {
            const float sx = mirror ? mirrorScale(float(i)) : 1.0f, sz = mirror ? mirrorScale(float(j)) : 1.0f;
            glPushMatrix();
            glTranslatef(float(i) * tileSize.x, 0, float(j) * tileSize.z);
            if (mirror) {
                glScalef(sx, 1, sz);
                // One mirrored axis turns the winding round.
                glCullFace(sx == sz ? GL_BACK : GL_FRONT);
            }
            drawTile(nullptr, frame);
            glPopMatrix();
            ++frame.tiles;
        }
    // The last mirrored tile may have left front faces culled.
    glCullFace(GL_BACK);
}

namespace {

// The textured chunks draw first, in band 0; then the chunks wholly in fog,
// in band 1, where the first band left them a chance to be seen.
constexpr unsigned BandCount = 2;

// The eye-plane depth of the box's nearest and furthest corners.
void depthRange(const float modelview[16], const GroundGrid::Box& box, double& nearest, double& furthest)
{
    // Depth is minus the eye-space z, whose factors stand at 2, 6, 10 and 14 of the column-major
    // matrix. For each axis the sign of the factor tells which side of the box is nearer: with an
    // identity matrix and z from -20 to -5, nearest is 5 and furthest 20.
    nearest = furthest = -double(modelview[14]);
    for (int a = 0; a < 3; ++a) {
        const double m = -double(modelview[2 + 4 * a]);
        nearest += m * double(m >= 0 ? box.min[a] : box.max[a]);
        furthest += m * double(m >= 0 ? box.max[a] : box.min[a]);
    }
}

} // namespace

void Ground::renderCulled(const GroundGrid::TileRange& across, const GroundGrid::TileRange& along)
{
    // The current modelview must hold the camera without a tile's offset, since tiles are placed
    // on top of it and their boxes are tested in the same space.
    float projection[16], modelview[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    const GroundGrid::Frustum frustum = GroundGrid::FrustumOf(projection, modelview);

    // The opaque passes write every fragment when no texel is translucent
    // and the current colour passes the alpha test: then the test can go,
    // which lets the rasteriser test depth before it shades.
    float colour[4] = {1, 1, 1, 1};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    const bool alphaTest = !(opaqueTextures && alphaTestPasses(colour[3]));

    // Linear fog from the fragment's depth gives every fragment of a chunk
    // that lies wholly beyond fog's end exactly the fog colour, whatever
    // its texture and layers: such a chunk is drawn once, untextured. The
    // margin keeps rounding of the interpolated fog distance well clear.
    bool fogShortcut = false;
    GroundGrid::Plane fogged;
    float fogColour[4] = {0, 0, 0, 1};
    // A fogged chunk is drawn without texture, so the shortcut holds only where the texture's
    // alpha could not have removed fragments.
    if (!alphaTest && glIsEnabled(GL_FOG)) {
        GLint mode = 0, source = 0;
        GLfloat start = 0, end = 0;
        glGetIntegerv(GL_FOG_MODE, &mode);
        glGetIntegerv(GL_FOG_COORDINATE_SOURCE, &source);
        glGetFloatv(GL_FOG_START, &start);
        glGetFloatv(GL_FOG_END, &end);
        glGetFloatv(GL_FOG_COLOR, fogColour);
        // Exponential fog does not reach the pure fog colour at a fixed depth, and explicit fog
        // coordinates need not follow depth, so only this combination qualifies.
        if (mode == GL_LINEAR && source == GL_FRAGMENT_DEPTH && std::isfinite(start) && std::isfinite(end) &&
            end > start && end > 0) {
            fogShortcut = true;
            // For an end of 1000 the chunk has to lie beyond depth 1011.
            fogged = GroundGrid::DepthAtLeast(modelview, 1.01 * double(end) + 1.0);
        }
    }

    // A chunk whose every fragment fails the depth test against the terrain
    // drawn before it changes nothing: with an opaque terrain and a depth
    // test that keeps the nearer fragment, a box around it tells.
    GLint depthFunction = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunction);
    // Only band 1 is tested, and it is empty without the fog shortcut. A depth function of GL_LESS
    // or GL_LEQUAL is what makes a fragment behind the terrain fail.
    const bool occlusion = queries != nullptr && fogShortcut && glIsEnabled(GL_DEPTH_TEST) &&
                           (depthFunction == GL_LESS || depthFunction == GL_LEQUAL);

    // Nearest tiles first, so that the depth test turns away what they hide.
    const bool mirror = repeatMode == 1;
    tileScratch.clear();
    for (long i = across.first; i <= across.last; ++i)
        for (long j = along.first; j <= along.last; ++j) {
            PlacedTile tile;
            tile.dx = float(i) * tileSize.x, tile.dz = float(j) * tileSize.z;
            tile.sx = mirror ? mirrorScale(float(i)) : 1.0f, tile.sz = mirror ? mirrorScale(float(j)) : 1.0f;
            const GroundGrid::Box box = GroundGrid::Placed(tileBox, tile.dx, tile.dz, tile.sx, tile.sz);
            if (!GroundGrid::Intersects(frustum, box))
                continue;
            double nearest = 0, furthest = 0;
            depthRange(modelview, box, nearest, furthest);
            // Depth of the nearest corner; it is negative for a tile that reaches behind the eye,
            // which then sorts to the front.
            tile.distance = float(nearest);
            tileScratch.push_back(tile);
        }
    // Equal distances keep the grid order, so the drawing order does not depend on the sort's
    // internals.
    std::stable_sort(tileScratch.begin(), tileScratch.end(),
                     [](const PlacedTile& a, const PlacedTile& b) { return a.distance < b.distance; });

    // Entries are added tile by tile, and the loops below and in hideOccluded rely on those of one
    // tile being adjacent.
    seenScratch.clear();
    bool anyInBand[BandCount] = {false};
    for (std::size_t t = 0; t < tileScratch.size(); ++t) {
        const PlacedTile& tile = tileScratch[t];
        bool any = false;
        for (std::size_t c = 0; c < chunkBoxes.size(); ++c) {
            const GroundGrid::Box box = GroundGrid::Placed(chunkBoxes[c], tile.dx, tile.dz, tile.sx, tile.sz);
            if (!GroundGrid::Intersects(frustum, box))
                continue;
            SeenChunk seen{unsigned(t), unsigned(c), 0, false, false};
            // The whole box must lie beyond the plane, since a chunk that crosses it can still
            // show texture on its near side.
            seen.fogged = fogShortcut && GroundGrid::WhollyInside(fogged, box);
            seen.band = seen.fogged ? 1 : 0;
            anyInBand[seen.band] = true;
            seenScratch.push_back(seen);
            any = true;
        }
        // Adds 1 for a tile with at least one chunk in view.
        frame.tiles += any;
    }

    // Pushes a matrix that the caller has to pop. The boxes went through Placed with the same
    // offsets and scales, so tests and drawing agree.
    auto place = [&](const PlacedTile& tile) {
        glPushMatrix();
        glTranslatef(tile.dx, 0, tile.dz);
        if (mirror) {
            glScalef(tile.sx, 1, tile.sz);
            // One mirrored axis turns the winding round.
            glCullFace(tile.sx == tile.sz ? GL_BACK : GL_FRONT);
        }
    };

    for (unsigned band = 0; band < BandCount; ++band) {
        if (!anyInBand[band])
            continue;
        // hideOccluded tests against the depth buffer as band 0 left it, so it has to run between
        // the two bands.
        if (band > 0 && occlusion)
            hideOccluded(band, modelview);
        // The textured chunks of the band, tile by tile.
        foggedScratchDraws.clear();
        // Walks the entries once per band; k already stands on the next tile when the inner loop
        // stops.
        std::size_t k = 0;
        while (k < seenScratch.size()) {
            const unsigned t = seenScratch[k].tile;
            std::fill(visibleScratch.begin(), visibleScratch.end(), 0);
            std::fill(foggedScratch.begin(), foggedScratch.end(), 0);
            bool textured = false, inFog = false;
            for (; k < seenScratch.size() && seenScratch[k].tile == t; ++k) {
                const SeenChunk& seen = seenScratch[k];
                // Skips the other band's chunks and those the queries found covered; hidden stays
                // false in band 0, which is not queried.
                if (seen.band != band || seen.hidden)
                    continue;
                (seen.fogged ? foggedScratch : visibleScratch)[seen.chunk] = 1;
                (seen.fogged ? inFog : textured) = true;
            }
            if (textured) {
                place(tileScratch[t]);
                drawTile(&visibleScratch, frame, alphaTest);
                glPopMatrix();
            }
            if (inFog) {
                // The runs are copied out with their tile, because runScratch is refilled for the
                // next tile and the fogged draws wait until the textured ones are done.
                GroundGrid::CollectRuns(cellChunks, foggedScratch, runScratch);
                for (const GroundGrid::Run& run : runScratch)
                    foggedScratchDraws.push_back(FoggedDraw{t, run});
            }
        }
        if (foggedScratchDraws.empty())
            continue;
        Gra::GLContext& gl = Gra::GL();
        // Texturing is put back as it was found; the alpha test, by contrast, is simply switched
        // on at the end.
        const GLboolean texturing = glIsEnabled(GL_TEXTURE_2D);
        glDisable(GL_ALPHA_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        // The fog colour twice over: fog at its end mixes it with itself.
        glColor4f(fogColour[0], fogColour[1], fogColour[2], colour[3]);
        // glVertexPointer takes the buffer bound at that moment, so the binding comes first.
        gl.BindBufferARB(GL_ARRAY_BUFFER_ARB, vertexBuffer);
        glVertexPointer(3, GL_FLOAT, 0, nullptr);
        gl.BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, cellElementBuffer);
        // No tile has this number, so it marks that no matrix is pushed yet.
        std::size_t placed = tileScratch.size();
        for (const FoggedDraw& draw : foggedScratchDraws) {
            // Successive draws of the same tile share one matrix; a change of tile pops the old
            // before placing the new.
            if (draw.tile != placed) {
                if (placed != tileScratch.size())
                    glPopMatrix();
                place(tileScratch[draw.tile]);
                placed = draw.tile;
            }
            drawRange(draw.run.lowest, draw.run.highest, draw.run.count, draw.run.first);
            ++frame.drawCalls;
            frame.quads += draw.run.count / GroundGrid::VerticesPerCell;
        }
        // The list was not empty, so exactly one matrix is still pushed.
        glPopMatrix();
        gl.BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
        gl.BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        if (texturing)
            glEnable(GL_TEXTURE_2D);
        glEnable(GL_ALPHA_TEST);
        glColor4f(1, 1, 1, colour[3]);
    }
    glCullFace(GL_BACK);
}

// Marks the band's chunks whose enclosing box would not show a single sample past the terrain
// drawn so far. It groups chunks into boxes, draws the boxes without writing colour or depth,
// reads the counts and copies each answer to the chunks of its box. queries must not be null.
void Ground::hideOccluded(unsigned band, const float modelview[16])
{
    // One query for each block of QueryBlock by QueryBlock chunks of a tile:
    // a software rasteriser pays for every query across the whole frame.
    constexpr unsigned QueryBlock = 4;
    Queries& q = *queries;
    q.asked.clear();
    q.group.clear();
    q.boxes.clear();
    // Rounded up, so 10 chunk columns give 3 blocks, the last one only partly filled.
    const unsigned blockColumns = (chunkLayout.chunkColumns + QueryBlock - 1) / QueryBlock;
    const unsigned blockRows = (chunkLayout.chunkRows + QueryBlock - 1) / QueryBlock;
    q.slot.assign(std::size_t(blockColumns) * blockRows, -1);
    std::size_t k = 0;
    while (k < seenScratch.size()) {
        const unsigned t = seenScratch[k].tile;
        const PlacedTile& tile = tileScratch[t];
        for (; k < seenScratch.size() && seenScratch[k].tile == t; ++k) {
            const SeenChunk& seen = seenScratch[k];
            if (seen.band != band)
                continue;
            // Chunk numbers run along the columns first. With 10 columns, chunk 57 is in row 5,
            // column 7, which is block row 1, block column 1: 1 * 3 + 1 = 4.
            const unsigned block = (seen.chunk / chunkLayout.chunkColumns) / QueryBlock * blockColumns +
                                   (seen.chunk % chunkLayout.chunkColumns) / QueryBlock;
            const GroundGrid::Box box =
                GroundGrid::Placed(chunkBoxes[seen.chunk], tile.dx, tile.dz, tile.sx, tile.sz);
            // The first chunk of a block opens its box and later ones only widen it, so the box
            // encloses just the band's chunks in view.
            if (q.slot[block] < 0) {
                q.slot[block] = int(q.boxes.size());
                q.boxes.push_back(box);
            } else {
                GroundGrid::Box& all = q.boxes[std::size_t(q.slot[block])];
                for (int a = 0; a < 3; ++a) {
                    all.min[a] = std::min(all.min[a], box.min[a]);
                    all.max[a] = std::max(all.max[a], box.max[a]);
                }
            }
            // asked and group run in parallel: which seen chunk, and which box answers for it.
            q.asked.push_back(unsigned(k));
            q.group.push_back(unsigned(q.slot[block]));
        }
        // Blocks of the next tile have the same numbers but lie elsewhere, so they need boxes of
        // their own.
        std::fill(q.slot.begin(), q.slot.end(), -1);
    }
    if (q.boxes.empty())
        return;
    q.reserve(q.boxes.size());

    const GLboolean texturing = glIsEnabled(GL_TEXTURE_2D), culled = glIsEnabled(GL_CULL_FACE);
    const GLboolean normals = glIsEnabled(GL_NORMAL_ARRAY), texCoords = glIsEnabled(GL_TEXTURE_COORD_ARRAY);
    GLboolean colourMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE}, depthMask = GL_TRUE;
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    // The boxes exist only to be counted, so they must leave neither colour nor depth behind.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_FALSE);
    glDisable(GL_TEXTURE_2D);
    // The boxes' faces are counted from either side, whichever face the caller culls.
    glDisable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    // corners and faces lie in client memory, and with a buffer bound their addresses would be
    // taken as offsets.
    Gra::GL().BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    Gra::GL().BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);

    // Twelve triangles over eight corners, numbered by bits: 4 for the maximum x, 2 for the
    // maximum y, 1 for the maximum z. Corner 5 is thus (max, min, max).
    static const GLubyte faces[36] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                      2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    float corners[24];
    // Set once: client arrays are read at each draw call, so refilling corners is enough for the
    // next box.
    glVertexPointer(3, GL_FLOAT, 0, corners);
    q.hidden.assign(q.boxes.size(), 0);
    for (std::size_t n = 0; n < q.boxes.size(); ++n) {
        // A copy, so the widening does not change the stored box. It is already placed in the
        // terrain's coordinates and needs no tile matrix.
        GroundGrid::Box box = q.boxes[n];
        // Widened by a part of its depth, so that the rounding of depth far
        // off never lets the box seem hidden where the chunk is not.
        double nearest = 0, furthest = 0;
        depthRange(modelview, box, nearest, furthest);
        // At a furthest depth of 1000 the box grows by 2.5 on each side, and it is asked about
        // only if its nearest depth is above 15.
        const double grow = 0.002 * std::max(0.0, furthest) + 0.5;
        // A box that reaches the eye's surroundings tells nothing (the near
        // plane would cut its faces away): it is not asked about.
        if (!(nearest - 2 * grow > 10.0))
            continue;
        q.hidden[n] = 2; // asked
        for (int a = 0; a < 3; ++a)
            box.min[a] -= float(grow), box.max[a] += float(grow);
        for (int v = 0; v < 8; ++v) {
            corners[3 * v] = (v & 4) ? box.max[0] : box.min[0];
            corners[3 * v + 1] = (v & 2) ? box.max[1] : box.min[1];
            corners[3 * v + 2] = (v & 1) ? box.max[2] : box.min[2];
        }
        q.begin(GL_SAMPLES_PASSED_ARB, q.names[n]);
        glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_BYTE, faces);
        q.end(GL_SAMPLES_PASSED_ARB);
    }
    // Reading a result waits until it is ready, so it starts only after the last query has been
    // issued.
    for (std::size_t n = 0; n < q.boxes.size(); ++n) {
        // A box that was not asked about keeps the 1 and so counts as seen.
        GLuint samples = 1;
        if (q.hidden[n] == 2)
            q.result(q.names[n], GL_QUERY_RESULT_ARB, &samples);
        q.hidden[n] = samples == 0;
    }
    // A box answers for its whole group: one visible sample keeps each of its chunks.
    for (std::size_t n = 0; n < q.asked.size(); ++n)
        seenScratch[q.asked[n]].hidden = q.hidden[q.group[n]] != 0;

    glColorMask(colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
    glDepthMask(depthMask);
    if (texturing)
        glEnable(GL_TEXTURE_2D);
    if (culled)
        glEnable(GL_CULL_FACE);
    if (normals)
        glEnableClientState(GL_NORMAL_ARRAY);
    if (texCoords)
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // Switched on whatever it was before, as drawTile does too.
    glEnable(GL_ALPHA_TEST);
}

} // namespace Game
