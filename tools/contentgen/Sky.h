// The five faces of a map's sky box, painted from one function of the view
// direction so that they meet without seams.
#pragma once

#include <string>

namespace ContentGen {

// Writes <dir>/sky_px.png, sky_nx.png, sky_pz.png, sky_nz.png and sky_py.png
// (the top face laid out for the orientation "-x"); false for an unknown
// preset.
bool makeSky(const std::string& preset, const std::string& dir);

} // namespace ContentGen
