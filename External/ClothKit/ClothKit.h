#pragma once
// The cloth kit: position-based cloth of our own beside the physics kit. A fabric is cooked once
// from a welded triangle mesh (stretch edges in a vertical and a horizontal phase, bending across
// triangle pairs, geodesic tethers to the nearest pinned particle); a cloth actor simulates the
// fabric's particles in its own frame (its global pose) and a cloth scene steps its actors as one
// task through the caller's CPU dispatcher.
//
// Space: particles, motion and separation constraints and collision spheres are in the cloth's
// frame; gravity and the external acceleration are world-space and turned into that frame at each
// step. A step of dt runs ceil(solver frequency x dt) iterations; during it the frame moves from
// the global pose to the target pose, and the inertia scales say how much of that motion the
// particles keep in world space (1: all of it, 0: they move with the frame).
//
// Threads: an actor or scene is used by one thread at a time. Between simulate and fetchResults
// the scene and its actors belong to the step task; nothing may touch them meanwhile.
#include <cstdint>
#include <vector>
#include "External/PhysicsKit/KitMath.h"
#include "External/PhysicsKit/Tasks.h"

namespace ck
{
using pk::Quat;
using pk::Transform;
using pk::Vec3;

// Position and inverse weight: 1 free, 0 pinned (moved only by motion constraints).
struct ClothParticle
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float invWeight = 0.0f;
};
static_assert(sizeof(ClothParticle) == 16, "particles are four floats");

// A strided array of the caller's memory.
struct ClothStridedData
{
    const void* data = nullptr;
    uint32_t stride = 0;
    uint32_t count = 0;
};

enum ClothMeshFlag : uint32_t
{
    kClothMesh16BitIndices = 1,
};

// What the fabric cooker reads: points (x, y, z floats at each stride), inverse masses (one float
// at each stride), triangles (three indices each, 16 or 32 bits by the flag). Quads are not read.
struct ClothMeshDesc
{
    ClothStridedData points;
    ClothStridedData invMasses;
    ClothStridedData triangles;
    ClothStridedData quads;
    uint32_t flags = 0;
};

enum class ClothPhaseType : uint32_t
{
    eVERTICAL = 0,
    eHORIZONTAL = 1,
    eBENDING = 2,
    eSHEARING = 3,
};
const uint32_t kClothPhaseTypeCount = 4;

// stiffness: the fraction of a constraint's error removed per tenth of a second (1: all of it at
// every iteration). The limits and the multiplier are kept for the caller; the solver applies the
// stiffness alone.
struct ClothStretchConfig
{
    float stiffness = 1.0f;
    float stiffnessMultiplier = 1.0f;
    float compressionLimit = 1.0f;
    float stretchLimit = 1.0f;
};

// A tether holds its particle within stretchLimit x its geodesic length of its anchor.
struct ClothTetherConfig
{
    float stiffness = 1.0f;
    float stretchLimit = 1.0f;
};

// A particle may move at most radius from pos (a radius of 0 or less holds it at pos).
struct ClothMotionConstraint
{
    Vec3 pos;
    float radius = 0.0f;
};
// A particle must stay at least radius from pos.
struct ClothSeparationConstraint
{
    Vec3 pos;
    float radius = 0.0f;
};
struct ClothCollisionSphere
{
    Vec3 pos;
    float radius = 0.0f;
};
static_assert(sizeof(ClothMotionConstraint) == 16 && sizeof(ClothCollisionSphere) == 16, "four floats each");

enum ClothFlag : uint32_t
{
    // Stored and reported: contacts are resolved at each iteration's end positions.
    kClothSweptContact = 1,
};

struct ClothBounds
{
    Vec3 minimum;
    Vec3 maximum;
};

// The constraints of one phase: index pairs into the particles and their rest lengths.
struct ClothFabricPhase
{
    ClothPhaseType type = ClothPhaseType::eVERTICAL;
    uint32_t first = 0;  // first constraint of the phase
    uint32_t count = 0;
};

