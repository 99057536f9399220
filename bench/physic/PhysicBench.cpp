// One scene stepped through the physics layer and, for comparison, written
// straight against Bullet: a 257 x 257 terrain as a triangle tree, eight
// two-part helicopter hulls and fifty missile cylinders, all driven by force
// callbacks, for 1,200 steps of 1/120 s; and the same with the missiles
// flying high above the terrain all the time.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "physic/Newton.h"
#include "physic/NewtonTuning.h"

namespace {

constexpr int kGrid = 257;
constexpr float kCell = 4;
constexpr int kHelicopters = 8;
constexpr int kMissiles = 50;
constexpr int kSteps = 1200;
constexpr float kStep = 1.0f / 120;

float height(int i, int j)
{
    return 12 * std::sin(i * 0.11f) * std::cos(j * 0.07f) + 4 * std::sin((i + j) * 0.31f);
}

float gx(int i) { return (i - kGrid / 2) * kCell; }

// The two triangles of every cell, in the terrain's own order and winding.
std::vector<float> terrainTriangles()
{
    std::vector<float> out;
    out.reserve(size_t(kGrid - 1) * (kGrid - 1) * 18);
    auto p = [&](int i, int j) { out.insert(out.end(), {gx(i), height(i, j), gx(j)}); };
    for (int i = 0; i + 1 < kGrid; ++i)
        for (int j = 0; j + 1 < kGrid; ++j) {
            p(i, j + 1), p(i + 1, j), p(i, j);
            p(i + 1, j), p(i, j + 1), p(i + 1, j + 1);
        }
    return out;
}

std::vector<float> boxCorners(float x0, float y0, float z0, float x1, float y1, float z1)
{
    std::vector<float> p;
    for (int i = 0; i < 8; ++i)
        p.insert(p.end(), {i & 1 ? x1 : x0, i & 2 ? y1 : y0, i & 4 ? z1 : z0});
    return p;
}

struct Start {
    float pos[3];
    float vel[3];
};

Start helicopterStart(int k) { return {{-60.0f + 15 * k, 40.0f + 3 * k, 10.0f * (k % 3)}, {2, 0, 1}}; }
// Aloft, the missiles fly their whole ten seconds without reaching the
// terrain (a quarter of gravity takes them down about 120 m): what the
// layer spends on a fast body then is only its look-ahead for triangles.
Start missileStart(int k, float aloft)
{
    const float a = k * 0.7f;
    return {{20 * std::cos(a), 30.0f + aloft + (k % 5), 20 * std::sin(a)},
            {50 * std::cos(a), -8.0f - (k % 4), 50 * std::sin(a)}};
}

// The forces of one step: a helicopter holds slightly less than its weight
// and leans forward; a missile thrusts along its axis under a quarter of
// gravity. Both add the speed-squared term of the flight model.
void helicopterForce(float mass, const float* v, const float* m, float* f, float* t)
{
    const float n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const float k = n * 0.1935f * n * 8 / (n + 0.001f);
    const float local[3] = {0.05f * mass * 9.81f, 0.98f * mass * 9.81f, 0};
    for (int c = 0; c < 3; ++c)
        f[c] = local[0] * m[c] + local[1] * m[4 + c] + local[2] * m[8 + c] + k * v[c];
    f[1] -= 9.81f * mass;
    t[0] = 0, t[1] = 200, t[2] = 0;
}

void missileForce(float mass, const float* v, const float* m, float* f, float* t)
{
    const float n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const float k = n * 0.1935f * n * 0.06f / (n + 0.001f);
    for (int c = 0; c < 3; ++c)
        f[c] = 3000 * m[c] + k * v[c];
    f[1] -= 0.25f * 9.81f * mass;
    t[0] = t[1] = t[2] = 0;
}

// ---- through the layer ------------------------------------------------------

struct LayerScene {
    NewtonWorld* world = NewtonCreate(nullptr, nullptr);

