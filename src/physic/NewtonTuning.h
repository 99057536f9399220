// The physics layer's own material and damping values. The flight model
// adds a force that grows with the square of the speed (1.548 N per (m/s)^2
// for a helicopter), so the drag has a quadratic part too: with it every
// helicopter heavier than 1.548 / kQuadraticDrag (about 390 kg) reaches a top
// speed whatever the controls do, and lighter ones are still held by the
// linear part at ordinary speeds.
#pragma once

namespace Physic {

// Drag as an acceleration against the velocity: (linear + quadratic * |v|) * v.
constexpr float kLinearDrag = 0.1f;     // 1/s
constexpr float kQuadraticDrag = 0.004f; // 1/m
// Bullet's angular damping: the fraction of spin lost per second.
constexpr float kAngularDamping = 0.7f;
// Contact materials of every body; Bullet multiplies the two bodies' values.
constexpr float kFriction = 0.8f;
constexpr float kRestitution = 0.0f;

} // namespace Physic
