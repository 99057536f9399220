// A physics world for one test, stepped at the game's fixed rate and
// destroyed with the test, and the flat ground the tests stand things on.
#pragma once

#include <vector>

#include "physic/Newton.h"

namespace PhysicTest {

struct World {
    NewtonWorld* world = NewtonCreate(nullptr, nullptr);

    World() = default;
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    // A test that destroys the world itself sets `world` to null.
    ~World()
    {
        if (world)
            NewtonDestroy(world);
    }
    void step(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            NewtonUpdate(world, 1.0f / 120);
    }
    void seconds(float s) { step(int(s * 120)); }
};

// A static square from -size to size at height y, two triangles as the
// terrain builds them, handed in with their corners stride bytes apart.
inline NewtonBody* flatGround(NewtonWorld* w, float size, float y, int stride = 12)
{
    NewtonCollision* tree = NewtonCreateTreeCollision(w, nullptr);
    NewtonTreeCollisionBeginBuild(tree);
    const int floats = stride / 4;
    const float faces[2][9] = {{-size, y, size, size, y, -size, -size, y, -size},
                               {size, y, -size, -size, y, size, size, y, size}};
    for (const float* corners : faces) {
        std::vector<float> v;
        for (int k = 0; k < 3; ++k) {
            v.insert(v.end(), corners + 3 * k, corners + 3 * k + 3);
            for (int i = 3; i < floats; ++i)
                v.push_back(1);
        }
        NewtonTreeCollisionAddFace(tree, 3, v.data(), stride, 1);
    }
    NewtonTreeCollisionEndBuild(tree, 1);
    NewtonBody* ground = NewtonCreateBody(w, tree);
    NewtonReleaseCollision(w, tree);
    NewtonBodySetMassMatrix(ground, 0, 0, 0, 0);
    return ground;
}

} // namespace PhysicTest
