/*
 * Draws each picture from a function that maps (u, v) to a colour and saves it as an image.
 * makePicture finds the kind in the table behind kinds(), gives its size, sample count and shader
 * to the canvas-filling paint, then bleeds and saves the result. The shaders keep no state, so a
 * picture comes out the same on each run. Surfaces take their noise through tile, which gives fbm2
 * a period equal to its cell count. The other paint overload works inside the skin shaders.
 */
#include "Pictures.h"

#include "Canvas.h"
#include "Noise.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace ContentGen {
namespace {

using Shader = std::function<Colour(float u, float v)>;

// Paints every pixel from a function of (u, v) in [0, 1], v pointing up as
// texture coordinates do, averaging ss x ss samples in premultiplied form.
Canvas paint(unsigned w, unsigned h, int ss, const Shader& f)
{
    Canvas c(w, h);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < ss; ++sy)
                for (int sx = 0; sx < ss; ++sx) {
                    // Samples lie inside the pixel: with w = 128 and ss = 4 the first u is 0.125 /
                    // 128 and the last 127.875 / 128. Row 0 is the top, so v falls from 1 as y
                    // grows.
                    float u = (x + (sx + 0.5f) / ss) / w;
                    float v = 1.0f - (y + (sy + 0.5f) / ss) / h;
                    Colour s = f(u, v);
                    // Weighting by alpha keeps the black of clear samples out of edge colours: one
                    // opaque white sample among sixteen gives white with alpha 1/16, not dark
                    // grey.
                    r += s.r * s.a;
                    g += s.g * s.a;
                    b += s.b * s.a;
                    a += s.a;
                }
            float n = float(ss * ss);
            c.at(x, y) = a > 0 ? Colour(r / a, g / a, b / a, a / n) : Colour(0, 0, 0, 0);
        }
    return c;
}

const Colour clear(0, 0, 0, 0);

// Projects the point on the line through a and b and clamps t to the segment, so strokes drawn
// with a distance limit get round ends. The two ends must differ, because their squared distance
// is the divisor.
float segmentDistance(float px, float py, float ax, float ay, float bx, float by)
{
    float dx = bx - ax, dy = by - ay;
    float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Even-odd test along a ray towards larger x, so the winding of the points does not matter. An
// edge counts when just one end lies above y, which leaves out level edges and keeps yj - yi from
// being zero.
bool insidePolygon(float x, float y, const std::vector<std::pair<float, float>>& poly)
{
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        auto [xi, yi] = poly[i];
        auto [xj, yj] = poly[j];
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            in = !in;
    }
    return in;
}

// Distance inwards from the border of a rounded rectangle [0, w] x [0, h]
// whose corners have radius r; negative outside.
float roundedInset(float x, float y, float w, float h, float r)
{
    float fx = std::min(x, w - x), fy = std::min(y, h - y);
    float qx = fx - r, qy = fy - r;
    // In a corner square the hypot is the distance to the arc's centre. For w = h = 32 and r = 10,
    // (0, 0) gives 10 - 14.14 = -4.14, while (10, 0) counts as straight edge and gives 0.
    if (qx < 0 && qy < 0)
        return r - std::hypot(qx, qy);
    return std::min(fx, fy);
}

// ---- interface atlas ------------------------------------------------------

// The frame: a rounded box, the same seen from each of its four corners, so
// that the mirrored and upside-down uses of its quarters match.
Colour frameCell(float lx, float ly)
{
    // 32 units across the cell: one unit is one pixel of the 16-pixel corner.
    float d = roundedInset(lx * 32, ly * 32, 32, 32, 10) - 1;
    if (d < 0)
        return clear;
    if (d < 2)
        return Colour(0.72f, 0.82f, 0.96f, 1);
    if (d < 3)
        return Colour(0.04f, 0.06f, 0.12f, 0.95f);
    Colour inner(0.13f, 0.19f, 0.32f, 0.8f), fill(0.06f, 0.09f, 0.18f, 0.8f);
    return mix(inner, fill, smoothstep(3, 11, d));
}

