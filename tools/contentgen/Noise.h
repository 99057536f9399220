// Lattice value noise, plain and periodic, so that textures tile without
// seams and the sky's clouds continue across the faces of the cube.
#pragma once

#include <cmath>
#include <cstdint>

namespace ContentGen {

inline uint32_t hashLattice(int32_t x, int32_t y, int32_t z, uint32_t seed)
{
    uint32_t h = seed * 0x9E3779B1u;
    h ^= uint32_t(x) * 0x85EBCA77u;
    h = (h << 13) | (h >> 19);
    h ^= uint32_t(y) * 0xC2B2AE3Du;
    h = (h << 11) | (h >> 21);
    h ^= uint32_t(z) * 0x27D4EB2Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

inline float latticeValue(int32_t x, int32_t y, int32_t z, uint32_t seed)
{
    return float(hashLattice(x, y, z, seed) & 0xFFFFFF) / float(0xFFFFFF);
}

inline float fade(float t) { return t * t * t * (t * (t * 6 - 15) + 10); }

inline int32_t wrap(int32_t v, int32_t period)
{
    if (period <= 0)
        return v;
    int32_t r = v % period;
    return r < 0 ? r + period : r;
}

// Value noise in [0, 1]; a period > 0 makes it repeat every period units.
inline float noise2(float x, float y, int32_t period, uint32_t seed)
{
    float fx = std::floor(x), fy = std::floor(y);
    int32_t ix = int32_t(fx), iy = int32_t(fy);
    float tx = fade(x - fx), ty = fade(y - fy);
    int32_t x0 = wrap(ix, period), x1 = wrap(ix + 1, period);
    int32_t y0 = wrap(iy, period), y1 = wrap(iy + 1, period);
    float a = latticeValue(x0, y0, 0, seed), b = latticeValue(x1, y0, 0, seed);
    float c = latticeValue(x0, y1, 0, seed), d = latticeValue(x1, y1, 0, seed);
    float top = a + (b - a) * tx, bottom = c + (d - c) * tx;
    return top + (bottom - top) * ty;
}

inline float noise3(float x, float y, float z, uint32_t seed)
{
    float fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    int32_t ix = int32_t(fx), iy = int32_t(fy), iz = int32_t(fz);
    float tx = fade(x - fx), ty = fade(y - fy), tz = fade(z - fz);
    float v[2][2][2];
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i)
                v[k][j][i] = latticeValue(ix + i, iy + j, iz + k, seed);
    auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
    float y0 = lerp(lerp(v[0][0][0], v[0][0][1], tx), lerp(v[0][1][0], v[0][1][1], tx), ty);
    float y1 = lerp(lerp(v[1][0][0], v[1][0][1], tx), lerp(v[1][1][0], v[1][1][1], tx), ty);
    return lerp(y0, y1, tz);
}

// Fractal sum of octaves, normalised to [0, 1]. With a period the base
// octave repeats every `period` units and each finer one in step with it.
inline float fbm2(float x, float y, int octaves, int32_t period, uint32_t seed, float gain = 0.5f)
{
    float sum = 0, amp = 1, norm = 0, freq = 1;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * noise2(x * freq, y * freq, period > 0 ? int32_t(period * freq) : 0, seed + 131u * o);
        norm += amp;
        amp *= gain;
        freq *= 2;
    }
    return sum / norm;
}

inline float fbm3(float x, float y, float z, int octaves, uint32_t seed, float gain = 0.5f)
{
    float sum = 0, amp = 1, norm = 0, freq = 1;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * noise3(x * freq, y * freq, z * freq, seed + 131u * o);
        norm += amp;
        amp *= gain;
        freq *= 2;
    }
    return sum / norm;
}

} // namespace ContentGen
