// Placeholder until placed objects and track land: places nothing.
#include "world/StaticObjectManager.h"

namespace Res {

StaticObjectManager::StaticObjectManager(Game::World* world_, OS::Path*, XML::Element*) : world(world_) {}
StaticObjectManager::~StaticObjectManager() = default;

} // namespace Res
