// Two replicated classes defined in a static library, registered the way the
// game registers its own.
#pragma once

#include "net/Actor.h"

namespace NetTestClasses {

// Names the class objects, so linking this keeps them and their static
// registrations; also registers them again.
void RegisterActorClasses();

extern Net::ActorClass glider;
extern Net::ActorClass rocket;

class Glider : public Net::Actor {
public:
    Glider(const std::string& subType, unsigned owner, unsigned id) : Net::Actor(owner, id), subType(subType) {}
    Net::ActorClass* GetClass() override { return &glider; }
    const std::string& GetSubType() override { return subType; }
    bool HandleFunctionCall(unsigned, Net::ReadDataStream&, unsigned) override { return false; }

    std::string subType;
};

class Rocket : public Net::Actor {
public:
    using Net::Actor::Actor;
    Net::ActorClass* GetClass() override { return &rocket; }
    bool HandleFunctionCall(unsigned, Net::ReadDataStream&, unsigned) override { return false; }
};

} // namespace NetTestClasses
