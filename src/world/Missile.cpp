/*
 * Carries a missile from launch to removal. The factory makes it without speed; the first
 * SetPosition launches it, and each physics step then spends life and applies the forces
 * FlightModel works out from life, velocity and pose. Running out of life and coming to rest both
 * end in removeSelf. In a world without physics there is no body, so UpdatePhysics does nothing,
 * and a client takes its pose from ReadVariables.
 */
#include "world/Missile.h"

#include "gra/ComplexObject.h"
#include "gra/Renderer.h"
#include "net/Controller.h"
#include "net/DataStream.h"
#include "os/Path.h"
#include "world/FlightModel.h"
#include "world/HelicopterDescription.h"
#include "world/World.h"

#include <memory>

namespace Game {

Net::ActorClass missileClass(CreateMissile, "msl");

Net::Actor* CreateMissile(World* world, const std::string&, unsigned owner, unsigned id)
{
    if (!world)
        return nullptr;
    // The actor is the second base: the cast moves the pointer to it.
    return static_cast<Net::Actor*>(new Missile(world, owner, id));
}

Res::VTLMFile* Missile::LoadModel(Gra::Renderer* renderer)
{
    if (!renderer)
        return nullptr;
    std::unique_ptr<OS::Path> helicopters(OS::Path::GetStartPath()->RelativePath("helicopters"));
    std::unique_ptr<OS::Path> shared(helicopters->RelativePath(SharedHelicopterPackage));
    std::unique_ptr<OS::Path> file(shared->RelativePath("missile.vtlm"));
    return renderer->GetVTLM(file.get());
}

unsigned Missile::CountLive(World* world, unsigned owner)
{
    if (!world)
        return 0;
    unsigned count = 0;
    auto counts = [&](Net::Actor* actor) {
        // The class is recognised by the address of missileClass, so a null entry, another kind of
        // actor or another owner's missile adds nothing.
        if (actor && actor->GetClass() == &missileClass && actor->owner == owner)
            ++count;
    };
    if (world->GetMode() == World::ServerMode) {
        for (const auto& entry : world->GetController()->Objects())
            counts(entry.second);
    } else {
        for (Net::Actor* actor : world->GetActors())
            counts(actor);
    }
    return count;
}

Missile::Missile(World* world_, unsigned owner_, unsigned id_)
    : Net::Actor(owner_, id_), life(FlightModel::MissileLife), world(world_)
{
    if (NewtonWorld* physics = world->GetPhysicsWorld()) {
        const Math::Matrix identity;
        NewtonCollision* shape =
            NewtonCreateCylinder(physics, FlightModel::MissileRadius, FlightModel::MissileLength, identity.m);
        mass = FlightModel::MissileMass;
        Math::Vector centre;
        // Newton gives the inertia for a mass of one, hence the scaling by mass before the body
        // takes it.
        NewtonConvexCollisionCalculateInertialMatrix(shape, &inertia.x, &centre.x);
        inertia *= mass;
        body = NewtonCreateBody(physics, shape);
        // The body keeps its own reference to the shape; this gives back the one from
        // NewtonCreateCylinder.
        NewtonReleaseCollision(physics, shape);
        NewtonBodySetMassMatrix(body, mass, inertia.x, inertia.y, inertia.z);
        // Automatic rest stays on: a missile that lies still freezes and
        // removes itself.
        SetCallbacks();
    }
    if (Res::VTLMFile* file = LoadModel(world->GetRenderer()))
        model = std::make_unique<Gra::ComplexObject>(file, &matrix, world->GetRenderer());
}

Missile::~Missile() = default;

void Missile::SetPosition(Math::Matrix const& m)
{
    Physic::Body::SetPosition(m);
    if (launched)
        return;
    launched = true;
    if (body) {
        // Launch is along the missile's own x axis: an unrotated m gives (MissileLaunchSpeed, 0,
        // 0).
        const Math::Vector v = m.rotateVector(Math::Vector(FlightModel::MissileLaunchSpeed, 0, 0));
        NewtonBodySetVelocity(body, &v.x);
    }
}

void Missile::UpdatePhysics(float t)
{
    if (!body)
        return;
    life -= t;
    Math::Vector v;
    NewtonBodyGetVelocity(body, &v.x);
    const FlightModel::Forces f = FlightModel::MissileForces(life, v, matrix);
    NewtonBodySetForce(body, &f.force.x);
    NewtonBodySetTorque(body, &f.torque.x);
    // Tested last because the object may be gone afterwards. With life 0.01 and t 0.02, life
    // becomes -0.01 and the missile goes; at exactly 0 it stays one more step.
    if (life < 0)
        removeSelf();
}

void Missile::ActiveChanged(bool active)
{
    if (!active)
        removeSelf();
}

void Missile::removeSelf()
{
    // Expiry and rest can both ask for removal; the flag lets just the first request reach the
    // world.
    if (removing)
        return;
    removing = true;
    World* w = world;
    w->RemoveActor(static_cast<Net::Actor*>(this));
}

Net::ActorClass* Missile::GetClass() { return &missileClass; }

bool Missile::WritesVariables(bool isServer) { return isServer; }

bool Missile::ReadsVariables(bool isServer) { return !isServer; }

void Missile::WriteVariables(Net::WriteDataStream& stream, bool isServer)
{
    if (isServer)
        stream.Write(matrix);
}

void Missile::ReadVariables(Net::ReadDataStream& stream, bool isServer)
{
    if (isServer)
        return;
    // Read into a local first, so that a refused transform leaves the last good pose in place.
    Math::Matrix m;
    stream.Read(m);
    // A transform that cannot be drawn is consumed and dropped.
    if (FlightModel::IsFinite(m))
        matrix = m;
}

bool Missile::HandleFunctionCall(unsigned, Net::ReadDataStream&, unsigned) { return false; }

} // namespace Game
