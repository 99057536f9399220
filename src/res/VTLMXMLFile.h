// A model compiled at load time from a .vtlmprep description: a tree of
// meshes taken from Wavefront OBJ files, convex collision parts from the
// objects of OBJ files and static collision triangles from one OBJ file.
// The result is an ordinary VTLMFile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "res/VTLMFile.h"

namespace XML {
class Element;
}

namespace Res {

class WavefrontFile;
class VTLMXMLMesh;

class VTLMXMLFile : public VTLMFile {
public:
    explicit VTLMXMLFile(OS::Path* path);
    // An empty model for path, to which meshes are added one by one.
    VTLMXMLFile(OS::Path* path, int) : VTLMFile(path, -1) {}

    // Places mesh into meshes at the given position (the place it had when
    // its construction began, so the list stays in depth-first order) and
    // returns that position.
    unsigned AddMesh(VTLMXMLMesh* mesh, unsigned position);
    // Appends mesh and returns its position.
    unsigned AddMesh(VTLMXMLMesh* mesh);
};

class VTLMXMLMesh : public VTLMMesh {
public:
    // Builds the mesh of one "mesh" element and, recursively, its child
    // meshes. The mesh registers itself with file only once it and its whole
    // subtree are built; on failure nothing of it stays registered.
    VTLMXMLMesh(VTLMXMLFile* file, OS::Path* xmlPath, XML::Element& element, VTLMXMLMesh* parent);

    // The vertex for one OBJ corner, made on first use. Throws when an
    // index lies outside its list.
    unsigned GetUnifiedVertexIndex(WavefrontFile* obj, unsigned position, unsigned normal, unsigned texCoord);

    // One OBJ corner: its position, normal and texture coordinate indices.
    struct Corner {
        unsigned position, normal, texCoord;
        bool operator==(const Corner& o) const
        {
            return position == o.position && normal == o.normal && texCoord == o.texCoord;
        }
    };
    struct HashCorner {
        std::size_t operator()(const Corner& c) const
        {
            std::uint64_t h = (std::uint64_t(c.position) << 32 | c.normal) * 0x9E3779B97F4A7C15ull;
            return static_cast<std::size_t>((h ^ (h >> 29) ^ c.texCoord) * 0xBF58476D1CE4E5B9ull);
        }
    };
    std::unordered_map<Corner, unsigned, HashCorner> vertexIndexMap;
};

} // namespace Res