    static void heliCallback(const NewtonBody* b)
    {
        float v[3], m[16], f[3], t[3], mass, ix, iy, iz;
        NewtonBodyGetVelocity(b, v);
        NewtonBodyGetMatrix(b, m);
        NewtonBodyGetMassMatrix(b, &mass, &ix, &iy, &iz);
        helicopterForce(mass, v, m, f, t);
        NewtonBodySetForce(b, f);
        NewtonBodySetTorque(b, t);
    }
    static void missileCallback(const NewtonBody* b)
    {
        float v[3], m[16], f[3], t[3], mass, ix, iy, iz;
        NewtonBodyGetVelocity(b, v);
        NewtonBodyGetMatrix(b, m);
        NewtonBodyGetMassMatrix(b, &mass, &ix, &iy, &iz);
        missileForce(mass, v, m, f, t);
        NewtonBodySetForce(b, f);
        NewtonBodySetTorque(b, t);
    }
    static void transform(const NewtonBody* b, const float* m)
    {
        float* store = static_cast<float*>(NewtonBodyGetUserData(b));
        for (int i = 0; i < 16; ++i)
            store[i] = m[i];
    }

    std::vector<float> matrices = std::vector<float>(16 * (kHelicopters + kMissiles));

    explicit LayerScene(float aloft = 0)
    {
        const float lo[3] = {-1500, -50, -1500}, hi[3] = {1500, 1500, 1500};
        NewtonSetWorldSize(world, lo, hi);
        std::vector<float> tri = terrainTriangles();
        NewtonCollision* tree = NewtonCreateTreeCollision(world, nullptr);
        NewtonTreeCollisionBeginBuild(tree);
        for (size_t i = 0; i < tri.size(); i += 9)
            NewtonTreeCollisionAddFace(tree, 3, &tri[i], 12, 1);
        NewtonTreeCollisionEndBuild(tree, 1);
        NewtonBody* ground = NewtonCreateBody(world, tree);
        NewtonReleaseCollision(world, tree);
        NewtonBodySetMassMatrix(ground, 0, 0, 0, 0);

        int slot = 0;
        for (int k = 0; k < kHelicopters; ++k) {
            std::vector<float> cabin = boxCorners(-1.3f, -1.1f, -0.8f, 2.5f, 1.05f, 0.8f);
            std::vector<float> tail = boxCorners(-5.4f, 0.45f, -0.2f, -1.3f, 1.5f, 0.2f);
            NewtonCollision* parts[2] = {NewtonCreateConvexHull(world, 8, cabin.data(), 12, nullptr),
                                         NewtonCreateConvexHull(world, 8, tail.data(), 12, nullptr)};
            NewtonCollision* shape = NewtonCreateCompoundCollision(world, 2, parts);
            NewtonReleaseCollision(world, parts[0]);
            NewtonReleaseCollision(world, parts[1]);
            float inertia[3], centre[3];
            NewtonConvexCollisionCalculateInertialMatrix(shape, inertia, centre);
            NewtonBody* b = NewtonCreateBody(world, shape);
            NewtonReleaseCollision(world, shape);
            NewtonBodySetMassMatrix(b, 900, inertia[0] * 900, inertia[1] * 900, inertia[2] * 900);
            centre[2] = 0;
            NewtonBodySetCentreOfMass(b, centre);
            place(b, helicopterStart(k), slot++);
            NewtonBodySetForceAndTorqueCallback(b, heliCallback);
            NewtonBodySetAutoFreeze(b, 0);
        }
        for (int k = 0; k < kMissiles; ++k) {
            NewtonCollision* cyl = NewtonCreateCylinder(world, 0.0813710019f, 1.55578697f, nullptr);
            float inertia[3], centre[3];
            NewtonConvexCollisionCalculateInertialMatrix(cyl, inertia, centre);
            NewtonBody* b = NewtonCreateBody(world, cyl);
            NewtonReleaseCollision(world, cyl);
            NewtonBodySetMassMatrix(b, 100, inertia[0] * 100, inertia[1] * 100, inertia[2] * 100);
            place(b, missileStart(k, aloft), slot++);
            NewtonBodySetForceAndTorqueCallback(b, missileCallback);
        }
    }
    void place(NewtonBody* b, const Start& s, int slot)
    {
        // Point the body's x axis along its velocity, level.
        const float yaw = std::atan2(-s.vel[2], s.vel[0]);
        const float angles[3] = {0, yaw, 0};
        float m[16];
        NewtonSetEulerAngle(angles, m);
        m[12] = s.pos[0], m[13] = s.pos[1], m[14] = s.pos[2];
        NewtonBodySetMatrix(b, m);
        NewtonBodySetVelocity(b, s.vel);
        NewtonBodySetUserData(b, &matrices[size_t(16 * slot)]);
        NewtonBodySetTransformCallback(b, transform);
    }
    ~LayerScene() { NewtonDestroy(world); }
    void run()
    {
        for (int i = 0; i < kSteps; ++i)
            NewtonUpdate(world, kStep);
    }
};

// ---- straight against Bullet ------------------------------------------------
// The same bodies as the layer makes of the calls above, down to the
// rounding of their inertia and start rotation: both scenes then fly the
// same paths until the bodies meet the terrain. There plain Bullet, with its
// own swept sphere, lets missiles into and through the triangles, while the
// layer holds them at the surface, where they soon lie still and rest.

struct DirectScene {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    std::vector<float> terrain = terrainTriangles();
    std::vector<int> indices;
    std::unique_ptr<btTriangleIndexVertexArray> mesh;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    struct Driven {
        btRigidBody* body;
        bool missile;
        btVector3 centre;
        float* matrix;
    };
    std::vector<Driven> driven;
    std::vector<float> matrices = std::vector<float>(16 * (kHelicopters + kMissiles));

