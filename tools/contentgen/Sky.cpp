/*
 * Paints five faces of a sky cube, without a bottom, for a named preset. makeSky fills a SkyStyle
 * and calls face once per side; face turns each pixel into a direction and skyColour gives its
 * colour. As the colour depends on the direction alone, neighbouring faces agree along their
 * shared edges.
 */
#include "Sky.h"

#include "Canvas.h"
#include "Noise.h"

#include <cmath>

namespace ContentGen {
namespace {

// makeSky fills this by position, so the order of the fields matters. The sun vector need not have
// unit length, since skyColour divides by it.
struct SkyStyle {
    Colour zenith, horizon, haze, sunColour, cloudLight, cloudShade;
    float sunX, sunY, sunZ;
    float cover;   // noise level above which clouds form
    float scale;   // cloud features per unit of the cloud plane
    uint32_t seed;
};

Colour skyColour(const SkyStyle& s, float x, float y, float z)
{
    float len = std::sqrt(x * x + y * y + z * z);
    x /= len, y /= len, z /= len;
    float sl = std::sqrt(s.sunX * s.sunX + s.sunY * s.sunY + s.sunZ * s.sunZ);
    float sunDot = (x * s.sunX + y * s.sunY + z * s.sunZ) / sl;
    // Below the horizon the box shows the fog colour, so distant terrain
    // fades into it.
    if (y < 0)
        return mix(s.haze, s.haze * 0.92f, clamp01(-y * 4));
    Colour c = mix(s.horizon, s.zenith, std::pow(clamp01(y), 0.55f));
    // At y = 0 this leaves pure haze, the colour the branch below the horizon starts from; from y
    // = 0.12 the gradient stands alone.
    c = mix(s.haze, c, smoothstep(0.0f, 0.12f, y));
    c = c + s.sunColour * (0.35f * std::pow(clamp01(sunDot), 8.0f));
    c = mix(c, Colour(1, 0.98f, 0.9f), smoothstep(0.9985f, 0.9993f, sunDot));
    // Projects the direction on a flat cloud plane overhead. x / y grows without limit towards the
    // horizon, so clouds start above 0.015 and density fades them in until y = 0.25.
    if (y > 0.015f) {
        float px = x / y * s.scale, pz = z / y * s.scale;
        float d = fbm2(px, pz, 6, 0, s.seed);
        float density = smoothstep(s.cover, s.cover + 0.18f, d) * smoothstep(0.015f, 0.25f, y);
        // The same noise a little to the side, so shading follows the cloud shapes.
        float shade = fbm2(px + 0.35f, pz + 0.35f, 4, 0, s.seed);
        Colour cloud = mix(s.cloudLight, s.cloudShade, smoothstep(s.cover, s.cover + 0.35f, shade));
        cloud = cloud + s.sunColour * (0.15f * std::pow(clamp01(sunDot), 4.0f));
        c = mix(c, cloud, density * 0.95f);
    }
    c.a = 1;
    return c;
}

void face(const SkyStyle& s, const std::string& path, int which)
{
    const unsigned size = 512;
    Canvas c(size, size);
    for (unsigned row = 0; row < size; ++row)
        for (unsigned col = 0; col < size; ++col) {
            // (s, t) as the sky box's vertices carry them; t = 1 is the top row.
            float u = (col + 0.5f) / size, t = 1 - (row + 0.5f) / size;
            float a = 2 * u - 1, b = 2 * t - 1;
            float x = 0, y = 0, z = 0;
            // Edges must meet: +x at a = 1 and +z at a = -1 both give (1, b, 1), and the top at b
            // = -1 gives (1, 1, a), the upper edge of +x.
            switch (which) {
            case 0: x = 1, y = b, z = a; break;    // +x
            case 1: x = -1, y = b, z = -a; break;  // -x
            case 2: x = -a, y = b, z = 1; break;   // +z
            case 3: x = a, y = b, z = -1; break;   // -z
            default: x = -b, y = 1, z = a; break;  // top, orientation -x
            }
            c.at(col, row) = skyColour(s, x, y, z);
        }
    c.save(path);
}

} // namespace

bool makeSky(const std::string& preset, const std::string& dir)
{
    SkyStyle s;
    if (preset == "clear") {
        s = {Colour(0.18f, 0.38f, 0.78f), Colour(0.58f, 0.74f, 0.92f), Colour(0.72f, 0.8f, 0.88f),
             Colour(1.0f, 0.85f, 0.6f), Colour(1.0f, 1.0f, 1.0f), Colour(0.68f, 0.72f, 0.8f),
             0.5f, 0.55f, 0.3f, 0.55f, 1.2f, 901u};
    } else if (preset == "dusk") {
        s = {Colour(0.14f, 0.18f, 0.4f), Colour(0.86f, 0.58f, 0.42f), Colour(0.62f, 0.55f, 0.55f),
             Colour(1.0f, 0.55f, 0.25f), Colour(0.95f, 0.75f, 0.65f), Colour(0.42f, 0.36f, 0.45f),
             -0.7f, 0.18f, -0.4f, 0.48f, 0.9f, 907u};
    } else {
        return false;
    }
    // The order must match the case numbers in face.
    const char* names[5] = {"sky_px.png", "sky_nx.png", "sky_pz.png", "sky_nz.png", "sky_py.png"};
    for (int i = 0; i < 5; ++i)
        face(s, dir + "/" + names[i], i);
    return true;
}

} // namespace ContentGen
