// A user joint of the physics layer bound to an object of the game, which
// supplies the joint's constraint rows every physics step.
#pragma once

struct NewtonJoint;
struct NewtonWorld;

namespace Game {
class World;
}

namespace Physic {

class Body;

class Joint {
public:
    // Holds child against parent, or against the world when parent is null,
    // with at most dof rows a step. dof <= 0 throws std::invalid_argument
    // "DOF has to be larger than zero". A world without physics, or a child
    // or parent without a physics body (a client's objects have none), is
    // refused with std::invalid_argument too.
    Joint(Game::World* world, Body* parent, Body* child, int dof);
    // Destroys the layer's joint if it still exists.
    virtual ~Joint();
    Joint(const Joint&) = delete;
    Joint& operator=(const Joint&) = delete;

    // Adds this step's rows (NewtonUserJointAddLinearRow on GetJoint()).
    virtual void SubmitConstraint() = 0;

    // Null once the layer has destroyed the joint together with one of its
    // bodies. The object itself still belongs to whoever made it.
    NewtonJoint* GetJoint() const { return joint; }
    Game::World* GetWorld() const { return world; }

private:
    friend void DestroyJoint(const NewtonJoint* joint);

    NewtonJoint* joint = nullptr;
    Game::World* world;
    NewtonWorld* physics = nullptr;
};

// The layer's submit callback of every joint made here.
void JointCallback(const NewtonJoint* joint);
// The layer's destructor callback: the layer is destroying the joint (with
// one of its bodies). The object is only detached, never deleted here, so
// that its one owner deletes it exactly once, whichever goes first.
void DestroyJoint(const NewtonJoint* joint);

} // namespace Physic
