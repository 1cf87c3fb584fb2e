/*
 * Keeps a table of callbacks, one for each registered system, and hands a system the transform
 * slots it watches when the structure of a tree changes. The two public dispatch calls differ in
 * the walk they pass on: up the parent links, or through the subtree in depth-first order. Both
 * measure the walk first, so that the shared template can choose a large enough buffer before
 * filling it. A non-zero kind mask marks a table entry as taken.
 */
#include "Runtime/Objects/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"

namespace
{
TransformHierarchyChangeDispatch* s_HierarchyDispatch = nullptr;

// Fewer entries than this stay on the stack.
const uint32_t kStackEntries = 125;
}

TransformHierarchyChangeDispatch& TransformHierarchyChangeDispatch::Get()
{
    if (s_HierarchyDispatch == nullptr)
        s_HierarchyDispatch = TOVAN_NEW(TransformHierarchyChangeDispatch, kMemTransform)();
    return *s_HierarchyDispatch;
}

void TransformHierarchyChangeDispatch::DestroyInstance()
{
    TOVAN_DELETE(s_HierarchyDispatch, kMemTransform);
    s_HierarchyDispatch = nullptr;
}

// Takes the lowest free entry, so a handle that was given back is used again. kindMask must not be
// 0, because 0 is what marks an entry as free.
int32_t TransformHierarchyChangeDispatch::RegisterSystem(int32_t kindMask, Callback callback)
{
    for (int32_t i = 0; i < kMaxSystems; ++i)
    {
        if (m_Entries[i].kindMask != 0)
            continue;
        m_Entries[i] = Entry{kindMask, callback};
        m_UsedMask |= 1u << i;
        return i;
    }
    ErrorString("TransformHierarchyChangeDispatch only supports up to 31 systems");
    return -1;
}

void TransformHierarchyChangeDispatch::UnregisterSystem(int32_t& handle)
{
    if (handle >= 0 && handle < kMaxSystems)
    {
        m_UsedMask &= ~(1u << handle);
        m_Entries[handle] = Entry{0, nullptr};
    }
    handle = -1;
}

bool TransformHierarchyChangeDispatch::IsRegistered(int32_t index) const
{
    return index >= 0 && index < kMaxSystems && m_Entries[index].kindMask != 0;
}

template<class Walk>
void TransformHierarchyChangeDispatch::Dispatch(TransformHierarchy* hierarchy, uint32_t slotCount, int32_t kindMask, Walk walk) const
{
    // Room for 124 slots: a walk of 124 stays here, one of 125 takes the heap buffer.
    TransformAccess stackBuffer[kStackEntries - 1];
    dynamic_array<TransformAccess> heapBuffer(kMemTempAlloc);
    TransformAccess* buffer = stackBuffer;
    if (slotCount >= kStackEntries)
    {
        heapBuffer.resize_uninitialized(slotCount);
        buffer = heapBuffer.data();
    }
    for (int32_t i = 0; i < kMaxSystems; ++i)
    {
        const Entry& entry = m_Entries[i];
        if ((entry.kindMask & kindMask) == 0)
            continue;
        uint32_t count = 0;
        // The walk runs afresh for each system and overwrites the buffer, so a callback must not
        // keep the pointer and must leave the block's links as they are for the next system's
        // walk.
        walk([&](int32_t slot) {
            if ((hierarchy->hierarchySystemInterest[slot] >> i) & 1u)
                buffer[count++] = TransformAccess{hierarchy, uint32_t(slot)};
        });
        if (count != 0 && entry.callback != nullptr)
            entry.callback(buffer, count);
    }
}

void TransformHierarchyChangeDispatch::DispatchSelfAndParents(TransformHierarchy* hierarchy, int32_t index, int32_t kindMask) const
{
    if (hierarchy == nullptr || index < 0 || m_UsedMask == 0)
        return;
    uint32_t chain = 0;
    for (int32_t s = index; s != -1; s = hierarchy->parentIndices[s])
        ++chain;
    Dispatch(hierarchy, chain, kindMask, [&](auto&& visit) {
        for (int32_t s = index; s != -1; s = hierarchy->parentIndices[s])
            visit(s);
    });
}

void TransformHierarchyChangeDispatch::DispatchSelfAndAllChildren(TransformHierarchy* hierarchy, uint32_t index, int32_t kindMask) const
{
    if (hierarchy == nullptr || m_UsedMask == 0)
        return;
    // The count includes the slot itself, so a leaf gives one visit.
    uint32_t count = uint32_t(hierarchy->deepChildCount[index]);
    Dispatch(hierarchy, count, kindMask, [&](auto&& visit) {
        int32_t s = int32_t(index);
        for (uint32_t k = 0; k < count; ++k, s = hierarchy->nextIndices[s])
            visit(s);
    });
}
