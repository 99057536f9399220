// The physics layer's user joints: each step the game's submit callback
// names the rows (points kept together along a direction) that Bullet's
// solver then holds.
#include "physic/NewtonInternal.h"

#include <algorithm>

using namespace NewtonKit;

// A joint here is a NewtonJoint owning a constraint registered with Bullet. In each solve the
// constraint calls the submit callback, which adds rows through NewtonUserJointAddLinearRow, and
// then turns them into solver equations. A joint dies once, through killJoint; its memory goes at
// once or, during an update, when dropDead runs after the step.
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
        // Last step's rows go first, so a joint without a callback yields zero rows and holds
        // nothing.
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
        // Turns a distance into the speed that corrects it: at 60 steps a second and an erp of
        // 0.2, k is 12, so a gap of 0.1 asks for a closing speed of 1.2.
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
            // Positive when the parent's point lies ahead along the direction, which drives the
            // child forward and the parent back.
            info->m_constraintError[s] = k * r.direction.dot(r.onParent - r.onChild);
            // Unbounded both ways, so the row pulls as well as pushes.
            info->m_lowerLimit[s] = -SIMD_INFINITY;
            info->m_upperLimit[s] = SIMD_INFINITY;
        }
    }

    void setParam(int, btScalar, int) override {}
    btScalar getParam(int, int) const override { return 0; }

private:
    // Not owned: the joint owns this constraint.
    NewtonJoint* joint;
};

void NewtonKit::finishJoint(NewtonJoint* j)
{
    // Bullet must let go before the delete frees the constraint. This also touches both bodies, so
    // dropDead finishes joints before bodies.
    j->world->dynamics.removeConstraint(j->constraint.get());
    delete j;
}

void NewtonKit::killJoint(NewtonJoint* j)
{
    if (j->dead)
        return;
    // Set before the callback runs, so a callback that destroys the same joint again returns at
    // the top.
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
    // The step may still be walking the joint list or be inside this joint's submit, so the list
    // and the memory stay untouched until dropDead.
    if (w->updating) {
        w->pending = true;
    } else {
        w->joints.erase(std::remove(w->joints.begin(), w->joints.end(), j), w->joints.end());
        finishJoint(j);
    }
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
    // At most six rows: a request for 8 gets 6.
    j->maxRows = std::min(maxDOF, 6);
    j->submit = submit;
    // Without a parent, Bullet's fixed body takes the second place and the parent pivot is simply
    // a world point.
    if (parent)
        j->constraint.reset(new UserJointConstraint(j, *j->child->rigid, *j->parent->rigid));
    else
        j->constraint.reset(new UserJointConstraint(j, *j->child->rigid));
    // True turns off collisions between the two joined bodies.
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
    // Rows count only while submit is running; those beyond maxRows are dropped silently.
    if (!j->collecting || int(j->rows.size()) >= j->maxRows)
        return;
    if (!finiteN(pivotOnChild, 3) || !finiteN(pivotOnParent, 3) || !finiteN(direction, 3))
        return;
    btVector3 d = toBt(direction);
    // Directions shorter than 1e-6 can't be normalised reliably. Others become unit length, so (0,
    // 2, 0) acts as (0, 1, 0) and the error stays a true distance.
    if (d.length2() < btScalar(1e-12))
        return;
    j->rows.push_back({toBt(pivotOnChild), toBt(pivotOnParent), d.normalized()});
}

void NewtonJointSetUserData(const NewtonJoint* joint, void* userData) { mut(joint)->userData = userData; }
void* NewtonJointGetUserData(const NewtonJoint* joint) { return joint->userData; }
void NewtonJointSetDestructor(const NewtonJoint* joint, NewtonJointDestructorCallback callback)
{
    // killJoint has already taken the callback of a dead joint, so a late one is ignored.
    if (!joint->dead)
        mut(joint)->destructor = callback;
}

void NewtonDestroyJoint(const NewtonWorld*, const NewtonJoint* joint)
{
    if (joint)
        killJoint(mut(joint));
}
