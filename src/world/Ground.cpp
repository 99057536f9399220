// The terrain read from its landscape element and pictures: the grid, its
// layers and cells, and what the terrain holds until it goes.
#include "world/GroundInternal.h"

#include "core/Error.h"
#include "gra/Renderer.h"
#include "gra/Texture.h"
#include "os/Path.h"
#include "physic/Newton.h"
#include "res/Image.h"
#include "world/World.h"
#include "xml/AttributeArray.h"
#include "xml/Element.h"
#include "xml/ElementArray.h"

using namespace Game::GroundGL;

namespace Game {

namespace {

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

Math::Vector readVector(XML::Element* element, const wchar_t* child, float fallback)
{
    // The fallback stands in for each coordinate on its own: the callers pass 1 for scale and 0
    // for origin.
    const XML::AttributeArray& a = firstChild(element, child)->Attribs();
    return Math::Vector(a.Float(L"x", fallback), a.Float(L"y", fallback), a.Float(L"z", fallback), 1);
}

} // namespace

// ---- Layer -------------------------------------------------------------------

Ground::Layer::Layer(OS::Path* mapFile, XML::Element& element, World* world, unsigned index_) : index(index_)
{
    if (element.Name() != L"layer")
        throw VT_ERROR("Not a layer element");
    std::unique_ptr<OS::Path> texturePath = fileOf(mapFile, &element, L"texture", L"src");
    texture = world->GetRenderer()->GetTexture(texturePath.get())->name;
    // OpenGL never gives out 0 as the name of a generated texture, so 0 stands for none.
    if (texture == 0)
        throw VT_ERROR("Layer has no texture");
    const XML::AttributeArray& range = firstChild(&element, L"colorrange")->Attribs();
    // Only the low eight bits count: 256 is read as 0 and -1 as 255.
    min = static_cast<unsigned char>(range.Int(L"min", 0) & 0xff);
    max = static_cast<unsigned char>(range.Int(L"max", 255) & 0xff);
    fur = firstChild(&element, L"effects")->Attribs().Bool(L"fur", false);
}

// ---- Ground ------------------------------------------------------------------

Ground::Ground(World* world_, OS::Path* mapFile, XML::Element* landscape) : world(world_)
{
    // Set before the checks so that their errors carry the map's name, which is why a null mapFile
    // has to be handled here already.
    ScopedErrorPrefix prefix("Loading map file %s - landscape", mapFile != nullptr ? mapFile->CString() : "");
    if (world == nullptr || world->GetRenderer() == nullptr)
        throw VT_ERROR("The terrain needs a world with a renderer");
    if (mapFile == nullptr || landscape == nullptr)
        throw VT_ERROR("The terrain needs a map file and its landscape element");
    Gra::Renderer* renderer = world->GetRenderer();

    std::unique_ptr<OS::Path> terrainPath = fileOf(mapFile, landscape, L"images", L"terrain");
    std::unique_ptr<OS::Path> heightPath = fileOf(mapFile, landscape, L"images", L"height");

    const int mode = landscape->Attribs().Enum(L"repeatMode", L"repeat", L"mirror", nullptr);
    // Must come before the cast, which would turn -1 into a huge unsigned mode.
    if (mode < 0)
        throw VT_ERROR("Invalid landscape repeat mode");
    repeatMode = unsigned(mode);

    Res::Image terrainMap(terrainPath->CString());
    Res::Image heightMap(heightPath->CString());
    // The checks run before buildGrid, which takes the width as the count of points along both
    // sides.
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
        // A layer's index is one more than its place in layers: the first layer gets 1.
        layers.emplace_back(mapFile, *layerElements.Get(k), world, k + 1);
    }
    // layers.size() means that no layer has fur. Of several, the last wins: with fur on layers 0
    // and 2, furLayer ends as 2.
    furLayer = layers.size();
    for (std::size_t k = 0; k < layers.size(); ++k)
        if (layers[k].fur)
            furLayer = k;

    if (texture == 0)
        throw VT_ERROR("Keine Basistextur angegeben");

    buildGrid(heightMap, terrainMap, scale, origin);
    setUpFur();
    // There is no physics body yet, and the destructor tells by this null that it has none to
    // destroy.
    body = nullptr;
}

