// The filter shader's cache: one answer per shape pair, asked for when the library first tests
// the pair's child shapes and forgotten when the actors stop overlapping or a filter changes.
#include "External/PhysicsKit/Internal/SceneState.h"

#include "External/PhysicsKit/Actor.h"
#include <algorithm>

namespace pk
{
namespace
{
uint32_t FilterAttributes(const Shape& shape)
{
    uint32_t attributes = shape.getActor() && shape.getActor()->isDynamic() ? kFilterRigidDynamic : kFilterRigidStatic;
    if (shape.getFlags() & kTriggerShape)
        attributes |= kFilterTrigger;
    return attributes;
}

// Without a shader of the caller's every pair solves its contacts; a trigger pair reports touches.
uint16_t DefaultFilterShader(uint32_t attributes0, FilterData, uint32_t attributes1, FilterData, uint16_t& pairFlags, const void*, uint32_t)
{
    const bool trigger = ((attributes0 | attributes1) & kFilterTrigger) != 0;
    pairFlags = trigger ? uint16_t(kPairNotifyTouchFound | kPairNotifyTouchLost | kPairDetectDiscreteContact)
                        : uint16_t(kPairSolveContact | kPairDetectDiscreteContact);
    return kFilterDefault;
}

RigidActor* ActorOf(const btBroadphaseProxy* proxy)
{
    const btCollisionObject* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    return object ? static_cast<RigidActor*>(object->getUserPointer()) : nullptr;
}
} // namespace

bool ActorPairFilter::needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const
{
    // The broad phase asks again for every overlapping pair that moved, every step. The common
    // answer is given from what the library already holds: a body that collides with its one
    // shape directly carries the shape's id, and only a moving body that is not kinematic is in
    // the library's default group (static actors are added in the static group, kinematic ones
    // in the kinematic group), so the actors themselves are not read.
    const btCollisionObject* object0 = static_cast<const btCollisionObject*>(proxy0->m_clientObject);
    const btCollisionObject* object1 = static_cast<const btCollisionObject*>(proxy1->m_clientObject);
    if (object0 && object1 && object0->getUserIndex2() > 0 && object1->getUserIndex2() > 0 &&
        (proxy0->m_collisionFilterGroup == btBroadphaseProxy::DefaultFilter || proxy1->m_collisionFilterGroup == btBroadphaseProxy::DefaultFilter))
        return true;
    const RigidActor* a0 = ActorOf(proxy0);
    const RigidActor* a1 = ActorOf(proxy1);
    if (!a0 || !a1)
        return true;
    // An actor without shapes has nothing to touch.
    if (a0->getNbShapes() == 0 || a1->getNbShapes() == 0)
        return false;
    return a0->isDynamic() || a1->isDynamic();
}

void* PairRemovalTracker::removeOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1, btDispatcher*)
{
    RigidActor* a0 = ActorOf(proxy0);
    RigidActor* a1 = ActorOf(proxy1);
    if (!a0 || !a1)
        return nullptr;
    SceneState& state = m_Scene.state();
    for (uint32_t i = 0; i < a0->getNbShapes(); ++i)
        for (uint32_t j = 0; j < a1->getNbShapes(); ++j)
        {
            const uint64_t key = ShapePairKey(*a0->shapeAt(i), *a1->shapeAt(j));
            FilteredPair* found = state.filtered.find(key);
            if (!found)
                continue;
            // A trigger pair whose actors drifted apart between two overlap passes still ends.
            if (found->triggerTouching)
            {
                const FilteredPair& pair = *found;
                Shape* trigger = (pair.shape0->getFlags() & kTriggerShape) ? pair.shape0 : pair.shape1;
                Shape* other = trigger == pair.shape0 ? pair.shape1 : pair.shape0;
                state.pendingTriggers.push_back(TriggerPair{trigger, trigger->getActor(), other, other->getActor(), kPairNotifyTouchLost});
            }
            // Only this broad-phase pair knew the answer, and it goes too: no epoch change.
            if (found->trigger)
                state.triggerKeys.erase(key);
            state.filtered.erase(key);
        }
    return nullptr;
}

