// The geometry of every model the game ships: the helicopters, the missile,
// the buildings and the rail track pieces. Each writes its OBJ and MTL files
// and the model description that the model compiler turns into a .vtlm.
#pragma once

#include <string>
#include <vector>

namespace ContentGen {

bool makeModel(const std::string& name, const std::string& dir);
std::vector<std::string> modelNames();

} // namespace ContentGen
