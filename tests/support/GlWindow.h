// The one window of a test process that draws: SDL video, a private
// preference store, a working directory holding the renderer's content, and
// one renderer opened at 800 by 600 whose splash picture is kept for the
// splash test. Tests that never call these run without a display.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Math.h"
#include "gra/Drawable.h"
#include "gra/Renderer.h"
#include "support/GlCapture.h"

namespace TestSupport {

constexpr unsigned splashWidth = 800;
constexpr unsigned splashHeight = 600;

// Starts SDL video and opens a renderer in a width by height window, with
// the process's preferences kept under configDir (tests run in parallel) and
// the picture at splashPath as its splash. The shared renderer opens through
// this; a test of the renderer's own start-up may call it directly.
std::unique_ptr<Gra::Renderer> OpenRenderer(const std::string& configDir, unsigned width, unsigned height,
                                            const std::string& splashPath);

// The directory the shared renderer opens in and loads its fixed file names
// (font, shaders, interface atlas) from: the built resources directory, or
// the one given here before the renderer's first use.
void SetRendererDirectory(const std::string& dir);

// Created on first use, kept until the process ends.
Gra::Renderer& SharedRenderer();
// The back buffer right after the renderer's constructor (RGBA, bottom row
// first, splashWidth by splashHeight).
const std::vector<std::uint8_t>& SplashPicture();
// A scratch directory that lives as long as the process.
const std::string& ScratchDir();

// Empties every registration list and clears the camera, terrain and sky
// box; fog off, black background, white current colour.
void ResetRenderer(Gra::Renderer& renderer);

// Brings the shared renderer to a known state between tests: a width by
// height window, reset as ResetRenderer does, the initial far plane.
Gra::Renderer& CleanRenderer(unsigned width = 320, unsigned height = 240);

// For tests that tell the interface atlas' cells apart by colour: the
// shared renderer at width by height, cleaned as CleanRenderer does. The
// first call first writes ScratchDir's atlas, 64 by 64 opaque texels of
// texel(column, row) (row 0 first in the file), and copies the shipped font
// beside it, opens the renderer there and draws one overlay pass, which
// leaves the state every frame starts from; later calls keep that atlas.
Gra::Renderer& CleanRendererWithAtlas(unsigned width, unsigned height, Pixel (*texel)(unsigned column, unsigned row));

// A camera at an eye position looking at a target.
class LookCamera : public Gra::Camera {
public:
    LookCamera(Math::Vector eye, Math::Vector target, Math::Vector up = Math::Vector(0, 1, 0));
    void ApplyTransformation() override;
    void GetCameraPosition(Math::Vector& position) override;

private:
    Math::Vector eye, target, up;
};

} // namespace TestSupport
