// What the terrain tests that draw share: a world around the one test
// window, and small maps written on the fly (height map,
// terrain map, flat-colour textures and the landscape element).
#pragma once

#include "WorldTestSupport.h"
#include "world/World.h"

#include "support/GlCapture.h"
#include "support/TempDir.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace OS {
class Path;
}
namespace XML {
class Element;
}

namespace GroundTest {

using RecordingHost = WorldTest::RecordingHost;

// Makes sure the effect the terrain looks up exists, unsupported as the game
// marks it.
void RegisterFurEffect(bool supported = false);

// A single-player world on the shipped map id (its loading steps are not run
// unless the test runs them).
std::unique_ptr<Game::World> MakeWorld(RecordingHost& host);

// A map directory with its pictures; red(i, j) gives the red value of the
// pixel in row i from the bottom and column j.
class MapFiles {
public:
    using Red = std::function<int(unsigned i, unsigned j)>;

    void picture(const std::string& name, unsigned width, unsigned height, const Red& red);
    void flat(const std::string& name, TestSupport::Pixel colour);
    // Writes data.xml with this landscape element and reads it back.
    XML::Element* landscape(const std::string& element);

    OS::Path* mapFile() { return path.get(); }
    const std::string& dir() const { return files.path(); }

private:
    TestSupport::TempDir files;
    std::unique_ptr<OS::Path> path;
};

} // namespace GroundTest