    static void pre(btDynamicsWorld* w, btScalar)
    {
        DirectScene* s = static_cast<DirectScene*>(w->getWorldUserInfo());
        for (Driven& d : s->driven) {
            btRigidBody* b = d.body;
            if (!b->isActive())
                continue;
            const btVector3& lv = b->getLinearVelocity();
            float v[3] = {lv.x(), lv.y(), lv.z()}, m[16], f[3], t[3];
            btTransform own(b->getWorldTransform().getBasis(),
                            b->getWorldTransform().getOrigin() - b->getWorldTransform().getBasis() * d.centre);
            own.getOpenGLMatrix(m);
            const float mass = 1 / b->getInvMass();
            (d.missile ? missileForce : helicopterForce)(mass, v, m, f, t);
            btVector3 force(f[0], f[1], f[2]);
            force -= lv * (mass * (Physic::kLinearDrag + Physic::kQuadraticDrag * lv.length()));
            btVector3 torque(t[0], t[1], t[2]);
            const btVector3& av = b->getAngularVelocity();
            if (!av.isZero()) {
                const btMatrix3x3& r = b->getWorldTransform().getBasis();
                btVector3 inertia = b->getLocalInertia();
                torque += r * ((av * r) * inertia) *
                          -(Physic::kAngularDrag + Physic::kQuadraticAngularDrag * av.length());
            }
            b->clearForces();
            b->applyCentralForce(force);
            b->applyTorque(torque);
        }
    }
    static void post(btDynamicsWorld* w, btScalar)
    {
        DirectScene* s = static_cast<DirectScene*>(w->getWorldUserInfo());
        for (Driven& d : s->driven) {
            const btTransform& t = d.body->getWorldTransform();
            btTransform own(t.getBasis(), t.getOrigin() - t.getBasis() * d.centre);
            own.getOpenGLMatrix(d.matrix);
        }
    }

