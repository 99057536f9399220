// The culled frames: only the chunks in the view, nearest tiles first, those
// wholly in fog drawn once in its colour and skipped where the occlusion
// queries find them hidden.
#include "world/GroundInternal.h"

#include <algorithm>
#include <cmath>

using namespace Game::GroundGL;

namespace Game {

namespace {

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
    return (function == GL_GREATER || function == GL_GEQUAL) && alpha >= reference + 0.01f;
}

// The textured chunks draw first, in band 0; then the chunks wholly in fog,
// in band 1, where the first band left them a chance to be seen.
constexpr unsigned BandCount = 2;

// The eye-plane depth of the box's nearest and furthest corners.
void depthRange(const float modelview[16], const GroundGrid::Box& box, double& nearest, double& furthest)
{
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
    if (!alphaTest && glIsEnabled(GL_FOG)) {
        GLint mode = 0, source = 0;
        GLfloat start = 0, end = 0;
        glGetIntegerv(GL_FOG_MODE, &mode);
        glGetIntegerv(GL_FOG_COORDINATE_SOURCE, &source);
        glGetFloatv(GL_FOG_START, &start);
        glGetFloatv(GL_FOG_END, &end);
        glGetFloatv(GL_FOG_COLOR, fogColour);
        if (mode == GL_LINEAR && source == GL_FRAGMENT_DEPTH && std::isfinite(start) && std::isfinite(end) &&
            end > start && end > 0) {
            fogShortcut = true;
            fogged = GroundGrid::DepthAtLeast(modelview, 1.01 * double(end) + 1.0);
        }
    }

    // A chunk whose every fragment fails the depth test against the terrain
    // drawn before it changes nothing: with an opaque terrain and a depth
    // test that keeps the nearer fragment, a box around it tells.
    GLint depthFunction = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunction);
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
            tile.distance = float(nearest);
            tileScratch.push_back(tile);
        }
    std::stable_sort(tileScratch.begin(), tileScratch.end(),
                     [](const PlacedTile& a, const PlacedTile& b) { return a.distance < b.distance; });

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
            seen.fogged = fogShortcut && GroundGrid::WhollyInside(fogged, box);
            seen.band = seen.fogged ? 1 : 0;
            anyInBand[seen.band] = true;
            seenScratch.push_back(seen);
            any = true;
        }
        frame.tiles += any;
    }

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
        if (band > 0 && occlusion)
            hideOccluded(band, modelview);
        // The textured chunks of the band, tile by tile.
        foggedScratchDraws.clear();
        std::size_t k = 0;
        while (k < seenScratch.size()) {
            const unsigned t = seenScratch[k].tile;
            std::fill(visibleScratch.begin(), visibleScratch.end(), 0);
            std::fill(foggedScratch.begin(), foggedScratch.end(), 0);
            bool textured = false, inFog = false;
            for (; k < seenScratch.size() && seenScratch[k].tile == t; ++k) {
                const SeenChunk& seen = seenScratch[k];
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
                GroundGrid::CollectRuns(cellChunks, foggedScratch, runScratch);
                for (const GroundGrid::Run& run : runScratch)
                    foggedScratchDraws.push_back(FoggedDraw{t, run});
            }
        }
        if (foggedScratchDraws.empty())
            continue;
        Gra::GLContext& gl = Gra::GL();
        const GLboolean texturing = glIsEnabled(GL_TEXTURE_2D);
        glDisable(GL_ALPHA_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        const PositionsOnly arrays;
        // The fog colour twice over: fog at its end mixes it with itself.
        glColor4f(fogColour[0], fogColour[1], fogColour[2], colour[3]);
        gl.BindBufferARB(GL_ARRAY_BUFFER_ARB, vertexBuffer);
        glVertexPointer(3, GL_FLOAT, 0, nullptr);
        gl.BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, cellElementBuffer);
        std::size_t placed = tileScratch.size();
        for (const FoggedDraw& draw : foggedScratchDraws) {
            if (draw.tile != placed) {
                if (placed != tileScratch.size())
                    glPopMatrix();
                place(tileScratch[draw.tile]);
                placed = draw.tile;
            }
            drawRange(draw.run.lowest, draw.run.highest, draw.run.count, draw.run.first, frame);
        }
        glPopMatrix();
        gl.BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
        gl.BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        if (texturing)
            glEnable(GL_TEXTURE_2D);
        glEnable(GL_ALPHA_TEST);
        glColor4f(1, 1, 1, colour[3]);
    }
    glCullFace(GL_BACK);
    flushLastPiece(frame);
}

void Ground::hideOccluded(unsigned band, const float modelview[16])
{
    // One query for each block of QueryBlock by QueryBlock chunks of a tile:
    // a software rasteriser pays for every query across the whole frame.
    constexpr unsigned QueryBlock = 4;
    Queries& q = *queries;
    q.asked.clear();
    q.group.clear();
    q.boxes.clear();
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
            const unsigned block = (seen.chunk / chunkLayout.chunkColumns) / QueryBlock * blockColumns +
                                   (seen.chunk % chunkLayout.chunkColumns) / QueryBlock;
            const GroundGrid::Box box =
                GroundGrid::Placed(chunkBoxes[seen.chunk], tile.dx, tile.dz, tile.sx, tile.sz);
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
            q.asked.push_back(unsigned(k));
            q.group.push_back(unsigned(q.slot[block]));
        }
        std::fill(q.slot.begin(), q.slot.end(), -1);
    }
    if (q.boxes.empty())
        return;
    q.reserve(q.boxes.size());

    const GLboolean texturing = glIsEnabled(GL_TEXTURE_2D), culled = glIsEnabled(GL_CULL_FACE);
    GLboolean colourMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE}, depthMask = GL_TRUE;
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_FALSE);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
    const PositionsOnly arrays;
    Gra::GL().BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    Gra::GL().BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);

    static const GLubyte faces[36] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                      2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    float corners[24];
    glVertexPointer(3, GL_FLOAT, 0, corners);
    q.hidden.assign(q.boxes.size(), 0);
    for (std::size_t n = 0; n < q.boxes.size(); ++n) {
        GroundGrid::Box box = q.boxes[n];
        // Widened by a part of its depth, so that the rounding of depth far
        // off never lets the box seem hidden where the chunk is not.
        double nearest = 0, furthest = 0;
        depthRange(modelview, box, nearest, furthest);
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
    // Not left pointing at this function's own corners once they are gone.
    Gra::GL().BindBufferARB(GL_ARRAY_BUFFER_ARB, vertexBuffer);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    Gra::GL().BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    for (std::size_t n = 0; n < q.boxes.size(); ++n) {
        GLuint samples = 1;
        if (q.hidden[n] == 2)
            q.result(q.names[n], GL_QUERY_RESULT_ARB, &samples);
        q.hidden[n] = samples == 0;
    }
    for (std::size_t n = 0; n < q.asked.size(); ++n)
        seenScratch[q.asked[n]].hidden = q.hidden[q.group[n]] != 0;

    glColorMask(colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
    glDepthMask(depthMask);
    if (texturing)
        glEnable(GL_TEXTURE_2D);
    if (culled)
        glEnable(GL_CULL_FACE);
    glEnable(GL_ALPHA_TEST);
}

} // namespace Game