bool FilterShapePair(Scene& scene, Shape& shape0, Shape& shape1)
{
    SceneState& state = scene.state();
    const uint64_t key = ShapePairKey(shape0, shape1);
    FilteredPair* cached = state.filtered.find(key);
    if (!cached)
    {
        FilteredPair pair;
        pair.shape0 = &shape0;
        pair.shape1 = &shape1;
        const bool takesPart0 = (shape0.getFlags() & (kSimulationShape | kTriggerShape)) != 0;
        const bool takesPart1 = (shape1.getFlags() & (kSimulationShape | kTriggerShape)) != 0;
        const bool bothTriggers = (shape0.getFlags() & kTriggerShape) && (shape1.getFlags() & kTriggerShape);
        if (!takesPart0 || !takesPart1 || bothTriggers)
            pair.suppressed = true;
        else
        {
            const SceneDesc& desc = scene.getDesc();
            SimulationFilterShader shader = desc.filterShader ? desc.filterShader : DefaultFilterShader;
            const uint32_t attributes0 = FilterAttributes(shape0);
            const uint32_t attributes1 = FilterAttributes(shape1);
            const uint16_t answer = shader(attributes0, shape0.getSimulationFilterData(), attributes1, shape1.getSimulationFilterData(),
                                           pair.pairFlags, desc.filterShaderData, desc.filterShaderDataSize);
            ++state.shaderRuns;
            pair.suppressed = (answer & (kFilterKill | kFilterSuppress)) != 0;
            pair.trigger = ((attributes0 | attributes1) & kFilterTrigger) != 0;
        }
        cached = state.filtered.tryEmplace(key).first;
        *cached = pair;
        NoteShapePairKey(state, key);
        if (pair.trigger && !pair.suppressed)
            state.triggerKeys.insert(key);
    }
    // Trigger pairs make no contacts: the kit's own overlap pass reports them.
    return !cached->suppressed && !cached->trigger;
}

namespace
{
void ListKeyUnder(SceneState& state, uint32_t id, uint64_t key)
{
    SceneState::ShapeKeys& listed = state.shapeKeys[id];
    listed.keys.push_back(key);
    if (listed.keys.size() < listed.compactAt)
        return;
    // Keep the keys that still have a record, once each.
    std::vector<uint64_t>& keys = listed.keys;
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::erase_if(keys, [&](uint64_t k) { return !state.filtered.find(k) && !state.touching.find(k); });
    listed.compactAt = std::max<size_t>(8, keys.size() * 2);
}
} // namespace

void NoteShapePairKey(SceneState& state, uint64_t key)
{
    ListKeyUnder(state, uint32_t(key), key);
    ListKeyUnder(state, uint32_t(key >> 32), key);
}

bool ForgetShapePairs(SceneState& state, const Shape& shape)
{
    ++state.filterEpoch;
    bool hadAnswer = false;
    const auto listed = state.shapeKeys.find(shape.getId());
    if (listed != state.shapeKeys.end())
    {
        // A key is listed once for its cached answer and once for its touching record.
        std::vector<uint64_t>& keys = listed->second.keys;
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        state.removalKeyVisits += keys.size();
        for (uint64_t key : keys)
        {
            if (state.filtered.erase(key))
            {
                hadAnswer = true;
                state.triggerKeys.erase(key);
            }
            if (const TouchRecord* record = state.touching.find(key))
            {
                if (record->lastStep == StepTag(state.stepCount) && state.touchedThisStep > 0)
                    --state.touchedThisStep;
                state.touching.erase(key);
            }
        }
        state.shapeKeys.erase(listed);
    }
    const Shape* s = &shape;
    std::erase_if(state.pendingTriggers, [s](const TriggerPair& p) { return p.triggerShape == s || p.otherShape == s; });
    return hadAnswer;
}

