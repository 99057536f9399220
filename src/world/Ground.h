// The map's terrain: a height-map grid repeated without end around the eye,
// plainly or mirrored, textured by layers the terrain map picks, with a
// static collision tree where physics runs.
#pragma once

#include "core/Math.h"
#include "gra/Drawable.h"
#include "gra/Mesh.h"
#include "gra/Renderer.h"
#include "world/GroundGrid.h"

#include <memory>
#include <vector>

struct NewtonBody;
struct NewtonCollision;
struct NewtonWorld;

namespace OS {
class Path;
}
namespace XML {
class Element;
}
namespace Gra {
class Effect;
}
namespace Res {
class Image;
}

namespace Game {

class World;

class Ground : public Gra::Mesh, public Gra::GroundDrawing {
public:
    using Quad = GroundGrid::Quad;
    using VBOMode = GroundGrid::VBOMode;
    static constexpr VBOMode AnyCorner = GroundGrid::AnyCorner;
    static constexpr VBOMode FullQuads = GroundGrid::FullQuads;
    static constexpr VBOMode EdgeQuads = GroundGrid::EdgeQuads;

    // What the physics and the graphics loading steps share; the later of the
    // two frees it.
    struct LoadingInformation {
        std::vector<Quad> cells;     // row by row, cell i * columns + j
        std::vector<float> positions; // three floats per grid point
        std::vector<float> normals;   // three floats per grid point
        std::vector<float> texCoords; // two floats per grid point
        unsigned rows = 0, columns = 0; // cells along each axis (N - 1)
        bool graphicsDone = false;
        bool physicsDone = false;
        unsigned vertexCount = 0; // N * N
    };

    // What the draws submit; unflushed counts the quads since the last
    // glFlush, which the draws give every few thousand quads.
    struct DrawCount {
        unsigned drawCalls = 0;
        unsigned long quads = 0;
        unsigned long unflushed = 0;
    };

    // One texture layer. It owns its buffers, so it moves but never copies.
    class Layer {
    public:
        // Reads one "layer" element; index is its 1-based place in the list.
        Layer(OS::Path* mapFile, XML::Element& element, World* world, unsigned index);
        ~Layer();
        Layer(Layer&& other) noexcept;
        Layer& operator=(Layer&& other) noexcept;
        Layer(const Layer&) = delete;
        Layer& operator=(const Layer&) = delete;

        // The cells whose lowest corner layer is this one, and the blended
        // quads over cells that it shares with lower layers.
        void loadVBOs(std::vector<Quad>& quads, unsigned cellsPerRow, unsigned rows);
        // Over the terrain's vertex arrays, bound by the caller.
        void render();
        void renderEdges();
        // Every chunk when visible is null, else only the chunks it marks,
        // in as few draws as they allow; counts what it submits.
        void render(const std::vector<char>* visible, std::vector<GroundGrid::Run>& scratch,
                    DrawCount& counted);
        void renderEdges(const std::vector<char>* visible, std::vector<GroundGrid::Run>& scratch,
                         DrawCount& counted);
        // Colour array on, alpha blending, depth function GL_LEQUAL.
        static void setEdgeState();

        unsigned char min = 0, max = 255;
        unsigned index = 0;
        unsigned texture = 0; // the renderer's, not owned
        unsigned elementBuffer = 0, indexCount = 0, lowestIndex = 0, highestIndex = 0;
        // The blended edges: cells listed as in the element buffer, drawn
        // over the terrain's vertex arrays with a colour per grid point.
        unsigned edgeElementBuffer = 0, edgeColourBuffer = 0, edgeQuadCount = 0, edgeLowestIndex = 0,
                 edgeHighestIndex = 0;
        bool fur = false;
        // Each chunk's piece of the element list and of the edge quads.
        std::vector<GroundGrid::Span> elementChunks, edgeChunks;

    private:
        void release();
    };

    // The fur shells over one layer, drawn in the transparent pass while the
    // "ground_fur" effect is supported and enabled.
    class FurLayer : public Gra::AlphaObject {
    public:
        FurLayer() = default;
        // Registers with the world's renderer as a transparent object.
        FurLayer(World* world, Ground* ground);
        ~FurLayer() override;
        FurLayer(const FurLayer&) = delete;
        FurLayer& operator=(const FurLayer&) = delete;

        void render() override;
        // Points at the terrain and registers with renderer.
        void attach(Ground* ground, Gra::Renderer* renderer);

        Ground* ground = nullptr;

    private:
        Gra::Renderer* registeredWith = nullptr;
    };

    // What the last render(eye, viewDistance) submitted: draws and quads,
    // opaque and blended, and the tiles not wholly culled.
    struct FrameStatistics : DrawCount {
        unsigned tiles = 0;
    };

    // Reads the landscape element and builds the grid; mapFile is the map's
    // data.xml, the base of the element's file names. The world must have
    // its renderer.
    Ground(World* world, OS::Path* mapFile, XML::Element* landscape);
    ~Ground() override;
    Ground(const Ground&) = delete;
    Ground& operator=(const Ground&) = delete;

    // The static collision tree in the world's physics world. Does nothing
    // without physics, a second time, or once the grid is gone.
    void loadPhysics();
    // The GL buffers; registers the terrain with the renderer. Does nothing
    // a second time or once the grid is gone.
    void loadGraphics();

