// The game's rigid-body physics layer: worlds, counted collision shapes,
// bodies with per-step callbacks and user joints, driven in fixed steps.
// This is the physics kit's interface, implemented on Bullet: everything is
// handed around as opaque handles, and Bullet stays private to this layer
// (NewtonInternal.h; one file each for worlds and stepping, shapes, bodies
// and joints), never seen by its callers.
//
// Units are metres, kilograms and seconds. The layer adds no gravity: force
// callbacks add it. Matrices are sixteen floats in the layout of
// Math::Matrix (rows x, y, z axes, row 3 the position). Every body matrix
// handed in or out is the body's own frame, whatever its centre of mass.
#pragma once

struct NewtonWorld;
struct NewtonBody;
struct NewtonCollision;
struct NewtonJoint;

// Memory hooks of NewtonCreate; the layer always uses the C++ heap.
typedef void* (*NewtonMemoryAlloc)(int bytes);
typedef void (*NewtonMemoryFree)(void* block, int bytes);

typedef void (*NewtonLeaveWorldCallback)(const NewtonBody* body);
typedef void (*NewtonForceCallback)(const NewtonBody* body);
typedef void (*NewtonTransformCallback)(const NewtonBody* body, const float* matrix);
typedef void (*NewtonBodyDestructorCallback)(const NewtonBody* body);
typedef void (*NewtonActivationCallback)(const NewtonBody* body, unsigned state);
typedef void (*NewtonJointSubmitCallback)(const NewtonJoint* joint);
typedef void (*NewtonJointDestructorCallback)(const NewtonJoint* joint);
// Per-face hook of tree collisions; accepted for completeness, never called.
typedef void (*NewtonTreeFaceCallback)(const NewtonBody* body, const float* face, int attribute);

// ---- World ----------------------------------------------------------------
NewtonWorld* NewtonCreate(NewtonMemoryAlloc alloc, NewtonMemoryFree free);
// Destroys every body (running its destructor callback) and joint left.
void NewtonDestroy(const NewtonWorld* world);
void NewtonSetSolverModel(const NewtonWorld* world, int model);
void NewtonSetFrictionModel(const NewtonWorld* world, int model);
void NewtonSetWorldSize(const NewtonWorld* world, const float* minPoint, const float* maxPoint);
// Called once when a body's bounds leave the world box; it stays simulated.
void NewtonSetBodyLeaveWorldEvent(const NewtonWorld* world, NewtonLeaveWorldCallback callback);
// Exactly one step of timestep seconds.
void NewtonUpdate(const NewtonWorld* world, float timestep);
int NewtonWorldGetBodyCount(const NewtonWorld* world);

// ---- Collision shapes (reference counted; created with one reference) ------
void NewtonReleaseCollision(const NewtonWorld* world, const NewtonCollision* collision);
NewtonCollision* NewtonCreateConvexHull(const NewtonWorld* world, int count, const float* points, int strideInBytes,
                                        const float* offsetMatrix);
NewtonCollision* NewtonCreateCompoundCollision(const NewtonWorld* world, int count,
                                               NewtonCollision* const* parts);
// A cylinder along the shape's x axis.
NewtonCollision* NewtonCreateCylinder(const NewtonWorld* world, float radius, float height,
                                      const float* offsetMatrix);
NewtonCollision* NewtonCreateTreeCollision(const NewtonWorld* world, NewtonTreeFaceCallback callback);
void NewtonTreeCollisionBeginBuild(const NewtonCollision* tree);
// A convex polygon of vertexCount corners, each strideInBytes apart.
void NewtonTreeCollisionAddFace(const NewtonCollision* tree, int vertexCount, const float* vertices,
                                int strideInBytes, int faceAttribute);
void NewtonTreeCollisionEndBuild(const NewtonCollision* tree, int optimize);
// Moments of inertia per unit mass about the centre, along the shape's own
// axes (the diagonal of its inertia tensor; the principal moments when the
// shape is aligned with its axes), and the centre of volume in the shape's
// frame, assuming uniform density.
void NewtonConvexCollisionCalculateInertialMatrix(const NewtonCollision* collision, float* inertia, float* origin);
// Inspection, for tools and tests: the parts of a compound (-1 for any other
// shape), and the triangles a tree holds once built (polygons are fanned).
int NewtonCompoundCollisionGetPartCount(const NewtonCollision* collision);
int NewtonTreeCollisionGetTriangleCount(const NewtonCollision* tree);
void NewtonTreeCollisionGetTriangle(const NewtonCollision* tree, int index, float* corners, int* faceAttribute);

