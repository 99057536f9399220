/*
 * Builds one map object in two stages, body first and drawable second, and takes it down again.
 * The model comes from the renderer's cache or, with no renderer, from a copy held by the object;
 * both the collision tree and the drawable are made from that one file. A failing drawable and the
 * destructor share destroyBody, which can run more than once.
 */
#include "world/StaticObject.h"

#include "core/Error.h"
#include "gra/ComplexObject.h"
#include "gra/Renderer.h"
#include "physic/Newton.h"
#include "os/Path.h"
#include "res/VTLMFile.h"
#include "res/VTLMXMLFile.h"
#include "world/World.h"

namespace Game {

StaticObject::StaticObject(World* world, OS::Path* model, const Math::Matrix& m) : matrix(m)
{
    if (world == nullptr)
        throw VT_ERROR("world is NULL");
    Gra::Renderer* renderer = world->GetRenderer();
    Res::VTLMFile* file = nullptr;
    if (renderer) {
        file = renderer->GetVTLM(model);
    } else {
        if (model == nullptr)
            throw VT_ERROR("Path is NULL");
        // The model is loaded from this copy of the path, so the caller's own may go away after
        // construction.
        ownModelPath = std::make_unique<OS::Path>(*model);
        if (Gra::Renderer::IsXMLModelName(model->CString()))
            ownModel = std::make_unique<Res::VTLMXMLFile>(ownModelPath.get());
        else
            ownModel = std::make_unique<Res::VTLMFile>(ownModelPath.get());
        file = ownModel.get();
    }

    if (NewtonWorld* physics = world->GetPhysicsWorld()) {
        // The triangles are placed in world coordinates, so the body itself
        // stays at the identity.
        NewtonCollision* tree = file->MakeCollisionTree(physics, matrix, true);
        body = NewtonCreateBody(physics, tree);
        // The body keeps its own reference to the tree; without this release the tree would
        // outlive the body.
        NewtonReleaseCollision(physics, tree);
        // Zero mass makes the body static for Newton: it is collided with but never pushed.
        NewtonBodySetMassMatrix(body, 0, 0, 0, 0);
        NewtonBodySetUserData(body, this);
    }
    try {
        if (renderer)
            drawable = std::make_unique<Gra::ComplexObject>(file, &matrix, renderer);
    } catch (...) {
        // The destructor does not run for a failed construction.
        destroyBody();
        throw;
    }
}

StaticObject::~StaticObject()
{
    // The drawable points at the matrix field, so it goes while that field still exists.
    drawable.reset();
    destroyBody();
}

void StaticObject::destroyBody()
{
    if (body == nullptr)
        return;
    NewtonWorld* physics = NewtonBodyGetWorld(body);
    // Cleared before the body goes, so that the body no longer leads to an object being destroyed.
    NewtonBodySetUserData(body, nullptr);
    NewtonDestroyBody(physics, body);
    body = nullptr;
}

} // namespace Game
