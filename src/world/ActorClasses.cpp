#include "world/Helicopter.h"
#include "world/World.h"

namespace Game {

void RegisterWorldActorClasses()
{
    Net::ActorClass::RegisterClass(&heliClass, "hli");
}

} // namespace Game