class ClothFabric
{
public:
    uint32_t getNbParticles() const { return m_ParticleCount; }
    uint32_t getNbPhases() const { return uint32_t(m_Phases.size()); }
    const ClothFabricPhase& getPhase(uint32_t index) const { return m_Phases[index]; }
    // Two particle indices per constraint, in phase order.
    const std::vector<uint32_t>& getIndices() const { return m_Indices; }
    const std::vector<float>& getRestLengths() const { return m_RestLengths; }
    // One anchor and one length per particle with a tether (anchors are pinned particles).
    const std::vector<uint32_t>& getTetherAnchors() const { return m_TetherAnchors; }
    const std::vector<uint32_t>& getTetherParticles() const { return m_TetherParticles; }
    const std::vector<float>& getTetherLengths() const { return m_TetherLengths; }
    // Drops the caller's reference; the last actor using the fabric keeps it alive until it goes.
    void release();

private:
    friend ClothFabric* cookFabric(const ClothMeshDesc&, const Vec3&, bool);
    friend class Cloth;
    uint32_t m_ParticleCount = 0;
    uint32_t m_References = 1;
    std::vector<ClothFabricPhase> m_Phases;
    std::vector<uint32_t> m_Indices;
    std::vector<float> m_RestLengths;
    std::vector<uint32_t> m_TetherAnchors;
    std::vector<uint32_t> m_TetherParticles;
    std::vector<float> m_TetherLengths;
};

// Null for a description it cannot read: no points, strides too small, an index at or beyond the
// point count, or no data. gravity gives the vertical direction; geodesic tethers run along the
// mesh's edges (otherwise straight lines).
ClothFabric* cookFabric(const ClothMeshDesc& desc, const Vec3& gravity, bool useGeodesicTether);

class ClothScene;

// What lockParticleData hands out: the current and previous particles.
struct ClothParticleData
{
    const ClothParticle* particles = nullptr;
    const ClothParticle* previousParticles = nullptr;
};

class Cloth
{
public:
    ClothFabric* getFabric() const { return m_Fabric; }
    ClothScene* getScene() const { return m_Scene; }
    uint32_t getNbParticles() const { return uint32_t(m_Current.size()); }

    // Particles: setParticles copies count (the fabric's) entries of each array; null previous
    // keeps the current ones as previous (no velocity).
    void setParticles(const ClothParticle* current, const ClothParticle* previous);
    // Never fails here: the data is the actor's own and the caller owns the actor.
    bool lockParticleData(ClothParticleData& out) const;
    void unlockParticleData() const {}

    void setGlobalPose(const Transform& pose);
    const Transform& getGlobalPose() const { return m_Pose; }
    void setTargetPose(const Transform& pose);
    const Transform& getTargetPose() const { return m_TargetPose; }

    // Non-finite accelerations, damping and inertia scales are ignored: they would make every
    // particle NaN.
    void setExternalAcceleration(const Vec3& acceleration)
    {
        if (acceleration.isFinite())
            m_ExternalAcceleration = acceleration;
    }
    const Vec3& getExternalAcceleration() const { return m_ExternalAcceleration; }
    void setGravityDisabled(bool disabled) { m_GravityDisabled = disabled; }
    bool isGravityDisabled() const { return m_GravityDisabled; }
    void setDampingCoefficient(const Vec3& damping)
    {
        if (damping.isFinite())
            m_Damping = damping;
    }
    const Vec3& getDampingCoefficient() const { return m_Damping; }
    void setLinearInertiaScale(const Vec3& scale)
    {
        if (scale.isFinite())
            m_LinearInertia = scale;
    }
    const Vec3& getLinearInertiaScale() const { return m_LinearInertia; }
    void setAngularInertiaScale(const Vec3& scale)
    {
        if (scale.isFinite())
            m_AngularInertia = scale;
    }
    const Vec3& getAngularInertiaScale() const { return m_AngularInertia; }
    void setFrictionCoefficient(float friction) { m_Friction = friction; }
    float getFrictionCoefficient() const { return m_Friction; }
    // Kept for the caller: contacts here move only the cloth.
    void setCollisionMassScale(float scale) { m_CollisionMassScale = scale; }
    float getCollisionMassScale() const { return m_CollisionMassScale; }
    void setClothFlag(ClothFlag flag, bool value) { m_Flags = value ? (m_Flags | flag) : (m_Flags & ~uint32_t(flag)); }
    uint32_t getClothFlags() const { return m_Flags; }
    // At least 1 per second; other values are ignored.
    void setSolverFrequency(float frequency);
    float getSolverFrequency() const { return m_SolverFrequency; }

