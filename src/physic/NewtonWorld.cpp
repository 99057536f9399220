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
