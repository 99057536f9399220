// Altered copies of the build's resources directory for one test, made of
// links into the real one: without a map or a file, or with one file
// replaced.
#pragma once

#include <string>

namespace E2E {

// Under the test's artefacts; the path of the copy.
std::string ResourcesWithout(const std::string& map);
std::string ResourcesWithMapFile(const std::string& map, const std::string& file, const std::string& content);
// Any file of the resources ("helicopters/goliath/skin.png"): missing, or
// replaced by content.
std::string ResourcesWithoutFile(const std::string& relative);
std::string ResourcesWithFile(const std::string& relative, const std::string& content);

// A file of the build's resources directory, read whole.
std::string ReadResource(const std::string& relative);

} // namespace E2E
