// The force rules of the helicopter and the missile, the chase camera's
// easing, the launch transform and the limits put on untrusted inputs, as
// pure functions of state, constants, velocity and matrices. The objects that
// own physics bodies call them once per step; tests call them directly.
#pragma once

#include "core/Math.h"

namespace Game {
namespace FlightModel {

struct HelicopterConstants {
    float mass = 0;
    float maxLift = 0;
    float handlingForce = 0;
    float heckRotorForce = 0;
    Math::Vector mainRotorOffset{0, 0, 0, 1};
    Math::Vector heckRotorOffset{0, 0, 0, 1};
};

struct Controls {
    float lift = 0;
    float heckRotor = 0;
    float handlingFactor = 0;
    float xFactor = 0;
    float yFactor = 0;
};

// World-frame totals of one step.
struct Forces {
    Math::Vector force{0, 0, 0, 1};
    Math::Vector torque{0, 0, 0, 1};
};

constexpr float Gravity = 9.81f;
constexpr float HelicopterVelocityFactor = 8.0f;
constexpr float MissileVelocityFactor = 0.06f;

constexpr float MissileMass = 100.0f;
constexpr float MissileLife = 10.0f;
constexpr float MissileThrustUntil = 5.0f; // thrust while life is above this
constexpr float MissileThrust = 3000.0f;
constexpr float MissileLaunchSpeed = 50.0f;
constexpr float MissileRadius = 0.0813710019f;
constexpr float MissileLength = 1.55578697f;

// A helicopter launches at most once per this many physics steps (0.25 s)
// and keeps at most this many missiles of its owner alive.
constexpr unsigned FireCooldownSteps = 30;
constexpr unsigned MaximumLiveMissiles = 16;

constexpr float MinimumHandlingFactor = 0.1f;
constexpr float MaximumHandlingFactor = 1.0f;
constexpr float DefaultHandlingFactor = 0.5f;

// r x f.
Math::Vector Cross(const Math::Vector& r, const Math::Vector& f);

// ((n * 0.1935) * n) * factor along u, n = |u|: it points along the motion.
// Zero at rest (the 0.001 keeps the division finite).
Math::Vector VelocityTerm(const Math::Vector& u, float factor);

// The helicopter's force and torque for one step. velocity is the body's
// world-frame velocity; startFrame is the transform of the last placement,
// in whose frame the velocity term is taken; current is the pose the rotor
// forces are turned with.
Forces HelicopterForces(const HelicopterConstants& c, const Controls& s, const Math::Vector& velocity,
                        const Math::Matrix& startFrame, const Math::Matrix& current);

// The missile's force and torque for one step, life being what is left after
// the step was taken off.
Forces MissileForces(float life, const Math::Vector& velocity, const Math::Matrix& current);

// Where the chase camera heads: 10 above and 15 behind the pose.
Math::Vector ChaseTarget(const Math::Matrix& m);
// eye moves the fraction of its distance to target.
void EaseEye(Math::Vector& eye, const Math::Vector& target, float fraction);
// The fraction a physics step of t seconds moves the chase camera (5 % per
// step of 1/120 s).
inline float ChaseEasing(float t) { return t * 120 * 0.05f; }

// The launch transform: rows 0 to 2 of base kept, row 3 0.3 forward, 0.4
// below and 2.1 to the side (positive z for side 0, negative otherwise),
// then carried by the helicopter's pose.
Math::Matrix MissileStartMatrix(Math::Matrix base, unsigned side, const Math::Matrix& pose);
// The side after a launch from side.
inline unsigned NextMissileSide(unsigned side) { return side + 1 >= 2 ? 0 : side + 1; }

bool IsFinite(const Math::Matrix& m);
bool IsFinite(const Math::Vector& v);

// Null when the constants can fly, else why not (non-finite values, no mass).
const char* ConstantsProblem(const HelicopterConstants& c);

// f within [0.1, 1]; a non-finite f gives the default.
float ClampHandlingFactor(float f);
// A client's inputs brought into their ranges: lift [0, 1], the other three
// controls [-1, 1] (NaN counts as 0), the handling factor as
// ClampHandlingFactor does.
Controls ClampControls(Controls c);

} // namespace FlightModel
} // namespace Game