Colour checkBoxCell(float lx, float ly)
{
    float d = roundedInset(lx, ly, 1, 1, 0.22f) - 0.06f;
    if (d < 0)
        return clear;
    if (d < 0.1f)
        return Colour(0.8f, 0.88f, 1.0f, 1);
    return Colour(0.05f, 0.08f, 0.16f, 0.85f);
}

// The tick's long stroke runs through the cell's centre, where the flat
// white texel of the atlas lies.
Colour tickCell(float lx, float ly)
{
    // At x = 0.5 the long stroke is at y = 0.32 + 0.14 / 0.44 * 0.566 = 0.5, and moving its ends
    // must keep that. In the atlas this point is (0.375, 0.125).
    float d = std::min(segmentDistance(lx, ly, 0.15f, 0.54f, 0.36f, 0.32f),
                       segmentDistance(lx, ly, 0.36f, 0.32f, 0.8f, 0.886f));
    if (d < 0.11f)
        return Colour(1, 1, 1, 1);
    return clear;
}

Colour arrowCell(float lx, float ly)
{
    if (insidePolygon(lx, ly, {{0.16f, 0.5f}, {0.8f, 0.86f}, {0.8f, 0.14f}}))
        return Colour(1, 1, 1, 1);
    return clear;
}

// Battery body of 32 by 16 pixels, the terminal on the left: the charge bar
// (x 6 to 28, y 4 to 13) and the mains and no-battery marks sit inside it.
Colour batteryCell(float lx, float ly)
{
    float x = lx * 32, y = ly * 16;
    Colour line(0.9f, 0.92f, 0.95f, 1);
    bool body = x >= 4 && x <= 31 && y >= 2 && y <= 15;
    bool hollow = x > 5.5f && x < 29.5f && y > 3.5f && y < 13.5f;
    if (body && !hollow)
        return line;
    if (x >= 1 && x < 4 && y >= 5.5f && y <= 10.5f)
        return line;
    return clear;
}

Colour mainsCell(float lx, float ly)
{
    if (insidePolygon(lx, ly, {{0.62f, 0.98f}, {0.18f, 0.44f}, {0.47f, 0.44f}, {0.34f, 0.02f},
                               {0.84f, 0.6f}, {0.54f, 0.6f}}))
        return Colour(1.0f, 0.86f, 0.2f, 1);
    return clear;
}

Colour noBatteryCell(float lx, float ly)
{
    float d = std::min(segmentDistance(lx, ly, 0.15f, 0.15f, 0.85f, 0.85f),
                       segmentDistance(lx, ly, 0.15f, 0.85f, 0.85f, 0.15f));
    if (d < 0.13f)
        return Colour(0.95f, 0.22f, 0.16f, 1);
    return clear;
}

// Picks a cell and rescales (u, v) to 0..1 within it. The order of the tests matters: the battery
// test does not exclude v >= 0.5 because the frame has already taken it. Areas without a cell,
// such as the right half above v = 0.25, stay clear.
Colour hud(float u, float v)
{
    if (u < 0.5f && v >= 0.5f)
        return frameCell(u / 0.5f, (v - 0.5f) / 0.5f);
    if (u < 0.5f && v >= 0.25f)
        return batteryCell(u / 0.5f, (v - 0.25f) / 0.25f);
    if (v < 0.25f) {
        if (u < 0.25f)
            return checkBoxCell(u / 0.25f, v / 0.25f);
        if (u < 0.5f)
            return tickCell((u - 0.25f) / 0.25f, v / 0.25f);
        if (u < 0.75f)
            return arrowCell((u - 0.5f) / 0.25f, v / 0.25f);
        if (v < 0.125f)
            return u < 0.875f ? mainsCell((u - 0.75f) / 0.125f, v / 0.125f)
                              : noBatteryCell((u - 0.875f) / 0.125f, v / 0.125f);
    }
    return clear;
}

// ---- splash screen ------------------------------------------------------

