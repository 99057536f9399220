// The one window of the scene test process: SDL video, a private preference
// store, a scratch working directory holding the overlay atlas and the font,
// and one renderer. Pure geometry tests never touch it, so they run without
// a display.
#pragma once

#include "core/Math.h"
#include "gra/Drawable.h"
#include "gra/Renderer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace SceneTest {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// Width and height of the test window.
constexpr unsigned WindowWidth = 640;
constexpr unsigned WindowHeight = 480;

// The renderer, created on first use and kept until the process ends; every
// call brings it back to empty lists, no camera, no sky box, fog off, black
// background and white current colour.
Gra::Renderer& CleanRenderer();
// The scratch working directory of the process.
const std::string& WorkDir();

// Writes an RGBA picture (bottom row first) as a PNG; a flat one of a colour.
void WritePng(const std::string& path, unsigned width, unsigned height, const std::vector<std::uint8_t>& rgba);
void WriteFlatPng(const std::string& path, Rgb colour, unsigned side = 4);

// One back-buffer pixel, from the lower left.
Rgb PixelAt(int x, int y);
// The whole back buffer as RGB rows, bottom row first.
std::vector<Rgb> BackBuffer();

bool Near(const Rgb& a, const Rgb& b, int tolerance = 3);
std::string Describe(const Rgb& c);

// A camera at an eye position looking at a target.
class LookCamera : public Gra::Camera {
public:
    LookCamera(Math::Vector eye, Math::Vector target, Math::Vector up = Math::Vector(0, 1, 0));
    void ApplyTransformation() override;
    void GetCameraPosition(Math::Vector& position) override;

private:
    Math::Vector eye, target, up;
};

} // namespace SceneTest
