// The flyable vehicle: a replicated object, a rigid body flown by its rotor
// forces once per physics step, and a camera (chase or cockpit) the view can
// follow.
#pragma once

#include "core/Math.h"
#include "gra/Drawable.h"
#include "net/Actor.h"
#include "physic/Body.h"
#include "world/FlightModel.h"

#include <cstddef>
#include <list>
#include <memory>
#include <string>

namespace Gra {
class ComplexObject;
}
namespace Res {
class VTLMFile;
}

namespace Game {

class World;
class WorldHost;
class HelicopterDescription;

class Helicopter : public Net::Actor, public Physic::Body, public Gra::Camera {
public:
    struct Pose {
        unsigned tick = 0;
        Math::Matrix matrix;
    };
    // One record: the tick it was saved under and the transform the model
    // draws, then the five controls (lift, heckRotor, handlingFactor,
    // xFactor, yFactor) in the flight model's own type, which takes them as
    // they are.
    struct State : Pose, FlightModel::Controls {};

    // The functions peers call on a helicopter; neither carries a payload.
    enum Function : unsigned { FunctionRestart = 0, FunctionFireMissile = 1 };

    // Fire requests a client keeps queued for the server at most.
    static constexpr unsigned MaximumFireRequestsInFlight = 4;

    Helicopter(World* world, const HelicopterDescription* description, unsigned owner, unsigned id);
    ~Helicopter() override;

    // Net::Actor
    Net::ActorClass* GetClass() override;
    const std::string& GetSubType() override;
    bool WritesVariables(bool isServer) override;
    bool ReadsVariables(bool isServer) override;
    void WriteVariables(Net::WriteDataStream& stream, bool isServer) override;
    void ReadVariables(Net::ReadDataStream& stream, bool isServer) override;
    bool HandleFunctionCall(unsigned function, Net::ReadDataStream& stream, unsigned from) override;

    // Physic::Body
    void UpdatePhysics(float t) override;
    void SetPosition(const Math::Matrix& m) override;
    void SetMatrix(const float* m) override;

    // Gra::Camera
    void ApplyTransformation() override;
    void GetCameraPosition(Math::Vector& position) override;

    void SetIsOwned(bool owned) { isOwned = owned; }
    bool GetIsOwned() const { return isOwned; }

    void restart();
    unsigned nextCameraMode();
    void FireMissileClient();
    void FireMissileServer(unsigned owner);
    void GetMissileStartMatrix(Math::Matrix& m);

    // What functions 0 and 1 do for a call from the owner; a call from any
    // other peer does nothing.
    void ResetHelicopter(Net::ReadDataStream& stream, unsigned from);
    void FireMissile(Net::ReadDataStream& stream, unsigned from);
    void AcknowledgeNetTick(unsigned tick);
    // Appends a copy of the state under tick; the copy becomes the state, and
    // the model draws it.
    void SaveNetState(unsigned tick);

    // The controls the player's inputs write, and the current pose.
    State& GetState() { return states.back(); }
    const State& GetState() const { return states.back(); }
    const HelicopterDescription* GetDescription() const { return description; }
    const Math::Matrix& GetStartMatrix() const { return startMatrix; }
    unsigned GetCameraMode() const { return cameraMode; }
    // Null when the helicopter can fly; otherwise why not (the factory then
    // makes none).
    const char* GetUnflyableReason() const { return unflyable; }
    // Null without a renderer.
    const Gra::ComplexObject* GetModel() const { return model.get(); }
    std::size_t StateCount() const { return states.size(); }

    static float GetHandlingFactor();
    static void SetHandlingFactor(float f, WorldHost* game);
    void setHandlingFactor(float f);

private:
    std::unique_ptr<Gra::ComplexObject> model;
    bool isOwned = false;
    // A list, not a vector: the model points at the last record's matrix,
    // and a list's records stay where they are while it grows.
    std::list<State> states;
    // The description's rotor offsets, lift and forces, and the mass the
    // body also holds.
    FlightModel::HelicopterConstants constants;
    World* world = nullptr;
    Math::Vector eye{0, 0, 0, 1};
    Math::Matrix startMatrix;
    unsigned cameraMode = 0;
    unsigned missileSide = 0;
    const HelicopterDescription* description = nullptr;
    // Without a renderer (tests that draw nothing) the helicopter reads its
    // model itself, for the collision only.
    std::unique_ptr<Res::VTLMFile> ownModelFile;
    // Physics steps since the last launch; a launch needs a full cooldown.
    unsigned stepsSinceLaunch;
    const char* unflyable = nullptr;
};

// The factory of the actor class "hli": null when world is null, no
// description has the id subType, or the description or its model cannot fly
// (no collision, no mass, non-finite constants; a note goes to stdout).
Net::Actor* CreateHelicopter(World* world, const std::string& subType, unsigned owner, unsigned id);

extern Net::ActorClass heliClass;

} // namespace Game
