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
// Spin drag as an angular acceleration about each principal axis:
// (linear + quadratic * |w|) * w. The quadratic part caps the roll of a
// slender airframe, whose small roll inertia would otherwise let it spin
// many turns a second, while pitch and yaw stay lively.
constexpr float kAngularDrag = 1.2f;          // 1/s
constexpr float kQuadraticAngularDrag = 0.3f; // 1/rad
// Contact materials of every body; Bullet multiplies the two bodies' values.
constexpr float kFriction = 0.8f;
constexpr float kRestitution = 0.0f;

} // namespace Physic
