/*
 * Renders a model file to a 512 by 512 picture in software. The triangles of all meshes are
 * gathered into one list with their offsets applied, turned into view space, scaled to fit, and
 * then rasterised one by one against a depth buffer. The view is orthographic and looks along -z,
 * so a larger z is nearer.
 */
#include "Preview.h"

#include "Canvas.h"
#include "Geometry.h"

#include "os/Path.h"
#include "res/Image.h"
#include "res/VTLMFile.h"
#include "res/VTLMXMLFile.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace ContentGen {

// A textured, lit, depth-buffered picture of a model seen from (yaw, pitch),
// for checking the content by eye without the game.
void previewModel(const std::string& modelPath, const std::string& out, float yaw, float pitch)
{
    OS::Path path(modelPath.c_str());
    std::unique_ptr<Res::VTLMFile> model;
    if (modelPath.size() > 9 && modelPath.substr(modelPath.size() - 9) == ".vtlmprep")
        model.reset(new Res::VTLMXMLFile(&path));
    else
        model.reset(new Res::VTLMFile(&path));

    struct Tri {
        V3 p[3];
        float s[3], t[3];
        V3 n;
        const Res::Image* tex;
    };
    // Owns the images, one for each path, while Tri::tex only borrows them, so the map must
    // outlive tris. A failed load stays as a null entry: it is not tried again, and its triangles
    // are drawn in plain grey.
    std::map<std::string, std::unique_ptr<Res::Image>> textures;
    std::vector<Tri> tris;
    std::map<const Res::VTLMMesh*, V3> offset;
    for (const Res::VTLMMesh* mesh : model->meshes) {
        V3 o{mesh->matrix(3, 0), mesh->matrix(3, 1), mesh->matrix(3, 2)};
        // Offsets add up down the hierarchy, so a parent must come before its children in
        // model->meshes; otherwise the lookup creates a fresh entry instead of finding the
        // parent's position.
        if (mesh->parent)
            o = o + offset[mesh->parent];
        offset[mesh] = o;
        for (const auto& g : mesh->groups) {
            std::string tp = g.texture ? g.texture->CString() : "";
            if (!textures.count(tp)) {
                try {
                    textures[tp].reset(new Res::Image(tp.c_str()));
                } catch (...) {
                    textures[tp] = nullptr;
                }
            }
            // Leftover indices are dropped: with indexCount = 7 the loop takes 0 and 3, and stops
            // at 6 because 8 is not below 7.
            for (unsigned i = 0; i + 2 < g.indexCount; i += 3) {
                Tri t;
                for (int k = 0; k < 3; ++k) {
                    unsigned v = g.indices[i + k];
                    t.p[k] = V3{mesh->positions[3 * v], mesh->positions[3 * v + 1], mesh->positions[3 * v + 2]} + o;
                    t.s[k] = mesh->texCoords[2 * v];
                    t.t[k] = mesh->texCoords[2 * v + 1];
                }
                t.n = normalise(cross(t.p[1] - t.p[0], t.p[2] - t.p[0]));
                t.tex = textures[tp].get();
                tris.push_back(t);
            }
        }
    }
    Xform view = then(rotateY(yaw), rotateX(pitch));
    // The box starts inside out so that the first point sets both ends. The points are overwritten
    // with their view-space positions, which is why the normal is worked out again when drawing.
    V3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    for (Tri& t : tris)
        for (V3& p : t.p) {
            p = view.point(p);
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
    const unsigned size = 512;
    // The longer side fills 90 percent of the picture: an extent of 10 gives 46.08 pixels per
    // unit. The floor of 1e-3 keeps the divisor above zero when the extent is zero or there are no
    // triangles.
    float scale = 0.9f * size / std::max({hi.x - lo.x, hi.y - lo.y, 1e-3f});
    float cx = (lo.x + hi.x) / 2, cy = (lo.y + hi.y) / 2;
    Canvas c(size, size);
    std::vector<float> depth(size * size, -1e30f);
    for (unsigned i = 0; i < size * size; ++i)
        c.at(i % size, i / size) = Colour(0.55f, 0.6f, 0.68f);
    V3 light = normalise({0.4f, 0.8f, 0.45f});
    for (const Tri& t : tris) {
        V3 n = normalise(cross(t.p[1] - t.p[0], t.p[2] - t.p[0]));
        if (n.z <= 0)
            continue;  // culled as the game culls: seen from +z
        float sx[3], sy[3];
        for (int k = 0; k < 3; ++k) {
            sx[k] = size / 2 + (t.p[k].x - cx) * scale;
            sy[k] = size / 2 - (t.p[k].y - cy) * scale;
        }
        int x0 = std::max(0, int(std::min({sx[0], sx[1], sx[2]})));
        int x1 = std::min(int(size) - 1, int(std::max({sx[0], sx[1], sx[2]})) + 1);
        int y0 = std::max(0, int(std::min({sy[0], sy[1], sy[2]})));
        int y1 = std::min(int(size) - 1, int(std::max({sy[0], sy[1], sy[2]})) + 1);
        // Twice the signed area. Its sign matches that of the partial areas below, so weights
        // inside the triangle are positive for either winding; near zero it cannot serve as their
        // divisor.
        float area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
        if (std::fabs(area) < 1e-6f)
            continue;
        float shade = 0.35f + 0.65f * std::max(0.0f, dot(n, light));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                float px = x + 0.5f, py = y + 0.5f;
                float w0 = ((sx[1] - px) * (sy[2] - py) - (sx[2] - px) * (sy[1] - py)) / area;
                float w1 = ((sx[2] - px) * (sy[0] - py) - (sx[0] - px) * (sy[2] - py)) / area;
                float w2 = 1 - w0 - w1;
                if (w0 < 0 || w1 < 0 || w2 < 0)
                    continue;
                // Without perspective, depth and texture coordinates vary linearly across the
                // picture, so plain weights are exact.
                float z = w0 * t.p[0].z + w1 * t.p[1].z + w2 * t.p[2].z;
                if (z <= depth[y * size + x])
                    continue;
                Colour col(0.8f, 0.8f, 0.8f);
                if (t.tex) {
                    float s = w0 * t.s[0] + w1 * t.s[1] + w2 * t.s[2];
                    float tt = w0 * t.t[0] + w1 * t.t[1] + w2 * t.t[2];
                    // Repeats the texture, for negative coordinates too: -0.25 becomes 0.75. The
                    // min below catches a fraction that rounds up to 1.
                    s -= std::floor(s), tt -= std::floor(tt);
                    unsigned tx = std::min(unsigned(s * t.tex->width), t.tex->width - 1);
                    unsigned ty = std::min(unsigned(tt * t.tex->height), t.tex->height - 1);
                    const unsigned char* d = t.tex->data + 4 * (size_t(ty) * t.tex->width + tx);
                    // Skipped before the depth is written, so a cut-out texel does not hide what
                    // lies behind it. Alpha from 129 to 249 blends with what earlier triangles
                    // left in the pixel.
                    if (d[3] <= 128)
                        continue;  // the alpha test
                    Colour texel(d[0] / 255.0f, d[1] / 255.0f, d[2] / 255.0f);
                    col = d[3] < 250 ? mix(c.at(x, y), texel, d[3] / 255.0f) : texel;
                }
                depth[y * size + x] = z;
                c.at(x, y) = col * shade;
                c.at(x, y).a = 1;
            }
    }
    c.save(out);
}

} // namespace ContentGen
