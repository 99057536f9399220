#include "Terrain.h"

#include "Canvas.h"
#include "Noise.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace ContentGen {
namespace {

struct Preset {
    unsigned n;           // grid side
    float spacing;        // metres between grid points (scale x and z)
    float metresPerRed;   // scale y / 255
    float padHeight;      // height of the flat centre, a whole number of red steps
    float padRadius, blendRadius;
    std::function<float(float x, float z, unsigned i, unsigned j)> height;
    std::function<unsigned(float x, float z, float h, float slope)> code;
};

Preset greenvale()
{
    Preset p;
    p.n = 257, p.spacing = 8, p.metresPerRed = 1, p.padHeight = 20, p.padRadius = 260, p.blendRadius = 420;
    p.height = [](float x, float z, unsigned, unsigned) {
        // Stretched, so that the valley has both sandy hollows and hills.
        float n = smoothstep(0.25f, 0.75f, fbm2(x / 520.0f + 3.1f, z / 520.0f - 1.7f, 6, 0, 311u));
        float ridges = 1 - std::fabs(2 * fbm2(x / 380.0f, z / 380.0f, 5, 0, 313u) - 1);
        float edge = smoothstep(350, 1000, std::max(std::fabs(x), std::fabs(z)));
        return -6 + 62 * n + edge * (40 + 150 * ridges * ridges);
    };
    p.code = [](float x, float z, float h, float slope) -> unsigned {
        if (std::fabs(x) < 170 && std::fabs(z) < 140)
            return PadLayer;
        float jitter = 14 * fbm2(x / 60.0f, z / 60.0f, 3, 0, 317u);
        if (h > 150 + jitter)
            return SnowLayer;
        if (slope > 0.55f)
            return RockLayer;
        if (h < 12 + jitter * 0.3f)
            return SandLayer;
        return BaseGround;
    };
    return p;
}

// Repeats seamlessly: its noise has the period of the grid.
Preset highlands()
{
    Preset p;
    p.n = 129, p.spacing = 12, p.metresPerRed = 2, p.padHeight = 100, p.padRadius = 160, p.blendRadius = 330;
    p.height = [](float, float, unsigned i, unsigned j) {
        float u = i / 128.0f * 4, v = j / 128.0f * 4;
        float n = fbm2(u, v, 6, 4, 421u);
        float ridges = 1 - std::fabs(2 * fbm2(u * 0.5f, v * 0.5f, 5, 2, 423u) - 1);
        return 30 + 150 * n + 300 * std::pow(ridges, 3.0f);
    };
    p.code = [](float x, float z, float h, float slope) -> unsigned {
        if (std::hypot(x, z) < 120)
            return PadLayer;
        // In grid units, with the grid's period, so the layers meet at the
        // seams of the repeated tile too.
        float gi = (x + 768) / 12 / 128 * 16, gj = (z + 768) / 12 / 128 * 16;
        float jitter = 30 * fbm2(gi, gj, 3, 16, 427u);
        if (h > 330 + jitter)
            return SnowLayer;
        if (slope > 0.7f)
            return RockLayer;
        if (h < 150 + jitter)
            return SandLayer;  // the grass layer of this map
        return BaseGround;
    };
    return p;
}

} // namespace

bool makeTerrain(const std::string& preset, const std::string& heightPath, const std::string& terrainPath)
{
    Preset p;
    if (preset == "greenvale")
        p = greenvale();
    else if (preset == "highlands")
        p = highlands();
    else
        return false;
    const unsigned n = p.n;
    const float half = (n - 1) * p.spacing * 0.5f;
    // Grid point (i, j) is picture row i from the bottom and column j; it
    // lies at x = spacing * i - half, z = spacing * j - half.
    std::vector<unsigned> red(n * n);
    std::vector<float> metres(n * n);
    for (unsigned i = 0; i < n; ++i)
        for (unsigned j = 0; j < n; ++j) {
            float x = p.spacing * i - half, z = p.spacing * j - half;
            float wild = p.height(x, z, i, j);
            float r = std::hypot(x, z);
            float h = p.padHeight + (wild - p.padHeight) * smoothstep(p.padRadius, p.blendRadius, r);
            unsigned value = (unsigned)std::clamp<long>(std::lround(h / p.metresPerRed), 0, 255);
            red[i * n + j] = value;
            metres[i * n + j] = value * p.metresPerRed;
        }
    Canvas height(n, n), terrain(n, n);
    for (unsigned i = 0; i < n; ++i)
        for (unsigned j = 0; j < n; ++j) {
            auto at = [&](int a, int b) {
                a = std::clamp(a, 0, int(n) - 1), b = std::clamp(b, 0, int(n) - 1);
                return metres[a * n + b];
            };
            float slope = std::max(std::fabs(at(i + 1, j) - at(i - 1, j)), std::fabs(at(i, j + 1) - at(i, j - 1))) /
                          (2 * p.spacing);
            float x = p.spacing * i - half, z = p.spacing * j - half;
            unsigned code = p.code(x, z, metres[i * n + j], slope);
            float hv = red[i * n + j] / 255.0f, cv = code / 255.0f;
            height.at(j, n - 1 - i) = Colour(hv, hv, hv, 1);
            terrain.at(j, n - 1 - i) = Colour(cv, cv * 0.5f, 1 - cv, 1);
        }
    height.save(heightPath);
    terrain.save(terrainPath);
    return true;
}

} // namespace ContentGen
