/*
 * Defines two actor classes, each tying a factory to a name, and registers both under those same
 * names when RegisterActorClasses is called. Neither factory uses the world; the glider's returns
 * null for an unknown subtype.
 */
#include "classes/TestClasses.h"

namespace NetTestClasses {

namespace {

// Only the gliders "light" and "heavy" exist.
Net::Actor* makeGlider(Game::World*, const std::string& subType, unsigned owner, unsigned id)
{
    if (subType != "light" && subType != "heavy")
        return nullptr;
    return new Glider(subType, owner, id);
}

Net::Actor* makeRocket(Game::World*, const std::string&, unsigned owner, unsigned id)
{
    return new Rocket(owner, id);
}

} // namespace

Net::ActorClass glider(makeGlider, "tglider");
Net::ActorClass rocket(makeRocket, "trocket");

void RegisterActorClasses()
{
    Net::ActorClass::RegisterClass(&glider, "tglider");
    Net::ActorClass::RegisterClass(&rocket, "trocket");
}

} // namespace NetTestClasses
