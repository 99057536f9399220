// The physics layer's worlds and their fixed steps: every step runs the
// bodies' force callbacks before Bullet integrates and reports moves,
// activation changes and departures from the world box after.
#include "physic/NewtonInternal.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "physic/NewtonTuning.h"

using namespace NewtonKit;

void NewtonKit::dropDead(NewtonWorld* w)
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

namespace {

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

// ---- Swept bodies -----------------------------------------------------------

namespace {

// The furthest point along a direction of a body's shape placed at `body`,
// in the body's own (centre of mass) frame, if it beats `best`.
void furthest(const btCollisionShape* shape, const btTransform& local, const btTransform& body,
              const btVector3& direction, btScalar& best, btVector3& point)
{
    if (shape->isCompound()) {
        const btCompoundShape* compound = static_cast<const btCompoundShape*>(shape);
        for (int i = 0; i < compound->getNumChildShapes(); ++i)
            furthest(compound->getChildShape(i), local * compound->getChildTransform(i), body, direction, best, point);
    } else if (shape->isConvex()) {
        const btTransform at = body * local;
        const btVector3 p = local * static_cast<const btConvexShape*>(shape)->localGetSupportingVertex(direction * at.getBasis());
        const btScalar reach = direction.dot(body.getBasis() * p);
        if (reach > best) {
            best = reach;
            point = p;
        }
    }
}

// How far off the deepest point the others are looked for: about 11 degrees.
constexpr btScalar kTilt = btScalar(0.2);

// Which of the triangles near a swept body it would go into by the end of
// the step, and where: a contact at each point of the body that would end
// the step under a triangle's plane, as far from the plane as it is now.
class TriangleSweep : public btTriangleCallback {
public:
    TriangleSweep(btRigidBody* body, btScalar thickness, const btTransform& to, const btCollisionObject* tree,
                  SweptWorld::Contacts& out)
        : body(body), thickness(thickness), from(body->getWorldTransform()), to(to), tree(tree), out(out)
    {
    }