    void setStretchConfig(ClothPhaseType type, const ClothStretchConfig& config) { m_StretchConfigs[uint32_t(type)] = config; }
    ClothStretchConfig getStretchConfig(ClothPhaseType type) const { return m_StretchConfigs[uint32_t(type)]; }
    void setTetherConfig(const ClothTetherConfig& config) { m_TetherConfig = config; }
    ClothTetherConfig getTetherConfig() const { return m_TetherConfig; }

    // Null removes them. A new set is reached gradually over the next step, from the last set
    // (or at once when there was none); clearInterpolation makes the last set the new one.
    void setMotionConstraints(const ClothMotionConstraint* constraints);
    uint32_t getNbMotionConstraints() const { return m_HasMotion ? getNbParticles() : 0; }
    bool getMotionConstraints(ClothMotionConstraint* out) const;
    void setSeparationConstraints(const ClothSeparationConstraint* constraints);
    uint32_t getNbSeparationConstraints() const { return m_HasSeparation ? getNbParticles() : 0; }
    bool getSeparationConstraints(ClothSeparationConstraint* out) const;
    void clearInterpolation();

    void setCollisionSpheres(const ClothCollisionSphere* spheres, uint32_t count);
    uint32_t getNbCollisionSpheres() const { return uint32_t(m_Spheres.size()); }
    const ClothCollisionSphere* getCollisionSpheres() const { return m_Spheres.data(); }
    // Both indices name spheres of the current set; false (and ignored) otherwise.
    bool addCollisionCapsule(uint32_t first, uint32_t second);
    uint32_t getNbCollisionCapsules() const { return uint32_t(m_Capsules.size() / 2); }
    const uint32_t* getCollisionCapsules() const { return m_Capsules.data(); }
    void removeCollisionCapsules() { m_Capsules.clear(); }

    // Four indices per virtual particle (three particles and a weight-table entry) and the table of
    // barycentric weights. Entries naming a particle or weight out of range are dropped.
    void setVirtualParticles(uint32_t count, const uint32_t* indices, uint32_t weightCount, const Vec3* weights);
    uint32_t getNbVirtualParticles() const { return uint32_t(m_VirtualIndices.size() / 4); }

    // Sleeping cloth is not stepped. The cloth falls asleep by itself once every particle has
    // stayed slower than the sleep velocity for 0.4 s of steps; moving its target pose or its
    // motion constraints wakes it unless putToSleep put it there.
    void setSleepLinearVelocity(float velocity) { m_SleepVelocity = velocity > 0.0f ? velocity : 0.0f; }
    float getSleepLinearVelocity() const { return m_SleepVelocity; }
    bool isSleeping() const { return m_Sleeping; }
    void putToSleep();
    void wakeUp();

    // The world-space box of the particles, its extents scaled by inflation about its centre.
    ClothBounds getWorldBounds(float inflation = 1.0f) const;

    void* userData = nullptr;

    // Leaves its scene, drops its fabric reference and frees itself. Never while its scene steps.
    void release();

    // The scene's step; kit internals.
    void step(float dt, const Vec3& gravity);

private:
    friend Cloth* createCloth(const Transform&, ClothFabric&, const ClothParticle*, uint32_t);
    friend class ClothScene;
    Cloth(ClothFabric& fabric, const Transform& pose, const ClothParticle* particles, uint32_t flags);
    ~Cloth();
    void iterate(float iterationDt, float fraction, const Transform& from, const Transform& to, const Vec3& worldAcceleration);
    void applyFrameMotion(const Transform& from, const Transform& to);
    void solvePhases(float iterationDt);
    void solveTethers(float iterationDt);
    void solveMotion(float fraction);
    void solveSeparation();
    void solveCollisions(float fraction);
    void updateSleep(float dt);
    void wakeIfChanged(bool changed);

