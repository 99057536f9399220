// The physics layer over Bullet. Bullet keeps its rigid bodies at their
// centre of mass and integrates forces that it accumulates; the game expects
// bodies in their own frame and forces that are the totals of one step, set
// from callbacks. Everything that bridges the two lives here.
#include "physic/Newton.h"

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionShapes/btEmptyShape.h>
#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/Math.h"
#include "physic/NewtonTuning.h"

namespace {

// x - x is 0 for a finite x and NaN for an infinity or a NaN, and one NaN
// makes the whole sum NaN: a whole vector checked with a single branch, in
// the loops that run for every body in every step.
btScalar spread(const btVector3& v) { return (v.x() - v.x()) + (v.y() - v.y()) + (v.z() - v.z()); }

bool finite3(const btVector3& v) { return spread(v) == 0; }

// Far beyond any map, float positions get too coarse for Bullet's bounds
// and it drops the body; such a position counts as broken. (A NaN or an
// infinity fails the comparisons too.)
bool placeable(const btVector3& p)
{
    return std::fabs(p.x()) < 1e7f && std::fabs(p.y()) < 1e7f && std::fabs(p.z()) < 1e7f;
}

bool finiteN(const float* v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

// Mass distribution of a shape of uniform density: its volume, its centre
// and its second moment about that centre per unit volume.
struct MassProperties {
    btScalar volume = 0;
    btVector3 centre{0, 0, 0};
    btMatrix3x3 moment{0, 0, 0, 0, 0, 0, 0, 0, 0};
};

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

btVector3 toBt(const float* v) { return btVector3(v[0], v[1], v[2]); }

void fromBt(const btVector3& v, float* out)
{
    out[0] = v.x();
    out[1] = v.y();
    out[2] = v.z();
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

struct NewtonCollision {
    enum Kind { Hull, Cylinder, Compound, Tree };
    Kind kind;
    int references = 1;
    std::unique_ptr<btCollisionShape> shape;  // what bodies hold
    std::unique_ptr<btCollisionShape> inner;  // the placed shape under an offset
    std::vector<std::unique_ptr<btCollisionShape>> retired; // the empty shape a tree had before its build
    MassProperties mass;
    std::vector<NewtonCollision*> parts;

    // Tree build data; the shape points into these arrays.
    bool building = false;
    std::vector<btScalar> treeVertices;
    std::vector<int> treeIndices;
    std::vector<int> treeAttributes;
    std::unique_ptr<btTriangleIndexVertexArray> treeMesh;

    explicit NewtonCollision(Kind k) : kind(k) {}
};

class UserJointConstraint;

struct NewtonJoint {
    NewtonWorld* world = nullptr;
    NewtonBody* child = nullptr;
    NewtonBody* parent = nullptr;
    int maxRows = 0;
    NewtonJointSubmitCallback submit = nullptr;
    NewtonJointDestructorCallback destructor = nullptr;
    void* userData = nullptr;
    bool dead = false;
    bool collecting = false;
    struct Row {
        btVector3 onChild, onParent, direction;
    };
    std::vector<Row> rows;
    std::unique_ptr<UserJointConstraint> constraint;
};

struct NewtonBody {
    NewtonWorld* world = nullptr;
    NewtonCollision* collision = nullptr;
    std::unique_ptr<btRigidBody> rigid;
    std::unique_ptr<btCompoundShape> centreWrapper; // the shape moved by -centre
    btVector3 centre{0, 0, 0};
    btScalar mass = 0;
    btVector3 inertia{0, 0, 0};
    void* userData = nullptr;
    NewtonForceCallback forceCallback = nullptr;
    NewtonTransformCallback transformCallback = nullptr;
    NewtonBodyDestructorCallback destructorCallback = nullptr;
    NewtonActivationCallback activationCallback = nullptr;
    btVector3 force{0, 0, 0};
    btVector3 torque{0, 0, 0};
    bool autoFreeze = true;
    bool reportedActive = true;
    bool outside = false;
    bool dead = false;
    btTransform lastReported;
    btTransform lastGood;
    std::vector<NewtonJoint*> joints;

    bool dynamic() const { return mass > 0; }
    btTransform toBullet(const float* m) const
    {
        btTransform t;
        t.setFromOpenGLMatrix(m);
        t.setOrigin(t.getOrigin() + t.getBasis() * centre);
        return t;
    }
    // Puts the body's own frame at m; a move made by the game is not
    // reported back to it. Bullet keeps the inverse inertia in world axes and
    // turns it only when it integrates a move, so a turn made here turns it
    // too: the next step's torque meets the new orientation's moments.
    void placeAt(const float* m)
    {
        const btTransform t = toBullet(m);
        rigid->setWorldTransform(t);
        rigid->setInterpolationWorldTransform(t);
        rigid->updateInertiaTensor();
        lastReported = lastGood = t;
    }
    void fromBullet(const btTransform& t, float* m) const
    {
        if (centre.isZero()) { // most bodies: nothing to move
            t.getOpenGLMatrix(m);
            return;
        }
        btTransform own(t.getBasis(), t.getOrigin() - t.getBasis() * centre);
        own.getOpenGLMatrix(m);
    }
};

class UserJointConstraint : public btTypedConstraint {
public:
    UserJointConstraint(NewtonJoint* joint, btRigidBody& a) : btTypedConstraint(POINT2POINT_CONSTRAINT_TYPE, a), joint(joint) {}
    UserJointConstraint(NewtonJoint* joint, btRigidBody& a, btRigidBody& b)
        : btTypedConstraint(POINT2POINT_CONSTRAINT_TYPE, a, b), joint(joint)
    {
    }

    // The solver asks for the row count first, so the game's rows are
    // collected here and only written out in getInfo2.
    void getInfo1(btConstraintInfo1* info) override
    {
        joint->rows.clear();
        if (!joint->dead && joint->submit) {
            joint->collecting = true;
            joint->submit(joint);
            joint->collecting = false;
        }
        info->m_numConstraintRows = int(joint->rows.size());
        info->nub = 0;
    }

    void getInfo2(btConstraintInfo2* info) override
    {
        const btVector3& ca = m_rbA.getCenterOfMassPosition();
        const btVector3& cb = m_rbB.getCenterOfMassPosition();
        const btScalar k = info->fps * info->erp;
        for (size_t i = 0; i < joint->rows.size(); ++i) {
            const NewtonJoint::Row& r = joint->rows[i];
            const int s = int(i) * info->rowskip;
            btVector3 angA = (r.onChild - ca).cross(r.direction);
            btVector3 angB = (r.onParent - cb).cross(r.direction);
            for (int c = 0; c < 3; ++c) {
                info->m_J1linearAxis[s + c] = r.direction[c];
                info->m_J1angularAxis[s + c] = angA[c];
                if (info->m_J2linearAxis)
                    info->m_J2linearAxis[s + c] = -r.direction[c];
                info->m_J2angularAxis[s + c] = -angB[c];
            }
            info->m_constraintError[s] = k * r.direction.dot(r.onParent - r.onChild);
            info->m_lowerLimit[s] = -SIMD_INFINITY;
            info->m_upperLimit[s] = SIMD_INFINITY;
        }
    }

    void setParam(int, btScalar, int) override {}
    btScalar getParam(int, int) const override { return 0; }

private:
    NewtonJoint* joint;
};

struct NewtonWorld {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &configuration};

    std::vector<NewtonBody*> bodies; // creation order; dead ones leave after a step
    std::vector<NewtonJoint*> joints;
    int updating = 0;    // > 0 while bodies must not be freed
    bool pending = false; // some body or joint died while updating
    btVector3 worldMin{-100, -100, -100};
    btVector3 worldMax{100, 100, 100};
    NewtonLeaveWorldCallback leaveWorld = nullptr;
    int solverModel = 0;
    int frictionModel = 0;
};

namespace {

NewtonWorld* mut(const NewtonWorld* w) { return const_cast<NewtonWorld*>(w); }
NewtonBody* mut(const NewtonBody* b) { return const_cast<NewtonBody*>(b); }
NewtonCollision* mut(const NewtonCollision* c) { return const_cast<NewtonCollision*>(c); }
NewtonJoint* mut(const NewtonJoint* j) { return const_cast<NewtonJoint*>(j); }

void retain(NewtonCollision* c) { ++c->references; }

void release(NewtonCollision* c)
{
    if (!c || --c->references > 0)
        return;
    for (NewtonCollision* part : c->parts)
        release(part);
    delete c;
}

btCollisionShape* bodyShape(NewtonBody* b)
{
    return b->centreWrapper ? static_cast<btCollisionShape*>(b->centreWrapper.get()) : b->collision->shape.get();
}

// Fast, thin bodies (the missile) would pass through the terrain's single
// layer of triangles between two steps; Bullet's swept sphere stops that.
// Every moving body gets it, but Bullet sweeps a body only in a step that
// moves it further than half its thinnest extent, so the cost follows the
// need: a missile pays in every step, a helicopter (about 0.8 m, so 96 m/s
// at 120 steps a second) only if it ever falls or is flung that fast.
void setContinuousCollision(NewtonBody* b)
{
    btVector3 lo, hi;
    btTransform identity = btTransform::getIdentity();
    bodyShape(b)->getAabb(identity, lo, hi);
    btVector3 half = (hi - lo) * btScalar(0.5);
    btScalar smallest = std::min(half.x(), std::min(half.y(), half.z()));
    if (!std::isfinite(smallest) || smallest <= 0)
        smallest = btScalar(0.05);
    b->rigid->setCcdMotionThreshold(smallest);
    b->rigid->setCcdSweptSphereRadius(smallest * btScalar(0.8));
}

// Bullet fixes a body's static or dynamic nature and its shape's proxy
// when it is added, so both changes go through a remove and an add.
void readd(NewtonBody* b)
{
    btDiscreteDynamicsWorld& dyn = b->world->dynamics;
    dyn.removeRigidBody(b->rigid.get());
    b->rigid->setCollisionShape(bodyShape(b));
    const bool canMove = b->dynamic() && b->collision->kind != NewtonCollision::Tree;
    b->rigid->setMassProps(canMove ? b->mass : 0, canMove ? b->inertia : btVector3(0, 0, 0));
    b->rigid->updateInertiaTensor();
    dyn.addRigidBody(b->rigid.get());
    if (canMove) {
        b->rigid->forceActivationState(b->autoFreeze ? ACTIVE_TAG : DISABLE_DEACTIVATION);
        b->rigid->setDeactivationTime(0);
        setContinuousCollision(b);
    }
    dyn.updateSingleAabb(b->rigid.get());
}

void finishJoint(NewtonJoint* j)
{
    j->world->dynamics.removeConstraint(j->constraint.get());
    delete j;
}

void finishBody(NewtonBody* b)
{
    b->world->dynamics.removeRigidBody(b->rigid.get());
    b->rigid.reset();
    b->centreWrapper.reset();
    release(b->collision);
    delete b;
}

void dropDead(NewtonWorld* w)
{
    if (!w->pending)
        return;
    w->pending = false;
    auto deadJoint = std::stable_partition(w->joints.begin(), w->joints.end(), [](NewtonJoint* j) { return !j->dead; });
    std::vector<NewtonJoint*> joints(deadJoint, w->joints.end());
    w->joints.erase(deadJoint, w->joints.end());
    for (NewtonJoint* j : joints)
        finishJoint(j);
    auto deadBody = std::stable_partition(w->bodies.begin(), w->bodies.end(), [](NewtonBody* b) { return !b->dead; });
    std::vector<NewtonBody*> bodies(deadBody, w->bodies.end());
    w->bodies.erase(deadBody, w->bodies.end());
    for (NewtonBody* b : bodies)
        finishBody(b);
}

void killJoint(NewtonJoint* j)
{
    if (j->dead)
        return;
    j->dead = true;
    j->constraint->setEnabled(false);
    for (NewtonBody* b : {j->child, j->parent})
        if (b)
            b->joints.erase(std::remove(b->joints.begin(), b->joints.end(), j), b->joints.end());
    if (NewtonJointDestructorCallback cb = j->destructor) {
        j->destructor = nullptr;
        cb(j);
    }
    NewtonWorld* w = j->world;
    if (w->updating) {
        w->pending = true;
    } else {
        w->joints.erase(std::remove(w->joints.begin(), w->joints.end(), j), w->joints.end());
        finishJoint(j);
    }
}

// Runs before Bullet integrates: every awake body gets exactly the force
// its callback sets for this step, plus the layer's air drag.
void preTick(btDynamicsWorld* dyn, btScalar)
{
    NewtonWorld* w = static_cast<NewtonWorld*>(dyn->getWorldUserInfo());
    for (size_t i = 0; i < w->bodies.size(); ++i) {
        NewtonBody* b = w->bodies[i];
        if (b->dead || !b->dynamic() || !b->rigid->isActive())
            continue;
        b->force.setValue(0, 0, 0);
        b->torque.setValue(0, 0, 0);
        if (b->forceCallback) {
            b->forceCallback(b);
            if (b->dead)
                continue;
        }
        btRigidBody* rb = b->rigid.get();
        btVector3 v = rb->getLinearVelocity();
        btVector3 f = finite3(b->force) ? b->force : btVector3(0, 0, 0);
        btVector3 t = finite3(b->torque) ? b->torque : btVector3(0, 0, 0);
        f -= v * (b->mass * (Physic::kLinearDrag + Physic::kQuadraticDrag * v.length()));
        if (!finite3(f))
            f.setValue(0, 0, 0);
        const btVector3& w = rb->getAngularVelocity();
        if (!w.isZero()) {
            // Spin drag in the body's principal frame, where the moments are.
            const btMatrix3x3& r = rb->getWorldTransform().getBasis();
            btVector3 local = (w * r) * b->inertia;
            btVector3 drag = r * local * -(Physic::kAngularDrag + Physic::kQuadraticAngularDrag * w.length());
            if (finite3(drag))
                t += drag;
        }
        rb->clearForces();
        rb->applyCentralForce(f);
        rb->applyTorque(t);
    }
}

bool outsideBox(const NewtonWorld* w, btRigidBody* rb)
{
    btBroadphaseProxy* proxy = rb->getBroadphaseHandle();
    if (!proxy)
        return false;
    const btVector3& lo = proxy->m_aabbMin;
    const btVector3& hi = proxy->m_aabbMax;
    return hi.x() < w->worldMin.x() || hi.y() < w->worldMin.y() || hi.z() < w->worldMin.z() ||
           lo.x() > w->worldMax.x() || lo.y() > w->worldMax.y() || lo.z() > w->worldMax.z();
}

// Runs after Bullet integrated: reports moves, activation changes and
// bodies leaving the world, in creation order.
void postTick(btDynamicsWorld* dyn, btScalar)
{
    NewtonWorld* w = static_cast<NewtonWorld*>(dyn->getWorldUserInfo());
    for (size_t i = 0; i < w->bodies.size(); ++i) {
        NewtonBody* b = w->bodies[i];
        if (b->dead || !b->dynamic())
            continue;
        btRigidBody* rb = b->rigid.get();
        const btTransform& t = rb->getWorldTransform();
        const btMatrix3x3& r = t.getBasis();
        const btScalar sound = spread(rb->getLinearVelocity()) + spread(rb->getAngularVelocity()) +
                               spread(r[0]) + spread(r[1]) + spread(r[2]);
        if (rb->getActivationState() == DISABLE_SIMULATION || !(sound == 0) || !placeable(t.getOrigin())) {
            // Bullet quietly takes such a body out of the simulation for good;
            // it goes back to where it was last sound, at rest.
            rb->setWorldTransform(b->lastGood);
            rb->setInterpolationWorldTransform(b->lastGood);
            rb->setLinearVelocity(btVector3(0, 0, 0));
            rb->setAngularVelocity(btVector3(0, 0, 0));
            rb->forceActivationState(b->autoFreeze ? ACTIVE_TAG : DISABLE_DEACTIVATION);
            b->world->dynamics.updateSingleAabb(rb);
        }
        b->lastGood = rb->getWorldTransform();
        if (!(b->lastReported == rb->getWorldTransform())) {
            b->lastReported = rb->getWorldTransform();
            if (b->transformCallback) {
                float m[16];
                b->fromBullet(b->lastReported, m);
                b->transformCallback(b, m);
                if (b->dead)
                    continue;
            }
        }
        const bool active = rb->isActive();
        if (active != b->reportedActive) {
            b->reportedActive = active;
            if (b->activationCallback) {
                b->activationCallback(b, active ? 1 : 0);
                if (b->dead)
                    continue;
            }
        }
        const bool outside = outsideBox(w, rb);
        if (outside && !b->outside && w->leaveWorld) {
            b->outside = true;
            w->leaveWorld(b);
            if (b->dead)
                continue;
        }
        b->outside = outside;
    }
}

} // namespace

// ---- World ------------------------------------------------------------------

NewtonWorld* NewtonCreate(NewtonMemoryAlloc, NewtonMemoryFree)
{
    NewtonWorld* w = new NewtonWorld;
    // Gravity is the force callbacks' business.
    w->dynamics.setGravity(btVector3(0, 0, 0));
    w->dynamics.setInternalTickCallback(preTick, w, true);
    w->dynamics.setInternalTickCallback(postTick, w, false);
    w->dynamics.setForceUpdateAllAabbs(false);
    return w;
}

void NewtonDestroy(const NewtonWorld* world)
{
    NewtonWorld* w = mut(world);
    if (!w)
        return;
    ++w->updating;
    for (size_t i = 0; i < w->joints.size(); ++i)
        killJoint(w->joints[i]);
    for (size_t i = 0; i < w->bodies.size(); ++i)
        NewtonDestroyBody(w, w->bodies[i]);
    --w->updating;
    w->pending = true;
    dropDead(w);
    delete w;
}

// Kept for inspection only: Bullet's sequential impulse solver, with its
// own iteration count and Coulomb friction, serves every model.
void NewtonSetSolverModel(const NewtonWorld* world, int model) { mut(world)->solverModel = model; }
void NewtonSetFrictionModel(const NewtonWorld* world, int model) { mut(world)->frictionModel = model; }

void NewtonSetWorldSize(const NewtonWorld* world, const float* minPoint, const float* maxPoint)
{
    NewtonWorld* w = mut(world);
    if (!finiteN(minPoint, 3) || !finiteN(maxPoint, 3))
        return;
    w->worldMin = toBt(minPoint);
    w->worldMax = toBt(maxPoint);
}

void NewtonSetBodyLeaveWorldEvent(const NewtonWorld* world, NewtonLeaveWorldCallback callback)
{
    mut(world)->leaveWorld = callback;
}

void NewtonUpdate(const NewtonWorld* world, float timestep)
{
    NewtonWorld* w = mut(world);
    if (!(timestep > 0) || !std::isfinite(timestep))
        return;
    ++w->updating;
    w->dynamics.stepSimulation(timestep, 0);
    --w->updating;
    if (!w->updating)
        dropDead(w);
}

int NewtonWorldGetBodyCount(const NewtonWorld* world)
{
    int n = 0;
    for (NewtonBody* b : world->bodies)
        n += b->dead ? 0 : 1;
    return n;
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

// ---- Bodies -----------------------------------------------------------------

NewtonBody* NewtonCreateBody(const NewtonWorld* world, const NewtonCollision* collision)
{
    NewtonWorld* w = mut(world);
    NewtonBody* b = new NewtonBody;
    b->world = w;
    b->collision = mut(collision);
    retain(b->collision);
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, b->collision->shape.get(), btVector3(0, 0, 0));
    info.m_friction = Physic::kFriction;
    info.m_restitution = Physic::kRestitution;
    info.m_linearDamping = 0; // drag is applied as a force, see preTick
    info.m_angularDamping = 0; // likewise applied as a torque
    b->rigid.reset(new btRigidBody(info));
    b->rigid->setUserPointer(b);
    b->lastReported = b->lastGood = b->rigid->getWorldTransform();
    w->dynamics.addRigidBody(b->rigid.get());
    w->bodies.push_back(b);
    return b;
}

void NewtonDestroyBody(const NewtonWorld*, const NewtonBody* body)
{
    NewtonBody* b = mut(body);
    if (!b || b->dead)
        return;
    b->dead = true;
    NewtonWorld* w = b->world;
    ++w->updating; // nothing is freed while the callbacks below run
    while (!b->joints.empty())
        killJoint(b->joints.back());
    if (NewtonBodyDestructorCallback cb = b->destructorCallback) {
        b->destructorCallback = nullptr;
        cb(b);
    }
    --w->updating;
    b->forceCallback = nullptr;
    b->transformCallback = nullptr;
    b->activationCallback = nullptr;
    w->pending = true;
    if (!w->updating)
        dropDead(w);
}

NewtonWorld* NewtonBodyGetWorld(const NewtonBody* body) { return body->world; }
void NewtonBodySetUserData(const NewtonBody* body, void* userData) { mut(body)->userData = userData; }
void* NewtonBodyGetUserData(const NewtonBody* body) { return body->userData; }

void NewtonBodySetMassMatrix(const NewtonBody* body, float mass, float Ixx, float Iyy, float Izz)
{
    NewtonBody* b = mut(body);
    auto sane = [](float v) { return std::isfinite(v) ? std::fabs(v) : 0.0f; };
    const bool wasDynamic = b->dynamic();
    b->mass = std::isfinite(mass) && mass > 0 ? mass : 0;
    b->inertia.setValue(sane(Ixx), sane(Iyy), sane(Izz));
    if (b->dead)
        return;
    if (wasDynamic == b->dynamic() && b->dynamic()) {
        b->rigid->setMassProps(b->mass, b->inertia);
        b->rigid->updateInertiaTensor();
    } else {
        readd(b);
    }
}

void NewtonBodyGetMassMatrix(const NewtonBody* body, float* mass, float* Ixx, float* Iyy, float* Izz)
{
    *mass = body->mass;
    *Ixx = body->inertia.x();
    *Iyy = body->inertia.y();
    *Izz = body->inertia.z();
}

void NewtonBodySetCentreOfMass(const NewtonBody* body, const float* centre)
{
    NewtonBody* b = mut(body);
    if (!finiteN(centre, 3) || b->dead)
        return;
    // Bullet's body origin is its centre of mass: the shape moves by -centre
    // under the body, and the body's own frame stays where it was.
    float m[16];
    b->fromBullet(b->rigid->getWorldTransform(), m);
    b->centre = toBt(centre);
    b->centreWrapper.reset();
    if (!b->centre.isZero()) {
        // A compound is moved part by part rather than nested once more:
        // every level of nesting costs Bullet a pass in each contact test.
        const btTransform shift(btMatrix3x3::getIdentity(), -b->centre);
        btCollisionShape* shape = b->collision->shape.get();
        if (shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
            btCompoundShape* compound = static_cast<btCompoundShape*>(shape);
            b->centreWrapper.reset(new btCompoundShape(false, compound->getNumChildShapes()));
            for (int i = 0; i < compound->getNumChildShapes(); ++i)
                b->centreWrapper->addChildShape(shift * compound->getChildTransform(i), compound->getChildShape(i));
        } else {
            b->centreWrapper.reset(new btCompoundShape(false, 1));
            b->centreWrapper->addChildShape(shift, shape);
        }
    }
    b->placeAt(m);
    readd(b);
}

void NewtonBodyGetCentreOfMass(const NewtonBody* body, float* centre) { fromBt(body->centre, centre); }

void NewtonBodySetMatrix(const NewtonBody* body, const float* matrix)
{
    NewtonBody* b = mut(body);
    if (!finiteN(matrix, 16) || b->dead)
        return;
    b->placeAt(matrix);
    if (b->dynamic())
        b->rigid->activate(true);
    b->world->dynamics.updateSingleAabb(b->rigid.get());
}

void NewtonBodyGetMatrix(const NewtonBody* body, float* matrix) { body->fromBullet(body->rigid->getWorldTransform(), matrix); }

void NewtonBodySetVelocity(const NewtonBody* body, const float* velocity)
{
    NewtonBody* b = mut(body);
    if (!finiteN(velocity, 3) || !b->dynamic())
        return;
    b->rigid->setLinearVelocity(toBt(velocity));
    b->rigid->activate(true);
}

void NewtonBodyGetVelocity(const NewtonBody* body, float* velocity) { fromBt(body->rigid->getLinearVelocity(), velocity); }

void NewtonBodySetOmega(const NewtonBody* body, const float* omega)
{
    NewtonBody* b = mut(body);
    if (!finiteN(omega, 3) || !b->dynamic())
        return;
    b->rigid->setAngularVelocity(toBt(omega));
    b->rigid->activate(true);
}

void NewtonBodyGetOmega(const NewtonBody* body, float* omega) { fromBt(body->rigid->getAngularVelocity(), omega); }

void NewtonBodySetForce(const NewtonBody* body, const float* force) { mut(body)->force = toBt(force); }
void NewtonBodySetTorque(const NewtonBody* body, const float* torque) { mut(body)->torque = toBt(torque); }

void NewtonBodySetAutoFreeze(const NewtonBody* body, int state)
{
    NewtonBody* b = mut(body);
    b->autoFreeze = state != 0;
    if (!b->dynamic() || b->dead)
        return;
    if (!b->autoFreeze)
        b->rigid->forceActivationState(DISABLE_DEACTIVATION);
    else if (b->rigid->getActivationState() == DISABLE_DEACTIVATION)
        b->rigid->forceActivationState(ACTIVE_TAG);
}

int NewtonBodyGetSleepState(const NewtonBody* body) { return body->reportedActive ? 1 : 0; }

void NewtonBodySetForceAndTorqueCallback(const NewtonBody* body, NewtonForceCallback callback)
{
    if (!body->dead)
        mut(body)->forceCallback = callback;
}

void NewtonBodySetTransformCallback(const NewtonBody* body, NewtonTransformCallback callback)
{
    if (!body->dead)
        mut(body)->transformCallback = callback;
}

void NewtonBodySetDestructorCallback(const NewtonBody* body, NewtonBodyDestructorCallback callback)
{
    if (!body->dead)
        mut(body)->destructorCallback = callback;
}

void NewtonBodySetAutoactiveCallback(const NewtonBody* body, NewtonActivationCallback callback)
{
    NewtonBody* b = mut(body);
    if (b->dead)
        return;
    b->activationCallback = callback;
    if (callback)
        callback(b, b->reportedActive ? 1 : 0);
}

// ---- User joints ------------------------------------------------------------

NewtonJoint* NewtonConstraintCreateUserJoint(const NewtonWorld* world, int maxDOF, NewtonJointSubmitCallback submit,
                                             const NewtonBody* child, const NewtonBody* parent)
{
    NewtonWorld* w = mut(world);
    if (!child || child->dead || (parent && parent->dead) || maxDOF <= 0)
        return nullptr;
    NewtonJoint* j = new NewtonJoint;
    j->world = w;
    j->child = mut(child);
    j->parent = mut(parent);
    j->maxRows = std::min(maxDOF, 6);
    j->submit = submit;
    if (parent)
        j->constraint.reset(new UserJointConstraint(j, *j->child->rigid, *j->parent->rigid));
    else
        j->constraint.reset(new UserJointConstraint(j, *j->child->rigid));
    w->dynamics.addConstraint(j->constraint.get(), true);
    j->child->joints.push_back(j);
    if (j->parent)
        j->parent->joints.push_back(j);
    w->joints.push_back(j);
    return j;
}

void NewtonUserJointAddLinearRow(const NewtonJoint* joint, const float* pivotOnChild, const float* pivotOnParent,
                                 const float* direction)
{
    NewtonJoint* j = mut(joint);
    if (!j->collecting || int(j->rows.size()) >= j->maxRows)
        return;
    if (!finiteN(pivotOnChild, 3) || !finiteN(pivotOnParent, 3) || !finiteN(direction, 3))
        return;
    btVector3 d = toBt(direction);
    if (d.length2() < btScalar(1e-12))
        return;
    j->rows.push_back({toBt(pivotOnChild), toBt(pivotOnParent), d.normalized()});
}

void NewtonJointSetUserData(const NewtonJoint* joint, void* userData) { mut(joint)->userData = userData; }
void* NewtonJointGetUserData(const NewtonJoint* joint) { return joint->userData; }
void NewtonJointSetDestructor(const NewtonJoint* joint, NewtonJointDestructorCallback callback)
{
    if (!joint->dead)
        mut(joint)->destructor = callback;
}

void NewtonDestroyJoint(const NewtonWorld*, const NewtonJoint* joint)
{
    if (joint)
        killJoint(mut(joint));
}

// ---- Angles -----------------------------------------------------------------

// The game's own Euler convention, so that both sides agree on every angle.
void NewtonSetEulerAngle(const float* angles, float* matrix)
{
    const Math::Matrix r = Math::EulerMatrix(angles[0], angles[1], angles[2], 0, 0, 0, Math::Radians);
    std::copy(r.m, r.m + 16, matrix);
}

void NewtonGetEulerAngle(const float* m, float* angles)
{
    const float s = std::max(-1.0f, std::min(1.0f, -m[2]));
    angles[1] = std::asin(s);
    if (std::fabs(s) < 0.99999f) {
        angles[0] = std::atan2(m[6], m[10]);
        angles[2] = std::atan2(m[1], m[0]);
    } else {
        // Gimbal lock: only the sum of pitch and roll is defined.
        angles[0] = std::atan2(-m[9], m[5]);
        angles[2] = 0;
    }
}
