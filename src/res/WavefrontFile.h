// Reader of the subset of Wavefront OBJ that our model descriptions use:
// positions, normals, texture coordinates, triangles and quads with all
// three indices per corner, objects (convex collision parts) and groups
// (triangle groups with one material each). Indices stay as written, 1-based.
#pragma once

#include <string>
#include <vector>

#include "core/Math.h"

namespace OS {
class Path;
}

namespace Res {

class WavefrontFile {
public:
    struct Group {
        unsigned firstTriangle = 0;
        unsigned triangleCount = 0;
        std::string texture;
        // Kd, Ka, Ks, Ke of the material, alpha 1.
        float colour0[4] = {0, 0, 0, 1};
        float colour1[4] = {0, 0, 0, 1};
        float colour2[4] = {0, 0, 0, 1};
        float colour3[4] = {0, 0, 0, 1};
        float shininess = 0;
    };
    struct Object {
        unsigned firstVertex = 0;
        unsigned vertexCount = 0;
    };

    explicit WavefrontFile(OS::Path* path);
    ~WavefrontFile();

    const std::vector<Group>& GetGroups() const { return groups; }

    std::vector<Math::Vector> positions;
    std::vector<Math::Vector> normals;
    std::vector<Math::Vector> texCoords;
    // Three entries per triangle; entry i of all three is one corner.
    std::vector<unsigned> positionIndices;
    std::vector<unsigned> normalIndices;
    std::vector<unsigned> texCoordIndices;
    std::vector<Group> groups;
    std::vector<Object> objects;
};

} // namespace Res
