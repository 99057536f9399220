#include "menu/CarouselGeometry.h"

#include "res/VTLMFile.h"

#include <cmath>

namespace Game {
namespace Carousel {

float Wrap(float angle)
{
    float a = std::fmod(angle, TwoPi);
    if (a < 0)
        a += TwoPi;
    return a;
}

Layout LayoutFor(unsigned count, float fovxDegrees)
{
    Layout layout;
    layout.angleStep = 360.0f / float(count) * Pi / 180.0f;
    // sin(π) in float precision is a tiny negative number, which would put a
    // lone helicopter at a huge negative radius far outside the view.
    if (count > 1)
        layout.radius = Spacing / (2.0 * std::sin(double(layout.angleStep * 0.5f)));
    // The circle grown by half a spacing then just touches both sides of the
    // horizontal view cone.
    const float halfView = fovxDegrees * Pi / 180.0f * 0.5f;
    layout.cameraDistance = (layout.radius + Spacing * 0.5) / std::sin(double(halfView));
    return layout;
}

Math::Vector EyeFor(double cameraDistance)
{
    const float d = float(cameraDistance);
    return Math::Vector(0, d / 3, -d);
}

void Turn::turnTo(float target)
{
    targetAngle = target;
    moving = true;
}

bool Turn::advance(float seconds)
{
    if (!moving)
        return false;
    const float step = seconds * 0.01f * 120;
    // In (-π, π]: the sign gives the short way round.
    float diff = Wrap(targetAngle - currentAngle);
    if (diff > Pi)
        diff -= TwoPi;
    if (diff > 0)
        currentAngle += step;
    else
        currentAngle -= step;
    currentAngle = Wrap(currentAngle);
    // Turning up the circle passes the target before it stops, turning down
    // it stops short; either way within one step.
    if (step > Wrap(currentAngle - targetAngle))
        moving = false;
    return true;
}

float Turn::positionOf(unsigned index, float angleStep) const
{
    return currentAngle - float(index) * angleStep + SelectedOffset;
}

void Spin::setHighlight(bool on)
{
    if (on != highlighted)
        returning = !on;
    highlighted = on;
}

void Spin::advance(float seconds, float staticAngle)
{
    const float step = seconds * 0.0025f * 120;
    if (highlighted) {
        spin += step;
    } else {
        const float target = staticAngle - position;
        if (returning) {
            // The window is as wide as one step at 120 updates a second; at
            // lower rates a step may jump it and the helicopter turns on.
            // The step after arriving is still taken, so the facing is
            // passed once before the next update sets it.
            if (Wrap(target - spin) < 0.0025f) {
                spin = target;
                returning = false;
            }
            spin = Wrap(spin + step);
        } else {
            spin = target;
        }
    }
    spin = Wrap(spin);
}

Math::Matrix Spin::modelMatrix() const
{
    return Math::YawMatrix<Math::Radians>(spin) * Math::Matrix(Math::Vector(radius, 0, 1)) *
           Math::YawMatrix<Math::Radians>(position) * Math::Matrix(Math::Vector(0, -minY, 0));
}

Heights FirstMeshHeights(Res::VTLMFile& model)
{
    Res::VTLMMesh* first = model.meshes.at(0);
    Math::Vector low, high;
    first->GetAABB(low, high);
    return Heights{low.y, high.y};
}

MirrorDims MirrorDimsFor(const Heights& heights)
{
    return MirrorDims{0.5f * heights.maxY, heights.minY};
}

} // namespace Carousel
} // namespace Game
