// Binds one object of the game to one rigid body of the physics layer: keeps
// the object's own copy of its transform and routes the body's callbacks to
// virtual operations of the object.
#pragma once

#include "core/Math.h"
#include "physic/Newton.h"

namespace Physic {

// The step every force callback integrates over, whatever the world's step.
constexpr float kStepSeconds = 1.0f / 120.0f;

class Body {
public:
    Body();
    virtual ~Body();
    Body(const Body&) = delete;
    Body& operator=(const Body&) = delete;

    // Copies m and moves the kit body there; requires a kit body.
    virtual void SetPosition(Math::Matrix const& m);
    // Applies the object's forces and torques for one step of t seconds.
    virtual void UpdatePhysics(float t) = 0;
    // Stores the sixteen floats as the object's matrix; the kit body stays.
    virtual void SetMatrix(float const* m);
    virtual void ActiveChanged(bool active);

    // Registers this object and the four callbacks on the kit body.
    void SetCallbacks();

    const Math::Matrix& GetMatrix() const { return matrix; }
    NewtonBody* GetBody() const { return body; }

protected:
    Math::Matrix matrix;
    NewtonBody* body = nullptr;
    Math::Vector inertia{0, 0, 0, 1};
    float mass = 0;
    Math::Vector centreOfMass{0, 0, 0, 1};
};

void ForceAndTorqueCallback(NewtonBody const* body);
void TransformCallback(NewtonBody const* body, float const* matrix);
void DestructorCallback(NewtonBody const* body);
void ActivationCallback(NewtonBody const* body, unsigned state);

} // namespace Physic
