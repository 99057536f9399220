// The terrain's static collision tree, where physics runs.
#include "world/Ground.h"

#include "physic/Newton.h"
#include "world/World.h"

namespace Game {

// The row and column counts go unused, since each cell carries its own corner positions. Every
// cell adds two triangles, so 4 cells give 8 faces. The caller must release the returned tree.
NewtonCollision* Ground::createNewtonCollision(std::vector<Quad>& quads, unsigned, unsigned, NewtonWorld* world)
{
    NewtonCollision* tree = NewtonCreateTreeCollision(world, nullptr);
    NewtonTreeCollisionBeginBuild(tree);
    auto put = [](float* out, const Math::Vector& v) { out[0] = v.x, out[1] = v.y, out[2] = v.z; };
    for (const Quad& quad : quads) {
        // Corners 0 (i, j), 1 (i, j+1), 2 (i+1, j), 3 (i+1, j+1); both faces
        // counter-clockwise seen from above.
        float face[9];
        // The two triangles share the diagonal between corners 1 and 2 and run along it in
        // opposite directions, which keeps them facing the same way.
        put(face, quad.positions[1]);
        put(face + 3, quad.positions[2]);
        put(face + 6, quad.positions[0]);
        // Three vertices, 12 bytes apart: three packed floats each.
        NewtonTreeCollisionAddFace(tree, 3, face, 12, 1);
        put(face, quad.positions[2]);
        put(face + 3, quad.positions[1]);
        put(face + 6, quad.positions[3]);
        NewtonTreeCollisionAddFace(tree, 3, face, 12, 1);
    }
    NewtonTreeCollisionEndBuild(tree, 1);
    return tree;
}

void Ground::loadPhysics()
{
    NewtonWorld* physics = world->GetPhysicsWorld();
    if (loadingInformation == nullptr || body != nullptr || loadingInformation->physicsDone)
        return;
    NewtonCollision* tree = createNewtonCollision(loadingInformation->cells, loadingInformation->rows,
                                                  loadingInformation->columns, physics);
    body = NewtonCreateBody(physics, tree);
    // The body holds its own reference to the tree, so this one is given up.
    NewtonReleaseCollision(physics, tree);
    // Zero mass makes the body static.
    NewtonBodySetMassMatrix(body, 0, 0, 0, 0);
    NewtonBodySetUserData(body, this);
    // The buffers are already filled by then, so the cells have no further reader.
    if (loadingInformation->graphicsDone)
        loadingInformation.reset();
    else
        loadingInformation->physicsDone = true;
}

} // namespace Game
