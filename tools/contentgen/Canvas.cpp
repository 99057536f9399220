/*
 * Does the colour arithmetic and holds a picture with straight, not premultiplied, alpha. A canvas
 * starts fully transparent; blend lays colours over its pixels, bleed spreads colour into pixels
 * still at alpha 0, and save rounds everything to bytes. Bleed belongs after the painting and
 * before save, since it starts from the alpha found when it is called.
 */
#include "Canvas.h"

#include "core/Error.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace ContentGen {

Colour mix(const Colour& a, const Colour& b, float t)
{
    // t is not clamped, so values outside 0 to 1 extrapolate beyond a or b.
    return Colour(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
                  a.a + (b.a - a.a) * t);
}

Colour operator*(const Colour& c, float f) { return Colour(c.r * f, c.g * f, c.b * f, c.a); }
// Alpha comes from a alone, so swapping the operands can change the result.
Colour operator+(const Colour& a, const Colour& b) { return Colour(a.r + b.r, a.g + b.g, a.b + b.b, a.a); }

float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

float smoothstep(float edge0, float edge1, float v)
{
    // The edges must differ, or this divides by zero. With edges 0 and 4, v = 1 gives t = 0.25 and
    // a result of 0.15625.
    float t = clamp01((v - edge0) / (edge1 - edge0));
    return t * t * (3 - 2 * t);
}

Canvas::Canvas(unsigned width, unsigned height) : w(width), h(height), px(size_t(width) * height, Colour(0, 0, 0, 0)) {}

void Canvas::blend(unsigned x, unsigned y, const Colour& c, float t)
{
    if (x >= w || y >= h)
        return;
    Colour& d = at(x, y);
    float sa = clamp01(c.a * t);
    float da = d.a * (1 - sa);
    float oa = sa + da;
    if (oa <= 0) {
        d = Colour(0, 0, 0, 0);
        return;
    }
    // Colours are weighted by alpha and divided by the total because they are stored
    // unpremultiplied: over a transparent pixel da is 0 and c keeps its full brightness.
    d = Colour((c.r * sa + d.r * da) / oa, (c.g * sa + d.g * da) / oa, (c.b * sa + d.b * da) / oa, oa);
}

void Canvas::bleed(unsigned passes)
{
    std::vector<bool> known(px.size());
    for (size_t i = 0; i < px.size(); ++i)
        known[i] = px[i].a > 0;
    for (unsigned pass = 0; pass < passes; ++pass) {
        // Reads go by known and marks go to next, so a pixel filled in this pass feeds its
        // neighbours only in the following one.
        std::vector<bool> next = known;
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x) {
                if (known[y * w + x])
                    continue;
                float r = 0, g = 0, b = 0;
                int n = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        int nx = int(x) + dx, ny = int(y) + dy;
                        if (nx < 0 || ny < 0 || nx >= int(w) || ny >= int(h) || !known[ny * w + nx])
                            continue;
                        const Colour& c = px[ny * w + nx];
                        r += c.r, g += c.g, b += c.b, ++n;
                    }
                if (n) {
                    px[y * w + x] = Colour(r / n, g / n, b / n, 0);
                    next[y * w + x] = true;
                }
            }
        known = next;
    }
}

void Canvas::save(const std::string& path) const
{
    ScopedErrorPrefix ctx("Writing picture %s", path.c_str());
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file)
        throw VT_ERROR("Could not open file for writing");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        throw VT_ERROR("Can't start writing PNG file");
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw VT_ERROR("Can't start writing PNG file");
    }
    std::vector<unsigned char> bytes(size_t(w) * h * 4);
    for (size_t i = 0; i < px.size(); ++i) {
        const Colour& c = px[i];
        float v[4] = {c.r, c.g, c.b, c.a};
        for (int k = 0; k < 4; ++k)
            bytes[4 * i + k] = (unsigned char)std::lround(clamp01(v[k]) * 255.0f);
    }
    std::vector<png_bytep> rows(h);
    for (unsigned y = 0; y < h; ++y)
        rows[y] = bytes.data() + size_t(y) * w * 4;
    // With no error handlers given, libpng reports failures by jumping back here. The vectors are
    // built earlier, so the jump skips no destructor.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw VT_ERROR("Can't write PNG file");
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
}

} // namespace ContentGen
