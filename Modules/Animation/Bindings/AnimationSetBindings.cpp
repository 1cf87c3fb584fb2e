#include "Modules/Animation/Bindings/AnimationSetBindings.h"
#include <algorithm>
#include <cmath>
#include <new>
#include <type_traits>
#include "Modules/Animation/Bindings/AnimatorClipSet.h"
#include "Modules/Animation/Bindings/AvatarTransformBindings.h"
#include "Modules/Animation/Bindings/BoundTargetCallbacks.h"
#include "Modules/Animation/Bindings/ClipSetPathIndex.h"
#include "Modules/Animation/Bindings/CurveTarget.h"
#include "Modules/Animation/Bindings/Internal/SetBindingSupport.h"
#include "Modules/Animation/Bindings/PropertyBindingCache.h"
#include "Runtime/Animation/AnimationAllocator.h"
#include "Runtime/Animation/AnimationClipCurves.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/ClipValues.h"
#include "Runtime/Animation/ValueArray.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/Alignment.h"
#include "Runtime/Memory/Prefetch.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"

using setbinding::KindCounters;

namespace
{
// Constant transform values within this distance of the scene's count as already in place.
const float kSceneValueTolerance = 0.00001f;
const float kRadiansToDegrees = 57.295776f;

// What binding reads of a clip set.
struct SetView
{
    uint32_t transformCount;
    const TransformBindingEntry* transforms;
    // Bindings from here on are the set's constant ones.
    uint32_t leadingCount;
    const float* constants;
    uint64_t constantCount;
    const ValueArrayConstant* valueConstant;
    // The value constant's counts, when the set knows them.
    const ValueKindCounts* valueKindCounts;
};

SetView ViewOf(const AnimatorClipSet& set)
{
    SetView view;
    view.transformCount = uint32_t(set.transformBindingCount);
    view.transforms = set.transformBindings;
    view.leadingCount = uint32_t(std::clamp<int64_t>(set.animatedTransformCount, 0, int64_t(view.transformCount)));
    view.constants = set.constantValues;
    view.constantCount = set.constantValueCount;
    view.valueConstant = set.clipBindings != nullptr ? set.clipBindings->m_ValueConstant : nullptr;
    view.valueKindCounts = set.valueKindCountsKnown && view.valueConstant != nullptr ? &set.valueKindCounts : nullptr;
    return view;
}

// The value descriptions kept when the transform bindings from `kept` on are dropped: transforms
// are the last descriptions of the set's constant.
uint32_t KeptValueCount(const SetView& set, uint32_t kept)
{
    const uint32_t all = set.valueConstant != nullptr ? set.valueConstant->m_Count : 0;
    const uint32_t dropped = set.transformCount - kept;
    DebugAssert(dropped <= all);
    return dropped <= all ? all - dropped : 0;
}

// For each of the set's distinct paths, the first walked item with that path hash, -1 for none:
// every walked item is looked up once in the set's path index. The walk keeps each item's
// position, and reads them again while it serves the same index.
void FirstItemOfEachPath(const ClipSetPathIndex& index, TransformPathWalk& walk, dynamic_array<int32_t>& out)
{
    out.resize_initialized(index.pathCount, int32_t(-1));
    // Plain pointers: the stores below would otherwise make the arrays' own fields be read again.
    int32_t* const setPaths = walk.setPaths.data();
    const size_t count = walk.setPaths.size();
    int32_t* const first = out.data();
    if (walk.setPathsSerial == index.serial && index.serial != 0)
    {
        for (size_t i = 0; i < count; ++i)
        {
            const int32_t path = setPaths[i];
            if (path >= 0 && first[path] == -1)
                first[path] = int32_t(i);
        }
        return;
    }
    const TransformPathItem* const items = walk.items.data();
    for (size_t i = 0; i < count; ++i)
    {
        const int32_t path = index.Find(items[i].pathHash);
        if (setPaths[i] != path)
            setPaths[i] = path;
        if (path >= 0 && first[path] == -1)
            first[path] = int32_t(i);
    }
    walk.setPathsSerial = index.serial;
}

// Rig nodes that stand for a node of the human skeleton; empty for an avatar that is not human.
void CollectHumanNodes(const AvatarConstant& avatar, dynamic_array<uint8_t>& human)
{
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    if (skeleton == nullptr || !AvatarConstantIsHuman(avatar))
        return;
    human.resize_initialized(skeleton->m_Count, uint8_t(0));
    // The reverse map covers the rig: the avatar constant's load-time checks make sure of it.
    DebugAssert(avatar.m_HumanSkeletonReverseIndexCount == skeleton->m_Count);
    const int32_t* reverse = avatar.m_HumanSkeletonReverseIndexArray.Get();
    const uint32_t count = std::min(avatar.m_HumanSkeletonReverseIndexCount, skeleton->m_Count);
    for (uint32_t i = 0; i < count; ++i)
        human[i] = reverse[i] != -1 ? 1 : 0;
}

bool IsHumanNode(const dynamic_array<uint8_t>& human, int32_t node)
{
    return node >= 0 && size_t(node) < human.size() && human[size_t(node)] != 0;
}

// The current values of one transform binding, in the layout of the set's constants.
int32_t ReadValues(uint32_t kind, const float3& t, const float4& q, const float3& s, float (&out)[4])
{
    switch (kind)
    {
    case kBindTransformPosition: out[0] = t.x; out[1] = t.y; out[2] = t.z; return 3;
    case kBindTransformRotation: out[0] = q.x; out[1] = q.y; out[2] = q.z; out[3] = q.w; return 4;
    case kBindTransformScale: out[0] = s.x; out[1] = s.y; out[2] = s.z; return 3;
    case kBindTransformEuler:
    {
        const Vector3f euler = QuaternionToEuler(Quaternionf(q.x, q.y, q.z, q.w), kOrderDefault);
        out[0] = euler.x * kRadiansToDegrees;
        out[1] = euler.y * kRadiansToDegrees;
        out[2] = euler.z * kRadiansToDegrees;
        return 3;
    }
    default: return 0;
    }
}

xform TransformValues(Transform& transform)
{
    const Vector3f t = transform.GetLocalPosition();
    const Quaternionf q = transform.GetLocalRotation();
    const Vector3f s = transform.GetLocalScale();
    return xform(float3(t.x, t.y, t.z), float4(q.x, q.y, q.z, q.w), float3(s.x, s.y, s.z));
}

// The end of the bindings to keep: one past the last constant binding whose value differs from
// the scene's. `source(j, x)` gives binding j's current transform values, false when it has none.
template<class Source>
uint32_t FindConstantBindingEnd(const SetView& set, Source&& source)
{
    uint32_t end = set.leadingCount;
    uint64_t offset = 0;
    for (uint32_t j = set.leadingCount; j < set.transformCount; ++j)
    {
        const uint32_t kind = set.transforms[j].channel;
        const int32_t components = CountBindingComponents(kind);
        xform x;
        float current[4];
        if (offset + uint64_t(components) <= set.constantCount && source(j, x) && ReadValues(kind, x.t, x.q, x.s, current) == components)
        {
            for (int32_t c = 0; c < components; ++c)
                if (!(std::fabs(current[c] - set.constants[offset + uint64_t(c)]) <= kSceneValueTolerance))
                    end = j + 1;
        }
        offset += uint64_t(components);
    }
    return end;
}

struct BlockCounts
{
    uint64_t transforms = 0;
    uint64_t floats = 0;
    uint64_t ints = 0;
    uint32_t exposed = 0;
};

size_t BlockSize(const BlockCounts& counts)
{
    size_t size = sizeof(AnimationSetBindings);
    const uint64_t targets[] = {counts.transforms, counts.floats, counts.ints};
    for (uint64_t count : targets)
        if (count != 0)
            size = AlignUp(size, alignof(CurveTarget)) + size_t(count) * sizeof(CurveTarget);
    return size + counts.exposed;
}

void FillUnbound(CurveTarget* targets, uint64_t count)
{
    // Copies of one unbound target: a few stores each, where constructing each in place clears
    // it through a call.
    const CurveTarget unbound;
    for (uint64_t i = 0; i < count; ++i)
        new (targets + i) CurveTarget(unbound);
}

// `unbound`: the targets are made unbound; else left for the caller, who makes every one before
// anything reads them.
CurveTarget* CarveTargets(LinearBlockAllocator& carver, uint64_t count, bool unbound = true)
{
    if (count == 0)
        return nullptr;
    CurveTarget* targets = static_cast<CurveTarget*>(carver.Allocate(size_t(count) * sizeof(CurveTarget), alignof(CurveTarget)));
    if (unbound)
        FillUnbound(targets, count);
    return targets;
}

// The record and its arrays in one block of exactly their size. With `transformsLeftUnset` the
// transform targets are the caller's to make (a bind that writes each of them at once).
AnimationSetBindings* AllocateBindings(const BlockCounts& counts, AnimationAllocator& allocator, bool transformsLeftUnset = false)
{
    const size_t size = BlockSize(counts);
    void* block = allocator.Allocate(size, 64);
    if (block == nullptr)
        return nullptr;
    LinearBlockAllocator carver(block, size);
    AnimationSetBindings* bindings = new (carver.Allocate(sizeof(AnimationSetBindings), alignof(AnimationSetBindings))) AnimationSetBindings();
    bindings->transformCount = counts.transforms;
    bindings->transforms = CarveTargets(carver, counts.transforms, !transformsLeftUnset);
    bindings->floatCount = counts.floats;
    bindings->floats = CarveTargets(carver, counts.floats);
    bindings->intCount = counts.ints;
    bindings->ints = CarveTargets(carver, counts.ints);
    bindings->exposedCount = counts.exposed;
    if (counts.exposed != 0)
    {
        bindings->exposedScaleFlags = static_cast<uint8_t*>(carver.Allocate(counts.exposed, 1));
        std::fill(bindings->exposedScaleFlags, bindings->exposedScaleFlags + counts.exposed, uint8_t(0));
    }
    DebugAssert(carver.GetUsedSize() == size);
    return bindings;
}

static_assert(std::is_trivially_destructible_v<BindingValueSet>, "a value set is plain blocks");

void DestroyBindingValueSet(BindingValueSet* set, AnimationAllocator& allocator)
{
    if (set == nullptr)
        return;
    DeallocateWithAllocator(set->values, allocator);
    if (set->ownsValueConstant)
        DestroyValueArrayConstant(set->valueConstant, allocator);
    allocator.Deallocate(set->skeletonSlots);
    AnimationDelete(allocator, set);
}

SkeletonValueSlots* NewSkeletonSlots(const Skeleton& skeleton, AnimationAllocator& allocator)
{
    if (skeleton.m_Count == 0)
        return nullptr;
    SkeletonValueSlots* slots = AnimationNewArray<SkeletonValueSlots>(allocator, skeleton.m_Count);
    if (slots != nullptr)
        std::fill(slots, slots + skeleton.m_Count, SkeletonValueSlots{-1, -1, -1});
    return slots;
}

// The values of the first `valueCount` descriptions of the set, and slots for every node of the
// avatar skeleton. Null when memory runs out.
BindingValueSet* CreateBindingValueSet(const SetView& set, uint32_t valueCount, const AvatarConstant& avatar, AnimationAllocator& allocator)
{
    BindingValueSet* valueSet = AnimationNew<BindingValueSet>(allocator);
    if (valueSet == nullptr)
        return nullptr;
    valueSet->setValueConstant = set.valueConstant;
    // A copy of every description would equal the set's own, which outlives the bindings (they
    // hold the set): that one is used, and stays warm for every Animator playing the set.
    if (set.valueConstant != nullptr && valueCount >= set.valueConstant->m_Count)
        valueSet->valueConstant = const_cast<ValueArrayConstant*>(set.valueConstant);
    else
    {
        valueSet->valueConstant = set.valueConstant != nullptr ? CopyValueArrayConstant(*set.valueConstant, valueCount, allocator)
                                                               : CreateValueArrayConstant(kFloatType, 0, allocator);
        valueSet->ownsValueConstant = true;
    }
    if (!valueSet->ownsValueConstant && set.valueKindCounts != nullptr)
        valueSet->values = CreateValueArray(*set.valueKindCounts, allocator);
    else
        valueSet->values = valueSet->valueConstant != nullptr ? CreateValueArray(*valueSet->valueConstant, allocator) : nullptr;
    bool complete = valueSet->values != nullptr;
    if (const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get())
    {
        valueSet->skeletonSlots = NewSkeletonSlots(*skeleton, allocator);
        valueSet->skeletonSlotCount = valueSet->skeletonSlots != nullptr ? skeleton->m_Count : 0;
        complete = complete && (skeleton->m_Count == 0 || valueSet->skeletonSlots != nullptr);
    }
    if (!complete)
    {
        DestroyBindingValueSet(valueSet, allocator);
        return nullptr;
    }
    return valueSet;
}

void SetSlot(SkeletonValueSlots& slots, uint32_t kind, int32_t slot)
{
    switch (kind)
    {
    case kBindTransformPosition: slots.position = slot; break;
    case kBindTransformRotation: case kBindTransformEuler: slots.rotation = slot; break;
    case kBindTransformScale: slots.scale = slot; break;
    default: break;
    }
}

// Slots of the nodes named by transform bindings 0 to count - 1, the node of a binding given by
// `nodeOf(j)` (-1 for none).
template<class NodeOf>
void FillSkeletonSlots(const SetView& set, uint32_t count, SkeletonValueSlots* slots, uint32_t slotCount, NodeOf&& nodeOf)
{
    // Without a skeleton there is nothing to fill.
    if (slots == nullptr || slotCount == 0)
        return;
    KindCounters counters;
    for (uint32_t j = 0; j < count; ++j)
    {
        const uint32_t kind = set.transforms[j].channel;
        const int32_t slot = counters.Next(kind);
        const int32_t node = nodeOf(j);
        if (slots != nullptr && node >= 0 && uint32_t(node) < slotCount)
            SetSlot(slots[node], kind, slot);
    }
}

template<class T>
void StoreSlot(T* array, uint32_t count, int32_t slot, const T& value)
{
    if (slot >= 0 && uint32_t(slot) < count)
        array[slot] = value;
}

// The current values of every bound float and object-reference curve.
void ReadCurveDefaults(const AnimationSetBindings& bindings, ValueArray& values)
{
    for (uint64_t i = 0; i < bindings.floatCount && i < values.m_FloatCount; ++i)
        if (bindings.floats[i].targetObject != nullptr)
            values.m_FloatValues[i] = bindings.floats[i].GetFloatValue();
    for (uint64_t i = 0; i < bindings.intCount && i < values.m_IntCount; ++i)
        if (bindings.ints[i].targetObject != nullptr)
            values.m_IntValues[i] = bindings.ints[i].GetObjectReference();
}

void ReadDefaultsFromAvatarPose(const AnimationSetBindings& bindings, const AvatarConstant& avatar, ValueArray& values)
{
    const BindingValueSet& valueSet = *bindings.valueSet;
    const SkeletonPose* pose = avatar.m_AvatarSkeletonPose.Get();
    const uint32_t count = pose != nullptr ? std::min(pose->m_Count, valueSet.skeletonSlotCount) : 0;
    for (uint32_t node = 0; node < count; ++node)
    {
        const SkeletonValueSlots& slots = valueSet.skeletonSlots[node];
        const xform& x = pose->m_X[node];
        StoreSlot(values.m_PositionValues.Get(), values.m_PositionCount, slots.position, x.t);
        StoreSlot(values.m_QuaternionValues.Get(), values.m_QuaternionCount, slots.rotation, x.q);
        StoreSlot(values.m_ScaleValues.Get(), values.m_ScaleCount, slots.scale, x.s);
    }
    ReadCurveDefaults(bindings, values);
}

// Float and object-reference curves, each bound on the transform `transformOf(binding, i, isObjectReference)`
// gives for binding i of its kind (null leaves it unbound).
template<class TransformOf>
void BindCurves(const AnimatorClipSet& set, AnimationSetBindings& bindings, TransformOf&& transformOf)
{
    PropertyBindingCache* cache = GetPropertyBindingCache();
    AssertMsg(cache != nullptr, "Animation curves bound while the animation module is not running");
    if (cache == nullptr)
        return;
    for (uint64_t i = 0; i < bindings.floatCount; ++i)
        if (Transform* transform = transformOf(set.floatBindings[i], i, false))
            cache->Bind(set.floatBindings[i], *transform, bindings.floats[i]);
    for (uint64_t i = 0; i < bindings.intCount; ++i)
        if (Transform* transform = transformOf(set.objectReferenceBindings[i], i, true))
            cache->BindObjectReference(set.objectReferenceBindings[i], *transform, bindings.ints[i]);
}

// Frees what a failed bind made so far and logs it.
AnimationSetBindings* FailBind(AnimationSetBindings* bindings, AnimationAllocator& allocator, const Transform& root, InstanceID context)
{
    DestroyAnimationSetBindings(bindings, allocator);
    ErrorStringObjectFormat(context, "Out of memory binding the animations of '%s'", root.GetName());
    return nullptr;
}

// One pass over the kept transform entries: target, root slots, skeleton slots and the default
// value. Inlined into the bind, whose locals it keeps in registers.
template<class ItemOfBinding>
__attribute__((always_inline)) inline void BindTransformEntries(const SetView& view, uint32_t kept, const ItemOfBinding& itemOfBinding,
    Transform* const* walked, const dynamic_array<TransformPathItem>& items, Transform& root, TransformPathWalk& walk,
    AnimationSetBindings& bindings, ValueArray& values)
{
    SkeletonValueSlots* skeletonSlots = bindings.valueSet->skeletonSlots;
    const uint32_t skeletonSlotCount = skeletonSlots != nullptr ? bindings.valueSet->skeletonSlotCount : 0;

    // The walk's accesses hold while nothing moved since it: a read through a transform without a
    // block gives it one and moves the stamp on, which stops the use of the others. Only such a
    // read can move it here, so the stamp is asked again only after one.
    bool walkHolds = walk.stamp != 0 && IsTransformPathWalkCurrent(walk);
    // The pass keeps what it reads of the records in locals: its own stores (targets, slots,
    // values) would otherwise make the compiler read those fields again on every entry.
    const TransformTRS* walkedValues = walkHolds ? walk.localValues : nullptr;
    // Slots read only where they do not follow the items.
    const uint32_t* const walkedSlots = walk.slotsFollowItems ? nullptr : walk.slots.data();
    const uint32_t firstSlot = walk.firstSlot;
    CurveTarget* const targets = bindings.transforms;
    const TransformBindingEntry* const entries = view.transforms;
    float3* const positions = values.m_PositionValues.Get();
    float4* const rotations = values.m_QuaternionValues.Get();
    float3* const scales = values.m_ScaleValues.Get();
    const uint32_t positionCount = values.m_PositionCount;
    const uint32_t rotationCount = values.m_QuaternionCount;
    const uint32_t scaleCount = values.m_ScaleCount;
    int32_t rootPositionSlot = -1, rootRotationSlot = -1, rootScaleSlot = -1;
    KindCounters counters;
    bool anyBound = false, scaleBound = false;
    const CurveTarget unbound;
    for (uint32_t j = 0; j < kept; ++j)
    {
        const uint32_t kind = entries[j].channel;
        CurveTarget& entry = *new (targets + j) CurveTarget(unbound);
        entry.kind = int32_t(kind);
        // Slots count within the kind (Euler entries take rotation slots); the kind is looked at
        // once here and once for the default below.
        int32_t slot = -1;
        switch (kind)
        {
        case kBindTransformPosition: slot = counters.position++; break;
        case kBindTransformRotation: case kBindTransformEuler: slot = counters.rotation++; break;
        case kBindTransformScale: slot = counters.scale++; break;
        default: break;
        }
        const int32_t walkedItem = itemOfBinding(j);
        if (walkedItem == -1)
            continue;
        Transform* target = walked[walkedItem];
        entry.targetObject = target;
        anyBound = true;
        scaleBound = scaleBound || kind == kBindTransformScale;
        // Rare: the kind is looked at again only then, which keeps the root slots out of memory.
        if (target == &root)
        {
            switch (kind)
            {
            case kBindTransformPosition: rootPositionSlot = slot; break;
            case kBindTransformRotation: case kBindTransformEuler: rootRotationSlot = slot; break;
            case kBindTransformScale: rootScaleSlot = slot; break;
            default: break;
            }
        }
        // The node is read only with a skeleton to fill.
        if (skeletonSlotCount != 0)
        {
            const int32_t node = items[size_t(walkedItem)].skeletonNodeIndex;
            if (node >= 0 && uint32_t(node) < skeletonSlotCount)
                SetSlot(skeletonSlots[node], kind, slot);
        }
        if (slot < 0)
            continue;
        // Only the entry's own channel is read: from the walk's local values while they hold, else
        // through the transform (each such read reaches into its hierarchy).
        const TransformTRS* local = nullptr;
        if (walkedValues != nullptr)
            local = walkedValues + (walkedSlots != nullptr ? walkedSlots[walkedItem] : firstSlot + uint32_t(walkedItem));
        switch (kind)
        {
        case kBindTransformPosition:
        {
            const Vector3f t = local != nullptr ? local->position : target->GetLocalPosition();
            if (uint32_t(slot) < positionCount)
                positions[slot] = float3(t.x, t.y, t.z);
            break;
        }
        case kBindTransformRotation: case kBindTransformEuler:
        {
            const Quaternionf q = local != nullptr ? local->rotation : target->GetLocalRotation();
            if (uint32_t(slot) < rotationCount)
                rotations[slot] = float4(q.x, q.y, q.z, q.w);
            break;
        }
        case kBindTransformScale:
        {
            const Vector3f sc = local != nullptr ? local->scale : target->GetLocalScale();
            if (uint32_t(slot) < scaleCount)
                scales[slot] = float3(sc.x, sc.y, sc.z);
            break;
        }
        default: break;
        }
        if (walkHolds && local == nullptr)
        {
            walkHolds = IsTransformPathWalkCurrent(walk);
            if (!walkHolds)
                walkedValues = nullptr;
        }
    }
    bindings.rootPositionSlot = rootPositionSlot;
    bindings.rootRotationSlot = rootRotationSlot;
    bindings.rootScaleSlot = rootScaleSlot;
    bindings.changeMask = scaleBound ? 11 : (anyBound ? 3 : 0);
}

// Hands the targets to the owner's reuse callbacks, or registers their own.
void AttachTargetCallbacks(AnimationSetBindings& bindings, const BindingReuse& reuse, const TransformPathWalk& walk, const AnimatorClipSet& set, bool human)
{
    if (reuse.callbacks != nullptr)
    {
        // The transform targets follow from the kept walk's items, the set's own path index and
        // the kept count alone, unless human bones are left out.
        BoundTransformTargetsKey key;
        if (reuse.walk != nullptr && set.pathIndex != nullptr && !human)
        {
            key.walk = reuse.walk;
            key.root = walk.root;
            key.walkStamp = walk.stamp;
            key.pathIndexSerial = set.pathIndex->serial;
            key.transformCount = bindings.transformCount;
        }
        reuse.callbacks->Attach(bindings, key);
    }
    else
        setbinding::RegisterTargetCallbacks(bindings);
}
}

