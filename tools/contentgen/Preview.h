// Software pictures of models, for looking at the content without the game.
#pragma once

#include <string>

namespace ContentGen {

void previewModel(const std::string& modelPath, const std::string& out, float yaw, float pitch);

} // namespace ContentGen
