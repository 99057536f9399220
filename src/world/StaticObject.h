// An object of the map that never moves: a model shown at a fixed transform
// and, where physics runs, a static collision body of its triangles.
#pragma once

#include "core/Math.h"

#include <memory>

struct NewtonBody;

namespace OS {
class Path;
}
namespace Gra {
class ComplexObject;
}
namespace Res {
class VTLMFile;
}

namespace Game {

class World;

class StaticObject {
public:
    // Loads the model through the renderer's cache; a world without a
    // renderer (one that draws nothing) gets the object's own copy of the
    // model and no drawable. The collision body is built only where the
    // world has physics (not on a client). Nothing is left drawn or
    // colliding if a later part of the construction fails.
    StaticObject(World* world, OS::Path* model, const Math::Matrix& matrix);
    // Virtual so that a track piece is only ever destroyed whole.
    virtual ~StaticObject();
    // The drawable keeps a pointer to the matrix field: an object stays
    // where it was built.
    StaticObject(const StaticObject&) = delete;
    StaticObject& operator=(const StaticObject&) = delete;

    const Math::Matrix& GetMatrix() const { return matrix; }
    // Null on a client.
    NewtonBody* GetBody() const { return body; }
    // Null without a renderer.
    Gra::ComplexObject* GetDrawable() const { return drawable.get(); }

protected:
    Math::Matrix matrix;
    NewtonBody* body = nullptr;
    std::unique_ptr<Gra::ComplexObject> drawable;

private:
    void destroyBody();

    // Only without a renderer; the model keeps a pointer to its path.
    std::unique_ptr<OS::Path> ownModelPath;
    std::unique_ptr<Res::VTLMFile> ownModel;
};

} // namespace Game
