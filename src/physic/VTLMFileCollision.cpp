// The physics side of a loaded model: shapes for moving bodies from its
// convex point clouds and a static triangle tree from its soup.
#include <algorithm>
#include <vector>

#include "physic/Newton.h"
#include "res/VTLMFile.h"

namespace Res {

namespace {

NewtonCollision* hullOf(const NewtonWorld* world, const VTLMFile::Collision& part)
{
    // The point count and the array come from the file separately; only
    // points that are really there are handed on.
    const size_t count = std::min<size_t>(part.pointCount, part.points.size() / 3);
    return NewtonCreateConvexHull(world, int(count), count ? part.points.data() : nullptr, 12, nullptr);
}

} // namespace

NewtonCollision* VTLMFile::GetCollision(const NewtonWorld* world)
{
    if (singleConvex && collisions.size() == 1)
        return hullOf(world, collisions[0]);
    std::vector<NewtonCollision*> hulls;
    hulls.reserve(collisions.size());
    for (const Collision& part : collisions)
        hulls.push_back(hullOf(world, part));
    NewtonCollision* compound = NewtonCreateCompoundCollision(world, int(hulls.size()), hulls.data());
    for (NewtonCollision* hull : hulls)
        NewtonReleaseCollision(world, hull);
    return compound;
}

NewtonCollision* VTLMFile::MakeCollisionTree(const NewtonWorld* world, const Math::Matrix& matrix, bool optimize)
{
    NewtonCollision* tree = NewtonCreateTreeCollision(world, nullptr);
    NewtonTreeCollisionBeginBuild(tree);
    const size_t indexCount = std::min<size_t>(treeIndexCount, treeIndices.size());
    const size_t vertexCount = std::min<size_t>(treeVertexCount, treeVertices.size());
    for (size_t t = 0; t + 3 <= indexCount; t += 3) {
        Math::Vector corners[3];
        bool inside = true;
        for (int k = 0; k < 3; ++k) {
            const unsigned index = treeIndices[t + k];
            // 1-based; a triangle naming a vertex that is not there is skipped.
            if (index < 1 || index > vertexCount) {
                inside = false;
                break;
            }
            Math::Vector v = treeVertices[index - 1];
            v.w = 1;
            corners[k] = matrix * v;
        }
        if (inside)
            NewtonTreeCollisionAddFace(tree, 3, &corners[0].x, sizeof(Math::Vector), 0);
    }
    NewtonTreeCollisionEndBuild(tree, optimize ? 1 : 0);
    return tree;
}

} // namespace Res
