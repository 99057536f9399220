// The small interfaces through which everything the game shows reaches the
// renderer: opaque and transparent 3-D objects, window overlays, objects that
// advance with time, and the camera that places the view.
#pragma once

#include "core/Math.h"

namespace Gra {

// Draws itself in world coordinates with the view already on the modelview
// matrix, and leaves that matrix as it found it.
class Object3D {
public:
    virtual void render() = 0;
    virtual ~Object3D() {}
};

// Drawn after every opaque object, with blending on and the alpha test off.
class AlphaObject : public Object3D {
public:
    void render() override = 0;
    ~AlphaObject() override {}
};

// Draws in window pixels, origin at the lower left, with depth test, face
// culling and the normal array off.
class Object2D {
public:
    virtual void render() = 0;
    virtual ~Object2D() {}
};

class AnimatedObject {
public:
    virtual void animate(float seconds) = 0;
    virtual ~AnimatedObject() {}
};

class Camera {
public:
    // Multiplies the view onto the modelview matrix, which is selected and
    // holds the identity when this is called.
    virtual void ApplyTransformation() = 0;
    // The eye in world coordinates, w = 1.
    virtual void GetCameraPosition(Math::Vector& position) = 0;
    virtual ~Camera() {}
};

template <class T>
void render_item(T* item)
{
    item->render();
}

} // namespace Gra
