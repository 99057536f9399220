// What the physics layer's files share behind Newton.h: the handles' own
// structures over Bullet and the few helpers more than one concern uses.
// Bullet keeps its rigid bodies at their centre of mass and integrates
// forces that it accumulates; the game expects bodies in their own frame and
// forces that are the totals of one step, set from callbacks. Only the
// layer's own .cpp files include this.
#pragma once

#include "physic/Newton.h"

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <vector>

namespace NewtonKit {

// x - x is 0 for a finite x and NaN for an infinity or a NaN, and one NaN
// makes the whole sum NaN: a whole vector checked with a single branch, in
// the loops that run for every body in every step.
inline btScalar spread(const btVector3& v) { return (v.x() - v.x()) + (v.y() - v.y()) + (v.z() - v.z()); }

inline bool finite3(const btVector3& v) { return spread(v) == 0; }

// Far beyond any map, float positions get too coarse for Bullet's bounds
// and it drops the body; such a position counts as broken. (A NaN or an
// infinity fails the comparisons too.)
inline bool placeable(const btVector3& p)
{
    return std::fabs(p.x()) < 1e7f && std::fabs(p.y()) < 1e7f && std::fabs(p.z()) < 1e7f;
}

inline bool finiteN(const float* v, int n)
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

inline btVector3 toBt(const float* v) { return btVector3(v[0], v[1], v[2]); }

inline void fromBt(const btVector3& v, float* out)
{
    out[0] = v.x();
    out[1] = v.y();
    out[2] = v.z();
}

} // namespace NewtonKit

struct NewtonCollision {
    enum Kind { Hull, Cylinder, Compound, Tree };
    Kind kind;
    int references = 1;
    std::unique_ptr<btCollisionShape> shape;  // what bodies hold
    std::unique_ptr<btCollisionShape> inner;  // the placed shape under an offset
    std::vector<std::unique_ptr<btCollisionShape>> retired; // the empty shape a tree had before its build
    NewtonKit::MassProperties mass;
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
    // How far a point of the body may move in one step before the world
    // looks ahead for the triangles it would go into (0: never), and the
    // furthest its shape reaches from its centre.
    btScalar sweepAbove = 0;
    btScalar reach = 0;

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

namespace NewtonKit {

// Bullet's discrete world, with contacts ahead of time for bodies too fast
// for their thinness against the static triangle trees (see
// createPredictiveContacts in NewtonWorld.cpp).
class SweptWorld : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

    // Lets go of the contacts made for the last step.
    void forgetPredictions() { releasePredictiveContacts(); }

    struct Contact {
        const btCollisionObject* tree;
        btVector3 onBody; // in the body's centre of mass frame
        btVector3 onTree; // in world space, on the triangle's plane
        btVector3 normal; // out of the triangle towards the body
        btScalar gap;
    };
    using Contacts = std::vector<Contact>;

protected:
    void createPredictiveContacts(btScalar timeStep) override;

private:
    // Kept to spare allocations in every step.
    Contacts contacts;
    std::vector<const btCollisionObject*> trees;
};

} // namespace NewtonKit

struct NewtonWorld {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    NewtonKit::SweptWorld dynamics{&dispatcher, &broadphase, &solver, &configuration};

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

namespace NewtonKit {

inline NewtonWorld* mut(const NewtonWorld* w) { return const_cast<NewtonWorld*>(w); }
inline NewtonBody* mut(const NewtonBody* b) { return const_cast<NewtonBody*>(b); }
inline NewtonCollision* mut(const NewtonCollision* c) { return const_cast<NewtonCollision*>(c); }
inline NewtonJoint* mut(const NewtonJoint* j) { return const_cast<NewtonJoint*>(j); }

// Shapes are counted: a body holds one reference to its shape, a compound
// one to each part.
void retain(NewtonCollision* c);
void release(NewtonCollision* c);
// Whether p, on the plane of the triangle abc with normal n (either way
// round), lies inside it and at least `band` from its edges.
inline bool onTriangle(const btVector3& a, const btVector3& b, const btVector3& c, const btVector3& n,
                       const btVector3& p, btScalar band)
{
    const btScalar turn = (b - a).cross(c - a).dot(n) < 0 ? -1 : 1;
    const btVector3* corners[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
        const btVector3& from = *corners[i];
        const btVector3 edge = *corners[(i + 1) % 3] - from;
        if (edge.cross(p - from).dot(n) * turn < band * edge.length())
            return false;
    }
    return true;
}
// Contacts this close to a triangle's edge count as edge contacts.
constexpr btScalar kEdgeBand = btScalar(0.01);
// Bullet's contact hook for the bodies of tree collisions: a contact inside
// a triangle pushes a body out on the side its centre is on.
bool keepTreeSide(btManifoldPoint& point, const btCollisionObjectWrapper* a, int partA, int indexA,
                  const btCollisionObjectWrapper* b, int partB, int indexB);
// Takes a dead body or joint out of Bullet and frees it.
void finishBody(NewtonBody* b);
void finishJoint(NewtonJoint* j);
// Frees what died during an update, once nothing is stepping any more.
void dropDead(NewtonWorld* w);
// Runs the joint's destructor callback and lets go of its bodies; it is
// freed at once, or after the update that is running.
void killJoint(NewtonJoint* j);

} // namespace NewtonKit
