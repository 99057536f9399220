// The map's sky: a textured cube built once from the map's "skybox" element
// and drawn first in every frame around the eye, so that it always surrounds
// the viewer at the same distance and everything drawn later covers it.
#pragma once

#include "core/Math.h"

#include <string>

namespace OS {
class Path;
}
namespace XML {
class Element;
}

namespace Gra {

class Renderer;

class Skybox {
public:
    // Texture slots, numbered as the "side" keywords of the map file.
    enum Side { PlusX = 0, MinusX = 1, PlusZ = 2, MinusZ = 3, Top = 4, SideCount = 5 };
    static constexpr int VertexCount = 24;

    // mapPath is the map's data.xml; image names resolve against it.
    // Registers itself as the renderer's sky box once fully built.
    Skybox(Renderer* renderer, OS::Path* mapPath, XML::Element* element);
    ~Skybox();
    Skybox(const Skybox&) = delete;
    Skybox& operator=(const Skybox&) = delete;

    // Draws the cube centred on eye (world coordinates).
    void render(const Math::Vector& eye);

    // The keyword tables of the map file: the index of the keyword, or -1
    // for any other text (capitals included).
    static int OrientationIndex(const std::wstring& keyword);
    static int SideIndex(const std::wstring& keyword);

    // Fills the cube of edge length size: 24 vertices of (x, y, z) and their
    // (s, t), six quads in drawing order (+x, -x, +z, top, -z, bottom).
    // orientation (0 to 3) turns the top image toward "-x", "-z", "+x", "+z".
    static void BuildGeometry(float size, int orientation, float vertices[VertexCount * 3],
                              float texCoords[VertexCount * 2]);

    unsigned texture(int side) const { return textures[side]; }
    const float* vertexArray() const { return vertices; }
    const float* texCoordArray() const { return texCoords; }

private:
    unsigned textures[SideCount];
    float vertices[VertexCount * 3];
    float texCoords[VertexCount * 2];
    Renderer* renderer;
};

} // namespace Gra
