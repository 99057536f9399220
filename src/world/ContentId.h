// Identifiers of installed content (helicopters and maps). Peers exchange
// them, so they are restricted to a small safe alphabet; they are only ever
// keys into the content indexes, never parts of a path.
#pragma once

#include <string>

namespace Game {

// Every character outside A-Z, a-z, 0-9, ".", "_" and "-" becomes one "_".
std::string SanitiseContentId(const std::wstring& text);

} // namespace Game
