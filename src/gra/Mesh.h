// An opaque object drawn from three vertex buffers as an unindexed triangle
// list with one texture. The terrain derives from it and fills the fields.
#pragma once

#include "gra/Drawable.h"

namespace Gra {

class Mesh : public Object3D {
public:
    Mesh() = default;
    // The buffers and the texture belong to whoever filled them.
    ~Mesh() override {}

    // Needs the vertex, texture-coordinate and normal arrays enabled; leaves
    // normalBuffer bound as the array buffer.
    void render() override;

    unsigned vertexBuffer = 0;
    unsigned normalBuffer = 0;
    unsigned texCoordBuffer = 0;
    unsigned triangleCount = 0;
    unsigned texture = 0;
};

} // namespace Gra
