// A model compiled at load time from a .vtlmprep description: a tree of
// meshes taken from Wavefront OBJ files, convex collision parts from the
// objects of OBJ files and static collision triangles from one OBJ file.
// The result is an ordinary VTLMFile.
#pragma once

#include <string>
#include <unordered_map>

#include "core/hash.h"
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

    std::unordered_map<std::string, unsigned, hash::hashString> vertexIndexMap;
};

} // namespace Res
