// A floating-point RGBA picture that the generators paint into and that is
// written out as an 8-bit PNG file. Row 0 is the top row of the file.
#pragma once

#include <string>
#include <vector>

namespace ContentGen {

struct Colour {
    float r = 0, g = 0, b = 0, a = 1;
    Colour() = default;
    Colour(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
};

Colour mix(const Colour& a, const Colour& b, float t);
Colour operator*(const Colour& c, float f);
Colour operator+(const Colour& a, const Colour& b);
float clamp01(float v);
float smoothstep(float edge0, float edge1, float v);

class Canvas {
public:
    Canvas(unsigned width, unsigned height);

    unsigned width() const { return w; }
    unsigned height() const { return h; }
    Colour& at(unsigned x, unsigned y) { return px[y * w + x]; }
    const Colour& at(unsigned x, unsigned y) const { return px[y * w + x]; }

    // Source-over blending of c with coverage t.
    void blend(unsigned x, unsigned y, const Colour& c, float t);
    // Gives fully transparent pixels the colour of their visible
    // neighbours, growing outwards `passes` pixels, so that filtering and
    // mipmaps do not darken the edges of shapes.
    void bleed(unsigned passes);
    void save(const std::string& path) const;

private:
    unsigned w, h;
    std::vector<Colour> px;
};

} // namespace ContentGen