    btRigidBody* add(btCollisionShape* shape, float mass, const btVector3& inertia)
    {
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        info.m_friction = Physic::kFriction;
        info.m_restitution = Physic::kRestitution;
        bodies.emplace_back(new btRigidBody(info));
        world.addRigidBody(bodies.back().get());
        return bodies.back().get();
    }
    // The layer's hull: the corners drawn in by the margin Bullet rounds
    // them off with, so the contact surface stays on the box.
    struct Box {
        float lo[3], hi[3];
    };
    btConvexHullShape* hull(const Box& box)
    {
        const float margin = 0.04f;
        std::vector<float> p = boxCorners(box.lo[0] + margin, box.lo[1] + margin, box.lo[2] + margin,
                                          box.hi[0] - margin, box.hi[1] - margin, box.hi[2] - margin);
        btConvexHullShape* h = new btConvexHullShape(p.data(), int(p.size() / 3), 3 * sizeof(float));
        h->setMargin(margin);
        shapes.emplace_back(h);
        return h;
    }
    // The exact mass distribution of two solid boxes of one density, as the
    // layer works it out from their hulls (Bullet's own compound inertia is
    // that of the bounding box, which would make a different helicopter).
    static void boxPairMass(const Box& a, const Box& b, float mass, btVector3& centre, btVector3& inertia)
    {
        btVector3 c[2], d[2];
        float v[2];
        for (int i = 0; i < 2; ++i) {
            const Box& x = i ? b : a;
            d[i] = btVector3(x.hi[0] - x.lo[0], x.hi[1] - x.lo[1], x.hi[2] - x.lo[2]);
            c[i] = btVector3(x.hi[0] + x.lo[0], x.hi[1] + x.lo[1], x.hi[2] + x.lo[2]) * 0.5f;
            v[i] = d[i].x() * d[i].y() * d[i].z();
        }
        centre = (c[0] * v[0] + c[1] * v[1]) / (v[0] + v[1]);
        btVector3 second(0, 0, 0); // per unit mass, about the centre, along each axis
        for (int i = 0; i < 2; ++i) {
            const btVector3 off = c[i] - centre;
            second += (d[i] * d[i] / 12 + off * off) * (v[i] / (v[0] + v[1]));
        }
        inertia = btVector3(second.y() + second.z(), second.x() + second.z(), second.x() + second.y()) * mass;
    }
    // Bullet's own swept sphere, in every step a body moves further than
    // half its thinnest extent.
    static void continuous(btRigidBody* b)
    {
        btVector3 lo, hi;
        b->getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
        const btVector3 half = (hi - lo) * 0.5f;
        const float smallest = std::min(half.x(), std::min(half.y(), half.z()));
        b->setCcdMotionThreshold(smallest);
        b->setCcdSweptSphereRadius(smallest * 0.8f);
    }

