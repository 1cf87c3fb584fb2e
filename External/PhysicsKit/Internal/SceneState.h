#pragma once
// What a scene keeps beside the library's world: the filter shader's cached answers per shape
// pair, the touching pairs of the previous step and the reports waiting for fetchResults.
#include <cstdint>
#include "External/PhysicsKit/Internal/PairMap.h"
#include "External/PhysicsKit/Internal/PoolChain.h"
#include "External/PhysicsKit/Internal/QueryTree.h"
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include <btBulletDynamicsCommon.h>
#include "External/PhysicsKit/Scene.h"

namespace pk
{
inline uint64_t ShapePairKey(uint32_t a, uint32_t b)
{
    const uint32_t lo = a < b ? a : b;
    const uint32_t hi = a < b ? b : a;
    return (uint64_t(hi) << 32) | lo;
}
inline uint64_t ShapePairKey(const Shape& a, const Shape& b) { return ShapePairKey(a.getId(), b.getId()); }

// The filter shader's answer for one shape pair, kept until the pair's actors stop overlapping
// or either shape's filter data changes.
struct FilteredPair
{
    Shape* shape0 = nullptr;
    Shape* shape1 = nullptr;
    uint16_t pairFlags = 0;
    bool suppressed = false;
    bool trigger = false;
    bool triggerTouching = false;
};

// A shape pair that touched in a recent step; kept across steps so that found, persists and lost
// are told apart by the step it last touched in. Every pair's record is read in every step and
// lies beside its key. A record not touched in a step is erased in that step, so every kept one
// touched in the current step or the one before: the step number's low 16 bits tell them apart.
struct TouchRecord
{
    uint16_t lastStep = 0;
    uint16_t pairFlags = 0;
    // The pair's last points, which its lost report still carries: pointCount of them from
    // firstPoint on, among the points of the step it last touched in (StepPoints).
    uint32_t firstPoint : 29 = 0;
    uint32_t pointCount : 3 = 0;
    Shape* shape0 = nullptr;
    Shape* shape1 = nullptr;
};
// With its key, a record fills one 32-byte slot: two to a cache line.
static_assert(sizeof(TouchRecord) == 24);
inline uint16_t StepTag(uint32_t step) { return uint16_t(step); }

// The points of the reporting pairs, written in manifold order as the step's manifolds are
// walked: a stream instead of one scattered write per pair. The last step's points stay for the
// pairs lost in this one; the array of the step before that is refilled.
struct StepPoints
{
    static const uint32_t kMaxPointsPerPair = MANIFOLD_CACHE_SIZE;
    // A pair's first point must fit its record's 29 bits.
    static const uint32_t kMaxPoints = (1u << 29) - 1 - kMaxPointsPerPair;
    std::vector<ContactPairPoint> ofStep[2];
    std::vector<ContactPairPoint>& of(uint32_t step) { return ofStep[step & 1]; }
};

// Drops cached answers when the broad phase ends an actor pair, so that a pair found again is
// filtered again.
class PairRemovalTracker : public btOverlappingPairCallback
{
public:
    explicit PairRemovalTracker(Scene& scene) : m_Scene(scene) {}
    btBroadphasePair* addOverlappingPair(btBroadphaseProxy*, btBroadphaseProxy*) override { return nullptr; }
    void* removeOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1, btDispatcher*) override;
    void removeOverlappingPairsContainingProxy(btBroadphaseProxy*, btDispatcher*) override {}

private:
    Scene& m_Scene;
};

// Actor-level filter: two static actors never pair.
class ActorPairFilter : public btOverlapFilterCallback
{
public:
    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override;
};