    // Gra::Mesh: one tile in the current modelview matrix, every chunk.
    void render() override;
    // Gra::GroundDrawing: the tiles around the eye out to viewDistance.
    void render(const Math::Vector& eye, float viewDistance) override;

    // Whether render(eye, viewDistance) skips the chunks outside the view
    // frustum (on by default). The picture is the same either way.
    void setCulling(bool on) { culling = on; }
    bool getCulling() const { return culling; }
    const FrameStatistics& lastFrame() const { return frame; }

    static NewtonCollision* createNewtonCollision(std::vector<Quad>& quads, unsigned rows, unsigned columns,
                                                  NewtonWorld* world);
    // The cells of one layer index as a static element buffer. When chunks
    // is given it receives each chunk's piece of the list.
    static void makeElementVBOForTerrain(unsigned layer, std::vector<Quad>& quads, unsigned cellsPerRow,
                                         unsigned rows, unsigned& buffer, unsigned& count, unsigned& lowest,
                                         unsigned& highest, std::vector<GroundGrid::Span>* chunks = nullptr);
    // The quads a mode selects as static array buffers of their own
    // (colours only for EdgeQuads; otherwise colourBuffer is set to 0). The
    // layers' edges no longer use this: they share the terrain's vertices.
    static void makeVBOForTerrain(unsigned layer, VBOMode mode, std::vector<Quad>& quads, unsigned cellsPerRow,
                                  unsigned rows, unsigned& vertexBuffer, unsigned& normalBuffer,
                                  unsigned& colourBuffer, unsigned& texCoordBuffer, unsigned& quadCount,
                                  std::vector<GroundGrid::Span>* chunks = nullptr);

    // Read-outs for the world and for tests.
    unsigned GetRepeatMode() const { return repeatMode; }
    const Math::Vector& GetOriginOffset() const { return originOffset; }
    const Math::Vector& GetTileSize() const { return tileSize; }
    const std::vector<Layer>& GetLayers() const { return layers; }
    const LoadingInformation* GetLoadingInformation() const { return loadingInformation.get(); }
    NewtonBody* GetBody() const { return body; }
    unsigned GetBaseIndexCount() const { return baseIndexCount; }
    bool IsFurLayerAttached() const { return furLayerObject.ground != nullptr; }

private:
    void buildGrid(Res::Image& heightMap, Res::Image& terrainMap, const Math::Vector& scale,
                   const Math::Vector& origin);
    void setUpFur();
    // One tile: every chunk when visible is null, else the marked ones.
    // Without alphaTest the opaque passes draw with the alpha test off.
    void drawTile(const std::vector<char>* visible, DrawCount& counted, bool alphaTest = true);
    // The culled frame: the tiles nearest first, the chunks fog hides
    // wholly drawn last and once, in the fog colour alone.
    void renderCulled(const GroundGrid::TileRange& across, const GroundGrid::TileRange& along);
    void deleteBuffers();

    std::unique_ptr<LoadingInformation> loadingInformation;
    FurLayer furLayerObject;
    unsigned repeatMode = 0;
    unsigned baseElementBuffer = 0, baseIndexCount = 0, baseLowestIndex = 0, baseHighestIndex = 0;
    NewtonBody* body = nullptr;
    std::vector<Layer> layers;
    std::size_t furLayer = 0; // position in layers; layers.size() when none
    unsigned furTexture = 0;
    Math::Vector originOffset{0, 0, 0, 1};
    Math::Vector tileSize{0, 0, 0, 1};
    unsigned furProgram = 0, furFragmentShader = 0;
    int furHeightLocation = -1, furHeightLocationATI = -1, transparencyLocation = -1;
    Gra::Effect* furEffect = nullptr;
    World* world = nullptr;

    // The culled drawing: chunk bounds in the tile's own coordinates.
    GroundGrid::ChunkLayout chunkLayout{1, 1};
    std::vector<GroundGrid::Box> chunkBoxes;
    GroundGrid::Box tileBox;
    std::vector<GroundGrid::Span> baseChunks;
    bool graphicsBuilt = false;
    bool culling = true;
    FrameStatistics frame;
    std::vector<char> visibleScratch, foggedScratch;
    std::vector<GroundGrid::Run> runScratch;
    // Every cell once, chunk by chunk, for the chunks wholly in fog.
    unsigned cellElementBuffer = 0;
    std::vector<GroundGrid::Span> cellChunks;
    // Whether no texel of the base and layer textures is less than opaque,
    // so that the alpha test never discards a fragment of the opaque passes.
    bool opaqueTextures = false;
    struct PlacedTile {
        float dx, dz, sx, sz, distance;
    };
    // A chunk of a tile the frustum holds, and the pass it is drawn in:
    // band 0 textured, band 1 wholly in fog (after the occlusion queries).
    struct SeenChunk {
        unsigned tile, chunk, band;
        bool fogged, hidden;
    };
    struct FoggedDraw {
        std::size_t tile;
        GroundGrid::Run run;
    };
    std::vector<PlacedTile> tileScratch;
    std::vector<SeenChunk> seenScratch;
    std::vector<FoggedDraw> foggedScratchDraws;
    // Occlusion queries, when GL has them: the chunks wholly in fog are
    // drawn only where their boxes pass the depth test against the
    // textured terrain drawn before them.
    struct Queries;
    std::unique_ptr<Queries> queries;
    // Marks the seen chunks of the band whose boxes no sample of passes.
    void hideOccluded(unsigned band, const float modelview[16]);
};

} // namespace Game
