// Height and terrain maps of the game's maps. The presets here and the
// maps' data.xml agree on grid size, scale and the flat ground at the
// centre on which the start positions and buildings stand.
#pragma once

#include <string>

namespace ContentGen {

// Terrain map red values that pick the texture layers of the maps.
enum TerrainCode : unsigned { BaseGround = 0, SandLayer = 40, RockLayer = 100, SnowLayer = 160, PadLayer = 220 };

bool makeTerrain(const std::string& preset, const std::string& heightPath, const std::string& terrainPath);

} // namespace ContentGen
