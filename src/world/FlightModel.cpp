/*
 * Computes one step's force and torque for helicopter and missile, with the camera, launch and
 * input-limit helpers around it. Both force functions sum their terms first, turn the totals with
 * the current pose, and only then add weight along the world's y. Nothing is stored between calls,
 * so the caller carries life, launch side and eye position.
 */
#include "world/FlightModel.h"

#include <algorithm>
#include <cmath>

namespace Game {
namespace FlightModel {

namespace {

float clampOrZero(float v, float lo, float hi)
{
    // Without this test std::max(lo, v) would give lo for NaN, which for a [-1, 1] control is full
    // deflection instead of none.
    if (std::isnan(v))
        return std::max(lo, 0.0f);
    return std::min(hi, std::max(lo, v));
}

} // namespace

Math::Vector Cross(const Math::Vector& r, const Math::Vector& f)
{
    return Math::Vector(r.y * f.z - r.z * f.y, r.z * f.x - r.x * f.z, r.x * f.y - r.y * f.x);
}

Math::Vector VelocityTerm(const Math::Vector& u, float factor)
{
    const float n = u.length();
    // Grows with the square of the speed: at speed 10 and factor 8 it is 19.35 * 8 = 154.8.
    const float k = ((n * 0.1935f) * n) * factor;
    return k * (u / (n + 0.001f));
}

Forces HelicopterForces(const HelicopterConstants& c, const Controls& s, const Math::Vector& velocity,
                        const Math::Matrix& startFrame, const Math::Matrix& current)
{
    const float L = c.maxLift, H = c.handlingForce, R = c.heckRotorForce, h = s.handlingFactor;
    Math::Vector F(0, 0, 0), T(0, 0, 0);

    // Handling scales the two sideways parts alone; the vertical part is just L * s.lift.
    const Math::Vector mainRotor(s.xFactor * L * H * h, L * s.lift, s.yFactor * L * H * h);
    F += mainRotor;
    T += Cross(c.mainRotorOffset, mainRotor);

    const Math::Vector tailRotor(0, 0, (-R) * s.heckRotor * h);
    F += tailRotor;
    T += Cross(c.heckRotorOffset, tailRotor);

    // Taken in the frame of the last placement, not of the current pose, and
    // turned with the current pose below.
    F += VelocityTerm(startFrame.unrotateVector(velocity), HelicopterVelocityFactor);

    Forces out;
    out.force = current.rotateVector(F);
    out.torque = current.rotateVector(T);
    out.force.y += -Gravity * c.mass;
    return out;
}

Forces MissileForces(float life, const Math::Vector& velocity, const Math::Matrix& current)
{
    Math::Vector F(0, 0, 0), T(0, 0, 0);
    if (life > MissileThrustUntil)
        F += Math::Vector(MissileThrust, 0, 0);
    F += VelocityTerm(current.unrotateVector(velocity), MissileVelocityFactor);

    Forces out;
    out.force = current.rotateVector(F);
    out.torque = current.rotateVector(T);
    // At a life of exactly 5 there is no thrust, yet the weight is still the quarter, 245.25
    // instead of 981.
    if (MissileThrustUntil > life)
        out.force.y += -Gravity * MissileMass;
    else
        out.force.y += Gravity * MissileMass * -0.25f;
    return out;
}

Math::Vector ChaseTarget(const Math::Matrix& m)
{
    // For an unrotated pose at the origin the target is (-15, 10, 0).
    const Math::Vector forward = m.row(0), up = m.row(1), position = m.row(3);
    return Math::Vector(position.x + 10 * up.x - 15 * forward.x, position.y + 10 * up.y - 15 * forward.y,
                        position.z + 10 * up.z - 15 * forward.z, 1);
}

void EaseEye(Math::Vector& eye, const Math::Vector& target, float fraction)
{
    eye.x += (target.x - eye.x) * fraction;
    eye.y += (target.y - eye.y) * fraction;
    eye.z += (target.z - eye.z) * fraction;
    eye.w = 1;
}

Math::Matrix MissileStartMatrix(Math::Matrix base, unsigned side, const Math::Matrix& pose)
{
    // Row 3 is the translation of these row-vector matrices, so base * pose takes the offset in
    // the helicopter's own axes.
    base(3, 0) = 0.3f;
    base(3, 1) = -0.4f;
    base(3, 2) = side != 0 ? -2.1f : 2.1f;
    base(3, 3) = 1;
    return base * pose;
}

bool IsFinite(const Math::Matrix& m)
{
    return std::all_of(m.m, m.m + 16, [](float v) { return std::isfinite(v); });
}

bool IsFinite(const Math::Vector& v)
{
    // w is not looked at.
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

const char* ConstantsProblem(const HelicopterConstants& c)
{
    if (!std::isfinite(c.mass) || !std::isfinite(c.maxLift) || !std::isfinite(c.handlingForce) ||
        !std::isfinite(c.heckRotorForce) || !IsFinite(c.mainRotorOffset) || !IsFinite(c.heckRotorOffset))
        return "its flight constants are not all finite";
    if (!(c.mass > 0))
        return "its mass is not above 0";
    return nullptr;
}

float ClampHandlingFactor(float f)
{
    // std::max would turn NaN into the minimum 0.1 rather than the default 0.5.
    if (std::isnan(f))
        return DefaultHandlingFactor;
    return std::min(MaximumHandlingFactor, std::max(MinimumHandlingFactor, f));
}

Controls ClampControls(Controls c)
{
    c.lift = clampOrZero(c.lift, 0, 1);
    c.heckRotor = clampOrZero(c.heckRotor, -1, 1);
    c.xFactor = clampOrZero(c.xFactor, -1, 1);
    c.yFactor = clampOrZero(c.yFactor, -1, 1);
    c.handlingFactor = ClampHandlingFactor(c.handlingFactor);
    return c;
}

} // namespace FlightModel
} // namespace Game