AnimationSetBindings* BindAnimationSet(const AnimatorClipSet& set, Transform& root, const AvatarConstant& avatar,
    bool allowConstantOptimization, AnimationAllocator& allocator, const Object* animator, const BindingReuse& reuse)
{
    const SetView view = ViewOf(set);
    const InstanceID context = animator != nullptr ? animator->GetInstanceID() : kInstanceIDNone;
    // A bind without an owner's walk walks for itself.
    TransformPathWalk ownWalk(kMemTempAlloc);
    TransformPathWalk& walk = reuse.walk != nullptr ? *reuse.walk : ownWalk;
    const dynamic_array<TransformPathItem>& items = WalkTransformPaths(walk, root, avatar, true);
    if (!HasWalkedEntries(walk))
        return FailBind(nullptr, allocator, root, context);
    // The pass below reads the local values of the walked transforms. Fetched here rather than
    // with the rebuild's other prefetches: measured, those issued at the rebuild's start were
    // mostly gone again by the pass, and the pass waited on them.
    PrefetchWalkedLocalValues(walk);
    Transform* const* const walked = walk.transforms.data();
    // A set laid out without its path index gets one for this bind.
    LabelAllocator temporary(kMemTempAlloc);
    ClipSetPathIndex* ownIndex = set.pathIndex == nullptr ? CreateClipSetPathIndex(set, temporary) : nullptr;
    const ClipSetPathIndex* index = set.pathIndex != nullptr ? set.pathIndex : ownIndex;
    if (index == nullptr)
        return FailBind(nullptr, allocator, root, context);
    dynamic_array<int32_t> itemOfPath(kMemTempAlloc);
    FirstItemOfEachPath(*index, walk, itemOfPath);

    // Transform bindings on human bones are left to the human pose.
    dynamic_array<uint8_t> humanNodes(kMemTempAlloc);
    CollectHumanNodes(avatar, humanNodes);
    // The walked item transform binding j writes, -1 for none: read where it is needed, each
    // binding once or twice, instead of filling an array first. Only a human avatar needs the
    // item's node for it.
    const bool human = !humanNodes.empty();
    const int32_t* const firstItemOfPath = itemOfPath.data();
    const uint32_t* const transformPaths = index->transformPaths;
    auto itemOfBinding = [&](uint32_t j) -> int32_t {
        const int32_t item = firstItemOfPath[transformPaths[j]];
        if (item == -1 || !human)
            return item;
        return IsHumanNode(humanNodes, items[size_t(item)].skeletonNodeIndex) ? -1 : item;
    };

    uint32_t kept = view.transformCount;
    bool constantOptimization = false;
    if (allowConstantOptimization)
    {
        kept = FindConstantBindingEnd(view, [&](uint32_t j, xform& x) {
            const int32_t item = itemOfBinding(j);
            if (item == -1)
                return false;
            x = TransformValues(*walked[item]);
            return true;
        });
        constantOptimization = kept == view.leadingCount;
    }

    BlockCounts counts;
    counts.transforms = kept;
    counts.floats = set.floatBindingCount;
    counts.ints = set.objectReferenceBindingCount;
    // The pass below makes every transform target: making them unbound first would write each twice.
    AnimationSetBindings* bindings = AllocateBindings(counts, allocator, true);
    if (bindings == nullptr)
    {
        DestroyClipSetPathIndex(ownIndex, temporary);
        return FailBind(nullptr, allocator, root, context);
    }
    bindings->constantOptimization = constantOptimization;
    bindings->valueSet = CreateBindingValueSet(view, KeptValueCount(view, kept), avatar, allocator);
    if (bindings->valueSet == nullptr)
    {
        FillUnbound(bindings->transforms, bindings->transformCount);
        DestroyClipSetPathIndex(ownIndex, temporary);
        return FailBind(bindings, allocator, root, context);
    }
    ValueArray& values = *bindings->valueSet->values;
    BindTransformEntries(view, kept, itemOfBinding, walked, items, root, walk, *bindings, values);

    BindCurves(set, *bindings, [&](const GenericBinding&, uint64_t i, bool objectReference) -> Transform* {
        const int32_t item = itemOfPath[objectReference ? index->objectReferencePaths[i] : index->floatPaths[i]];
        return item != -1 ? walked[item] : nullptr;
    });
    DestroyClipSetPathIndex(ownIndex, temporary);

    AttachTargetCallbacks(*bindings, reuse, walk, set, human);
    ReadCurveDefaults(*bindings, values);
    return bindings;
}