// Fills a LoadingInformation with points, normals and cells and hands it to the member only when
// complete, so an exception on the way leaves the member untouched.
void Ground::buildGrid(Res::Image& heightMap, Res::Image& terrainMap, const Math::Vector& scale,
                       const Math::Vector& origin)
{
    const unsigned n = heightMap.width;
    const float extent = float(n - 1);
    // origin.x and origin.z are fractions of the terrain's extent, while origin.y is in height
    // units before scaling. With n = 5, scale.x = 2 and origin.x = 0.5 the tile is 8 wide, the
    // offset 4, and x runs from -4 to 4.
    originOffset = Math::Vector(extent * scale.x * origin.x, origin.y * scale.y, extent * scale.z * origin.z, 1);
    tileSize = Math::Vector(extent * scale.x, 0, extent * scale.z, 1);

    auto info = std::make_unique<LoadingInformation>();
    info->rows = info->columns = n - 1;
    info->vertexCount = n * n;
    info->positions.resize(std::size_t(3) * n * n);
    info->normals.resize(std::size_t(3) * n * n);
    info->texCoords.resize(std::size_t(2) * n * n);

    std::vector<GroundGrid::LayerRange> ranges;
    for (const Layer& layer : layers)
        ranges.push_back(GroundGrid::LayerRange{layer.min, layer.max});
    std::vector<unsigned> layerIndexes(std::size_t(n) * n);

    for (unsigned i = 0; i < n; ++i)
        for (unsigned j = 0; j < n; ++j) {
            // i runs along x and j along z. Point k owns three floats from 3 * k in positions and
            // normals, and two from 2 * k in texCoords.
            const std::size_t k = std::size_t(i) * n + j;
            unsigned char red, b, g, a;
            // Only red carries the height; the other channels are scratch that the terrain map's
            // read below overwrites.
            heightMap.GetPixel(i, j, red, b, g, a);
            float* p = &info->positions[3 * k];
            p[0] = scale.x * float(i) - originOffset.x;
            p[1] = GroundGrid::Height(red, scale.y, originOffset.y);
            p[2] = scale.z * float(j) - originOffset.z;
            // Texture coordinates count grid steps, not 0 to 1, so they grow by one per cell.
            info->texCoords[2 * k] = float(i);
            info->texCoords[2 * k + 1] = float(j);
            unsigned char t;
            terrainMap.GetPixel(i, j, t, b, g, a);
            layerIndexes[k] = GroundGrid::LayerIndex(t, ranges);
        }

    // Needs every position in place, and must run before the cells copy the normals.
    calculateNormals(info->positions.data(), info->normals.data(), n, n);

    info->cells.resize(std::size_t(n - 1) * (n - 1));
    for (unsigned i = 0; i + 1 < n; ++i)
        for (unsigned j = 0; j + 1 < n; ++j) {
            Quad& quad = info->cells[std::size_t(i) * (n - 1) + j];
            // Corner order is (i, j), (i, j + 1), (i + 1, j), (i + 1, j + 1). With n = 5, i = 1
            // and j = 2 these are points 7, 8, 12 and 13, while the cell itself is number 1 * 4 +
            // 2 = 6, as a side has one cell fewer than points.
            const std::size_t corners[4] = {std::size_t(i) * n + j, std::size_t(i) * n + j + 1,
                                            std::size_t(i + 1) * n + j, std::size_t(i + 1) * n + j + 1};
            for (int c = 0; c < 4; ++c) {
                const float* p = &info->positions[3 * corners[c]];
                const float* nn = &info->normals[3 * corners[c]];
                quad.positions[c] = Math::Vector(p[0], p[1], p[2], 1);
                quad.normals[c] = Math::Vector(nn[0], nn[1], nn[2], 1);
                quad.layers[c] = layerIndexes[corners[c]];
            }
        }

    // Without physics that part of loading counts as done from the start.
    info->physicsDone = !world->HasPhysics();
    loadingInformation = std::move(info);
}

Ground::~Ground()
{
    deleteBuffers();
    if (body != nullptr) {
        // Cleared first, so whatever Newton calls while destroying the body finds null instead of
        // a terrain half taken apart.
        NewtonBodySetUserData(body, nullptr);
        NewtonDestroyBody(NewtonBodyGetWorld(body), body);
        body = nullptr;
    }
    Gra::Renderer* renderer = world->GetRenderer();
    // Another terrain may have been set since, and that one must stay.
    if (renderer != nullptr && renderer->ground == this)
        renderer->setGround(nullptr);
    layers.clear();
}

// Leaves the base and layer textures alone, since their names came from the renderer's GetTexture.
void Ground::deleteBuffers()
{
    queries.reset();
    deleteBuffer(baseElementBuffer);
    deleteBuffer(cellElementBuffer);
    deleteBuffer(normalBuffer);
    deleteBuffer(texCoordBuffer);
    deleteBuffer(vertexBuffer);
}

} // namespace Game
