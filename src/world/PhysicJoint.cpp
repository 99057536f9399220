/*
 * Couples a Newton user joint to a Joint object through the joint's user data, so that either may
 * go first. Each step JointCallback looks the object up there and asks it for its rows. Whichever
 * side is destroyed first cuts the link, so the other finds null and leaves it alone.
 */
#include "world/PhysicJoint.h"

#include "physic/Body.h"
#include "physic/Newton.h"
#include "world/World.h"

#include <stdexcept>

namespace Physic {

Joint::Joint(Game::World* world_, Body* parent, Body* child, int dof) : world(world_)
{
    if (dof <= 0)
        throw std::invalid_argument("DOF has to be larger than zero");
    physics = world ? world->GetPhysicsWorld() : nullptr;
    if (physics == nullptr || child == nullptr || child->GetBody() == nullptr ||
        (parent != nullptr && parent->GetBody() == nullptr))
        throw std::invalid_argument("A joint needs bodies in a physics world");
    joint = NewtonConstraintCreateUserJoint(physics, dof, JointCallback, child->GetBody(),
                                            parent ? parent->GetBody() : nullptr);
    if (joint == nullptr)
        throw std::invalid_argument("A joint needs bodies in a physics world");
    NewtonJointSetUserData(joint, this);
    NewtonJointSetDestructor(joint, DestroyJoint);
}

Joint::~Joint()
{
    if (joint == nullptr)
        return;
    // Both links are cut first; otherwise destroying the joint would call DestroyJoint on an
    // object already in its destructor.
    NewtonJointSetDestructor(joint, nullptr);
    NewtonJointSetUserData(joint, nullptr);
    NewtonDestroyJoint(physics, joint);
    joint = nullptr;
}

void JointCallback(const NewtonJoint* joint)
{
    if (Joint* object = static_cast<Joint*>(NewtonJointGetUserData(joint)))
        object->SubmitConstraint();
}

void DestroyJoint(const NewtonJoint* joint)
{
    Joint* object = static_cast<Joint*>(NewtonJointGetUserData(joint));
    if (object == nullptr)
        return;
    NewtonJointSetDestructor(joint, nullptr);
    NewtonJointSetUserData(joint, nullptr);
    // With this null, the later destructor returns early and does not destroy the joint a second
    // time.
    object->joint = nullptr;
}

} // namespace Physic
