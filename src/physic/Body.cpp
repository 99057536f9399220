/*
 * Connects game objects to physics bodies through the body's user data, which holds the Body
 * pointer. The free callbacks fetch that pointer and forward to the object's virtual methods,
 * doing nothing when it is null. Destruction can start from either side.
 */
#include "physic/Body.h"

namespace Physic {

Body::Body() = default;

Body::~Body()
{
    if (body) {
        NewtonWorld* world = NewtonBodyGetWorld(body);
        // Cleared first so that the destructor callback, which runs inside
        // NewtonDestroyBody, does not delete this object a second time.
        NewtonBodySetUserData(body, nullptr);
        NewtonDestroyBody(world, body);
        body = nullptr;
    }
}

void Body::SetPosition(Math::Matrix const& m)
{
    // Stored here because the physics layer does not report a move made by the game through
    // TransformCallback.
    matrix = m;
    if (body)
        NewtonBodySetMatrix(body, matrix.m);
}

void Body::SetMatrix(float const* m)
{
    matrix = Math::Matrix(m);
}

void Body::ActiveChanged(bool) {}

void Body::SetCallbacks()
{
    // Must come first: registering the activation callback below calls it immediately, and
    // ActiveChanged is reached through this pointer. The body must already exist.
    NewtonBodySetUserData(body, this);
    NewtonBodySetTransformCallback(body, TransformCallback);
    NewtonBodySetForceAndTorqueCallback(body, ForceAndTorqueCallback);
    NewtonBodySetDestructorCallback(body, DestructorCallback);
    NewtonBodySetAutoactiveCallback(body, ActivationCallback);
}

void ForceAndTorqueCallback(NewtonBody const* body)
{
    if (Body* object = static_cast<Body*>(NewtonBodyGetUserData(body)))
        object->UpdatePhysics(kStepSeconds);
}

void TransformCallback(NewtonBody const* body, float const* matrix)
{
    if (Body* object = static_cast<Body*>(NewtonBodyGetUserData(body)))
        object->SetMatrix(matrix);
}

void DestructorCallback(NewtonBody const* body)
{
    // When the physics layer destroys the body first, the object goes with it, so it must have
    // been allocated with new.
    if (Body* object = static_cast<Body*>(NewtonBodyGetUserData(body)))
        delete object;
}

void ActivationCallback(NewtonBody const* body, unsigned state)
{
    if (Body* object = static_cast<Body*>(NewtonBodyGetUserData(body)))
        object->ActiveChanged(state != 0);
}

} // namespace Physic
