// The binary .vtlm model: read in one pass from one buffer, written in one
// write. Every count is checked against the bytes left before anything is
// allocated, and every index against the vertices it refers to, so that a
// damaged file is refused here instead of reaching outside an array later.
#include "res/VTLMFile.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/Error.h"
#include "core/hash.h"
#include "net/DataStream.h"
#include "os/Path.h"

namespace Res {

void (*VTLMMesh::deleteBuffers)(int count, const unsigned* names) = nullptr;

namespace {

const unsigned char magic[4] = {'O', 'V', 'R', 'R'};
const unsigned char formatVersion = 2;

std::uint32_t fromBigEndian(std::uint32_t v)
{
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return __builtin_bswap32(v);
#else
    return v;
#endif
}

// The count read just before an array must fit in what is left of the data.
// One that does not fails as the stream's own read past its end would, so
// a lying count and a cut file give the same error.
void requireBytes(Net::ReadDataStream& stream, std::uint64_t count, unsigned elementSize)
{
    if (count * elementSize <= stream.Remaining())
        return;
    unsigned char none;
    stream.Read(&none, stream.Remaining() + 1);
    throw VT_ERROR("Trying to access behind end of data"); // only if the stream had no end
}

unsigned readU32(Net::ReadDataStream& stream)
{
    unsigned v;
    stream.Read(v);
    return v;
}

float readFloat(Net::ReadDataStream& stream)
{
    unsigned bits = readU32(stream);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// count 32-bit big-endian words (floats or integers) straight into out.
template <class T>
void readWords(Net::ReadDataStream& stream, std::vector<T>& out, std::uint64_t count)
{
    static_assert(sizeof(T) == 4, "32-bit words only");
    requireBytes(stream, count, 4);
    out.resize(static_cast<std::size_t>(count));
    if (count == 0)
        return;
    stream.Read(out.data(), static_cast<unsigned>(count * 4));
    for (T& word : out) {
        std::uint32_t bits;
        std::memcpy(&bits, &word, 4);
        bits = fromBigEndian(bits);
        std::memcpy(&word, &bits, 4);
    }
}

void writeFloat(Net::WriteDataStream& stream, float f)
{
    unsigned bits;
    std::memcpy(&bits, &f, sizeof bits);
    stream.Write(bits);
}

template <class T>
void writeWords(Net::WriteDataStream& stream, const T* words, std::size_t count)
{
    static_assert(sizeof(T) == 4, "32-bit words only");
    std::vector<std::uint32_t> bigEndian(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, &words[i], 4);
        bigEndian[i] = fromBigEndian(bits);
    }
    if (count)
        stream.Write(bigEndian.data(), static_cast<unsigned>(count * 4));
}

void readColour(Net::ReadDataStream& stream, float* colour)
{
    for (int i = 0; i < 4; ++i)
        colour[i] = readFloat(stream);
}

void writeColour(Net::WriteDataStream& stream, const float* colour)
{
    for (int i = 0; i < 4; ++i)
        writeFloat(stream, colour[i]);
}

} // namespace

// ---------------------------------------------------------------- meshes

namespace {
constexpr unsigned maxMeshDepth = 256;
}

VTLMMesh::VTLMMesh() = default;

// Delegating to the plain constructor makes the destructor run for a
// record that fails half-way, so its texture paths are released.
VTLMMesh::VTLMMesh(Net::ReadDataStream& stream, VTLMFile* file) : VTLMMesh()
{
    const unsigned parentIndex = readU32(stream);
    stream.Read(matrix);
    alpha = readU32(stream) != 0;

    vertexCount = readU32(stream);
    requireBytes(stream, vertexCount, 12 + 12 + 8);
    readWords(stream, positions, std::uint64_t(vertexCount) * 3);
    readWords(stream, normals, std::uint64_t(vertexCount) * 3);
    readWords(stream, texCoords, std::uint64_t(vertexCount) * 2);

    const unsigned groupCount = readU32(stream);
    for (unsigned i = 0; i < groupCount; ++i) {
        const unsigned nameLength = readU32(stream);
        requireBytes(stream, nameLength, 1);
        std::string name(nameLength, '\0');
        if (nameLength)
            stream.Read(&name[0], nameLength);

        groups.emplace_back();
        Group& group = groups.back();
        group.texture = file->path->RelativePath(name.c_str());
        readColour(stream, group.colour0);
        readColour(stream, group.colour1);
        readColour(stream, group.colour2);
        readColour(stream, group.colour3);
        group.shininess = readFloat(stream);
        group.indexCount = readU32(stream);
        readWords(stream, group.indices, group.indexCount);
        for (unsigned index : group.indices)
            if (index >= vertexCount)
                throw VT_ERROR("Triangle index refers to a vertex the mesh does not have");
    }

    behaviour = readU32(stream);
    speed = readFloat(stream);
    axis.x = readFloat(stream);
    axis.y = readFloat(stream);
    axis.z = readFloat(stream);
    axis.w = 1;

    // Only a complete mesh joins the tree: a failed one must not stay
    // behind in its parent's children.
    if (parentIndex < file->meshes.size()) {
        VTLMMesh* const candidate = file->meshes[parentIndex];
        // Drawing and compiling walk the tree recursively; a chain as deep
        // as a hostile file likes would exhaust the stack.
        unsigned depth = 1;
        for (const VTLMMesh* p = candidate; p; p = p->parent)
            if (++depth > maxMeshDepth)
                throw VT_ERROR("Meshes nested more than 256 levels deep");
        parent = candidate;
        parent->children.push_back(this);
    }
}

VTLMMesh::~VTLMMesh()
{
    if (compiled && deleteBuffers) {
        const unsigned names[3] = {positionBuffer, normalBuffer, texCoordBuffer};
        deleteBuffers(3, names);
    }
    for (Group& group : groups)
        group.Destroy();
    groups.clear();
}

void VTLMMesh::Group::Destroy()
{
    delete texture;
    texture = nullptr;
    if (compiled && deleteBuffers)
        deleteBuffers(1, &indexBuffer);
    compiled = false;
    indexBuffer = 0;
    indices.clear();
    indexCount = 0;
}

void VTLMMesh::DestroyGroup(Group group)
{
    group.Destroy();
}

void VTLMMesh::AddChild(VTLMMesh* child)
{
    children.push_back(child);
}

void VTLMMesh::GetAABB(Math::Vector& min, Math::Vector& max)
{
    min = Math::Vector(100000, 100000, 100000, 1);
    max = Math::Vector(-100000, -100000, -100000, 1);
    for (unsigned v = 0; v < vertexCount; ++v) {
        const float* p = &positions[3 * v];
        if (min.x > p[0])
            min.x = p[0];
        if (p[0] > max.x)
            max.x = p[0];
        if (min.y > p[1])
            min.y = p[1];
        if (p[1] > max.y)
            max.y = p[1];
        if (min.z > p[2])
            min.z = p[2];
        if (p[2] > max.z)
            max.z = p[2];
    }
}

void VTLMMesh::WriteToStream(VTLMFile* file, Net::WriteDataStream& stream, OS::Path* /*target*/)
{
    if (positions.size() != std::size_t(vertexCount) * 3 || normals.size() != std::size_t(vertexCount) * 3 ||
        texCoords.size() != std::size_t(vertexCount) * 2)
        throw VT_ERROR("Mesh vertex arrays do not match its vertex count");
    stream.Write(file->GetIndexOfMesh(parent));
    stream.Write(matrix);
    stream.Write(static_cast<unsigned>(alpha ? 1 : 0));
    stream.Write(vertexCount);
    writeWords(stream, positions.data(), std::size_t(vertexCount) * 3);
    writeWords(stream, normals.data(), std::size_t(vertexCount) * 3);
    writeWords(stream, texCoords.data(), std::size_t(vertexCount) * 2);

    stream.Write(static_cast<unsigned>(groups.size()));
    for (const Group& group : groups) {
        // Names are relative to the model's own file, not to the target.
        std::unique_ptr<char[]> name(group.texture && file->path ? file->path->RelativeStringToPath(group.texture)
                                                                 : nullptr);
        const unsigned length = name ? static_cast<unsigned>(std::strlen(name.get())) : 0;
        stream.Write(length);
        stream.Write(name.get(), length);
        writeColour(stream, group.colour0);
        writeColour(stream, group.colour1);
        writeColour(stream, group.colour2);
        writeColour(stream, group.colour3);
        writeFloat(stream, group.shininess);
        stream.Write(static_cast<unsigned>(group.indices.size()));
        writeWords(stream, group.indices.data(), group.indices.size());
    }

    stream.Write(behaviour);
    writeFloat(stream, speed);
    writeFloat(stream, axis.x);
    writeFloat(stream, axis.y);
    writeFloat(stream, axis.z);
}

// ---------------------------------------------------------------- models

VTLMFile::VTLMFile(OS::Path* p, int) : path(p) {}

// Delegating makes the destructor release the meshes read so far when a
// later record fails.
VTLMFile::VTLMFile(OS::Path* p) : VTLMFile(p, -1)
{
    ScopedErrorPrefix context("Reading VTLM File %s", p->CString());

    std::vector<unsigned char> bytes;
    {
        FILE* f = std::fopen(p->CString(), "rb");
        if (!f)
            throw VT_ERROR("Could not open file");
        long size = -1;
        if (std::fseek(f, 0, SEEK_END) == 0)
            size = std::ftell(f);
        bool ok = size >= 0 && static_cast<unsigned long>(size) <= UINT32_MAX && std::fseek(f, 0, SEEK_SET) == 0;
        if (ok) {
            bytes.resize(static_cast<std::size_t>(size));
            ok = size == 0 || std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
        }
        std::fclose(f);
        if (!ok)
            throw VT_ERROR("Could not read file");
    }
    Net::ReadDataStream stream(bytes.data(), static_cast<unsigned>(bytes.size()));

    unsigned char header[4];
    stream.Read(header, 4);
    if (std::memcmp(header, magic, 4) != 0)
        throw VT_ERROR("Not a valid .vtlm file, lacks header");
    unsigned char version;
    stream.Read(&version, 1);
    if (version != formatVersion)
        throw VT_ERROR("File does not have correct version");

    const unsigned meshCount = readU32(stream);
    for (unsigned i = 0; i < meshCount; ++i) {
        // Room first, so that the append after construction cannot fail and
        // leave a mesh attached to its parent but owned by nobody. The room
        // doubles, so that many small records do not copy the list each time.
        if (meshes.size() == meshes.capacity())
            meshes.reserve(2 * meshes.size() + 1);
        meshes.push_back(new VTLMMesh(stream, this));
    }

    const unsigned collisionCount = readU32(stream);
    singleConvex = collisionCount == 1;
    for (unsigned i = 0; i < collisionCount; ++i) {
        readU32(stream); // the type: convex point clouds are the only kind
        Collision c;
        c.type = 1;
        c.pointCount = readU32(stream);
        readWords(stream, c.points, std::uint64_t(c.pointCount) * 3);
        collisions.push_back(std::move(c));
    }

    treeVertexCount = readU32(stream);
    std::vector<float> xyz;
    readWords(stream, xyz, std::uint64_t(treeVertexCount) * 3);
    treeVertices.resize(treeVertexCount);
    for (unsigned v = 0; v < treeVertexCount; ++v)
        treeVertices[v] = Math::Vector(xyz[3 * v], xyz[3 * v + 1], xyz[3 * v + 2], 1);

    treeIndexCount = readU32(stream);
    readWords(stream, treeIndices, treeIndexCount);
    for (unsigned index : treeIndices)
        if (index == 0 || index > treeVertexCount)
            throw VT_ERROR("Collision triangle index refers to a vertex that does not exist");
}

VTLMFile::~VTLMFile()
{
    DeleteMeshes();
}

void VTLMFile::DeleteMeshes()
{
    for (VTLMMesh* mesh : meshes)
        delete_item(mesh);
    meshes.clear();
}

unsigned VTLMFile::GetIndexOfMesh(VTLMMesh* mesh) const
{
    for (std::size_t i = 0; i < meshes.size(); ++i)
        if (meshes[i] == mesh)
            return static_cast<unsigned>(i);
    return static_cast<unsigned>(meshes.size());
}

void VTLMFile::WriteToFile(OS::Path* target)
{
    ScopedErrorPrefix context("Writing to file %s", target->CString());
    FILE* f = std::fopen(target->CString(), "wb");
    if (!f)
        throw VT_ERROR("Could not open file for writing");
    std::unique_ptr<FILE, int (*)(FILE*)> closer(f, &std::fclose);

    Net::WriteDataStream stream;
    stream.Write(magic, 4);
    stream.Write(&formatVersion, 1);
    stream.Write(static_cast<unsigned>(meshes.size()));
    for (VTLMMesh* mesh : meshes)
        mesh->WriteToStream(this, stream, target);

    // Every record carries its count and points: that layout is what the
    // reader takes, whatever the type says.
    stream.Write(static_cast<unsigned>(collisions.size()));
    for (const Collision& c : collisions) {
        stream.Write(c.type);
        const unsigned count = static_cast<unsigned>(c.points.size() / 3);
        stream.Write(count);
        writeWords(stream, c.points.data(), std::size_t(count) * 3);
    }

    stream.Write(static_cast<unsigned>(treeVertices.size()));
    std::vector<float> xyz;
    xyz.reserve(treeVertices.size() * 3);
    for (const Math::Vector& v : treeVertices)
        xyz.insert(xyz.end(), {v.x, v.y, v.z});
    writeWords(stream, xyz.data(), xyz.size());
    stream.Write(static_cast<unsigned>(treeIndices.size()));
    writeWords(stream, treeIndices.data(), treeIndices.size());

    const bool written = std::fwrite(stream.GetData(), 1, stream.GetLength(), f) == stream.GetLength();
    closer.release();
    if (std::fclose(f) != 0 || !written)
        throw VT_ERROR("Could not write file");
}

} // namespace Res