const char* glyph(char c)
{
    // Each glyph is 35 characters, five columns by seven rows from the top down, with '1' for a
    // filled block. A letter without a case gives nullptr, which titleAt treats as a blank.
    switch (c) {
    case 'V': return "10001100011000110001010100101000100";
    case 'O': return "01110100011000110001100011000101110";
    case 'R': return "11110100011000111110101001001010001";
    case 'T': return "11111001000010000100001000010000100";
    case 'E': return "11111100001000011110100001000011111";
    case 'L': return "10000100001000010000100001000011111";
    case 'I': return "01110001000010000100001000010001110";
    case 'A': return "01110100011000111111100011000110001";
    default: return nullptr;
    }
}

// Coverage of the title text at pixel position (x, y), y downwards.
bool titleAt(float x, float y, const char* text, float left, float top, float cell)
{
    float gx = (x - left) / cell, gy = (y - top) / cell;
    // A negative gx must go before the cast below, since int() rounds towards zero and would give
    // the first letter to points left of the text.
    if (gy < 0 || gy >= 7 || gx < 0)
        return false;
    // A letter takes six cells, five drawn and one gap. With left = 68 and cell = 8, x = 120 gives
    // gx = 6.5, so letter 1 and cx = 0.5, its first column.
    int letter = int(gx / 6);
    float cx = gx - letter * 6;
    if (letter >= int(std::char_traits<char>::length(text)) || cx >= 5)
        return false;
    const char* g = glyph(text[letter]);
    if (!g)
        return false;
    int col = int(cx), row = int(gy);
    if (g[row * 5 + col] != '1')
        return false;
    // Round the pixel blocks a little so the letters do not look like tiles.
    float fx = cx - col - 0.5f, fy = gy - row - 0.5f;
    return std::max(std::fabs(fx), std::fabs(fy)) < 0.5f || std::hypot(fx, fy) < 0.62f;
}

Colour splash(float u, float v)
{
    // Layers go from back to front and later ones cover earlier ones: sky, sun, ridges,
    // helicopter, title. x and y count pixels from the top left, while v still points up.
    float x = u * 512, y = (1 - v) * 512;
    // Dusk sky over a ridge line.
    Colour top(0.05f, 0.08f, 0.22f), middle(0.32f, 0.28f, 0.5f), horizon(0.98f, 0.6f, 0.32f);
    Colour c = v > 0.55f ? mix(middle, top, smoothstep(0.55f, 1.0f, v)) : mix(horizon, middle, smoothstep(0.3f, 0.55f, v));
    float sun = std::hypot(u - 0.7f, v - 0.34f);
    c = mix(c, Colour(1.0f, 0.9f, 0.6f), 0.9f * (1 - smoothstep(0.03f, 0.05f, sun)));
    c = c + Colour(0.3f, 0.15f, 0.05f) * (0.5f * (1 - smoothstep(0.0f, 0.3f, sun)));
    // The noise lies in 0 to 1, so the far ridge stays between 0.22 and 0.34 and the near one
    // between 0.12 and 0.20, and they cannot cross.
    float ridge = 0.22f + 0.12f * fbm2(u * 4, 0.5f, 5, 0, 7u);
    float ridgeNear = 0.12f + 0.08f * fbm2(u * 6 + 10, 3.5f, 5, 0, 11u);
    if (v < ridge)
        c = mix(Colour(0.2f, 0.14f, 0.25f), c, 0.25f);
    if (v < ridgeNear)
        c = Colour(0.07f, 0.05f, 0.1f) + Colour(0.05f, 0.03f, 0.02f) * fbm2(u * 40, v * 40, 3, 0, 5u);
    // A helicopter silhouette crossing the sun.
    Colour dark(0.04f, 0.03f, 0.06f);
    float hx = x - 350, hy = y - 300;
    bool heli = (hx * hx) / (48.0f * 48) + (hy * hy) / (20.0f * 20) < 1;
    heli = heli || (hx > -120 && hx < -30 && std::fabs(hy + 4 + (hx + 30) * 0.05f) < 5);
    heli = heli || std::hypot(hx + 118, hy + 12) < 10;
    heli = heli || (std::fabs(hy + 28) < 2.2f && std::fabs(hx) < 110);
    heli = heli || (std::fabs(hx) < 4 && hy < -18 && hy > -30);
    heli = heli || (std::fabs(hy - 28) < 2.5f && std::fabs(hx) < 44);
    heli = heli || ((std::fabs(hx - 22) < 2 || std::fabs(hx + 22) < 2) && hy > 16 && hy < 28);
    if (heli)
        c = dark;
    // The title with a dark outline and a soft glow.
    const char* title = "VORTELIA";
    // The 8 is the number of letters in the title and must follow it. Eight letters of six cells,
    // less the last gap, make 47 cells or 376 pixels, so left = (512 - 376) / 2 = 68.
    float cell = 8, left = (512 - (8 * 6 - 1) * cell) / 2, topY = 96;
    if (titleAt(x, y, title, left, topY, cell)) {
        float t = (y - topY) / (7 * cell);
        return mix(Colour(1.0f, 0.97f, 0.85f), Colour(0.95f, 0.7f, 0.25f), t);
    }
    bool outline = false;
    // Points inside the letters have already returned. The others look 2.5 pixels away in eight
    // directions, a quarter of pi apart, and stop at the first hit.
    for (int k = 0; k < 8 && !outline; ++k) {
        float a = k * 0.785398f;
        outline = titleAt(x + 2.5f * std::cos(a), y + 2.5f * std::sin(a), title, left, topY, cell);
    }
    if (outline)
        return Colour(0.1f, 0.05f, 0.02f);
    return c;
}

