// Reports of a step, built after it on the thread that fetches the results: contacts from the
// difference between this step's manifolds and the last step's, triggers from an overlap test of
// every trigger pair whose actors overlap.
#include "External/PhysicsKit/Internal/SceneState.h"

#include <algorithm>

#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/Internal/Convert.h"

namespace pk
{
namespace
{
const uint16_t kTouchEvents = kPairNotifyTouchFound | kPairNotifyTouchPersists | kPairNotifyTouchLost;

// A manifold's point count and bodies lie behind its points, a line of their own; the walk asks
// for them a few manifolds ahead. Volatile assembly: the compiler keeps it.
const int kManifoldsAhead = 6;
void PrefetchManifoldBodies(const btPersistentManifold* manifold)
{
    const btManifoldPoint* end = &manifold->getContactPoint(0) + MANIFOLD_CACHE_SIZE;
    asm volatile("prefetcht0 (%0)" : : "r"(end));
}

// The key of a manifold's shape pair when both bodies collide with their one shape directly and
// carry its id, else 0: ids start at 1, so no such key is 0.
uint64_t DirectPairKey(const btPersistentManifold* manifold)
{
    const int directId0 = manifold->getBody0()->getUserIndex2();
    const int directId1 = manifold->getBody1()->getUserIndex2();
    return directId0 > 0 && directId1 > 0 ? ShapePairKey(uint32_t(directId0), uint32_t(directId1)) : 0;
}

// The touching record of each manifold lies at a slot its key scatters over the map. The walk
// goes through the manifolds in batches; before each batch a first pass reads the keys of the
// pairs whose bodies carry their shape's id and asks for their slots. Its iterations depend on
// each other in nothing, so their loads overlap, and the walk finds the slots in the cache. Only
// a hint: the walk reads every manifold again itself.
const int kManifoldsPerBatch = 32;
void PrefetchTouchingSlots(SceneState& state, int begin, int end)
{
    btDispatcher& dispatcher = state.dispatcher;
    for (int m = begin; m < end; ++m)
    {
        const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
        if (manifold->getNumContacts() == 0)
            continue;
        if (const uint64_t key = DirectPairKey(manifold))
            state.touching.prefetch(key);
    }
}

bool IsAwakeDynamic(const RigidActor* actor)
{
    return actor && actor->isDynamic() && !static_cast<const RigidDynamic*>(actor)->isSleeping();
}

// The same question asked of an actor's library body, which the manifold walk has at hand: a
// dynamic actor's body never carries the static flag (a mass of zero there means an infinite
// one), a static actor's always does.
bool IsAwakeDynamicBody(const btCollisionObject* body)
{
    return !body->isStaticObject() && body->getActivationState() != ISLAND_SLEEPING;
}

Shape* ChildShape(const btCollisionObject* object, int index)
{
    const RigidActor* actor = static_cast<const RigidActor*>(object->getUserPointer());
    return actor ? actor->shapeForChildIndex(index) : nullptr;
}

bool ShapesOverlap(const Shape& a, const Shape& b)
{
    // Trigger pairs are convex: a triangle mesh cannot be a trigger.
    if (!a.convexShape() || !b.convexShape())
        return false;
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver penetration;
    btGjkPairDetector detector(a.convexShape(), b.convexShape(), &simplex, &penetration);
    btDiscreteCollisionDetectorInterface::ClosestPointInput input;
    input.m_transformA = a.getActor()->shapeWorldTransform(a);
    input.m_transformB = b.getActor()->shapeWorldTransform(b);
    btPointCollector result;
    detector.getClosestPoints(input, result, nullptr);
    return result.m_hasResult && result.m_distance <= 0.0f;
}

void Report(Scene& scene, const TouchRecord& record, const ContactPairPoint* points, uint16_t event)
{
    SimulationEventCallback* callback = scene.getSimulationEventCallback();
    if (!callback)
        return;
    ContactPairHeader header;
    header.actors[0] = record.shape0->getActor();
    header.actors[1] = record.shape1->getActor();
    ContactPair pair;
    pair.shapes[0] = record.shape0;
    pair.shapes[1] = record.shape1;
    pair.events = event;
    if (record.pairFlags & kPairNotifyContactPoints)
    {
        pair.contactCount = record.pointCount;
        pair.points = points;
    }
    callback->onContact(header, &pair, 1);
}

// Updates the touching record of one manifold and reports its pair. A revisit skips a manifold
// whose record already carries this step's tag: it was reported in this step.
void TouchManifold(Scene& scene, const btPersistentManifold* manifold, uint16_t tag,
                   std::vector<ContactPairPoint>& stepPoints, bool revisit)
{
    SceneState& state = scene.state();
    if (manifold->getNumContacts() == 0)
        return;
    // Each child pair of two compounds has its own manifold: one shape pair per manifold. A
    // body that collides with its one shape directly carries the shape's id; the shapes
    // themselves are looked up only for a new record or a compound.
    const btManifoldPoint& first = manifold->getContactPoint(0);
    Shape* shape0 = nullptr;
    Shape* shape1 = nullptr;
    uint64_t key = DirectPairKey(manifold);
    if (key == 0)
    {
        shape0 = ChildShape(manifold->getBody0(), first.m_index0);
        shape1 = ChildShape(manifold->getBody1(), first.m_index1);
        if (!shape0 || !shape1)
            return;
        key = ShapePairKey(*shape0, *shape1);
    }
    auto [slot, inserted] = state.touching.tryEmplace(key);
    TouchRecord& record = *slot;
    if (revisit && !inserted && record.lastStep == tag)
        return;
    if (inserted)
    {
        NoteShapePairKey(state, key);
        if (!shape0)
        {
            shape0 = ChildShape(manifold->getBody0(), first.m_index0);
            shape1 = ChildShape(manifold->getBody1(), first.m_index1);
        }
        const FilteredPair* filtered = state.filtered.find(key);
        record.pairFlags = filtered ? filtered->pairFlags : 0;
        record.shape0 = shape0;
        record.shape1 = shape1;
    }
    // A new record's step is not yet set: it may equal the tag once the step number wraps.
    if (inserted || record.lastStep != tag)
        ++state.touchedThisStep;
    if ((record.pairFlags & kTouchEvents) == 0)
    {
        record.lastStep = tag;
        return;
    }
    const bool found = inserted || uint16_t(record.lastStep + 1) != tag;
    record.lastStep = tag;
    record.firstPoint = 0;
    record.pointCount = 0;
    if ((record.pairFlags & kPairNotifyContactPoints) && stepPoints.size() <= StepPoints::kMaxPoints)
    {
        record.firstPoint = uint32_t(stepPoints.size());
        for (int i = 0; i < manifold->getNumContacts() && i < int(StepPoints::kMaxPointsPerPair); ++i)
        {
            const btManifoldPoint& point = manifold->getContactPoint(i);
            ContactPairPoint& out = stepPoints.emplace_back();
            out.position = FromBullet((point.getPositionWorldOnA() + point.getPositionWorldOnB()) * 0.5f);
            out.separation = point.getDistance();
            out.normal = FromBullet(point.m_normalWorldOnB);
            out.impulse = FromBullet(point.m_normalWorldOnB * point.getAppliedImpulse());
            ++record.pointCount;
        }
    }
    const ContactPairPoint* points = stepPoints.data() + record.firstPoint;
    if (found)
    {
        if (record.pairFlags & kPairNotifyTouchFound)
            Report(scene, record, points, kPairNotifyTouchFound);
    }
    // Pairs of resting actors keep their manifolds but report nothing while they sleep.
    else if ((record.pairFlags & kPairNotifyTouchPersists) &&
             (IsAwakeDynamicBody(manifold->getBody0()) || IsAwakeDynamicBody(manifold->getBody1())))
        Report(scene, record, points, kPairNotifyTouchPersists);
}
} // namespace

void DeliverContactReports(Scene& scene)
{
    SceneState& state = scene.state();
    const uint32_t step = ++state.stepCount;
    const uint16_t tag = StepTag(step);
    state.touchedThisStep = 0;
    btDispatcher& dispatcher = state.dispatcher;
    // Reserved up front: the points a report hands out stay where they are until the step after
    // the next one. Removals in a callback only lower the manifold count, and no manifold is
    // visited twice, so the array never grows past this.
    std::vector<ContactPairPoint>& stepPoints = state.touchPoints.of(step);
    stepPoints.clear();
    stepPoints.reserve(std::min<size_t>(size_t(dispatcher.getNumManifolds()) * StepPoints::kMaxPointsPerPair,
                                      size_t(StepPoints::kMaxPoints) + StepPoints::kMaxPointsPerPair));
    // A callback that removes an actor or changes a shape's filter frees manifolds; the library
    // moves its last manifold into a freed place, which the walk may have passed. Then the walk
    // goes round again, passing over the manifolds already reported in this step.
    bool manifoldsFreed = false;
    for (int m = 0; m < dispatcher.getNumManifolds(); ++m)
    {
        if (m % kManifoldsPerBatch == 0)
            PrefetchTouchingSlots(state, m, std::min(m + kManifoldsPerBatch, dispatcher.getNumManifolds()));
        if (m + kManifoldsAhead < dispatcher.getNumManifolds())
            PrefetchManifoldBodies(dispatcher.getManifoldByIndexInternal(m + kManifoldsAhead));
        const int count = dispatcher.getNumManifolds();
        TouchManifold(scene, dispatcher.getManifoldByIndexInternal(m), tag, stepPoints, false);
        manifoldsFreed = manifoldsFreed || dispatcher.getNumManifolds() != count;
    }
    while (manifoldsFreed)
    {
        manifoldsFreed = false;
        for (int m = 0; m < dispatcher.getNumManifolds(); ++m)
        {
            const int count = dispatcher.getNumManifolds();
            TouchManifold(scene, dispatcher.getManifoldByIndexInternal(m), tag, stepPoints, true);
            manifoldsFreed = manifoldsFreed || dispatcher.getNumManifolds() != count;
        }
    }
    // Pairs that touched before but not in this step are lost; their last points go with them.
    if (state.touchedThisStep == state.touching.size())
        return;
    std::vector<uint64_t>& lost = state.scratchKeys;
    lost.clear();
    state.touching.forEach([&](uint64_t key, TouchRecord& record) {
        if (record.lastStep != tag)
            lost.push_back(key);
    });
    const std::vector<ContactPairPoint>& lastPoints = state.touchPoints.of(step - 1);
    for (uint64_t key : lost)
    {
        if (TouchRecord* record = state.touching.find(key); record && (record->pairFlags & kPairNotifyTouchLost))
            Report(scene, *record, lastPoints.data() + record->firstPoint, kPairNotifyTouchLost);
        state.touching.erase(key);
    }
}

void DeliverTriggerReports(Scene& scene)
{
    SceneState& state = scene.state();
    for (uint64_t key : state.triggerKeys)
    {
        FilteredPair& pair = *state.filtered.find(key);
        if (!IsAwakeDynamic(pair.shape0->getActor()) && !IsAwakeDynamic(pair.shape1->getActor()))
            continue;
        const bool overlapping = ShapesOverlap(*pair.shape0, *pair.shape1);
        if (overlapping == pair.triggerTouching)
            continue;
        pair.triggerTouching = overlapping;
        const uint16_t status = overlapping ? kPairNotifyTouchFound : kPairNotifyTouchLost;
        if ((pair.pairFlags & status) == 0)
            continue;
        Shape* trigger = (pair.shape0->getFlags() & kTriggerShape) ? pair.shape0 : pair.shape1;
        Shape* other = trigger == pair.shape0 ? pair.shape1 : pair.shape0;
        state.pendingTriggers.push_back(TriggerPair{trigger, trigger->getActor(), other, other->getActor(), status});
    }
    if (state.pendingTriggers.empty())
        return;
    if (SimulationEventCallback* callback = scene.getSimulationEventCallback())
        callback->onTrigger(state.pendingTriggers.data(), uint32_t(state.pendingTriggers.size()));
    state.pendingTriggers.clear();
}
} // namespace pk