    void processTriangle(btVector3* corners, int, int) override
    {
        const btTransform& place = tree->getWorldTransform();
        const btVector3 a = place * corners[0], b = place * corners[1], c = place * corners[2];
        btVector3 face = (b - a).cross(c - a);
        if (!(face.length2() > SIMD_EPSILON))
            return;
        face.normalize();
        // A triangle has two faces: the body meets the one its centre is in
        // front of.
        if (face.dot(from.getOrigin() - a) < 0)
            face = -face;
        // The deepest point, and those a little way off it each way along
        // the plane: a body lying flat on it (a missile) touches at both ends.
        btVector3 across, along;
        btPlaneSpace1(face, across, along);
        const btVector3 directions[5] = {-face, -face + across * kTilt, -face - across * kTilt,
                                         -face + along * kTilt, -face - along * kTilt};
        btVector3 tried[6];
        int count = 0;
        for (int d = 0; d < 6; ++d) {
            btVector3 local(0, 0, 0);
            if (d < 5) {
                btScalar best = -BT_LARGE_FLOAT;
                furthest(body->getCollisionShape(), btTransform::getIdentity(), to, directions[d].normalized(), best, local);
            } else {
                // The centre, as a ball as thick as the body is thin: however
                // the body turns, its centre must stay on its own side.
                local = (-face * thickness) * from.getBasis();
            }
            bool seen = false;
            for (int k = 0; k < count && !seen; ++k)
                seen = tried[k].distance2(local) < btScalar(1e-6);
            if (seen)
                continue;
            tried[count++] = local;
            const btVector3 start = from * local, end = to * local;
            const btScalar gap = face.dot(start - a), after = face.dot(end - a);
            // Already touching or under (the contacts of this step deal with
            // that), or not getting there this step.
            if (!(gap > 0) || !(after < 0))
                continue;
            const btVector3 meet = start + (end - start) * (gap / (gap - after));
            if (!onTriangle(a, b, c, face, meet, 0))
                continue;
            out.push_back({tree, local, start - face * gap, face, gap});
        }
    }

private:
    btRigidBody* body;
    btScalar thickness;
    const btTransform& from;
    const btTransform& to;
    const btCollisionObject* tree;
    SweptWorld::Contacts& out;
};

// The static triangle trees whose bounds the swept body's bounds overlap.
struct TreesNear : btBroadphaseAabbCallback {
    explicit TreesNear(std::vector<const btCollisionObject*>& trees) : trees(trees) { trees.clear(); }
    std::vector<const btCollisionObject*>& trees;
    bool process(const btBroadphaseProxy* proxy) override
    {
        const btCollisionObject* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (o->isStaticObject() && o->hasContactResponse() && o->getCollisionShape()->isConcave())
            trees.push_back(o);
        return true;
    }
};

} // namespace

// Bullet's own continuous collision sweeps a sphere about a body's centre:
// a long body meeting the ground end first (a missile nose down) is caught
// only once its centre gets there, far under a surface that has no inside
// to push it back out of. Here a body that moves further in a step than it
// is thin gets, before the solver runs, a contact with each triangle it
// would go into: the solver then lets it close no more than the gap, so it
// ends the step touching, turn included, and goes on sliding along.
void SweptWorld::createPredictiveContacts(btScalar timeStep)
{
    releasePredictiveContacts();
    if (!getDispatchInfo().m_useContinuous)
        return;
    btTransform to;
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody* rb = m_nonStaticRigidBodies[i];
        const NewtonBody* b = static_cast<const NewtonBody*>(rb->getUserPointer());
        if (!b || !(b->sweepAbove > 0) || !rb->isActive() || rb->isStaticOrKinematicObject())
            continue;
        rb->predictIntegratedTransform(timeStep, to);
        const btTransform& from = rb->getWorldTransform();
        const btScalar travel = (to.getOrigin() - from.getOrigin()).length() +
                                rb->getAngularVelocity().length() * timeStep * b->reach;
        if (!(travel > b->sweepAbove))
            continue;
        btVector3 lo, hi, lo2, hi2;
        rb->getCollisionShape()->getAabb(from, lo, hi);
        rb->getCollisionShape()->getAabb(to, lo2, hi2);
        lo.setMin(lo2);
        hi.setMax(hi2);
        TreesNear near(trees);
        getBroadphase()->aabbTest(lo, hi, near);
        for (const btCollisionObject* tree : trees) {
            contacts.clear();
            TriangleSweep sweep(rb, b->sweepAbove, to, tree, contacts);
            const btTransform toTree = tree->getWorldTransform().inverse();
            btVector3 treeLo, treeHi;
            btTransformAabb(lo, hi, 0, toTree, treeLo, treeHi);
            static_cast<const btConcaveShape*>(tree->getCollisionShape())->processAllTriangles(&sweep, treeLo, treeHi);
            if (contacts.empty())
                continue;
            btPersistentManifold* manifold = m_dispatcher1->getNewManifold(rb, tree);
            m_predictiveManifolds.push_back(manifold);
            for (const Contact& c : contacts) {
                // Neighbouring triangles of one surface name the same point.
                bool known = false;
                for (int k = 0; k < manifold->getNumContacts() && !known; ++k)
                    known = manifold->getContactPoint(k).m_localPointA.distance2(c.onBody) < btScalar(1e-4);
                if (known)
                    continue;
                btManifoldPoint point(c.onBody, tree->getWorldTransform().invXform(c.onTree), c.normal, c.gap);
                point.m_positionWorldOnA = from * c.onBody;
                point.m_positionWorldOnB = c.onTree;
                point.m_combinedFriction = btManifoldResult::calculateCombinedFriction(rb, tree);
                point.m_combinedRestitution = 0;
                manifold->addManifoldPoint(point, true);
            }
        }
    }
}

// ---- World ------------------------------------------------------------------

NewtonWorld* NewtonCreate(NewtonMemoryAlloc, NewtonMemoryFree)
{
    NewtonWorld* w = new NewtonWorld;
    // Gravity is the force callbacks' business.
    w->dynamics.setGravity(btVector3(0, 0, 0));
    w->dynamics.setInternalTickCallback(preTick, w, true);
    w->dynamics.setInternalTickCallback(postTick, w, false);
    w->dynamics.setForceUpdateAllAabbs(false);
    gContactAddedCallback = keepTreeSide;
    // A body sliding fast keeps no contact from the step before: it needs
    // more than one point a step to lie on a surface rather than rock on
    // one point and go in at the other end.
    w->configuration.setConvexConvexMultipointIterations(3, 3);
    return w;
}

void NewtonDestroy(const NewtonWorld* world)
{
    NewtonWorld* w = mut(world);
    if (!w)
        return;
    w->dynamics.forgetPredictions();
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
    // Nothing may keep pointing at a body freed below.
    w->dynamics.forgetPredictions();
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
