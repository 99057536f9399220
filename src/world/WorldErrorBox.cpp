// The world's way to the application's error box: the box belongs to the
// menus, a layer above, so the world only passes on what its host gives.
#include "world/World.h"
#include "world/WorldHost.h"

namespace Game {

ErrorBox* World::GetErrorBox() const
{
    return game ? game->GetErrorBox() : nullptr;
}

} // namespace Game
