// The one window of a test process: SDL video, a private preference store,
// the resources directory as working directory, and one renderer opened at
// 800 by 600 whose splash picture is kept for the splash test.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gra/Renderer.h"

namespace GraTest {

constexpr unsigned splashWidth = 800;
constexpr unsigned splashHeight = 600;

// Starts SDL video and opens a renderer in a width by height window, with
// the process's preferences kept under configDir (tests run in parallel) and
// the picture at splashPath as its splash. Every test process opens its one
// window through this.
std::unique_ptr<Gra::Renderer> OpenRenderer(const std::string& configDir, unsigned width, unsigned height,
                                            const std::string& splashPath);

// Created on first use, kept until the process ends.
Gra::Renderer& SharedRenderer();
// The back buffer right after the renderer's constructor (RGBA, bottom row
// first, splashWidth by splashHeight).
const std::vector<std::uint8_t>& SplashPicture();
// A scratch directory that lives as long as the process.
const std::string& ScratchDir();

// Empties every registration list and clears the camera, terrain and sky
// box; fog off, black background.
void ResetRenderer(Gra::Renderer& renderer);

// Brings the shared renderer to a known state between tests: a 320 by 240
// window, reset as ResetRenderer does, fog never set.
Gra::Renderer& CleanRenderer(unsigned width = 320, unsigned height = 240);

} // namespace GraTest
