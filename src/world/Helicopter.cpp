#include "world/Helicopter.h"

#include "core/Diagnostic.h"
#include "core/Error.h"
#include "gra/ComplexObject.h"
#include "gra/Renderer.h"
#include "net/Controller.h"
#include "net/DataStream.h"
#include "os/Path.h"
#include "os/UserDefaults.h"
#include "res/VTLMFile.h"
#include "res/VTLMXMLFile.h"
#include "world/FlightModel.h"
#include "world/HelicopterDescription.h"
#include "world/Missile.h"
#include "world/World.h"
#include "world/WorldHost.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

namespace Game {

namespace {

const char* const HandlingFactorKey = "helicopter_handling_factor";
const unsigned ServerPlayerNumber = 0;

// Puts a description's numbers into the form ConstantsProblem checks, so the factory can refuse
// them before a helicopter or body exists.
FlightModel::HelicopterConstants constantsOf(const HelicopterDescription& d)
{
    FlightModel::HelicopterConstants c;
    c.mass = d.mass;
    c.maxLift = d.maxLift;
    c.handlingForce = d.handlingForce;
    c.heckRotorForce = d.heckRotorForce;
    c.mainRotorOffset = d.mainRotorOffset;
    c.heckRotorOffset = d.heckRotorOffset;
    return c;
}

// A hull needs four points that span a volume; a model whose parts all have
// fewer gives a body without inertia.
bool hasCollision(const Res::VTLMFile& file)
{
    return std::any_of(file.collisions.begin(), file.collisions.end(), [](const Res::VTLMFile::Collision& part) {
        // The smaller of the declared count and the complete triples counts: a part that declares
        // 5 points but holds 9 values has only 3 and fails.
        return std::min<size_t>(part.pointCount, part.points.size() / 3) >= 4;
    });
}

// One moment that is zero or negative is enough to refuse. The caller has already multiplied by
// the mass, so a mass of zero would fail here too.
bool usableInertia(const Math::Vector& inertia, const Math::Vector& centre)
{
    return FlightModel::IsFinite(inertia) && FlightModel::IsFinite(centre) && inertia.x > 0 && inertia.y > 0 &&
           inertia.z > 0;
}

void notCreated(const HelicopterDescription& description, const char* problem)
{
    PrintDiagnostic("Helicopter \"" + description.id + "\" is not created: " + problem + ".\n");
}

} // namespace

Net::ActorClass heliClass(CreateHelicopter, "hli");

Net::Actor* CreateHelicopter(World* world, const std::string& subType, unsigned owner, unsigned id)
{
    if (!world)
        return nullptr;
    const HelicopterDescription* description = HelicopterDescription::GetDescription(subType);
    if (!description)
        return nullptr;
    if (const char* problem = FlightModel::ConstantsProblem(constantsOf(*description))) {
        notCreated(*description, problem);
        return nullptr;
    }
    auto helicopter = std::make_unique<Helicopter>(world, description, owner, id);
    if (const char* problem = helicopter->GetUnflyableReason()) {
        notCreated(*description, problem);
        return nullptr;
    }
    return helicopter.release();
}

Helicopter::Helicopter(World* world_, const HelicopterDescription* description_, unsigned owner_, unsigned id_)
    : Net::Actor(owner_, id_), description(description_), stepsSinceLaunch(FlightModel::FireCooldownSteps)
{
    if (!world_)
        throw VT_ERROR("world is NULL");
    if (!description_)
        throw VT_ERROR("helicopter description is NULL");
    world = world_;
    isOwned = false;

    State& state = states.emplace_back();
    state.handlingFactor = GetHandlingFactor();

    constants = constantsOf(*description);
    mass = constants.mass;

    if (!description->mesh) {
        unflyable = "it has no model";
        return;
    }
    Gra::Renderer* renderer = world->GetRenderer();
    Res::VTLMFile* file = nullptr;
    if (renderer) {
        file = renderer->GetVTLM(description->mesh);
    } else {
        if (Gra::Renderer::IsXMLModelName(description->mesh->CString()))
            ownModelFile = std::make_unique<Res::VTLMXMLFile>(description->mesh);
        else
            ownModelFile = std::make_unique<Res::VTLMFile>(description->mesh);
        file = ownModelFile.get();
    }
    if (!hasCollision(*file)) {
        unflyable = "its model has no collision parts";
        return;
    }

    if (NewtonWorld* physics = world->GetPhysicsWorld()) {
        NewtonCollision* shape = file->GetCollision(physics);
        NewtonConvexCollisionCalculateInertialMatrix(shape, &inertia.x, &centreOfMass.x);
        inertia *= mass;
        if (!usableInertia(inertia, centreOfMass)) {
            NewtonReleaseCollision(physics, shape);
            unflyable = "its model's collision gives it no inertia";
            return;
        }
        body = NewtonCreateBody(physics, shape);
        NewtonReleaseCollision(physics, shape);
        NewtonBodySetMassMatrix(body, mass, inertia.x, inertia.y, inertia.z);
        centreOfMass.z = 0;
        NewtonBodySetCentreOfMass(body, &centreOfMass.x);
        NewtonBodySetMatrix(body, startMatrix.m);
        SetCallbacks();
        NewtonBodySetAutoFreeze(body, 0);
        // Every helicopter that can fire loads the missile here, while the
        // world loads, so a missing missile model is a loading error and not
        // a failure at the first shot.
        Missile::LoadModel(renderer);
    }

    if (renderer)
        model = std::make_unique<Gra::ComplexObject>(file, &state.matrix, renderer);

    const Math::Vector forward = matrix.row(0), up = matrix.row(1), position = matrix.row(3);
    eye = Math::Vector(position.x + 5 * up.x - 10 * forward.x, position.y + 5 * up.y - 10 * forward.y,
                       position.z + 5 * up.z - 10 * forward.z, 1);
    cameraMode = 0;
}

Helicopter::~Helicopter()
{
    if (Gra::Renderer* renderer = world->GetRenderer())
        if (renderer->camera == static_cast<Gra::Camera*>(this))
            renderer->setCamera(nullptr);
    model.reset();
}

Net::ActorClass* Helicopter::GetClass() { return &heliClass; }

const std::string& Helicopter::GetSubType() { return description->id; }

bool Helicopter::WritesVariables(bool isServer) { return isServer || isOwned; }

bool Helicopter::ReadsVariables(bool) { return true; }

// The flag tells which side is running, so what one side writes here the other side reads in
// ReadVariables. The values carry no tags: their order and their compressed or plain form must
// match there exactly.
void Helicopter::WriteVariables(Net::WriteDataStream& stream, bool isServer)
{
    const State& s = GetState();
    if (isServer) {
        stream.Write(s.matrix);
    } else if (isOwned) {
        stream.WriteCompressed(s.lift);
        stream.WriteCompressed(s.heckRotor);
        stream.WriteCompressed(s.handlingFactor);
        stream.WriteCompressed(s.xFactor);
        stream.WriteCompressed(s.yFactor);
    }
}

void Helicopter::ReadVariables(Net::ReadDataStream& stream, bool isServer)
{
    State& s = GetState();
    if (!isServer) {
        Math::Matrix m;
        stream.Read(m);
        // A pose that cannot be drawn is consumed and dropped; the last one stays.
        if (!FlightModel::IsFinite(m))
            return;
        s.matrix = m;
        const Math::Vector target = FlightModel::ChaseTarget(s.matrix);
        Math::Vector eased = eye;
        FlightModel::EaseEye(eased, target, 0.2f);
        // Between poses at the ends of the float range the way overflows;
        // an eye lost to infinity would never come back.
        eye = FlightModel::IsFinite(eased) ? eased : target;
        return;
    }
    if (isOwned)
        return;
    FlightModel::Controls c;
    stream.ReadCompressed(c.lift);
    stream.ReadCompressed(c.heckRotor);
    stream.ReadCompressed(c.handlingFactor);
    stream.ReadCompressed(c.xFactor);
    stream.ReadCompressed(c.yFactor);
    // The client's inputs are only requests: the server keeps them in range.
    static_cast<FlightModel::Controls&>(s) = FlightModel::ClampControls(c);
}

bool Helicopter::HandleFunctionCall(unsigned function, Net::ReadDataStream& stream, unsigned from)
{
    switch (function) {
    case FunctionRestart:
        ResetHelicopter(stream, from);
        return true;
    case FunctionFireMissile:
        FireMissile(stream, from);
        return false;
    default:
        return false;
    }
}

// Only a server acts: a client's helicopter has no body to restart or to
// fire from, and a single-player world has no peers.
void Helicopter::ResetHelicopter(Net::ReadDataStream&, unsigned from)
{
    if (from == owner)
        restart();
}

void Helicopter::FireMissile(Net::ReadDataStream&, unsigned from)
{
    if (from == owner)
        FireMissileServer(from);
}

void Helicopter::AcknowledgeNetTick(unsigned) {}

void Helicopter::SaveNetState(unsigned tick)
{
    State copy = GetState();
    copy.tick = tick;
    states.push_back(copy);
    if (model)
        model->SetOwnerMatrix(&states.back().matrix);
}

void Helicopter::UpdatePhysics(float)
{
    if (!body)
        return;
    const State& s = GetState();
    Math::Vector v;
    NewtonBodyGetVelocity(body, &v.x);
    // The body's matrix field keeps the last placement: the velocity term is
    // taken in that frame.
    const FlightModel::Forces f = FlightModel::HelicopterForces(constants, s, v, matrix, s.matrix);
    NewtonBodySetForce(body, &f.force.x);
    NewtonBodySetTorque(body, &f.torque.x);

    FlightModel::EaseEye(eye, FlightModel::ChaseTarget(s.matrix), FlightModel::ChaseEasing(Physic::kStepSeconds));
    if (stepsSinceLaunch < FlightModel::FireCooldownSteps)
        ++stepsSinceLaunch;
}

void Helicopter::SetPosition(const Math::Matrix& m)
{
    // Placing is the authoritative side's: a client takes its pose from the
    // server's packets.
    if (!body)
        return;
    Physic::Body::SetPosition(m);
    // The new place also becomes the one restart returns to.
    startMatrix = m;
    GetState().matrix = m;
}

// Changes the State's pose but not the body's matrix field, which is why UpdatePhysics passes both
// to the force calculation.
void Helicopter::SetMatrix(const float* m) { GetState().matrix = Math::Matrix(m); }

void Helicopter::ApplyTransformation()
{
    const Math::Matrix& m = GetState().matrix;
    const Math::Vector forward = m.row(0), up = m.row(1), position = m.row(3);
    if (cameraMode == 0) {
        glLoadIdentity();
        // The up direction is the world's y axis, so the horizon stays level while the helicopter
        // banks.
        gluLookAt(eye.x, eye.y, eye.z, position.x, position.y, position.z, 0, 1, 0);
    } else if (cameraMode == 1) {
        glLoadIdentity();
        // With the helicopter at the origin facing (1, 0, 0), the eye is at (2, 0, 0) and looks at
        // (3, 0, 0). Its own up direction makes the horizon tilt. Storing the result in eye keeps
        // GetCameraPosition right in this mode too.
        eye = Math::Vector(position.x + 2 * forward.x, position.y + 2 * forward.y, position.z + 2 * forward.z, 1);
        gluLookAt(eye.x, eye.y, eye.z, position.x + 3 * forward.x, position.y + 3 * forward.y,
                  position.z + 3 * forward.z, up.x, up.y, up.z);
    }
}

void Helicopter::GetCameraPosition(Math::Vector& position) { position = eye; }

void Helicopter::restart()
{
    if (!body)
        return;
    // State and body are both set, so that the pose is already right for readers before the next
    // physics step.
    SetMatrix(startMatrix.m);
    NewtonBodySetMatrix(body, startMatrix.m);
    // Without this the helicopter would carry its old motion on from the start position.
    const float zero[3] = {0, 0, 0};
    NewtonBodySetVelocity(body, zero);
    NewtonBodySetOmega(body, zero);
    // The handling factor is kept, since it is a stored setting and not a momentary control. The
    // launch cooldown is not reset either.
    State& s = GetState();
    s.lift = 0;
    s.heckRotor = 0;
    s.xFactor = 0;
    s.yFactor = 0;
}

// Steps through 0, 1 and back to 0, the two modes ApplyTransformation handles.
unsigned Helicopter::nextCameraMode()
{
    cameraMode = cameraMode + 1;
    if (cameraMode >= 2)
        cameraMode = 0;
    return cameraMode;
}

void Helicopter::FireMissileClient()
{
    if (world->GetMode() != World::ClientMode)
        return;
    Net::Controller* controller = world->GetController();
    // A fire control on an axis asks on every motion event, and every call
    // waits in the queue until the server acknowledges it. A few requests in
    // flight let presses closer together than a round trip through, and the
    // server's cooldown and cap decide which of them launch.
    if (controller->QueuedCallCount(ServerPlayerNumber, id, FunctionFireMissile) >= MaximumFireRequestsInFlight)
        return;
    controller->CallFunction(ServerPlayerNumber, id, FunctionFireMissile, 0, nullptr);
}

void Helicopter::FireMissileServer(unsigned missileOwner)
{
    if (!body)
        return;
    // Requests come as fast as a control or a peer sends them: a launch needs
    // the cooldown since the last one and room under the owner's cap.
    if (stepsSinceLaunch < FlightModel::FireCooldownSteps)
        return;
    if (Missile::CountLive(world, missileOwner) >= FlightModel::MaximumLiveMissiles)
        return;
    Net::Actor* actor = world->CreateActor("msl", "t1", missileOwner);
    if (!actor || actor->GetClass() != &missileClass)
        return;
    Math::Matrix m;
    GetMissileStartMatrix(m);
    // The actor is the missile's second base.
    static_cast<Missile*>(actor)->SetPosition(m);
    stepsSinceLaunch = 0;
}

// Every call moves on to the next side, so it must be called just once per missile. m is passed in
// as well as out.
void Helicopter::GetMissileStartMatrix(Math::Matrix& m)
{
    m = FlightModel::MissileStartMatrix(m, missileSide, GetState().matrix);
    missileSide = FlightModel::NextMissileSide(missileSide);
}

float Helicopter::GetHandlingFactor()
{
    OS::UserDefaults* defaults = OS::UserDefaults::StandardDefaults();
    defaults->SetDefaultFloatForKey(FlightModel::DefaultHandlingFactor, HandlingFactorKey);
    const float stored = defaults->GetFloatForKey(HandlingFactorKey);
    // A finite value is used as stored, even outside the settings' range.
    return std::isfinite(stored) ? stored : FlightModel::DefaultHandlingFactor;
}

// The clamped value is stored even without a game. With one, it also goes into the player's own
// helicopter, and from a client the next WriteVariables carries it to the server.
void Helicopter::SetHandlingFactor(float f, WorldHost* game)
{
    const float value = FlightModel::ClampHandlingFactor(f);
    OS::UserDefaults::StandardDefaults()->SetFloatForKey(value, HandlingFactorKey);
    if (!game)
        return;
    if (World* world = game->GetWorld())
        if (Helicopter* own = world->GetOwnHelicopter())
            own->GetState().handlingFactor = value;
}

// Changes this helicopter only; the stored setting stays as it is.
void Helicopter::setHandlingFactor(float f) { GetState().handlingFactor = FlightModel::ClampHandlingFactor(f); }

} // namespace Game