// ---- Bodies ---------------------------------------------------------------
// A new body holds its own reference to the shape; it starts active, static
// (mass 0), at the identity, with automatic rest on.
NewtonBody* NewtonCreateBody(const NewtonWorld* world, const NewtonCollision* collision);
// Runs the destructor callback at once; safe inside the body's own callbacks.
void NewtonDestroyBody(const NewtonWorld* world, const NewtonBody* body);
NewtonWorld* NewtonBodyGetWorld(const NewtonBody* body);
void NewtonBodySetUserData(const NewtonBody* body, void* userData);
void* NewtonBodyGetUserData(const NewtonBody* body);

void NewtonBodySetMassMatrix(const NewtonBody* body, float mass, float Ixx, float Iyy, float Izz);
void NewtonBodyGetMassMatrix(const NewtonBody* body, float* mass, float* Ixx, float* Iyy, float* Izz);
void NewtonBodySetCentreOfMass(const NewtonBody* body, const float* centre);
void NewtonBodyGetCentreOfMass(const NewtonBody* body, float* centre);
void NewtonBodySetMatrix(const NewtonBody* body, const float* matrix);
void NewtonBodyGetMatrix(const NewtonBody* body, float* matrix);
// Velocities, force and torque are world-frame vectors of three floats.
void NewtonBodySetVelocity(const NewtonBody* body, const float* velocity);
void NewtonBodyGetVelocity(const NewtonBody* body, float* velocity);
void NewtonBodySetOmega(const NewtonBody* body, const float* omega);
void NewtonBodyGetOmega(const NewtonBody* body, float* omega);
// The totals of the current step; set from inside the force callback.
void NewtonBodySetForce(const NewtonBody* body, const float* force);
void NewtonBodySetTorque(const NewtonBody* body, const float* torque);
void NewtonBodySetAutoFreeze(const NewtonBody* body, int state);
// 1 while the body is simulated, 0 once it has come to rest.
int NewtonBodyGetSleepState(const NewtonBody* body);

void NewtonBodySetForceAndTorqueCallback(const NewtonBody* body, NewtonForceCallback callback);
void NewtonBodySetTransformCallback(const NewtonBody* body, NewtonTransformCallback callback);
void NewtonBodySetDestructorCallback(const NewtonBody* body, NewtonBodyDestructorCallback callback);
// Reports the current state at once, then every change.
void NewtonBodySetAutoactiveCallback(const NewtonBody* body, NewtonActivationCallback callback);

// ---- User joints ----------------------------------------------------------
// parent may be null (the joint then holds the child against the world).
NewtonJoint* NewtonConstraintCreateUserJoint(const NewtonWorld* world, int maxDOF, NewtonJointSubmitCallback submit,
                                             const NewtonBody* child, const NewtonBody* parent);
// From inside submit: keeps pivotOnChild and pivotOnParent together along
// direction (all world frame).
void NewtonUserJointAddLinearRow(const NewtonJoint* joint, const float* pivotOnChild, const float* pivotOnParent,
                                 const float* direction);
void NewtonJointSetUserData(const NewtonJoint* joint, void* userData);
void* NewtonJointGetUserData(const NewtonJoint* joint);
void NewtonJointSetDestructor(const NewtonJoint* joint, NewtonJointDestructorCallback callback);
void NewtonDestroyJoint(const NewtonWorld* world, const NewtonJoint* joint);

// ---- Angles ---------------------------------------------------------------
// angles (radians) -> rotation Pitch(a0) x Yaw(a1) x Roll(a2) on row vectors,
// position 0.
void NewtonSetEulerAngle(const float* angles, float* matrix);
// The inverse of NewtonSetEulerAngle for the rotation part of matrix.
void NewtonGetEulerAngle(const float* matrix, float* angles);
