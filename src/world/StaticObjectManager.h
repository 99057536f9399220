// The map's placed objects and rail track pieces, read from its positions
// and track_data elements and kept until the world ends.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace OS {
class Path;
}
namespace XML {
class Element;
}
namespace Game {
class World;
}

namespace Res {

class StaticObjectManager {
public:
    // Reads and places everything below root (the map's root element).
    StaticObjectManager(Game::World* world, OS::Path* mapFile, XML::Element* root);
    ~StaticObjectManager();
    StaticObjectManager(const StaticObjectManager&) = delete;
    StaticObjectManager& operator=(const StaticObjectManager&) = delete;

private:
    Game::World* world = nullptr;
};

} // namespace Res
