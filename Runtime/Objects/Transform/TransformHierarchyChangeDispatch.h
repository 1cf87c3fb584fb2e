#pragma once
// Up to 31 systems told at once, by callback, about structural changes of transform trees: slots
// that moved to another block or slot, children that changed, parents that changed, subtrees about
// to be destroyed. Each transform slot keeps which of these systems watch it
// (TransformHierarchy::hierarchySystemInterest); a callback only ever receives watched slots.
// Main thread only.
#include "Runtime/Objects/Transform/TransformAccess.h"

enum TransformHierarchyChangeKind : int32_t
{
    kHierarchyAccessChanged = 0x01,
    kHierarchyChildrenChanged = 0x02,
    kHierarchyParentChanged = 0x04,
    kHierarchyWillDestroy = 0x08,
};

class TransformHierarchyChangeDispatch
{
public:
    static const int32_t kMaxSystems = 31;
    typedef void (*Callback)(const TransformAccess* transforms, uint32_t count);

    static TransformHierarchyChangeDispatch& Get();
    static void DestroyInstance();

    // 0..30, or -1 with an error when all 31 are taken.
    int32_t RegisterSystem(int32_t kindMask, Callback callback);
    void UnregisterSystem(int32_t& handle);
    bool IsRegistered(int32_t index) const;
    // The change kinds the system was registered for; 0 for a free or out-of-range index.
    int32_t GetKindMask(int32_t index) const { return IsRegistered(index) ? m_Entries[index].kindMask : 0; }

    // The slot and its ancestors; nothing for index -1.
    void DispatchSelfAndParents(TransformHierarchy* hierarchy, int32_t index, int32_t kindMask) const;
    // The slot's subtree in depth-first order.
    void DispatchSelfAndAllChildren(TransformHierarchy* hierarchy, uint32_t index, int32_t kindMask) const;

private:
    struct Entry
    {
        int32_t kindMask;
        Callback callback;
    };
    template<class Walk>
    void Dispatch(TransformHierarchy* hierarchy, uint32_t slotCount, int32_t kindMask, Walk walk) const;

    uint32_t m_UsedMask = 0;
    Entry m_Entries[kMaxSystems] = {};
};
