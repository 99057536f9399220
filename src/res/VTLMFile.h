// A model in memory: a tree of meshes with their triangle groups, plus the
// collision data (convex point clouds for moving bodies, one triangle soup
// for fixed objects). Loaded from the binary .vtlm format or compiled from a
// .vtlmprep description, then shared read-only by physics and drawing.
//
// This library holds only plain data and the file formats. The operations
// that need the physics kit or GL are members declared here but defined in
// their own subsystems so that vt_res links neither:
//   physic/VTLMFileCollision.cpp: VTLMFile::GetCollision, MakeCollisionTree
//   gra/VTLMFileDrawing.cpp:      VTLMMesh::Compile, Group::Compile, render
// Everything else (readers, writer, destructors, GetAABB, AddChild, Destroy,
// DestroyGroup, GetIndexOfMesh) is defined in res.
#pragma once

#include <vector>

#include "core/Math.h"

namespace OS {
class Path;
}
namespace Net {
class ReadDataStream;
class WriteDataStream;
}
namespace Gra {
class Renderer;
class Texture;
}
// Opaque handles of the physics layer.
struct NewtonWorld;
struct NewtonCollision;

namespace Res {

class VTLMFile;

class VTLMMesh {
public:
    struct Group {
        unsigned indexCount = 0;
        // Kd, Ka, Ks, Ke of the material it came from; drawing ignores them.
        float colour0[4] = {0, 0, 0, 1};
        float colour1[4] = {0, 0, 0, 1};
        float colour2[4] = {0, 0, 0, 1};
        float colour3[4] = {0, 0, 0, 1};
        float shininess = 0;
        // The texture image file; owned, released by Destroy().
        OS::Path* texture = nullptr;
        // 0-based into the mesh's vertices, three per triangle; always
        // indexCount entries, every one below the mesh's vertexCount.
        std::vector<unsigned> indices;
        // Valid only while compiled. textureName belongs to the renderer's
        // texture cache and is never deleted here.
        unsigned indexBuffer = 0;
        unsigned textureName = 0;
        bool compiled = false;

        // Defined in gra/VTLMFileDrawing.cpp, a library above this one.
        void Compile(Gra::Renderer* renderer);
        // Releases the texture path and, when compiled, the index buffer.
        void Destroy();
    };

    // For-each helpers that compile groups and child meshes with one renderer.
    struct CompileGroup {
        Gra::Renderer* renderer;
        void operator()(Group& group) const { group.Compile(renderer); }
    };
    struct CompileMesh {
        Gra::Renderer* renderer;
        void operator()(VTLMMesh* mesh) const { mesh->Compile(renderer); }
    };

    VTLMMesh();
    // Reads one mesh record. The mesh attaches itself to its parent (looked
    // up among file->meshes) only once the whole record has been read, so a
    // failed record leaves the tree as it was. It does not add itself to
    // file->meshes; the caller appends it.
    VTLMMesh(Net::ReadDataStream& stream, VTLMFile* file);
    virtual ~VTLMMesh();
    VTLMMesh(const VTLMMesh&) = delete;
    VTLMMesh& operator=(const VTLMMesh&) = delete;

    void WriteToStream(VTLMFile* file, Net::WriteDataStream& stream, OS::Path* target);

    // Defined in gra/VTLMFileDrawing.cpp, a library above this one.
    void Compile(Gra::Renderer* renderer);
    void render();

    // Bounds of this mesh's own positions, starting from +/-100000.
    void GetAABB(Math::Vector& min, Math::Vector& max);
    void AddChild(VTLMMesh* child);
    static void DestroyGroup(Group group);

    // Set by whoever makes GL buffers (the drawing code, when it compiles),
    // so that destroying a compiled mesh can delete them without this
    // library calling GL itself. Called with a count and that many names.
    static void (*deleteBuffers)(int count, const unsigned* names);

    std::vector<VTLMMesh*> children; // not owned: the model owns every mesh
    VTLMMesh* parent = nullptr;
    unsigned vertexCount = 0;
    // 3, 3 and 2 floats per vertex; each holds exactly vertexCount vertices.
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<float> texCoords;
    unsigned positionBuffer = 0;
    unsigned normalBuffer = 0;
    unsigned texCoordBuffer = 0;
    bool compiled = false;
    std::vector<Group> groups;
    bool alpha = false;
    Math::Matrix matrix; // relative to the parent
    float speed = 0;
    Math::Vector axis{0, 0, 0, 1};
    unsigned behaviour = 0; // 0 none, 1 rotation about axis
};

class VTLMFile {
public:
    struct Collision {
        unsigned type = 1;
        unsigned pointCount = 0;
        std::vector<float> points; // x, y, z of each point
    };

    // Reads a .vtlm file. The path object is the caller's and is kept.
    explicit VTLMFile(OS::Path* path);
    // An empty model for path, for readers that fill it themselves.
    VTLMFile(OS::Path* path, int);
    virtual ~VTLMFile();
    VTLMFile(const VTLMFile&) = delete;
    VTLMFile& operator=(const VTLMFile&) = delete;

    // Position of mesh in meshes, or meshes.size() when absent (or null).
    unsigned GetIndexOfMesh(VTLMMesh* mesh) const;
    void WriteToFile(OS::Path* target);

    // Defined in physic/VTLMFileCollision.cpp, a library above this one.
    // Each returns a new reference that the caller releases.
    NewtonCollision* GetCollision(const NewtonWorld* world);
    NewtonCollision* MakeCollisionTree(const NewtonWorld* world, const Math::Matrix& matrix, bool optimize);

    OS::Path* path;
    std::vector<VTLMMesh*> meshes; // owned; every parent before its children
    std::vector<Collision> collisions;
    bool singleConvex = false;
    unsigned treeVertexCount = 0;
    std::vector<Math::Vector> treeVertices; // w = 1
    unsigned treeIndexCount = 0;
    // 1-based into treeVertices, three per triangle; every one in
    // 1..treeVertexCount.
    std::vector<unsigned> treeIndices;

protected:
    void DeleteMeshes();
};

} // namespace Res
