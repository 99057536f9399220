/*
 * Supplies the defaults of networked actors and the table that maps class names to their
 * factories. Constructing an ActorClass enters it in the table, ClassWithName finds it again and
 * newActor runs its factory.
 */
#include "net/Actor.h"

#include "core/hash.h"
#include "net/DataStream.h"

#include <unordered_map>

namespace Net {

namespace {

typedef std::unordered_map<std::string, ActorClass*, hash::hashString> Registry;

// Made by the first registration or look-up, whichever static object gets
// there first, and never destroyed so late look-ups stay safe.
Registry& registry()
{
    static Registry* classes = new Registry;
    return *classes;
}

} // namespace

Actor::Actor(unsigned owner_, unsigned id_) : owner(owner_), id(id_) {}

Actor::~Actor() = default;

const std::string& Actor::GetSubType()
{
    // Static because the function returns a reference, which must outlast the call.
    static const std::string defaultSubType = "t1";
    return defaultSubType;
}

bool Actor::WritesVariables(bool)
{
    return false;
}

bool Actor::ReadsVariables(bool)
{
    return false;
}

void Actor::WriteVariables(WriteDataStream&, bool) {}

void Actor::ReadVariables(ReadDataStream&, bool) {}

bool Actor::GetsReplicated()
{
    return true;
}

ActorClass::ActorClass(ActorFactory factory_, const std::string& name_) : name(name_), factory(factory_)
{
    // The table keeps a bare pointer and no destructor removes it, so a class object must outlive
    // all look-ups.
    RegisterClass(this, name);
}

void ActorClass::RegisterClass(ActorClass* actorClass, const std::string& name)
{
    registry()[name] = actorClass;
}

ActorClass* ActorClass::ClassWithName(const std::string& name)
{
    Registry& classes = registry();
    // find leaves the table unchanged for an unknown name, where operator[] would insert a null
    // entry.
    const Registry::const_iterator found = classes.find(name);
    return found == classes.end() ? nullptr : found->second;
}

Actor* ActorClass::newActor(Game::World* world, const std::string& subType, unsigned owner, unsigned id)
{
    // A class without a factory gives null, so callers must check the result.
    return factory ? factory(world, subType, owner, id) : nullptr;
}

} // namespace Net