KitDispatcher::KitDispatcher(btCollisionConfiguration* config, Scene& scene)
    : btCollisionDispatcher(config)
    , m_Scene(scene)
    , m_ManifoldOverflow(m_persistentManifoldPoolAllocator->getElementSize(), m_persistentManifoldPoolAllocator->getMaxCount())
    , m_AlgorithmOverflow(m_collisionAlgorithmPoolAllocator->getElementSize(), m_collisionAlgorithmPoolAllocator->getMaxCount())
{
}

namespace
{
// Points the dispatcher's pool at another one for the library's call, and back afterwards.
class PoolSwap
{
public:
    PoolSwap(btPoolAllocator*& slot, btPoolAllocator* other) : m_Slot(slot), m_Own(slot)
    {
        if (other)
            m_Slot = other;
    }
    ~PoolSwap() { m_Slot = m_Own; }

private:
    btPoolAllocator*& m_Slot;
    btPoolAllocator* m_Own;
};
} // namespace

btPersistentManifold* KitDispatcher::getNewManifold(const btCollisionObject* body0, const btCollisionObject* body1)
{
    // With no pool to point at, the library falls back to the heap itself.
    PoolSwap swap(m_persistentManifoldPoolAllocator,
                  m_persistentManifoldPoolAllocator->getFreeCount() > 0 ? nullptr : m_ManifoldOverflow.withRoom());
    return btCollisionDispatcher::getNewManifold(body0, body1);
}

void KitDispatcher::releaseManifold(btPersistentManifold* manifold)
{
    PoolSwap swap(m_persistentManifoldPoolAllocator,
                  m_persistentManifoldPoolAllocator->validPtr(manifold) ? nullptr : m_ManifoldOverflow.owner(manifold));
    btCollisionDispatcher::releaseManifold(manifold);
}

void* KitDispatcher::allocateCollisionAlgorithm(int size)
{
    const bool fits = size <= m_collisionAlgorithmPoolAllocator->getElementSize();
    PoolSwap swap(m_collisionAlgorithmPoolAllocator,
                  !fits || m_collisionAlgorithmPoolAllocator->getFreeCount() > 0 ? nullptr : m_AlgorithmOverflow.withRoom());
    return btCollisionDispatcher::allocateCollisionAlgorithm(size);
}

void KitDispatcher::freeCollisionAlgorithm(void* pointer)
{
    PoolSwap swap(m_collisionAlgorithmPoolAllocator,
                  m_collisionAlgorithmPoolAllocator->validPtr(pointer) ? nullptr : m_AlgorithmOverflow.owner(pointer));
    btCollisionDispatcher::freeCollisionAlgorithm(pointer);
}

bool KitDispatcher::needsCollision(const btCollisionObject* body0, const btCollisionObject* body1)
{
    if (!btCollisionDispatcher::needsCollision(body0, body1))
        return false;
    if (!sweeping)
        return true;
    RigidActor* actor0 = static_cast<RigidActor*>(body0->getUserPointer());
    RigidActor* actor1 = static_cast<RigidActor*>(body1->getUserPointer());
    if (!actor0 || !actor1)
        return true;
    for (uint32_t i = 0; i < actor0->getNbShapes(); ++i)
        for (uint32_t j = 0; j < actor1->getNbShapes(); ++j)
        {
            Shape& shape0 = *actor0->shapeAt(i);
            Shape& shape1 = *actor1->shapeAt(j);
            if (!FilterShapePair(m_Scene, shape0, shape1))
                continue;
            const FilteredPair* pair = m_Scene.state().filtered.find(ShapePairKey(shape0, shape1));
            if (pair && (pair->pairFlags & kPairDetectCcdContact))
                return true;
        }
    return false;
}
} // namespace pk
