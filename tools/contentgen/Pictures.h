// The game's fixed pictures: the interface atlas, the splash screen, the
// carousel floor, and the tiling surface textures of terrain and models.
#pragma once

#include <string>
#include <vector>

namespace ContentGen {

// Draws the picture called `kind` into `path`; false for an unknown kind.
bool makePicture(const std::string& kind, const std::string& path);
std::vector<std::string> pictureKinds();

} // namespace ContentGen
