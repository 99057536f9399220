/*
 * Builds a locomotive that drives itself along the track and carries its own chase camera. The
 * constructor goes from model to body to joint and ends with the starting speed; in a world
 * without physics it stops after the drawable. Each physics step then sets weight plus thrust on
 * the body and moves the eye, which the camera methods only read.
 */
#include "world/RailEMDF3.h"

#include "core/Error.h"
#include "gra/ComplexObject.h"
#include "gra/GLContext.h"
#include "gra/Renderer.h"
#include "os/Path.h"
#include "physic/Newton.h"
#include "res/VTLMFile.h"
#include "world/RailJoint.h"
#include "world/World.h"

namespace Rail {

EMDF3::EMDF3(Game::World* world, const Math::Matrix& start, Piece* piece)
{
    if (world == nullptr)
        throw VT_ERROR("world is NULL");
    Gra::Renderer* renderer = world->GetRenderer();
    // Named relative to the working directory, the resources directory.
    OS::Path modelPath("emdf3a.vtlm");
    Res::VTLMFile* model = nullptr;
    if (renderer) {
        model = renderer->GetVTLM(&modelPath);
    } else {
        ownModelPath = std::make_unique<OS::Path>(modelPath);
        ownModel = std::make_unique<Res::VTLMFile>(ownModelPath.get());
        model = ownModel.get();
    }
    matrix = start;
    if (renderer)
        drawable = std::make_unique<Gra::ComplexObject>(model, &matrix, renderer);

    NewtonWorld* physics = world->GetPhysicsWorld();
    if (physics == nullptr)
        return;

    NewtonCollision* shape = model->GetCollision(physics);
    mass = Mass;
    float unitInertia[3] = {0, 0, 0};
    float centre[3] = {0, 0, 0};
    NewtonConvexCollisionCalculateInertialMatrix(shape, unitInertia, centre);
    // Newton's figures are for a mass of one: a unit inertia of 2 becomes 208000 here.
    inertia = Math::Vector(unitInertia[0] * mass, unitInertia[1] * mass, unitInertia[2] * mass);
    centreOfMass = Math::Vector(0, 1.6f, 0);
    body = NewtonCreateBody(physics, shape);
    NewtonReleaseCollision(physics, shape);
    NewtonBodySetMassMatrix(body, mass, inertia.x, inertia.y, inertia.z);
    NewtonBodySetCentreOfMass(body, &centreOfMass.x);

    NewtonBodySetMatrix(body, matrix.m);
    SetCallbacks();

    // Should this throw, the body's own destructor removes the kit body.
    joint = std::make_unique<Joint>(world, piece, this);

    const Math::Vector velocity = start.rotateVector(Math::Vector(StartSpeed, 0, 0));
    NewtonBodySetVelocity(body, &velocity.x);
}

EMDF3::~EMDF3()
{
    // Left to member order, joint would go last, as it is declared first. Body's destructor runs
    // after this one, so the body still exists here.
    joint.reset();
    drawable.reset();
}

void EMDF3::GetTrackMatrix(Math::Matrix& m)
{
    m = matrix;
}

float EMDF3::GetTrackCenterToMatrixPointDistance()
{
    return ContactDistance;
}

void EMDF3::UpdatePhysics(float)
{
    // Weight is turned into the car's frame so that thrust can be added along its length, then the
    // sum is turned back. On level, unrotated track the force is (3000000, -1020240, 0).
    Math::Vector local = matrix.unrotateVector(Math::Vector(0, -9.81f * mass, 0));
    local.x += Thrust;
    const Math::Vector force = matrix.rotateVector(local);
    if (body)
        NewtonBodySetForce(body, &force.x);

    const Math::Vector position = matrix.row(3), x = matrix.row(0), y = matrix.row(1);
    // Ten units above and ten behind, along the car's own axes: at the origin, unrotated, (-10,
    // 10, 0).
    const Math::Vector target(position.x + 10 * y.x - 10 * x.x, position.y + 10 * y.y - 10 * x.y,
                              position.z + 10 * y.z - 10 * x.z);
    // Closes a twentieth of the gap per step, whatever the step's length: from 0 towards -10, x
    // goes to -0.5, then -0.975.
    eye.x += 0.05f * (target.x - eye.x);
    eye.y += 0.05f * (target.y - eye.y);
    eye.z += 0.05f * (target.z - eye.z);
    eye.w = 1;
}

void EMDF3::ApplyTransformation()
{
    const Math::Vector position = matrix.row(3);
    glLoadIdentity();
    gluLookAt(eye.x, eye.y, eye.z, position.x, position.y, position.z, 0, 1, 0);
}

void EMDF3::GetCameraPosition(Math::Vector& position)
{
    position = eye;
}

} // namespace Rail