// While the library sweeps fast bodies for continuous detection it asks the dispatcher which
// bodies a sweep may stop at: only those with a shape pair the filter shader gave continuous
// detection. Every other question is the library's own.
// Manifolds and pair algorithms beyond the configuration's pools come from the dispatcher's own
// chains of pools rather than the heap: the library makes and frees them itself, each from the
// pool the dispatcher points it at.
class KitDispatcher : public btCollisionDispatcher
{
public:
    KitDispatcher(btCollisionConfiguration* config, Scene& scene);
    bool needsCollision(const btCollisionObject* body0, const btCollisionObject* body1) override;
    btPersistentManifold* getNewManifold(const btCollisionObject* body0, const btCollisionObject* body1) override;
    void releaseManifold(btPersistentManifold* manifold) override;
    void* allocateCollisionAlgorithm(int size) override;
    void freeCollisionAlgorithm(void* pointer) override;
    PoolChain& manifoldOverflow() { return m_ManifoldOverflow; }
    PoolChain& algorithmOverflow() { return m_AlgorithmOverflow; }
    bool sweeping = false;

private:
    Scene& m_Scene;
    PoolChain m_ManifoldOverflow;
    PoolChain m_AlgorithmOverflow;
};

class KitDynamicsWorld : public btDiscreteDynamicsWorld
{
public:
    KitDynamicsWorld(KitDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver, btCollisionConfiguration* config)
        : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config), m_Dispatcher(*dispatcher)
    {
    }

protected:
    // Both the contacts made ahead of a fast body and its sweep ask the dispatcher.
    void createPredictiveContacts(btScalar timeStep) override
    {
        m_Dispatcher.sweeping = true;
        btDiscreteDynamicsWorld::createPredictiveContacts(timeStep);
        m_Dispatcher.sweeping = false;
    }
    void integrateTransforms(btScalar timeStep) override
    {
        m_Dispatcher.sweeping = true;
        btDiscreteDynamicsWorld::integrateTransforms(timeStep);
        m_Dispatcher.sweeping = false;
    }

private:
    KitDispatcher& m_Dispatcher;
};

struct SceneState
{
    // The configuration is the physics object's to keep or destroy once the scene is gone.
    SceneState(Scene& scene, btDefaultCollisionConfiguration& configuration);

    btDefaultCollisionConfiguration& config;
    KitDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    KitDynamicsWorld world;
    ActorPairFilter actorFilter;
    PairRemovalTracker removalTracker;

    std::vector<RigidActor*> actors;
    PairMap<FilteredPair> filtered;
    // Keys of the cached answers that are trigger pairs: the overlap pass visits only these.
    std::unordered_set<uint64_t> triggerKeys;
    PairMap<TouchRecord> touching;
    StepPoints touchPoints;
    // Touching records that met in the current step: when every record did, none was lost and
    // the walk over the map for lost pairs is skipped.
    size_t touchedThisStep = 0;
    // Per shape id, the keys of the cached answers and touching records made with it, so that a
    // shape leaving finds its own pairs without a walk over every pair of the scene. A key may
    // stay listed after its records went another way; such keys are dropped when the list grows.
    struct ShapeKeys
    {
        std::vector<uint64_t> keys;
        size_t compactAt = 8;
    };
    std::unordered_map<uint32_t, ShapeKeys> shapeKeys;
    // Pair keys looked at by shape removals, each distinct key of a leaving shape once: tearing
    // down many shapes costs the pairs they were in, never the size of the scene's maps.
    uint64_t removalKeyVisits = 0;
    uint32_t stepCount = 0;
    // Raised whenever a cached answer is dropped: answers kept on broad-phase pairs from an
    // older epoch are asked for again.
    uint32_t filterEpoch = 1;
    std::vector<uint64_t> scratchKeys;
    std::vector<RigidActor*> movedActors;
    std::vector<TriggerPair> pendingTriggers;
    uint32_t shaderRuns = 0;
    std::vector<class Joint*> brokenJoints;
    QueryTree queryTree;
};

// Runs the filter shader for a new pair (or answers from the cache); true when the pair may make
// contacts. Called by the library's child-pair callback during the step.
bool FilterShapePair(Scene& scene, Shape& shape0, Shape& shape1);
// The world's near callback: filters pairs of actors that collide with one shape directly.
void KitNearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info);
// Lists a key that just got a cached answer or a touching record under both of its shapes.
void NoteShapePairKey(SceneState& state, uint64_t key);
// Drops every cached answer and touching record of the shape, reporting nothing; true when it
// had a cached answer.
bool ForgetShapePairs(SceneState& state, const Shape& shape);
// The step's reports, built on the calling thread after the step and delivered to the callback.
void DeliverContactReports(Scene& scene);
void DeliverTriggerReports(Scene& scene);
} // namespace pk
