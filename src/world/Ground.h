// The map's terrain: a height-map grid repeated without end around the eye,
// plainly or mirrored, textured by layers the terrain map picks, with a
// static collision tree where physics runs.
#pragma once

#include "core/Math.h"
#include "gra/Mesh.h"
#include "gra/Renderer.h"

namespace OS {
class Path;
}
namespace XML {
class Element;
}

namespace Game {

class World;

class Ground : public Gra::Mesh, public Gra::GroundDrawing {
public:
    // Reads the landscape element and builds the grid; mapFile is the map's
    // data.xml, the base of the element's file names.
    Ground(World* world, OS::Path* mapFile, XML::Element* landscape);
    ~Ground() override;
    Ground(const Ground&) = delete;
    Ground& operator=(const Ground&) = delete;

    // The static collision tree in the world's physics world.
    void loadPhysics();
    // The GL buffers; registers the terrain with the renderer.
    void loadGraphics();

    // Gra::Mesh: one tile.
    void render() override;
    // Gra::GroundDrawing: the tiles around the eye out to viewDistance.
    void render(const Math::Vector& eye, float viewDistance) override;

private:
    World* world = nullptr;
};

} // namespace Game
