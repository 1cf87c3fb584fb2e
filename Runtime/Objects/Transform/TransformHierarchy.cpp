/*
 * Lays out, links and copies the single memory block that holds a transform tree. Create carves
 * the per-slot arrays out of one allocation and chains all slots into the free list; subtree
 * copies take slots from the head of that list, and the run functions move them between the free
 * list and the depth-first list. Links, subtree counts and parent indices are updated by separate
 * functions, so a structural edit must combine them before anything walks the tree again. Change
 * marking only sets bits here; queueing the block is a separate call to the dispatch.
 */
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Transform/Internal/TransformBlockPool.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"
#include "Runtime/Objects/Transform/TransformStructureStamp.h"
#include <cmath>
#include <cstring>

namespace
{
// The alignment must be a power of two for the mask to work: 20 aligned to 16 is 35 & ~15 = 32.
size_t AlignUp(size_t value, size_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

// Byte offsets of the per-slot arrays behind the header.
struct BlockLayout
{
    size_t localTransforms, changedBits, interestBits, mainThreadTransforms;
    size_t parentIndices, deepChildCount, allocatedId, localTransformType, nextIndices, prevIndices;
    size_t hierarchySystemInterest, wantsChangedMessage, pendingChangeFlags, total;

    explicit BlockLayout(uint32_t capacity)
    {
        // Offsets count from the start of the block, so the arrays are aligned only if the block
        // itself starts on a 16-byte boundary.
        size_t at = AlignUp(sizeof(TransformHierarchy), 16);
        auto take = [&](size_t bytes, size_t alignment) {
            at = AlignUp(at, alignment);
            size_t offset = at;
            at += bytes;
            return offset;
        };
        // The arrays every write reads first (a lone root's entries right behind the header),
        // then the rest.
        changedBits = take(sizeof(uint64_t) * capacity, 8);
        interestBits = take(sizeof(uint64_t) * capacity, 8);
        parentIndices = take(sizeof(int32_t) * capacity, 4);
        deepChildCount = take(sizeof(int32_t) * capacity, 4);
        // One bit per slot, rounded up to whole words: 33 slots take 2.
        wantsChangedMessage = take(sizeof(uint32_t) * ((capacity + 31) / 32), 4);
        pendingChangeFlags = take(capacity, 1);
        localTransforms = take(sizeof(TransformTRS) * capacity, 16);
        mainThreadTransforms = take(sizeof(Transform*) * capacity, 8);
        allocatedId = take(sizeof(int32_t) * capacity, 4);
        localTransformType = take(sizeof(int32_t) * capacity, 4);
        nextIndices = take(sizeof(int32_t) * capacity, 4);
        prevIndices = take(sizeof(int32_t) * capacity, 4);
        hierarchySystemInterest = take(sizeof(uint32_t) * capacity, 4);
        total = AlignUp(at, 16);
    }
};

template<class T>
T* At(TransformHierarchy* block, size_t offset)
{
    return reinterpret_cast<T*>(reinterpret_cast<char*>(block) + offset);
}

// The process-wide pool of transform ids: released ids are handed out again, newest first.
dynamic_array<int32_t>& ReleasedTransformIds()
{
    static dynamic_array<int32_t> s_Released(kMemTransform);
    return s_Released;
}
// The next id never handed out; it advances only when no released id is waiting, which keeps the
// ids dense.
int32_t s_TransformIdCounter = 0;

// Counts -0.0 as negative, which a comparison with zero would not.
bool SignBit(float f)
{
    return std::signbit(f);
}
}

// ---- Block management ------------------------------------------------------------------------------

TransformHierarchy* TransformHierarchy::Create(uint32_t capacity, MemLabelIdentifier label)
{
    if (capacity == 0)
        capacity = 1;
    BlockLayout layout(capacity);
    TransformHierarchy* h = static_cast<TransformHierarchy*>(AllocateTransformBlock(capacity, layout.total, label));
    // Zeroed parentIndices mean "child of slot 0", not "no parent". A slot's parent must be
    // written before any walk up from it, and the root needs -1 or the walk never ends.
    std::memset(static_cast<void*>(h), 0, layout.total);
    h->capacity = capacity;
    h->firstFree = 0;
    h->localTransforms = At<TransformTRS>(h, layout.localTransforms);
    h->changedBits = At<uint64_t>(h, layout.changedBits);
    h->interestBits = At<uint64_t>(h, layout.interestBits);
    h->mainThreadTransforms = At<Transform*>(h, layout.mainThreadTransforms);
    h->parentIndices = At<int32_t>(h, layout.parentIndices);
    h->deepChildCount = At<int32_t>(h, layout.deepChildCount);
    h->allocatedId = At<int32_t>(h, layout.allocatedId);
    h->localTransformType = At<int32_t>(h, layout.localTransformType);
    h->nextIndices = At<int32_t>(h, layout.nextIndices);
    h->prevIndices = At<int32_t>(h, layout.prevIndices);
    h->hierarchySystemInterest = At<uint32_t>(h, layout.hierarchySystemInterest);
    h->wantsChangedMessage = At<uint32_t>(h, layout.wantsChangedMessage);
    h->pendingChangeFlags = At<uint8_t>(h, layout.pendingChangeFlags);
    // With capacity 4 the next links become 1, 2, 3, -1 and the previous links -1, 0, 1, 2. Ids
    // need -1 because 0 is a valid id.
    for (uint32_t i = 0; i < capacity; ++i)
    {
        h->prevIndices[i] = int32_t(i) - 1;
        h->nextIndices[i] = i + 1 < capacity ? int32_t(i + 1) : -1;
        h->allocatedId[i] = -1;
    }
    h->memLabel = label;
    // QueueHierarchy queues a block only while this is -1; the 0 left by memset would read as
    // already queued.
    h->dirtyListIndex = -1;
    h->combinedChangedMask = 0;
    h->liveListIndex = -1;
    TransformChangeDispatch::Get().InitHierarchyMasks(h);
    TransformChangeDispatch::Get().AddLiveHierarchy(h);
    return h;
}

void TransformHierarchy::Destroy(TransformHierarchy* hierarchy)
{
    // Accesses kept into the block end with it.
    MarkTransformStructureChanged();
    // A null call has still marked the structure as changed by this point.
    if (hierarchy == nullptr)
        return;
    // Both dispatch lists hold raw pointers to the block, so it has to leave them before its
    // memory goes.
    TransformChangeDispatch::Get().RemoveHierarchy(hierarchy);
    TransformChangeDispatch::Get().RemoveLiveHierarchy(hierarchy);
    FreeTransformBlock(hierarchy, hierarchy->capacity, hierarchy->memLabel);
}

// The run keeps its inner links, ready for InsertRunAfter or PushRunToFreeList. Taking 1..2 out of
// 0-1-2-3 joins 0 to 3 and returns 3. Counts, parents and firstFree are not touched.
int32_t TransformHierarchy::UnlinkRun(int32_t first, int32_t last)
{
    int32_t before = prevIndices[first];
    int32_t after = nextIndices[last];
    if (before != -1)
        nextIndices[before] = after;
    if (after != -1)
        prevIndices[after] = before;
    prevIndices[first] = -1;
    nextIndices[last] = -1;
    return after;
}

// Expects a detached run and a real slot in after, never -1, so nothing can be inserted ahead of
// the root this way.
void TransformHierarchy::InsertRunAfter(int32_t after, int32_t first, int32_t last)
{
    int32_t following = nextIndices[after];
    nextIndices[after] = first;
    prevIndices[first] = after;
    nextIndices[last] = following;
    if (following != -1)
        prevIndices[following] = last;
}

// Everything from the old head up to slot becomes a detached run, still linked in order. If slot
// was the last free one, firstFree becomes -1.
void TransformHierarchy::SplitFreeListAfter(int32_t slot)
{
    firstFree = nextIndices[slot];
    if (firstFree != -1)
        prevIndices[firstFree] = -1;
    nextIndices[slot] = -1;
}

// The run goes to the front, so the slots freed last are reused first. It must already be unlinked
// from the depth-first list.
void TransformHierarchy::PushRunToFreeList(int32_t first, int32_t last)
{
    prevIndices[first] = -1;
    nextIndices[last] = firstFree;
    if (firstFree != -1)
        prevIndices[firstFree] = last;
    firstFree = first;
}

// A count includes the slot itself, so a leaf has 1. To add a 3-slot subtree, pass its new parent
// and 3: that parent and each ancestor up to the root grow by 3. Passing -1 does nothing.
void TransformHierarchy::AddToDeepChildCount(int32_t slot, int32_t delta)
{
    for (int32_t s = slot; s != -1; s = parentIndices[s])
        deepChildCount[s] += delta;
}

// Takes count - 1 steps along the list, so a leaf returns itself. Counts and links must agree when
// this is called.
int32_t TransformHierarchy::GetLastDescendant(int32_t slot) const
{
    int32_t last = slot;
    for (int32_t i = 1; i < deepChildCount[slot]; ++i)
        last = nextIndices[last];
    return last;
}

namespace
{
// Leaves parentIndices alone, since source slot numbers mean nothing in the destination; the
// caller has to set them. Pending message flags are dropped rather than copied.
void CopySlot(const TransformHierarchy& src, int32_t s, TransformHierarchy& dst, int32_t d, uint64_t mask, bool reset)
{
    dst.localTransforms[d] = src.localTransforms[s];
    dst.localTransformType[d] = src.localTransformType[s];
    dst.deepChildCount[d] = src.deepChildCount[s];
    dst.mainThreadTransforms[d] = src.mainThreadTransforms[s];
    dst.SetWantsChangedMessage(d, src.WantsChangedMessage(s));
    dst.pendingChangeFlags[d] = 0;
    if (reset)
    {
        dst.changedBits[d] = mask;
        dst.interestBits[d] = mask;
        dst.hierarchySystemInterest[d] = 0;
        dst.allocatedId[d] = -1;
        return;
    }
    dst.interestBits[d] = src.interestBits[s];
    dst.hierarchySystemInterest[d] = src.hierarchySystemInterest[s];
    // Source and copy now hold the same id. The source slot must not go through ReleaseTransformId
    // afterwards, or the id could be handed out while the copy uses it.
    dst.allocatedId[d] = src.allocatedId[s];
    // Bits already pending survive even without current interest: mask 0110, interest 0011 and
    // pending 1000 give 1010.
    dst.changedBits[d] = (mask & src.interestBits[s]) | src.changedBits[s];
    dst.combinedChangedMask |= dst.changedBits[d];
}
}

// The destination needs at least deepChildCount[sourceSlot] free slots, as running out is not
// checked. Copying along the free list leaves the copies linked in depth-first order, ready for
// InsertRunAfter. With free slots 5, 2, 7 and two to copy, the run is 5..2 and firstFree becomes
// 7.
TransformSlotRun TransformHierarchy::CopySubtreeToFreeSlots(int32_t sourceSlot, TransformHierarchy& destination, uint64_t mask, bool reset) const
{
    int32_t n = deepChildCount[sourceSlot];
    int32_t s = sourceSlot;
    int32_t d = destination.firstFree;
    TransformSlotRun run{d, d};
    for (int32_t k = 0; k < n; ++k)
    {
        CopySlot(*this, s, destination, d, mask, reset);
        run.last = d;
        s = nextIndices[s];
        d = destination.nextIndices[d];
    }
    destination.SplitFreeListAfter(run.last);
    return run;
}

void TransformHierarchy::CopySubtreeToNewBlock(int32_t sourceSlot, TransformHierarchy& destination, uint64_t mask, bool reset) const
{
    int32_t n = deepChildCount[sourceSlot];
    int32_t s = sourceSlot;
    for (int32_t k = 0; k < n; ++k)
    {
        CopySlot(*this, s, destination, k, mask, reset);
        s = nextIndices[s];
    }
    // Relies on the index-order links made by Create: slots 0..n-1 are already chained, and the
    // free list starts at n, or is empty when n equals the capacity.
    destination.SplitFreeListAfter(n - 1);
}

// Stores the values as given, without normalising the rotation or marking a change; both are up to
// the caller.
void TransformHierarchy::SetLocalTRS(int32_t slot, const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    TransformTRS& trs = localTransforms[slot];
    trs.position = position;
    trs.rotation = rotation;
    trs.scale = scale;
    UpdateScaleKind(slot);
}

void TransformHierarchy::UpdateScaleKind(int32_t slot)
{
    const Vector3f& s = localTransforms[slot].scale;
    // True for one or three negative components, which mirror the space; two cancel out.
    bool negative = (SignBit(s.x) ^ SignBit(s.y) ^ SignBit(s.z)) != 0;
    const float kEpsilon = 1e-4f;
    // All three pairs are compared because closeness does not carry over: 1, 1.00008 and 1.00016
    // are close in neighbouring pairs but not end to end. A NaN fails the tests and counts as
    // non-uniform.
    bool uniform = std::fabs(s.z - s.x) <= kEpsilon && std::fabs(s.x - s.y) <= kEpsilon && std::fabs(s.y - s.z) <= kEpsilon;
    int32_t kind;
    if (uniform && !negative)
    {
        // The components already agree within the tolerance, so one of them near 1 is enough. (2,
        // 2, 2) is uniform, while (-2, -2, -2) goes to the branch below and is classed as
        // non-uniform with the odd-negative bit.
        bool unit = std::fabs(s.x - 1.0f) <= kEpsilon || std::fabs(s.y - 1.0f) <= kEpsilon || std::fabs(s.z - 1.0f) <= kEpsilon;
        kind = unit ? kNoScaleTransform : kUniformScaleTransform;
    }
    else
        kind = kNonUniformScaleTransform | (negative ? kOddNegativeScaleTransform : 0);
    localTransformType[slot] = kind;
}

int32_t TransformHierarchy::GetWorldTransformType(int32_t slot) const
{
    int32_t a = localTransformType[slot];
    for (int32_t p = parentIndices[slot]; p != -1; p = parentIndices[p])
    {
        int32_t b = localTransformType[p];
        // Scale classes accumulate by OR while the mirror bit toggles by XOR, so two mirrored
        // levels cancel. The result describes the chain, not the product: scales 2 and 0.5 still
        // give uniform.
        a = ((a | b) & 3) | ((a ^ b) & kOddNegativeScaleTransform);
    }
    // A chain mixing both classes has both bits set; non-uniform wins.
    if (a & kNonUniformScaleTransform)
        a &= ~kUniformScaleTransform;
    return a;
}

// Repeated calls return the same id until ReleaseTransformId is called for the slot.
int32_t TransformHierarchy::GetOrCreateTransformId(int32_t slot)
{
    if (allocatedId[slot] != -1)
        return allocatedId[slot];
    dynamic_array<int32_t>& released = ReleasedTransformIds();
    int32_t id;
    if (!released.empty())
    {
        id = released.back();
        released.pop_back();
    }
    else
        id = s_TransformIdCounter++;
    allocatedId[slot] = id;
    return id;
}

void TransformHierarchy::ReleaseTransformId(int32_t slot)
{
    if (allocatedId[slot] == -1)
        return;
    ReleasedTransformIds().push_back(allocatedId[slot]);
    // Resetting to -1 makes a second release do nothing, so an id cannot enter the pool twice.
    allocatedId[slot] = -1;
}

void TransformHierarchy::SetWantsChangedMessage(int32_t slot, bool wants)
{
    // Slot 37 is bit 5 of word 1.
    uint32_t bit = 1u << (slot & 31);
    if (wants)
        wantsChangedMessage[slot >> 5] |= bit;
    else
        wantsChangedMessage[slot >> 5] &= ~bit;
}

// Systems without interest in a slot get no bit there. The count ends the loop, because the next
// links run on past the subtree into the rest of the tree. Call QueueHierarchy afterwards so the
// dispatch finds the block.
void TransformHierarchy::SetSubtreeChanged(int32_t slot, uint64_t mask)
{
    int32_t s = slot;
    for (int32_t k = deepChildCount[slot]; k > 0; --k)
    {
        uint64_t bits = mask & interestBits[s];
        changedBits[s] |= bits;
        combinedChangedMask |= bits;
        s = nextIndices[s];
    }
}

void TransformHierarchy::SetHierarchySystemInterested(uint32_t index, int32_t system, bool interested)
{
    // System numbers outside 0 to 30 are ignored without an error; index is not checked.
    if (system < 0 || system > 30)
        return;
    if (interested)
        hierarchySystemInterest[index] |= 1u << system;
    else
        hierarchySystemInterest[index] &= ~(1u << system);
}

bool TransformHierarchy::IsHierarchySystemInterested(uint32_t index, int32_t system) const
{
    // The range test comes first because shifting by a negative amount or by 32 and more is
    // undefined.
    return system >= 0 && system <= 30 && (hierarchySystemInterest[index] >> system) & 1u;
}

// Keeps signs: (2, 0, -4) gives (0.5, 0, -0.25). The cut-off keeps infinities out of the inverse
// transforms that multiply by the result.
Vector3f SafeReciprocalScale(const Vector3f& s)
{
    auto reciprocal = [](float v) { return std::fabs(v) < 1e-9f ? 0.0f : 1.0f / v; };
    return Vector3f(reciprocal(s.x), reciprocal(s.y), reciprocal(s.z));
}
