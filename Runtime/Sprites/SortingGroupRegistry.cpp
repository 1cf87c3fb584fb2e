/*
 * Keeps the enabled sorting groups in a dense array, where a group's index is its slot, and
 * threads the dirty ones through link pointers stored in the groups themselves. The frame update
 * walks that dirty list, takes the visited groups off it and then writes the root records at the
 * same indices as the groups. Culling copies those records as raw bytes into its shared data, and
 * the lookup answers the render loops from that copy. Culling therefore sees a group's new
 * position or key only after an update has run.
 */
#include "Runtime/Sprites/SortingGroupRegistry.h"

#include <cstring>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/SortingGroups.h"
#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"
#include "Runtime/Sprites/SortingGroup.h"

namespace
{

SortingGroupRegistry* s_Registry = nullptr;

// Reads the cull's copy of the root records, so the render loop never sees the registry change
// under it.
class RootRecordLookup final : public SortingGroupLookup
{
public:
    bool LookUp(const CullResultsSharedData& shared, uint32_t groupIndex, Vector3f& centre, uint32_t& sortingKey) const override
    {
        // The shared buffer holds bytes, so its size is divided by the record size: three records'
        // worth of bytes admit indices 0 to 2. A larger index fails and leaves both outputs
        // untouched.
        const size_t count = shared.sortingGroupRecords.size() / sizeof(SortingGroupRootRecord);
        if (groupIndex >= count)
            return false;
        SortingGroupRootRecord record;
        std::memcpy(&record, shared.sortingGroupRecords.data() + size_t(groupIndex) * sizeof(SortingGroupRootRecord), sizeof(record));
        centre = record.position;
        sortingKey = record.sortingKey;
        return true;
    }
};
const RootRecordLookup s_RootRecordLookup;
}

SortingGroupRegistry::SortingGroupRegistry() : m_Groups(kMemRenderer), m_RootRecords(kMemRenderer) {}

SortingGroupRegistry::~SortingGroupRegistry()
{
    // Unqueue moves the head on, which ends the loop, and leaves the groups without links into a
    // list that is about to disappear.
    while (m_DirtyHead != nullptr)
        Unqueue(*m_DirtyHead);
    for (SortingGroup* group : m_Groups)
        group->SetManagerIndex(kNoSortingGroup);
}

void SortingGroupRegistry::Add(SortingGroup& group)
{
    group.SetManagerIndex(uint32_t(m_Groups.size()));
    m_Groups.push_back(&group);
}

void SortingGroupRegistry::Remove(SortingGroup& group)
{
    const uint32_t index = group.GetManagerIndex();
    if (index == kNoSortingGroup || index >= m_Groups.size())
        return;
    // Removal swaps with the last slot to keep the array dense: taking index 1 out of A, B, C, D
    // gives A, D, C. Only D then needs a new index.
    SortingGroup* moved = m_Groups.back();
    m_Groups[index] = moved;
    m_Groups.pop_back();
    group.SetManagerIndex(kNoSortingGroup);
    if (moved != &group)
    {
        moved->SetManagerIndex(index);
        // Its renderers still carry the old index.
        if (moved->IsActive())
            moved->SetDirty(true);
    }
}

bool SortingGroupRegistry::IsQueued(const SortingGroup& group) const
{
    // The first queued group has no previous link, so it is recognised by comparing it with the
    // head.
    return group.m_DirtyPrevious != nullptr || m_DirtyHead == &group;
}

void SortingGroupRegistry::QueueDirty(SortingGroup& group)
{
    const uint32_t index = group.GetManagerIndex();
    // The slot must hold this very group, so a stale index is refused as well as one out of range.
    if (index >= m_Groups.size() || m_Groups[index] != &group || m_DirtyHead == &group)
        return;
    Unqueue(group);
    group.m_DirtyNext = m_DirtyHead;
    if (m_DirtyHead != nullptr)
        m_DirtyHead->m_DirtyPrevious = &group;
    m_DirtyHead = &group;
}

void SortingGroupRegistry::Unqueue(SortingGroup& group)
{
    if (!IsQueued(group))
        return;
    if (group.m_DirtyPrevious != nullptr)
        group.m_DirtyPrevious->m_DirtyNext = group.m_DirtyNext;
    else
        m_DirtyHead = group.m_DirtyNext;
    if (group.m_DirtyNext != nullptr)
        group.m_DirtyNext->m_DirtyPrevious = group.m_DirtyPrevious;
    group.m_DirtyNext = nullptr;
    group.m_DirtyPrevious = nullptr;
}

void SortingGroupRegistry::Update()
{
    if (m_Groups.empty())
        return;
    for (SortingGroup* group = m_DirtyHead; group != nullptr;)
    {
        // Unqueue clears the group's links, so the successor is read beforehand.
        SortingGroup* next = group->m_DirtyNext;
        group->Update();
        Unqueue(*group);
        group = next;
    }
    // Records of nested groups are never read; new ones start zeroed rather than undefined.
    m_RootRecords.resize_initialized(m_Groups.size(), SortingGroupRootRecord{});
    for (size_t i = 0; i < m_Groups.size(); ++i)
    {
        SortingGroup& group = *m_Groups[i];
        if (group.GetEnclosingIndex() != kNoSortingGroup)
            continue;
        Transform* transform = group.GetGameObject().QueryTransform();
        m_RootRecords[i] = SortingGroupRootRecord{transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0), Vector3f(1, 1, 1),
                                                  group.GetSortingKey()};
    }
}

void SortingGroupRegistry::GetRootRecords(dynamic_array<SortingGroupRootRecord>& out) const
{
    out.assign(m_RootRecords.begin(), m_RootRecords.end());
}

SortingGroupRegistry* GetSortingGroupRegistry()
{
    return s_Registry;
}

void CreateSortingGroupRegistry()
{
    s_Registry = TOVAN_NEW_ALIGNED(SortingGroupRegistry, kMemRenderer, 16)();
}

void DestroySortingGroupRegistry()
{
    TOVAN_DELETE(s_Registry, kMemRenderer);
    s_Registry = nullptr;
}

void UpdateSortingGroups()
{
    if (s_Registry != nullptr)
        s_Registry->Update();
}

void CopySortingGroupRootRecords(CullResultsSharedData& shared)
{
    if (s_Registry == nullptr)
    {
        // An empty buffer makes every lookup fail its range check, so records from an earlier cull
        // are not used.
        shared.sortingGroupRecords.clear();
        return;
    }
    const dynamic_array<SortingGroupRootRecord>& records = s_Registry->GetRootRecords();
    // The size is in bytes, and the copy below overwrites all of them, so no initial value is
    // needed.
    shared.sortingGroupRecords.resize_uninitialized(records.size() * sizeof(SortingGroupRootRecord));
    if (!records.empty())
        std::memcpy(shared.sortingGroupRecords.data(), records.data(), records.size() * sizeof(SortingGroupRootRecord));
}

void InstallSortingGroupLookup()
{
    SetSortingGroupLookup(&s_RootRecordLookup);
}

void RemoveSortingGroupLookup()
{
    SetSortingGroupLookup(nullptr);
}