// ---- carousel floor -------------------------------------------------------

Colour mirrorFloor(float u, float v)
{
    // r is 1 at the middle of each side and about 1.41 in the corners, so an alpha that fades out
    // at r = 1 turns the square into a soft-edged disc.
    float r = std::hypot(u - 0.5f, v - 0.5f) * 2;
    // Tiles with light joints; translucent enough that the mirrored model
    // below shows through.
    float joint = std::max(std::fabs(std::fmod(u * 10, 1.0f) - 0.5f), std::fabs(std::fmod(v * 10, 1.0f) - 0.5f));
    Colour c(0.42f, 0.5f, 0.6f);
    if (joint > 0.46f)
        c = Colour(0.78f, 0.85f, 0.92f);
    c.a = 0.7f * (1 - smoothstep(0.45f, 1.0f, r));
    return c;
}

// ---- tiling surfaces ------------------------------------------------------

// Eight noise cells per texture, repeating with the texture.
float tile(float u, float v, int octaves, uint32_t seed, float cells = 8)
{
    // cells must be a whole number: the period is its integer part, and the noise has to meet
    // itself at u = 1. With 8 cells, lattice point 8 wraps to 0, and fbm2 doubles the period along
    // with the frequency.
    return fbm2(u * cells, v * cells, octaves, int32_t(cells), seed);
}

Colour grass(float u, float v)
{
    float n = tile(u, v, 5, 21);
    float blades = tile(u, v, 3, 22, 64);
    Colour c = mix(Colour(0.16f, 0.32f, 0.09f), Colour(0.34f, 0.52f, 0.17f), n);
    return mix(c, Colour(0.1f, 0.22f, 0.06f), 0.5f * smoothstep(0.55f, 0.8f, blades));
}

Colour sand(float u, float v)
{
    float n = tile(u, v, 4, 31), grain = tile(u, v, 2, 32, 128);
    Colour c = mix(Colour(0.68f, 0.6f, 0.42f), Colour(0.82f, 0.75f, 0.56f), n);
    return c * (0.9f + 0.2f * grain);
}

