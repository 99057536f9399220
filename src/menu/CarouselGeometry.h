// The arithmetic of the start screen's helicopter carousel, kept apart from
// drawing so that it runs without a window: where the circle and the camera
// stand for a number of helicopters, how the circle turns toward the
// selected helicopter, and how each helicopter turns about itself.
#pragma once

#include "core/Math.h"

namespace Res {
class VTLMFile;
}

namespace Game {
namespace Carousel {

constexpr float Pi = 3.1415927f;
constexpr float TwoPi = 6.2831855f;
// The angle on the circle at which the selected helicopter stands, in front
// of the camera.
constexpr float SelectedOffset = 1.6973327f;
// Neighbouring helicopters stand this far apart along the chord.
constexpr double Spacing = 15.0;

// fmod by 2π, moved into [0, 2π] when negative.
float Wrap(float angle);

struct Layout {
    float angleStep = 0;        // between neighbouring helicopters
    double radius = 0;          // of the circle
    double cameraDistance = 0;  // of the eye from the centre
};

// The circle for count helicopters (at least one) seen with a horizontal
// field of view of fovxDegrees. A lone helicopter stands at the centre: the
// chord formula would divide by the sine of half a full turn.
Layout LayoutFor(unsigned count, float fovxDegrees);

// The eye for a camera distance d: above and in front of the circle.
Math::Vector EyeFor(double cameraDistance);

// The circle's rotation toward its target, 1.2 radians per second the short
// way round. It stops within one step of the target rather than on it.
class Turn {
public:
    // Starts a turn toward target.
    void turnTo(float target);
    // One update; false (and nothing changed) while at rest.
    bool advance(float seconds);
    // Where helicopter index stands while the circle is at currentAngle.
    float positionOf(unsigned index, float angleStep) const;

    float currentAngle = 0;
    float targetAngle = 0;
    bool moving = false;
};

// One carousel helicopter's turn about its own vertical axis and the matrix
// that places it. The selected one spins at 0.3 radians per second; one that
// lost the selection spins on until it faces staticAngle again; the others
// keep facing staticAngle whatever the circle does.
class Spin {
public:
    // Gaining the highlight ends a return, losing it starts one.
    void setHighlight(bool on);
    void advance(float seconds, float staticAngle);
    // Turned by spin about its own axis, moved out to the circle, turned by
    // position about the centre, and lifted so its lowest point is at 0.
    Math::Matrix modelMatrix() const;

    float spin = 0;
    float position = 0;
    float radius = 0;
    float minY = 0;
    bool returning = false;
    bool highlighted = false;
};

// The lowest and highest y of the positions of a model's first mesh; a model
// without meshes throws std::out_of_range before anything is read.
struct Heights {
    float minY = 0;
    float maxY = 0;
};
Heights FirstMeshHeights(Res::VTLMFile& model);

// What the mirror shader is told of the model ("modelDims"): half the
// height of its top, and its lowest y.
struct MirrorDims {
    float halfTop = 0;
    float bottom = 0;
};
MirrorDims MirrorDimsFor(const Heights& heights);

} // namespace Carousel
} // namespace Game
