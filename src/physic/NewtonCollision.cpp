// The physics layer's collision shapes: convex hulls, cylinders, compounds
// and triangle trees, counted, with the mass distribution a body of uniform
// density made of them would have.
#include "physic/NewtonInternal.h"

#include <BulletCollision/CollisionShapes/btEmptyShape.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>
#include <cstdio>
#include <cstdlib>

using namespace NewtonKit;

namespace {

btMatrix3x3 outer(const btVector3& a, const btVector3& b)
{
    return btMatrix3x3(a.x() * b.x(), a.x() * b.y(), a.x() * b.z(), a.y() * b.x(), a.y() * b.y(), a.y() * b.z(),
                       a.z() * b.x(), a.z() * b.y(), a.z() * b.z());
}

btMatrix3x3 scaled(const btMatrix3x3& m, btScalar s)
{
    return btMatrix3x3(m[0][0] * s, m[0][1] * s, m[0][2] * s, m[1][0] * s, m[1][1] * s, m[1][2] * s, m[2][0] * s,
                       m[2][1] * s, m[2][2] * s);
}

btMatrix3x3 added(const btMatrix3x3& a, const btMatrix3x3& b)
{
    return btMatrix3x3(a[0][0] + b[0][0], a[0][1] + b[0][1], a[0][2] + b[0][2], a[1][0] + b[1][0],
                       a[1][1] + b[1][1], a[1][2] + b[1][2], a[2][0] + b[2][0], a[2][1] + b[2][1],
                       a[2][2] + b[2][2]);
}

// Points without volume (flat, a line, one point) still need a finite
// answer: the spread of their bounding box stands in for the moment.
MassProperties flatFallback(const std::vector<btVector3>& points)
{
    MassProperties p;
    if (points.empty())
        return p;
    btVector3 lo = points[0], hi = points[0];
    for (const btVector3& v : points) {
        lo.setMin(v);
        hi.setMax(v);
    }
    btVector3 d = hi - lo;
    p.centre = (lo + hi) * btScalar(0.5);
    p.moment = btMatrix3x3(d.x() * d.x() / 12, 0, 0, 0, d.y() * d.y() / 12, 0, 0, 0, d.z() * d.z() / 12);
    return p;
}

// Splits the hull into tetrahedra from one inner point and sums their
// exact volumes and moments.
MassProperties hullProperties(const btConvexHullComputer& hull, const std::vector<btVector3>& points)
{
    const int vertexCount = hull.vertices.size();
    if (vertexCount < 4 || hull.faces.size() < 4)
        return flatFallback(points);
    btVector3 ref(0, 0, 0);
    for (int i = 0; i < vertexCount; ++i)
        ref += hull.vertices[i];
    ref /= btScalar(vertexCount);

    double volume6 = 0; // six times the volume
    double first[3] = {0, 0, 0};
    double second[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    for (int f = 0; f < hull.faces.size(); ++f) {
        const btConvexHullComputer::Edge* start = &hull.edges[hull.faces[f]];
        const btConvexHullComputer::Edge* e = start;
        std::vector<int> loop;
        do {
            loop.push_back(e->getTargetVertex());
            e = e->getNextEdgeOfFace();
        } while (e != start && loop.size() <= size_t(vertexCount));
        for (size_t k = 1; k + 1 < loop.size(); ++k) {
            btVector3 a = hull.vertices[loop[0]] - ref;
            btVector3 b = hull.vertices[loop[k]] - ref;
            btVector3 c = hull.vertices[loop[k + 1]] - ref;
            double det = double(a.dot(b.cross(c)));
            volume6 += det;
            btVector3 s = a + b + c;
            for (int i = 0; i < 3; ++i) {
                first[i] += det * s[i] / 24.0;
                for (int j = 0; j < 3; ++j)
                    second[i][j] += det / 120.0 * (double(a[i]) * a[j] + double(b[i]) * b[j] +
                                                   double(c[i]) * c[j] + double(s[i]) * s[j]);
            }
        }
    }
    double sign = volume6 < 0 ? -1 : 1;
    double volume = volume6 * sign / 6.0;
    if (!(volume > 1e-12))
        return flatFallback(points);
    MassProperties p;
    p.volume = btScalar(volume);
    double g[3];
    for (int i = 0; i < 3; ++i)
        g[i] = first[i] * sign / volume;
    p.centre = ref + btVector3(btScalar(g[0]), btScalar(g[1]), btScalar(g[2]));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            p.moment[i][j] = btScalar((second[i][j] * sign - volume * g[i] * g[j]) / volume);
    return p;
}

// A shape's placement; a missing or broken matrix leaves it where it is.
btTransform offsetFrom(const float* matrix)
{
    btTransform offset = btTransform::getIdentity();
    if (matrix && finiteN(matrix, 16))
        offset.setFromOpenGLMatrix(matrix);
    return offset;
}

// Point i of an array of points strideInBytes apart; a stride shorter than
// one point counts as tightly packed.
const float* pointAt(const float* points, int strideInBytes, int i)
{
    const int stride = strideInBytes >= int(3 * sizeof(float)) ? strideInBytes : int(3 * sizeof(float));
    return reinterpret_cast<const float*>(reinterpret_cast<const char*>(points) + size_t(i) * size_t(stride));
}

} // namespace

// A triangle of a tree is a single surface without an inside, and Bullet's
// contacts with one are those of two convex shapes: the normal it finds for
// a body lying on a large triangle, or pressed into one by more than half
// the thickness of one of its parts, now and then points across or down
// through the triangle, and such a contact holds the body in or drags it on
// through. A contact inside a triangle always has the triangle's normal,
// towards the side the body's centre is on, and the distance of the
// touching part's lowest point from the plane there. Contacts on an edge or
// a corner keep their own normal: there the body may well be beside the
// triangle rather than over it.
bool NewtonKit::keepTreeSide(btManifoldPoint& point, const btCollisionObjectWrapper* a, int, int,
                             const btCollisionObjectWrapper* b, int, int)
{
    const bool treeIsA = a->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE;
    const btCollisionObjectWrapper* tree = treeIsA ? a : b;
    const btCollisionObjectWrapper* body = treeIsA ? b : a;
    if (tree->getCollisionShape()->getShapeType() != TRIANGLE_SHAPE_PROXYTYPE || !body->getCollisionShape()->isConvex())
        return false;
    const btTriangleShape* triangle = static_cast<const btTriangleShape*>(tree->getCollisionShape());
    const btTransform& place = tree->getWorldTransform();
    const btVector3 p = place * triangle->m_vertices1[0], q = place * triangle->m_vertices1[1],
                    r = place * triangle->m_vertices1[2];
    btVector3 face = (q - p).cross(r - p);
    if (!(face.length2() > SIMD_EPSILON))
        return false;
    face.normalize();
    if (face.dot(body->getCollisionObject()->getWorldTransform().getOrigin() - p) < 0)
        face = -face;
    // The manifold's normal points towards its first body.
    const btVector3 out = treeIsA ? -point.m_normalWorldOnB : point.m_normalWorldOnB;
    const btVector3& onTree = treeIsA ? point.m_positionWorldOnA : point.m_positionWorldOnB;
    if (out.dot(face) > btScalar(0.999) || !onTriangle(p, q, r, face, onTree, kEdgeBand))
        return false;
    const btConvexShape* convex = static_cast<const btConvexShape*>(body->getCollisionShape());
    const btTransform& at = body->getWorldTransform();
    btVector3 onBody = at * convex->localGetSupportingVertex(-face * at.getBasis());
    btScalar depth = face.dot(onBody - p);
    if (!onTriangle(p, q, r, face, onBody - face * depth, 0)) {
        // The part's lowest point is over another triangle: keep the depth
        // Bullet found here, along the right normal.
        onBody = treeIsA ? point.m_positionWorldOnB : point.m_positionWorldOnA;
        depth = point.getDistance();
    }
    const btVector3 onFace = onBody - face * depth;
    point.m_positionWorldOnA = treeIsA ? onFace : onBody;
    point.m_positionWorldOnB = treeIsA ? onBody : onFace;
    point.m_normalWorldOnB = treeIsA ? -face : face;
    point.m_distance1 = depth;
    point.m_localPointA = a->getCollisionObject()->getWorldTransform().invXform(point.m_positionWorldOnA);
    point.m_localPointB = b->getCollisionObject()->getWorldTransform().invXform(point.m_positionWorldOnB);
    return false;
}

void NewtonKit::retain(NewtonCollision* c) { ++c->references; }

void NewtonKit::release(NewtonCollision* c)
{
    if (!c || --c->references > 0)
        return;
    for (NewtonCollision* part : c->parts)
        release(part);
    delete c;
}

// ---- Collision shapes -------------------------------------------------------

void NewtonReleaseCollision(const NewtonWorld*, const NewtonCollision* collision) { release(mut(collision)); }

NewtonCollision* NewtonCreateConvexHull(const NewtonWorld*, int count, const float* points, int strideInBytes,
                                        const float* offsetMatrix)
{
    NewtonCollision* c = new NewtonCollision(NewtonCollision::Hull);
    const btTransform offset = offsetFrom(offsetMatrix);
    std::vector<btVector3> cloud;
    if (points && count > 0) {
        cloud.reserve(size_t(count));
        for (int i = 0; i < count; ++i) {
            const float* p = pointAt(points, strideInBytes, i);
            if (finiteN(p, 3))
                cloud.push_back(offset * toBt(p));
        }
    }
    if (cloud.empty()) {
        c->shape.reset(new btCompoundShape(false, 0));
        return c;
    }
    btConvexHullComputer hull;
    hull.compute(&cloud[0].x(), sizeof(btVector3), int(cloud.size()), 0, 0);
    c->mass = hullProperties(hull, cloud);

    // Bullet rounds a hull off by its margin; shrinking the points by as much
    // keeps the contact surface where the model put it.
    btConvexHullComputer shrunk;
    btScalar margin = shrunk.compute(&cloud[0].x(), sizeof(btVector3), int(cloud.size()), btScalar(0.04),
                                     btScalar(0.25));
    const btConvexHullComputer& used = (margin > 0 && shrunk.vertices.size() >= 4) ? shrunk : hull;
    btConvexHullShape* shape = new btConvexHullShape();
    if (used.vertices.size() > 0) {
        for (int i = 0; i < used.vertices.size(); ++i)
            shape->addPoint(used.vertices[i], false);
    } else {
        for (const btVector3& p : cloud)
            shape->addPoint(p, false);
    }
    shape->recalcLocalAabb();
    shape->setMargin(&used == &shrunk ? margin : btScalar(0.01));
    c->shape.reset(shape);
    return c;
}

NewtonCollision* NewtonCreateCompoundCollision(const NewtonWorld*, int count, NewtonCollision* const* parts)
{
    NewtonCollision* c = new NewtonCollision(NewtonCollision::Compound);
    btCompoundShape* compound = new btCompoundShape(false, std::max(count, 0));
    c->shape.reset(compound);
    double weight = 0;
    for (int i = 0; i < count && parts; ++i) {
        NewtonCollision* part = parts[i];
        if (!part || part->kind == NewtonCollision::Tree)
            continue;
        retain(part);
        c->parts.push_back(part);
        compound->addChildShape(btTransform::getIdentity(), part->shape.get());
        weight += part->mass.volume;
    }
    // Uniform density: parts weigh by volume; when none has any, alike.
    const bool byVolume = weight > 0;
    double total = 0;
    btVector3 centre(0, 0, 0);
    for (NewtonCollision* part : c->parts) {
        btScalar w = byVolume ? part->mass.volume : 1;
        centre += part->mass.centre * w;
        total += w;
    }
    if (total > 0) {
        centre /= btScalar(total);
        btMatrix3x3 moment(0, 0, 0, 0, 0, 0, 0, 0, 0);
        for (NewtonCollision* part : c->parts) {
            btScalar w = byVolume ? part->mass.volume : 1;
            btVector3 d = part->mass.centre - centre;
            moment = added(moment, scaled(added(part->mass.moment, outer(d, d)), w / btScalar(total)));
        }
        c->mass.volume = btScalar(weight);
        c->mass.centre = centre;
        c->mass.moment = moment;
    }
    return c;
}

NewtonCollision* NewtonCreateCylinder(const NewtonWorld*, float radius, float height, const float* offsetMatrix)
{
    NewtonCollision* c = new NewtonCollision(NewtonCollision::Cylinder);
    radius = std::isfinite(radius) ? std::fabs(radius) : 0;
    height = std::isfinite(height) ? std::fabs(height) : 0;
    btCylinderShapeX* cylinder = new btCylinderShapeX(btVector3(height / 2, radius, radius));
    btScalar volume = SIMD_PI * radius * radius * height;
    btMatrix3x3 moment(height * height / 12, 0, 0, 0, radius * radius / 4, 0, 0, 0, radius * radius / 4);
    const btTransform offset = offsetFrom(offsetMatrix);
    if (offset == btTransform::getIdentity()) {
        c->shape.reset(cylinder);
    } else {
        c->inner.reset(cylinder);
        btCompoundShape* placed = new btCompoundShape(false, 1);
        placed->addChildShape(offset, cylinder);
        c->shape.reset(placed);
    }
    c->mass.volume = volume;
    c->mass.centre = offset.getOrigin();
    c->mass.moment = offset.getBasis() * moment * offset.getBasis().transpose();
    return c;
}

NewtonCollision* NewtonCreateTreeCollision(const NewtonWorld*, NewtonTreeFaceCallback)
{
    NewtonCollision* c = new NewtonCollision(NewtonCollision::Tree);
    c->shape.reset(new btEmptyShape());
    return c;
}

void NewtonTreeCollisionBeginBuild(const NewtonCollision* tree)
{
    NewtonCollision* c = mut(tree);
    // A tree is built once: bodies may already point into its arrays.
    if (c->kind != NewtonCollision::Tree || c->treeMesh)
        return;
    c->building = true;
    c->treeVertices.clear();
    c->treeIndices.clear();
    c->treeAttributes.clear();
}

void NewtonTreeCollisionAddFace(const NewtonCollision* tree, int vertexCount, const float* vertices,
                                int strideInBytes, int faceAttribute)
{
    NewtonCollision* c = mut(tree);
    if (c->kind != NewtonCollision::Tree || !c->building || vertexCount < 3 || !vertices)
        return;
    for (int i = 0; i < vertexCount; ++i)
        if (!finiteN(pointAt(vertices, strideInBytes, i), 3))
            return; // a face with a broken corner would poison the whole tree
    const int first = int(c->treeVertices.size() / 3);
    for (int i = 0; i < vertexCount; ++i) {
        const float* p = pointAt(vertices, strideInBytes, i);
        c->treeVertices.insert(c->treeVertices.end(), {p[0], p[1], p[2]});
    }
    for (int i = 1; i + 1 < vertexCount; ++i) {
        c->treeIndices.insert(c->treeIndices.end(), {first, first + i, first + i + 1});
        c->treeAttributes.push_back(faceAttribute);
    }
}

// Bullet's quantised hierarchy is always built; merging coplanar faces, which
// the optimise flag asks for, would change nothing that the game relies on.
void NewtonTreeCollisionEndBuild(const NewtonCollision* tree, int)
{
    NewtonCollision* c = mut(tree);
    if (c->kind != NewtonCollision::Tree || !c->building)
        return;
    c->building = false;
    if (c->shape)
        c->retired.push_back(std::move(c->shape));
    if (c->treeIndices.empty()) {
        // Bullet cannot build a hierarchy over no triangles.
        c->shape.reset(new btEmptyShape());
        return;
    }
    btIndexedMesh mesh;
    mesh.m_numTriangles = int(c->treeIndices.size() / 3);
    mesh.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(c->treeIndices.data());
    mesh.m_triangleIndexStride = 3 * sizeof(int);
    mesh.m_numVertices = int(c->treeVertices.size() / 3);
    mesh.m_vertexBase = reinterpret_cast<const unsigned char*>(c->treeVertices.data());
    mesh.m_vertexStride = 3 * sizeof(btScalar);
    mesh.m_indexType = PHY_INTEGER;
    mesh.m_vertexType = PHY_FLOAT;
    std::unique_ptr<btTriangleIndexVertexArray> array(new btTriangleIndexVertexArray());
    array->addIndexedMesh(mesh, PHY_INTEGER);
    c->shape.reset(new btBvhTriangleMeshShape(array.get(), true, true));
    c->treeMesh = std::move(array);
}

void NewtonConvexCollisionCalculateInertialMatrix(const NewtonCollision* collision, float* inertia, float* origin)
{
    const MassProperties& p = collision->mass;
    const btMatrix3x3& k = p.moment;
    const btScalar trace = k[0][0] + k[1][1] + k[2][2];
    float out[3] = {trace - k[0][0], trace - k[1][1], trace - k[2][2]};
    float centre[3] = {p.centre.x(), p.centre.y(), p.centre.z()};
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(out[i]))
            out[i] = 0;
        if (!std::isfinite(centre[i]))
            centre[i] = 0;
    }
    if (inertia)
        std::copy(out, out + 3, inertia);
    if (origin)
        std::copy(centre, centre + 3, origin);
}

int NewtonCompoundCollisionGetPartCount(const NewtonCollision* collision)
{
    return collision->kind == NewtonCollision::Compound ? int(collision->parts.size()) : -1;
}

int NewtonTreeCollisionGetTriangleCount(const NewtonCollision* tree)
{
    return tree->kind == NewtonCollision::Tree && !tree->building ? int(tree->treeIndices.size() / 3) : 0;
}

void NewtonTreeCollisionGetTriangle(const NewtonCollision* tree, int index, float* corners, int* faceAttribute)
{
    if (index < 0 || index >= NewtonTreeCollisionGetTriangleCount(tree))
        return;
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c)
            corners[3 * k + c] = tree->treeVertices[size_t(tree->treeIndices[size_t(3 * index + k)]) * 3 + size_t(c)];
    if (faceAttribute)
        *faceAttribute = tree->treeAttributes[size_t(index)];
}