Colour rock(float u, float v)
{
    float n = tile(u, v, 6, 41);
    // Folds the noise around 0.5, where cracks reaches 1, so the contour at that level becomes a
    // thin line. The limit 0.88 admits noise within 0.06 of 0.5.
    float cracks = 1 - std::fabs(2 * tile(u, v, 4, 42, 4) - 1);
    Colour c = mix(Colour(0.33f, 0.31f, 0.29f), Colour(0.56f, 0.54f, 0.5f), n);
    return c * (1 - 0.45f * smoothstep(0.88f, 0.97f, cracks));
}

Colour snow(float u, float v)
{
    float n = tile(u, v, 5, 51);
    return mix(Colour(0.78f, 0.83f, 0.92f), Colour(0.97f, 0.98f, 1.0f), smoothstep(0.3f, 0.7f, n));
}

Colour dirt(float u, float v)
{
    float n = tile(u, v, 5, 61), pebbles = tile(u, v, 2, 62, 64);
    Colour c = mix(Colour(0.3f, 0.23f, 0.15f), Colour(0.46f, 0.37f, 0.25f), n);
    return mix(c, Colour(0.55f, 0.52f, 0.48f), smoothstep(0.72f, 0.8f, pebbles));
}

// Slabs of concrete, two by two per texture, with joints and stains.
Colour concrete(float u, float v)
{
    float n = tile(u, v, 5, 71), stain = tile(u, v, 3, 72, 4);
    Colour c = mix(Colour(0.5f, 0.5f, 0.48f), Colour(0.63f, 0.63f, 0.6f), n);
    c = c * (1 - 0.25f * smoothstep(0.6f, 0.8f, stain));
    // A value of 0.5 is the border of a slab. Slabs are 128 pixels wide, so the limit 0.49 takes
    // 1.28 pixels on each side; that covers one pixel centre and makes joints two pixels wide.
    float jx = std::fabs(std::fmod(u * 2, 1.0f) - 0.5f), jy = std::fabs(std::fmod(v * 2, 1.0f) - 0.5f);
    if (std::max(jx, jy) > 0.49f)
        c = c * 0.6f;
    return c;
}

// Painted metal with panel lines and rivets; `base` and `second` give the
// two tones of the scheme, `stripe` a band across the middle.
Colour paint(float u, float v, Colour base, Colour second, float blotch, Colour stripe, bool hasStripe, uint32_t seed)
{
    float n = tile(u, v, 4, seed, 4);
    Colour c = base;
    // blotch chooses the scheme: above 0 it is the noise level where the second tone begins, so a
    // larger value gives less of it; at 0 the tones split at half height.
    if (blotch > 0)
        c = mix(base, second, smoothstep(blotch, blotch + 0.04f, n));
    else
        c = mix(base, second, v > 0.5f ? 1.0f : 0.0f);
    // The stripe goes on before the grime and panel lines so that they mark it too.
    if (hasStripe && std::fabs(v - 0.5f) < 0.05f)
        c = stripe;
    float grime = tile(u, v, 5, seed + 5, 16);
    c = c * (0.9f + 0.12f * grime);
    // Eight panels each way, 32 pixels each on a 256-pixel skin. A line takes 0.02 * 32 = 0.64
    // pixels, which holds just the pixel centre at 0.5, so it is one pixel wide.
    float px = std::fmod(u * 8, 1.0f), py = std::fmod(v * 8, 1.0f);
    if (px < 0.02f || py < 0.02f)
        c = c * 0.7f;
    // Rivets repeat 32 times along u but rows only eight times along v, so a unit of ry is four
    // times as long as one of rx; the factor 4 makes them round.
    float rx = std::fmod(u * 32, 1.0f) - 0.5f, ry = py - 0.08f;
    if (std::hypot(rx, ry * 4) < 0.12f)
        c = c * 1.15f;
    return c;
}

Colour skinKestrel(float u, float v)
{
    // Blotch 0 puts blue below and near-white above, and the stripe covers the join at v = 0.5.
    // paint also uses seed + 5, so the skins' seeds lie ten apart.
    return paint(u, v, Colour(0.12f, 0.3f, 0.7f), Colour(0.9f, 0.91f, 0.93f), 0, Colour(0.95f, 0.5f, 0.1f), true, 81);
}