    ClothFabric* m_Fabric = nullptr;
    ClothScene* m_Scene = nullptr;
    std::vector<ClothParticle> m_Current;
    std::vector<ClothParticle> m_Previous;
    Transform m_Pose;
    Transform m_TargetPose;
    Vec3 m_ExternalAcceleration;
    Vec3 m_Damping;
    Vec3 m_LinearInertia = Vec3(1.0f, 1.0f, 1.0f);
    Vec3 m_AngularInertia = Vec3(1.0f, 1.0f, 1.0f);
    float m_Friction = 0.0f;
    float m_CollisionMassScale = 0.0f;
    float m_SolverFrequency = 60.0f;
    float m_SleepVelocity = 0.0f;
    float m_StillTime = 0.0f;
    uint32_t m_Flags = 0;
    bool m_GravityDisabled = false;
    bool m_Sleeping = false;
    bool m_SleepForced = false;
    bool m_HasMotion = false;
    bool m_MotionMoving = false;  // the start set differs from the target set
    bool m_HasSeparation = false;
    ClothStretchConfig m_StretchConfigs[kClothPhaseTypeCount];
    ClothTetherConfig m_TetherConfig;
    std::vector<ClothMotionConstraint> m_MotionStart;
    std::vector<ClothMotionConstraint> m_MotionTarget;
    std::vector<uint32_t> m_MotionHeld;  // particles with a finite radius in either set
    std::vector<ClothSeparationConstraint> m_Separation;
    std::vector<ClothCollisionSphere> m_SpheresStart;
    std::vector<ClothCollisionSphere> m_Spheres;
    std::vector<ClothCollisionSphere> m_SpheresNow;  // this iteration's blend of the two sets
    std::vector<uint32_t> m_Capsules;
    std::vector<uint32_t> m_VirtualIndices;
    std::vector<Vec3> m_VirtualWeights;
};

// Null when the particle array is missing or the fabric has no particles. The actor is in no scene.
Cloth* createCloth(const Transform& globalPose, ClothFabric& fabric, const ClothParticle* particles, uint32_t flags);

struct ClothSceneDesc
{
    Vec3 gravity = Vec3(0.0f, -9.81f, 0.0f);
    // Null: the step runs on the calling thread inside simulate.
    pk::CpuDispatcher* cpuDispatcher = nullptr;
};

class ClothScene
{
public:
    // False while a step runs or when the actor is in a scene already.
    bool addActor(Cloth& cloth);
    // Never while a step runs. wakeOnLostTouch is accepted for the caller: a cloth touches
    // nothing but its own colliders.
    void removeActor(Cloth& cloth, bool wakeOnLostTouch = true);
    uint32_t getNbActors() const { return uint32_t(m_Actors.size()); }
    uint32_t getActors(Cloth** buffer, uint32_t bufferSize, uint32_t startIndex = 0) const;
    void setGravity(const Vec3& gravity) { m_Gravity = gravity; }
    Vec3 getGravity() const { return m_Gravity; }
    pk::TaskManager* getTaskManager() { return &m_TaskManager; }

    // Starts one step of every awake actor as one task; the completion task, when given, gets a
    // reference that the step drops when it ends. False for a step that is not finite and
    // positive or while a step runs.
    bool simulate(float elapsedTime, pk::BaseTask* completionTask = nullptr);
    // Ends the step. Without block, false while it still runs; false when none was started.
    bool fetchResults(bool block = true);
    bool isSimulating() const { return m_Simulating; }
    // Waits for a running step, takes every actor out (they stay alive for their owners) and frees
    // the scene.
    void release();

private:
    friend ClothScene* createClothScene(const ClothSceneDesc&);
    class StepTask;
    explicit ClothScene(const ClothSceneDesc& desc);
    ~ClothScene();
    void runStep();

    ClothSceneDesc m_Desc;
    Vec3 m_Gravity;
    std::vector<Cloth*> m_Actors;
    pk::TaskManager m_TaskManager;
    StepTask* m_StepTask = nullptr;
    float m_StepLength = 0.0f;
    bool m_Simulating = false;
};

ClothScene* createClothScene(const ClothSceneDesc& desc);

// The iteration count of one step: ceil(frequency x dt), at least 1.
uint32_t clothIterationCount(float frequency, float dt);
} // namespace ck
