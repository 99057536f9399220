// Placeholder until the terrain lands.
#include "world/Ground.h"

#include "core/Error.h"

namespace Game {

Ground::Ground(World* world_, OS::Path*, XML::Element*) : world(world_)
{
    throw VT_ERROR("The terrain is not built yet");
}

Ground::~Ground() = default;
void Ground::loadPhysics() {}
void Ground::loadGraphics() {}
void Ground::render() {}
void Ground::render(const Math::Vector&, float) {}

} // namespace Game