Colour skinGoliath(float u, float v)
{
    return paint(u, v, Colour(0.33f, 0.36f, 0.2f), Colour(0.2f, 0.23f, 0.13f), 0.5f, Colour(), false, 91);
}

Colour skinHornet(float u, float v)
{
    return paint(u, v, Colour(0.3f, 0.31f, 0.33f), Colour(0.18f, 0.19f, 0.21f), 0.55f, Colour(), false, 101);
}

// Blades run along u; the outer eighth is painted as a warning band.
Colour rotor(float u, float v)
{
    Colour c = Colour(0.12f, 0.12f, 0.13f) * (0.9f + 0.2f * tile(u, v, 3, 111, 16));
    if (u > 0.88f)
        c = Colour(0.95f, 0.78f, 0.1f);
    if (std::fabs(v - 0.5f) > 0.45f)
        c = c * 0.7f;
    return c;
}

// Tinted glass: opaque enough to pass the renderer's alpha test, with a
// highlight across it.
Colour canopy(float u, float v)
{
    Colour c(0.42f, 0.62f, 0.74f, 0.66f);
    // The highlight follows the diagonal u + v = 1, where hl is 1; at u + v = 1.25 it is down to
    // exp(-2.25), about 0.11.
    float hl = std::exp(-std::pow((u + v - 1.0f) * 6, 2.0f));
    return mix(c, Colour(0.9f, 0.96f, 1.0f, 0.8f), 0.6f * hl);
}

// Along u from tail (0) to nose (1).
Colour missile(float u, float v)
{
    Colour c(0.88f, 0.89f, 0.9f);
    if (u > 0.6f && u < 0.66f)
        c = Colour(0.8f, 0.12f, 0.1f);
    if (u > 0.88f)
        c = Colour(0.3f, 0.32f, 0.34f);
    if (u < 0.06f)
        c = Colour(0.2f, 0.2f, 0.2f);
    return c * (0.92f + 0.1f * tile(u, v, 3, 121, 8));
}

Colour corrugated(float u, float v)
{
    float ridge = 0.5f + 0.5f * std::sin(u * 2 * 3.14159265f * 8);
    Colour c = mix(Colour(0.45f, 0.48f, 0.52f), Colour(0.66f, 0.69f, 0.72f), ridge);
    float rust = tile(u, v, 4, 131, 4);
    return mix(c, Colour(0.45f, 0.3f, 0.2f), 0.5f * smoothstep(0.7f, 0.85f, rust));
}

// Windows in a band, concrete around them.
Colour towerWall(float u, float v)
{
    Colour c = concrete(u, v) * 1.1f;
    float wx = std::fmod(u * 4, 1.0f), wy = std::fmod(v * 2, 1.0f);
    // wy - 0.35 runs from 0 to 0.4 inside a window, so a pane goes at most 40 percent of the way
    // to the lighter tone.
    if (wx > 0.2f && wx < 0.8f && wy > 0.35f && wy < 0.75f)
        c = mix(Colour(0.12f, 0.18f, 0.26f), Colour(0.45f, 0.6f, 0.7f), wy - 0.35f);
    return c;
}

Colour glass(float u, float v)
{
    float wx = std::fmod(u * 6, 1.0f);
    if (wx < 0.08f || v < 0.08f || v > 0.92f)
        return Colour(0.2f, 0.2f, 0.22f);
    return mix(Colour(0.15f, 0.28f, 0.38f), Colour(0.55f, 0.72f, 0.82f), v);
}

Colour tank(float u, float v)
{
    Colour c = Colour(0.85f, 0.86f, 0.84f) * (0.92f + 0.1f * tile(u, v, 4, 141, 4));
    if (std::fabs(std::fmod(v * 4, 1.0f) - 0.5f) > 0.48f)
        c = c * 0.75f;
    // Covers v from 0.46 to 0.54 and comes last, so it hides the seam that falls at v = 0.5.
    if (std::fabs(v - 0.5f) < 0.04f)
        c = Colour(0.75f, 0.2f, 0.12f);
    return c;
}

