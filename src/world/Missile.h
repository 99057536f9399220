// The weapon a helicopter fires: a rigid body under thrust for its first five
// seconds and under full gravity after, removed at the end of its ten seconds
// or as soon as it comes to rest. The server simulates it and sends its
// transform; clients only draw it.
#pragma once

#include "core/Math.h"
#include "net/Actor.h"
#include "physic/Body.h"

#include <memory>
#include <string>

namespace Gra {
class ComplexObject;
class Renderer;
}
namespace Res {
class VTLMFile;
}

namespace Game {

class World;

class Missile : public Physic::Body, public Net::Actor {
public:
    Missile(World* world, unsigned owner, unsigned id);
    ~Missile() override;

    // Physic::Body
    void SetPosition(Math::Matrix const& m) override;
    void UpdatePhysics(float t) override;
    void ActiveChanged(bool active) override;

    // Net::Actor
    Net::ActorClass* GetClass() override;
    bool WritesVariables(bool isServer) override;
    bool ReadsVariables(bool isServer) override;
    void WriteVariables(Net::WriteDataStream& stream, bool isServer) override;
    void ReadVariables(Net::ReadDataStream& stream, bool isServer) override;
    bool HandleFunctionCall(unsigned function, Net::ReadDataStream& stream, unsigned from) override;

    float GetLife() const { return life; }
    bool IsLaunched() const { return launched; }

    // The missile model from the renderer's cache; null without a renderer.
    // Raises the model reader's Error when the file is missing or broken.
    static Res::VTLMFile* LoadModel(Gra::Renderer* renderer);
    // Missiles of owner alive in the world (on the authoritative side).
    static unsigned CountLive(World* world, unsigned owner);

private:
    // Asks the world to remove this missile, which deletes it: nothing may
    // touch this object after the call.
    void removeSelf();

    std::unique_ptr<Gra::ComplexObject> model;
    bool launched = false;
    float life = 0;
    World* world = nullptr;
    bool removing = false;
};

// The factory of the actor class "msl": the actor part of a new missile, null
// when world is null.
Net::Actor* CreateMissile(World* world, const std::string& subType, unsigned owner, unsigned id);

extern Net::ActorClass missileClass;

} // namespace Game
