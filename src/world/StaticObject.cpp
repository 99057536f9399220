#include "world/StaticObject.h"

#include "core/Error.h"
#include "gra/ComplexObject.h"
#include "gra/Renderer.h"
#include "physic/Newton.h"
#include "res/VTLMFile.h"
#include "world/World.h"

namespace Game {

StaticObject::StaticObject(World* world, OS::Path* model, const Math::Matrix& m) : matrix(m)
{
    Gra::Renderer* renderer = world->GetRenderer();
    if (renderer == nullptr)
        throw VT_ERROR("No renderer to load the model from");
    Res::VTLMFile* file = renderer->GetVTLM(model);

    NewtonWorld* physics = world->GetMode() == World::ClientMode ? nullptr : world->GetPhysicsWorld();
    if (physics) {
        // The triangles are placed in world coordinates, so the body itself
        // stays at the identity.
        NewtonCollision* tree = file->MakeCollisionTree(physics, matrix, true);
        body = NewtonCreateBody(physics, tree);
        NewtonReleaseCollision(physics, tree);
        NewtonBodySetMassMatrix(body, 0, 0, 0, 0);
        NewtonBodySetUserData(body, this);
    }
    try {
        drawable.reset(new Gra::ComplexObject(file, &matrix, renderer));
    } catch (...) {
        // The destructor does not run for a failed construction.
        destroyBody();
        throw;
    }
}

StaticObject::~StaticObject()
{
    drawable.reset();
    destroyBody();
}

void StaticObject::destroyBody()
{
    if (body == nullptr)
        return;
    NewtonWorld* physics = NewtonBodyGetWorld(body);
    NewtonBodySetUserData(body, nullptr);
    NewtonDestroyBody(physics, body);
    body = nullptr;
}

} // namespace Game
