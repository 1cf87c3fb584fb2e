#pragma once
// The enabled sorting groups, their dirty list and one root record per group for the render
// loops. One global instance between CreateSortingGroupRegistry and DestroySortingGroupRegistry;
// the library's wiring row fills the player-loop slot that runs UpdateSortingGroups. Main thread.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3f.h"

class SortingGroup;
struct CullResultsSharedData;

// What the render loop sorts a group's members by; only outermost groups' records are written.
struct SortingGroupRootRecord
{
    Vector3f position;
    Vector3f extents;
    uint32_t sortingKey;
};

class SortingGroupRegistry
{
public:
    SortingGroupRegistry();
    ~SortingGroupRegistry();

    // The group's index becomes the current count.
    void Add(SortingGroup& group);
    // The last group takes the freed index (and is rebuilt, its renderers holding the old one).
    void Remove(SortingGroup& group);
    // To the front of the dirty list; nothing for an unregistered group or one already first.
    void QueueDirty(SortingGroup& group);
    void Unqueue(SortingGroup& group);
    bool IsQueued(const SortingGroup& group) const;

    // Rebuilds the dirty groups, then writes the outermost groups' root records.
    void Update();

    size_t GetGroupCount() const { return m_Groups.size(); }
    SortingGroup* GetGroup(size_t index) const { return m_Groups[index]; }
    const dynamic_array<SortingGroupRootRecord>& GetRootRecords() const { return m_RootRecords; }
    void GetRootRecords(dynamic_array<SortingGroupRootRecord>& out) const;

private:
    dynamic_array<SortingGroup*> m_Groups;
    dynamic_array<SortingGroupRootRecord> m_RootRecords;
    SortingGroup* m_DirtyHead = nullptr;
};

// Null outside the registry's lifetime.
SortingGroupRegistry* GetSortingGroupRegistry();
void CreateSortingGroupRegistry();
void DestroySortingGroupRegistry();
// The player loop's rendering-stage step.
void UpdateSortingGroups();
// Rendering stage: after skinning preparation, before the audio work that needs the device.
const int32_t kSortingGroupsPlayerLoopSlot = 91;

// The culling step's copy of the root records into the cull's shared data, and the render loops'
// lookup that reads that copy.
void CopySortingGroupRootRecords(CullResultsSharedData& shared);
void InstallSortingGroupLookup();
void RemoveSortingGroupLookup();