Colour wood(float u, float v)
{
    // Two cells along u against 32 along v stretch the noise into fibres running along u. The
    // period 8 goes four times into 32, so v still tiles.
    float grain = tile(u * 0.25f, v * 4, 4, 151, 8);
    return mix(Colour(0.3f, 0.2f, 0.12f), Colour(0.45f, 0.32f, 0.2f), grain);
}

Colour steel(float u, float v)
{
    return Colour(0.52f, 0.52f, 0.55f) * (0.85f + 0.25f * tile(u, v, 3, 161, 16));
}

Colour gravel(float u, float v)
{
    float stones = tile(u, v, 3, 171, 32);
    return mix(Colour(0.33f, 0.31f, 0.3f), Colour(0.6f, 0.58f, 0.55f), stones);
}

// Locomotive livery, by height from the running board (bottom) to the roof.
Colour livery(float u, float v)
{
    Colour c = v < 0.38f ? Colour(0.62f, 0.1f, 0.08f) : Colour(0.55f, 0.57f, 0.6f);
    // Painted over the border between the two body colours to hide it.
    if (std::fabs(v - 0.38f) < 0.05f)
        c = Colour(0.95f, 0.78f, 0.15f);
    if (v > 0.9f)
        c = Colour(0.3f, 0.31f, 0.33f);
    float louvre = std::fmod(u * 16, 1.0f);
    if (v > 0.55f && v < 0.8f && louvre < 0.15f)
        c = c * 0.6f;
    return c * (0.9f + 0.12f * tile(u, v, 4, 181, 4));
}

// One entry of the picture table. supersample counts samples per side, so 4 means 16 shader calls
// for a pixel.
struct Kind {
    unsigned width, height;
    int supersample;
    Colour (*shader)(float, float);
};

const std::map<std::string, Kind>& kinds()
{
    static const std::map<std::string, Kind> table = {
        {"hud", {128, 128, 4, hud}},
        {"splash", {512, 512, 2, splash}},
        {"mirror", {256, 256, 2, mirrorFloor}},
        {"grass", {256, 256, 1, grass}},
        {"sand", {256, 256, 1, sand}},
        {"rock", {256, 256, 1, rock}},
        {"snow", {256, 256, 1, snow}},
        {"dirt", {256, 256, 1, dirt}},
        {"concrete", {256, 256, 1, concrete}},
        {"skin_kestrel", {256, 256, 1, skinKestrel}},
        {"skin_goliath", {256, 256, 1, skinGoliath}},
        {"skin_hornet", {256, 256, 1, skinHornet}},
        {"rotor", {128, 32, 1, rotor}},
        {"canopy", {64, 64, 1, canopy}},
        {"missile", {128, 32, 1, missile}},
        {"corrugated", {256, 256, 1, corrugated}},
        {"tower_wall", {256, 256, 1, towerWall}},
        {"glass", {128, 64, 1, glass}},
        {"tank", {128, 128, 1, tank}},
        {"wood", {64, 64, 1, wood}},
        {"steel", {32, 32, 1, steel}},
        {"gravel", {128, 128, 1, gravel}},
        {"locomotive", {128, 128, 1, livery}},
    };
    return table;
}

} // namespace

bool makePicture(const std::string& kind, const std::string& path)
{
    auto it = kinds().find(kind);
    if (it == kinds().end())
        return false;
    const Kind& k = it->second;
    Canvas c = paint(k.width, k.height, k.supersample, k.shader);
    c.bleed(4);
    c.save(path);
    return true;
}

std::vector<std::string> pictureKinds()
{
    // The map is ordered by key, so the names come out sorted.
    std::vector<std::string> names;
    for (auto& [name, kind] : kinds())
        names.push_back(name);
    return names;
}

} // namespace ContentGen