    explicit DirectScene(float aloft = 0)
    {
        world.setGravity(btVector3(0, 0, 0));
        world.setInternalTickCallback(pre, this, true);
        world.setInternalTickCallback(post, this, false);
        world.setForceUpdateAllAabbs(false);
        for (int i = 0; i < int(terrain.size() / 3); ++i)
            indices.push_back(i);
        btIndexedMesh m;
        m.m_numTriangles = int(indices.size() / 3);
        m.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(indices.data());
        m.m_triangleIndexStride = 3 * sizeof(int);
        m.m_numVertices = int(terrain.size() / 3);
        m.m_vertexBase = reinterpret_cast<const unsigned char*>(terrain.data());
        m.m_vertexStride = 3 * sizeof(float);
        mesh.reset(new btTriangleIndexVertexArray());
        mesh->addIndexedMesh(m, PHY_INTEGER);
        btBvhTriangleMeshShape* ground = new btBvhTriangleMeshShape(mesh.get(), true, true);
        shapes.emplace_back(ground);
        add(ground, 0, btVector3(0, 0, 0));

        int slot = 0;
        for (int k = 0; k < kHelicopters; ++k) {
            btCompoundShape* compound = new btCompoundShape(false, 2);
            shapes.emplace_back(compound);
            const Box cabin{{-1.3f, -1.1f, -0.8f}, {2.5f, 1.05f, 0.8f}}, tail{{-5.4f, 0.45f, -0.2f}, {-1.3f, 1.5f, 0.2f}};
            btVector3 centre, inertia;
            boxPairMass(cabin, tail, 900, centre, inertia);
            compound->addChildShape(btTransform(btMatrix3x3::getIdentity(), -centre), hull(cabin));
            compound->addChildShape(btTransform(btMatrix3x3::getIdentity(), -centre), hull(tail));
            btRigidBody* b = add(compound, 900, inertia);
            b->setActivationState(DISABLE_DEACTIVATION);
            continuous(b);
            place(b, helicopterStart(k), centre, false, slot++);
        }
        for (int k = 0; k < kMissiles; ++k) {
            const float r = 0.0813710019f, h = 1.55578697f;
            btCylinderShapeX* cyl = new btCylinderShapeX(btVector3(h / 2, r, r));
            shapes.emplace_back(cyl);
            // Worked out as the layer does, from the second moments, so both
            // scenes fly the very same missile.
            const float m[3] = {h * h / 12, r * r / 4, r * r / 4}, trace = m[0] + m[1] + m[2];
            const btVector3 inertia = btVector3(trace - m[0], trace - m[1], trace - m[2]) * 100;
            btRigidBody* b = add(cyl, 100, inertia);
            continuous(b);
            place(b, missileStart(k, aloft), btVector3(0, 0, 0), true, slot++);
        }
    }
    void place(btRigidBody* b, const Start& s, const btVector3& centre, bool missile, int slot)
    {
        const float yaw = std::atan2(-s.vel[2], s.vel[0]);
        const float c = std::cos(yaw), n = std::sin(yaw); // not a quaternion: it rounds otherwise
        btTransform t(btMatrix3x3(c, 0, n, 0, 1, 0, -n, 0, c), btVector3(s.pos[0], s.pos[1], s.pos[2]));
        t.setOrigin(t.getOrigin() + t.getBasis() * centre);
        b->setWorldTransform(t);
        b->setLinearVelocity(btVector3(s.vel[0], s.vel[1], s.vel[2]));
        world.updateSingleAabb(b);
        driven.push_back({b, missile, centre, &matrices[size_t(16 * slot)]});
    }
    ~DirectScene()
    {
        for (auto& b : bodies)
            world.removeRigidBody(b.get());
    }
    void run()
    {
        for (int i = 0; i < kSteps; ++i)
            world.stepSimulation(kStep, 0);
    }
};

template <class Scene>
void runScene(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        std::unique_ptr<Scene> scene(new Scene);
        auto begin = std::chrono::steady_clock::now();
        scene->run();
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
        benchmark::DoNotOptimize(scene->matrices.data());
        state.SetIterationTime(took.count());
        total += took.count();
    }
    state.counters["us_per_step"] = total / double(state.iterations()) / kSteps * 1e6;
}

template <class Scene>
struct Aloft : Scene {
    Aloft() : Scene(400) {}
};

void BM_Layer(benchmark::State& state) { runScene<LayerScene>(state); }
void BM_DirectBullet(benchmark::State& state) { runScene<DirectScene>(state); }
void BM_LayerMissilesAloft(benchmark::State& state) { runScene<Aloft<LayerScene>>(state); }
void BM_DirectBulletMissilesAloft(benchmark::State& state) { runScene<Aloft<DirectScene>>(state); }

BENCHMARK(BM_Layer)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);
BENCHMARK(BM_DirectBullet)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);
BENCHMARK(BM_LayerMissilesAloft)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);
BENCHMARK(BM_DirectBulletMissilesAloft)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);

} // namespace