AnimationSetBindings* BindAnimationSetOptimized(const AnimatorClipSet& set, Transform& root, const AvatarConstant& avatar,
    const AvatarTransformBindings& exposed, bool allowConstantOptimization, AnimationAllocator& allocator)
{
    const SetView view = ViewOf(set);
    dynamic_array<TransformPathItem> items(kMemTempAlloc);
    CollectTransformPathHashes(root, CRC32Begin(), items, avatar, false);

    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    const SkeletonPose* avatarPose = avatar.m_AvatarSkeletonPose.Get();
    const uint32_t nodeCount = skeleton != nullptr ? skeleton->m_Count : 0;
    dynamic_array<int32_t> nodeOfBinding(view.transformCount, int32_t(-1), kMemTempAlloc);
    for (uint32_t j = 0; j < view.transformCount; ++j)
        nodeOfBinding[j] = skeleton != nullptr ? skeleton->FindNodeIndex(view.transforms[j].path) : -1;

    uint32_t kept = view.transformCount;
    bool constantOptimization = false;
    if (allowConstantOptimization)
    {
        kept = FindConstantBindingEnd(view, [&](uint32_t j, xform& x) {
            const int32_t node = nodeOfBinding[j];
            if (node == -1 || avatarPose == nullptr || uint32_t(node) >= avatarPose->m_Count)
                return false;
            x = avatarPose->m_X[node];
            return true;
        });
        constantOptimization = kept == view.leadingCount;
    }

    BlockCounts counts;
    counts.floats = set.floatBindingCount;
    counts.ints = set.objectReferenceBindingCount;
    counts.exposed = exposed.exposedCount;
    AnimationSetBindings* bindings = AllocateBindings(counts, allocator);
    if (bindings == nullptr)
        return FailBind(nullptr, allocator, root, kInstanceIDNone);
    bindings->constantOptimization = constantOptimization;

    // A scale reaches a node through its own scale binding or its parent's; human bones take
    // theirs from the human pose and pass none on. Parents come before their children.
    dynamic_array<uint8_t> scaled(nodeCount, uint8_t(0), kMemTempAlloc);
    for (uint32_t j = 0; j < view.transformCount; ++j)
        if (view.transforms[j].channel == kBindTransformScale && nodeOfBinding[j] != -1)
            scaled[size_t(nodeOfBinding[j])] = 1;
    dynamic_array<uint8_t> humanNodes(kMemTempAlloc);
    CollectHumanNodes(avatar, humanNodes);
    for (uint32_t node = 1; node < nodeCount; ++node)
    {
        if (IsHumanNode(humanNodes, int32_t(node)))
        {
            scaled[node] = 0;
            continue;
        }
        const int32_t parent = skeleton->m_Node[node].m_ParentId;
        DebugAssert(parent < int32_t(node));
        if (parent >= 0 && scaled[size_t(parent)] != 0)
            scaled[node] = 1;
    }
    for (uint32_t i = 0; i < exposed.exposedCount; ++i)
    {
        const int32_t node = exposed.exposed[i].skeletonNodeIndex;
        bindings->exposedScaleFlags[i] = node >= 0 && uint32_t(node) < nodeCount ? scaled[size_t(node)] : 0;
    }

    // Curves go to the first walked transform with the binding's node among the name ids; a path
    // the skeleton lacks therefore goes to the first transform the avatar does not name.
    const uint32_t nameCount = avatar.m_SkeletonNameIDCount;
    dynamic_array<int32_t> firstItemOfName(size_t(nameCount) + 1, int32_t(-1), kMemTempAlloc);
    for (size_t i = items.size(); i-- > 0;)
    {
        const int32_t name = items[i].skeletonNodeIndex;
        if (name >= -1 && name < int32_t(nameCount))
            firstItemOfName[size_t(name + 1)] = int32_t(i);
    }
    BindCurves(set, *bindings, [&](const GenericBinding& binding, uint64_t, bool) -> Transform* {
        const int32_t node = skeleton != nullptr ? skeleton->FindNodeIndex(binding.path) : -1;
        if (node < -1 || node >= int32_t(nameCount))
            return nullptr;
        const int32_t item = firstItemOfName[size_t(node + 1)];
        return item != -1 ? items[size_t(item)].transform : nullptr;
    });

    bindings->valueSet = CreateBindingValueSet(view, KeptValueCount(view, kept), avatar, allocator);
    if (bindings->valueSet == nullptr)
        return FailBind(bindings, allocator, root, kInstanceIDNone);
    FillSkeletonSlots(view, kept, bindings->valueSet->skeletonSlots, bindings->valueSet->skeletonSlotCount,
        [&](uint32_t j) { return nodeOfBinding[j]; });

    setbinding::RegisterTargetCallbacks(*bindings);
    ReadDefaultsFromAvatarPose(*bindings, avatar, *bindings->valueSet->values);
    return bindings;
}

