// One tile of the terrain, and the tiles around the eye drawn whole.
#include "world/GroundInternal.h"

using namespace Game::GroundGL;

namespace Game {

// Solid surfaces go first, the base mesh and then the layers over it, and the blended layer edges
// follow in a second loop, so an edge mixes with ground already drawn. With alphaTest false the
// test is off from the start, yet it is on again at exit either way.
void Ground::drawTile(const std::vector<char>* visible, DrawCount& counted, bool alphaTest)
{
    Gra::GLContext& gl = Gra::GL();
    if (!alphaTest)
        glDisable(GL_ALPHA_TEST);
    glColor3f(1, 1, 1);
    Gra::BindVertexArrays(vertexBuffer, texCoordBuffer, normalBuffer);
    glBindTexture(GL_TEXTURE_2D, texture);
    drawElements(baseElementBuffer, baseIndexCount, baseLowestIndex, baseHighestIndex, baseChunks, visible,
                 runScratch, counted);
    for (Layer& layer : layers)
        layer.render(visible, runScratch, counted);

    // Blending replaces the alpha test here, since the test could drop the faint fragments that
    // make an edge fade out.
    glEnable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    Layer::setEdgeState();
    for (Layer& layer : layers)
        layer.renderEdges(visible, runScratch, counted);
    // A colour array left enabled would tint or misread later draws that supply no colours.
    glDisableClientState(GL_COLOR_ARRAY);
    gl.BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    glEnable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
    gl.BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}

void Ground::render()
{
    if (!graphicsBuilt)
        return;
    DrawCount counted;
    drawTile(nullptr, counted);
}

void Ground::render(const Math::Vector& eye, float viewDistance)
{
    // Reset before the early return, so a frame without graphics reports fresh statistics and not
    // those of the frame before.
    frame = FrameStatistics();
    if (!graphicsBuilt)
        return;
    const GroundGrid::TileRange across = GroundGrid::Tiles(eye.x, originOffset.x, viewDistance, tileSize.x,
                                                           GroundGrid::TileCap(chunkLayout.chunkColumns));
    const GroundGrid::TileRange along = GroundGrid::Tiles(eye.z, originOffset.z, viewDistance, tileSize.z,
                                                          GroundGrid::TileCap(chunkLayout.chunkRows));
    if (culling) {
        renderCulled(across, along);
        return;
    }
    const bool mirror = repeatMode == 1;
    for (long i = across.first; i <= across.last; ++i)
        for (long j = along.first; j <= along.last; ++j) {
            const float sx = mirror ? mirrorScale(float(i)) : 1.0f, sz = mirror ? mirrorScale(float(j)) : 1.0f;
            glPushMatrix();
            // The translation is issued before the scale, so a vertex is mirrored about the tile's
            // own origin first and then moved into place.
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
    // The last mirrored tile may have left GL_FRONT set.
    glCullFace(GL_BACK);
    flushLastPiece(frame);
}

} // namespace Game
