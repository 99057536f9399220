// The physics layer's bodies: mass, centre, placement, velocities and the
// per-step callbacks; and the Euler angles of body matrices.
#include "physic/NewtonInternal.h"

#include <algorithm>
#include <cmath>

#include "core/Math.h"
#include "physic/NewtonTuning.h"

using namespace NewtonKit;

namespace {

btCollisionShape* bodyShape(NewtonBody* b)
{
    return b->centreWrapper ? static_cast<btCollisionShape*>(b->centreWrapper.get()) : b->collision->shape.get();
}

// The least half extent of any of the shape's convex parts: how thin the
// body is where it is thinnest.
btScalar thinnest(const btCollisionShape* shape)
{
    if (shape->isCompound()) {
        const btCompoundShape* compound = static_cast<const btCompoundShape*>(shape);
        btScalar least = BT_LARGE_FLOAT;
        for (int i = 0; i < compound->getNumChildShapes(); ++i)
            least = std::min(least, thinnest(compound->getChildShape(i)));
        return least;
    }
    btVector3 lo, hi;
    shape->getAabb(btTransform::getIdentity(), lo, hi);
    const btVector3 half = (hi - lo) * btScalar(0.5);
    return std::min(half.x(), std::min(half.y(), half.z()));
}

// Fast, thin bodies (the missile) would pass through the terrain's single
// layer of triangles between two steps; the world looks ahead for the
// triangles a body would go into in every step in which some point of it
// moves further than half its thinnest part (see SweptWorld), so the cost
// follows the need: a missile in flight pays in every step, a helicopter
// only when it is fast. Bullet's own sweep, of a small sphere about the
// centre, is no help there: it lets a long body in end first.
void setContinuousCollision(NewtonBody* b)
{
    btCollisionShape* shape = bodyShape(b);
    btScalar smallest = thinnest(shape);
    if (!std::isfinite(smallest) || smallest <= 0 || smallest >= BT_LARGE_FLOAT)
        smallest = btScalar(0.05);
    btVector3 centre;
    btScalar radius;
    shape->getBoundingSphere(centre, radius);
    b->sweepAbove = smallest;
    b->reach = std::isfinite(radius) ? centre.length() + radius : 0;
    // Bullet's sweep, of a sphere about the centre, still keeps a fast
    // convex body from passing through another moving body between steps.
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

} // namespace

void NewtonKit::finishBody(NewtonBody* b)
{
    b->world->dynamics.removeRigidBody(b->rigid.get());
    b->rigid.reset();
    b->centreWrapper.reset();
    release(b->collision);
    delete b;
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
    if (b->collision->kind == NewtonCollision::Tree)
        b->rigid->setCollisionFlags(b->rigid->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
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
