// Compiles a .vtlmprep description into a model. OBJ corners index
// positions, normals and texture coordinates separately; GL buffers need one
// index per vertex, so equal index triples are merged into one vertex.
#include "res/VTLMXMLFile.h"

#include <memory>

#include "core/Error.h"
#include "core/hash.h"
#include "os/Path.h"
#include "res/WavefrontFile.h"
#include "xml/Document.h"
#include "xml/Element.h"

namespace Res {

namespace {

const char* const badFaceIndex = "Face index outside the lists of the Wavefront file";

// OBJ counts from 1, so 0 is refused and the size itself is allowed: with 8 entries, 1 to 8 pass
// and 9 does not.
bool indexInList(unsigned index, std::size_t size)
{
    return index >= 1 && index <= size;
}

void copyColour(float* out, const float* in)
{
    for (int i = 0; i < 4; ++i)
        out[i] = in[i];
}

} // namespace

// ---------------------------------------------------------------- meshes

VTLMXMLMesh::VTLMXMLMesh(VTLMXMLFile* file, OS::Path* xmlPath, XML::Element& element, VTLMXMLMesh* parentMesh)
{
    ScopedErrorPrefix context("Reading mesh tag");
    if (element.Name() != L"mesh")
        throw VT_ERROR("Not a mesh element");

    parent = parentMesh;
    const XML::AttributeArray& attributes = element.Attribs();
    matrix = Math::Matrix(attributes.Vector(L"offset", Math::Vector(0, 0, 0, 1)));
    alpha = attributes.Bool(L"alpha", false);
    const XML::AttributeArray& behaviourAttributes = element.Children(L"behaviour").Get(0)->Attribs();
    // Any other type leaves behaviour, speed and axis as the base class set them.
    if (behaviourAttributes[L"type"] == L"rotation") {
        behaviour = 1;
        speed = behaviourAttributes.Float(L"speed", 0);
        axis = behaviourAttributes.Vector(L"axis", Math::Vector(0, 0, 0, 1));
    }

    // Where this mesh goes in the model's list: before everything below it.
    const unsigned position = static_cast<unsigned>(file->meshes.size());

    // The src attribute is resolved against the .vtlmprep file, for child meshes too, since
    // xmlPath is handed down the recursion unchanged.
    std::unique_ptr<OS::Path> objPath(xmlPath->RelativePath(attributes[L"src"].c_str()));
    {
        // The enclosing block frees the parsed OBJ before the child meshes are built, so a deep
        // tree does not hold the source data of all its ancestors at once.
        WavefrontFile obj(objPath.get());
        for (const WavefrontFile::Group& source : obj.groups) {
            // Textures are resolved against the OBJ file, not the .vtlmprep file. The unique_ptr
            // holds the path until the group exists, so a failing emplace_back does not leak it.
            std::unique_ptr<OS::Path> texture(objPath->RelativePath(source.texture.c_str()));
            groups.emplace_back();
            Group& group = groups.back();
            group.texture = texture.release();
            copyColour(group.colour0, source.colour0);
            copyColour(group.colour1, source.colour1);
            copyColour(group.colour2, source.colour2);
            copyColour(group.colour3, source.colour3);
            group.shininess = source.shininess;
            group.indexCount = 3 * source.triangleCount;
            group.indices.reserve(group.indexCount);
            for (unsigned t = 0; t < source.triangleCount; ++t)
                for (unsigned k = 0; k < 3; ++k) {
                    // The group's triangles are a slice of lists shared by the whole OBJ: with
                    // firstTriangle 4, t 1 and k 2, i is 3 * (4 + 1) + 2 = 17. The cast widens the
                    // sum before it can wrap at 32 bits.
                    const std::size_t i = 3 * (std::size_t(source.firstTriangle) + t) + k;
                    // The vertex map serves all groups of the mesh, so a corner used in two groups
                    // gets the same vertex in both.
                    group.indices.push_back(GetUnifiedVertexIndex(&obj, obj.positionIndices[i], obj.normalIndices[i],
                                                                  obj.texCoordIndices[i]));
                }
        }
    }
    objPath.reset();
    // The map is needed only while corners are merged. Swapping with an empty one gives its memory
    // back, which clear() need not do.
    decltype(vertexIndexMap)().swap(vertexIndexMap);

    // Children register themselves behind this mesh's place as they finish.
    // Should one fail, everything registered below this mesh goes with it,
    // so that the model holds no mesh whose parent was never finished.
    try {
        XML::ElementArray& childElements = element.Children(L"mesh");
        for (unsigned i = 0; i < childElements.count(); ++i) {
            VTLMXMLMesh* child = new VTLMXMLMesh(file, xmlPath, *childElements.Get(i), this);
            children.push_back(child);
        }
        // Inserting at the remembered position pushes the finished subtree back by one. For a root
        // with children A and B, where A has a child A1, the list grows from A1 to A A1, then A A1
        // B, and ends as root A A1 B.
        file->AddMesh(this, position);
    } catch (...) {
        // Everything from position onwards was registered since this constructor began, so meshes
        // of earlier siblings are untouched. This mesh is not among them: AddMesh is the last step
        // of the try block, and the language frees the object when its constructor throws.
        for (std::size_t i = position; i < file->meshes.size(); ++i)
            delete_item(file->meshes[i]);
        file->meshes.erase(file->meshes.begin() + position, file->meshes.end());
        throw;
    }
}

unsigned VTLMXMLMesh::GetUnifiedVertexIndex(WavefrontFile* obj, unsigned position, unsigned normal, unsigned texCoord)
{
    // Checked before the map is touched, so a bad corner leaves no entry pointing at a vertex that
    // was never made.
    if (!indexInList(position, obj->positions.size()) || !indexInList(normal, obj->normals.size()) ||
        !indexInList(texCoord, obj->texCoords.size()))
        throw VT_ERROR(badFaceIndex);

    // One call both looks up and inserts, offering the next free number. If 5/2/7 comes first it
    // becomes vertex 0, 5/3/7 becomes vertex 1, and a second 5/2/7 finds 0 again and adds nothing.
    auto found = vertexIndexMap.try_emplace(Corner{position, normal, texCoord}, vertexCount);
    if (!found.second)
        return found.first->second;

    const Math::Vector& p = obj->positions[position - 1];
    const Math::Vector& n = obj->normals[normal - 1];
    const Math::Vector& t = obj->texCoords[texCoord - 1];
    positions.insert(positions.end(), {p.x, p.y, p.z});
    normals.insert(normals.end(), {n.x, n.y, n.z});
    texCoords.insert(texCoords.end(), {t.x, t.y});
    // The count rises only after all three arrays have grown, so they hold 3, 3 and 2 floats for
    // each counted vertex.
    return vertexCount++;
}

// ---------------------------------------------------------------- models

VTLMXMLFile::VTLMXMLFile(OS::Path* p) : VTLMFile(p, -1)
{
    ScopedErrorPrefix context("Reading VTLM XML File %s", p->CString());
    XML::Document document(p->CString());
    XML::Element* root = document.root;

    if (root->Name() != L"vtlmprep")
        throw VT_ERROR("Not a VTLM XML File at all");
    // A missing version attribute reads as 0 and is refused like a wrong one.
    if (root->Attribs().Int(L"version", 0) != 2)
        throw VT_ERROR("File has wrong version, should be 2");
    XML::ElementArray& meshElements = root->Children(L"mesh");
    if (meshElements.count() != 1)
        throw VT_ERROR("File has to have exactly one mesh element");
    // The mesh registers itself once built; a failure leaves nothing behind.
    new VTLMXMLMesh(this, p, *meshElements.Get(0), nullptr);

    XML::ElementArray& moveable = root->Children(L"moveableCollision");
    if (moveable.count() > 1)
        throw VT_ERROR("At most one moveableCollision element allowed per file");
    if (moveable.count() == 1) {
        XML::ElementArray& convexElements = moveable.Get(0)->Children(L"convex");
        for (unsigned i = 0; i < convexElements.count(); ++i) {
            const std::wstring& src = (*convexElements.Get(i))[L"src"];
            if (src.empty())
                throw VT_ERROR("Convex collision has to have non-empty src attribute");
            std::unique_ptr<OS::Path> objPath(p->RelativePath(src.c_str()));
            WavefrontFile obj(objPath.get());
            // Each object of each convex file becomes a collision part of its own, so one file can
            // supply several.
            for (const WavefrontFile::Object& object : obj.objects) {
                Collision c;
                c.type = 1;
                c.pointCount = object.vertexCount;
                c.points.reserve(std::size_t(object.vertexCount) * 3);
                for (unsigned v = 0; v < object.vertexCount; ++v) {
                    // firstVertex is an offset the reader took from the size of its position list,
                    // so it counts from 0 and needs no subtraction, unlike the face indices. If
                    // the first object has 8 vertices, the second starts at 8.
                    const Math::Vector& point = obj.positions[object.firstVertex + v];
                    c.points.insert(c.points.end(), {point.x, point.y, point.z});
                }
                collisions.push_back(std::move(c));
            }
        }
    }
    // Counts the parts of all convex files together, so it has to follow the loop; with no parts
    // at all it is false.
    singleConvex = collisions.size() == 1;

    XML::ElementArray& fixed = root->Children(L"staticCollision");
    if (fixed.count() > 1)
        throw VT_ERROR("At most one staticCollision element allowed per file");
    if (fixed.count() == 1) {
        std::unique_ptr<OS::Path> objPath(p->RelativePath((*fixed.Get(0))[L"src"].c_str()));
        WavefrontFile obj(objPath.get());
        // All indices are checked before anything is copied, so a broken file leaves the tree
        // members untouched.
        for (unsigned index : obj.positionIndices)
            if (!indexInList(index, obj.positions.size()))
                throw VT_ERROR(badFaceIndex);
        treeVertices = obj.positions;
        for (Math::Vector& v : treeVertices)
            v.w = 1;
        treeVertexCount = static_cast<unsigned>(treeVertices.size());
        // The indices are taken over as the OBJ wrote them, counted from 1, without the merging
        // that the mesh groups go through.
        treeIndices = obj.positionIndices;
        treeIndexCount = static_cast<unsigned>(treeIndices.size());
    }
}

// A returned position holds only until another mesh is inserted at or before it, as happens when a
// parent finishes after its children.
unsigned VTLMXMLFile::AddMesh(VTLMXMLMesh* mesh, unsigned position)
{
    meshes.insert(meshes.begin() + position, mesh);
    return position;
}

unsigned VTLMXMLFile::AddMesh(VTLMXMLMesh* mesh)
{
    return AddMesh(mesh, static_cast<unsigned>(meshes.size()));
}

} // namespace Res