void PrefetchBoundTransforms(const AnimationSetBindings& bindings)
{
    // In stages over the whole rig, each stage reading what the one before fetched: the misses of
    // a stage overlap instead of forming one chain per transform.
    const CurveTarget* targets = bindings.transforms;
    const uint64_t count = bindings.transformCount;
    for (uint64_t i = 0; i < count; ++i)
        if (targets[i].targetObject != nullptr)
            PrefetchBytes(targets[i].targetObject, sizeof(Transform));
    for (uint64_t i = 0; i < count; ++i)
    {
        const Transform* transform = static_cast<const Transform*>(targets[i].targetObject);
        if (transform == nullptr)
            continue;
        if (const GameObject* go = transform->GetGameObjectPtr())
            PrefetchBytes(go, sizeof(GameObject));
        const TransformAccess access = transform->GetTransformAccess();
        if (!access.IsNull())
            PrefetchBytes(access.hierarchy->localTransforms + access.index, sizeof(TransformTRS));
    }
    for (uint64_t i = 0; i < count; ++i)
        if (targets[i].targetObject != nullptr)
            if (const GameObject* go = static_cast<const Transform*>(targets[i].targetObject)->GetGameObjectPtr())
                PrefetchLine(go->GetName());
}

void DestroyAnimationSetBindings(AnimationSetBindings* bindings, AnimationAllocator& allocator)
{
    if (bindings == nullptr)
        return;
    if (bindings->callbacks != nullptr)
        bindings->callbacks->Detach(*bindings);
    else
        setbinding::UnregisterTargetCallbacks(*bindings);
    // The value set is plain blocks: memory that frees only as a whole drops them with the rest,
    // without reading the set.
    if (!allocator.FreesOnlyAsAWhole())
        DestroyBindingValueSet(bindings->valueSet, allocator);
    // The record and its arrays are one block; nothing in it needs destroying.
    allocator.Deallocate(bindings);
}

SkeletonValueSlots* CreateSkeletonValueSlots(const AvatarConstant& avatar, const AnimatorClipSet& set, AnimationAllocator& allocator)
{
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    if (skeleton == nullptr)
        return nullptr;
    SkeletonValueSlots* slots = NewSkeletonSlots(*skeleton, allocator);
    if (slots == nullptr)
        return nullptr;
    const SetView view = ViewOf(set);
    FillSkeletonSlots(view, view.transformCount, slots, skeleton->m_Count,
        [&](uint32_t j) { return skeleton->FindNodeIndex(view.transforms[j].path); });
    return slots;
}
