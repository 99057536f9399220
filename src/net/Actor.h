// Objects that exist on more than one side of a networked game, and the
// named factories through which a client makes its copy of an object the
// server announces.
#pragma once

#include <string>

namespace Game {
class World;
}

namespace Net {

class ActorClass;
class ReadDataStream;
class WriteDataStream;

class Actor {
public:
    Actor(unsigned owner, unsigned id);
    virtual ~Actor();

    // The class and subtype sent in this object's creation command.
    virtual ActorClass* GetClass() = 0;
    virtual const std::string& GetSubType();
    // Whether this side puts the object's variables into every packet.
    virtual bool WritesVariables(bool isServer);
    virtual bool ReadsVariables(bool isServer);
    // An entry carries no length: ReadVariables must consume exactly what the
    // other side's WriteVariables produced.
    virtual void WriteVariables(WriteDataStream& stream, bool isServer);
    virtual void ReadVariables(ReadDataStream& stream, bool isServer);
    virtual bool GetsReplicated();
    // Carries out a call from the peer whose player number is from. stream
    // holds this call's payload and nothing else, so a handler that reads
    // less, or declines, leaves the packet's later calls as they were; the
    // answer (true when the payload was read) is the handler's own business,
    // and the controller does not look at it.
    virtual bool HandleFunctionCall(unsigned function, ReadDataStream& stream, unsigned from) = 0;

    // Player number of the side that controls the object.
    unsigned owner;
    unsigned id;
};

typedef Actor* (*ActorFactory)(Game::World* world, const std::string& subType, unsigned owner, unsigned id);

// A named factory. Constructing one registers it, so a static ActorClass
// object is in the registry before main runs -- provided its object file is
// linked at all. A linker drops the object files of a static library that
// nothing refers to, together with their static objects; so every library
// that defines classes also provides one registration function that names
// its class objects (the game's calls RegisterClass for each) and the program
// calls it before the first game. Registering a class again is harmless.
class ActorClass {
public:
    ActorClass(ActorFactory factory, const std::string& name);

    // Replaces a class registered earlier under the same name.
    static void RegisterClass(ActorClass* actorClass, const std::string& name);
    // Null when nothing is registered under name.
    static ActorClass* ClassWithName(const std::string& name);

    Actor* newActor(Game::World* world, const std::string& subType, unsigned owner, unsigned id);

    const std::string& GetName() const { return name; }

private:
    std::string name;
    ActorFactory factory;
};

} // namespace Net
