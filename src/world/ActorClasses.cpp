/*
 * Ties the helicopter and missile classes to the tags hli and msl.
 */
#include "world/Helicopter.h"
#include "world/Missile.h"
#include "world/World.h"

namespace Game {

void RegisterWorldActorClasses()
{
    Net::ActorClass::RegisterClass(&heliClass, "hli");
    Net::ActorClass::RegisterClass(&missileClass, "msl");
}

} // namespace Game
