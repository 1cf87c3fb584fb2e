/*
 * Keeps sets of bounding spheres with two state bytes per sphere, the current one and the one last
 * reported, and turns differences between them into events. Enabled groups sit in one shared
 * array, and each stores its own slot there so that it can leave without a search. The spheres
 * stay in the caller's array, pinned through a strong handle. Groups can be deleted at once or
 * queued under a mutex, and the queue is emptied in one go by DestroyQueuedCullingGroups.
 */
#include "Runtime/Camera/Culling/CullingGroup.h"
#include <algorithm>
#include <cstring>
#include <limits>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
dynamic_array<CullingGroup*>& EnabledGroups()
{
    static dynamic_array<CullingGroup*> s_Groups(kMemDynamicArray);
    return s_Groups;
}

// The group whose events are being sent: a handler that disposes it must not free it under the
// dispatch.
const CullingGroup* s_Dispatching = nullptr;

// Filled by the finalizer thread, emptied by the main thread.
Mutex s_QueueMutex;
dynamic_array<CullingGroup*>& QueuedGroups()
{
    static dynamic_array<CullingGroup*> s_Queued(kMemDynamicArray);
    return s_Queued;
}

// Groups the finalizer queued go with the runtime, before the memory manager.
void ReleaseCullingGroupsAtCleanup(void*)
{
    // Before the release, because the destructor of a queued group that is still enabled takes it
    // out of the enabled list, which must still hold it.
    DestroyQueuedCullingGroups();
    CullingGroupList::Release();
}
RegisterRuntimeInitializeAndCleanup s_CullingGroupsCleanup(nullptr, ReleaseCullingGroupsAtCleanup);

// Sizes the array to count, its storage to exactly count when it grows; new bytes are 0.
void ResizeExactly(dynamic_array<uint8_t>& states, uint32_t count)
{
    if (count > states.capacity())
        states.reserve(count);
    states.resize_initialized(count, 0);
}
}

CullingGroup::CullingGroup(void* scriptObject)
{
    // Weak: a strong handle would keep the script's group alive for ever, and its finalizer, which
    // reports a group the script never disposed, could never run.
    if (scriptObject != nullptr)
        m_ScriptObject.Acquire(scriptObject, kGCHandleWeak);
    CullingGroupList::Add(*this);
}

CullingGroup::~CullingGroup()
{
    if (IsEnabled())
        CullingGroupList::Remove(*this);
    m_SphereArray.Release();
    m_ScriptObject.Release();
}

void CullingGroup::SetEnabled(bool enabled)
{
    if (enabled == IsEnabled())
        return;
    if (enabled)
        CullingGroupList::Add(*this);
    else
        CullingGroupList::Remove(*this);
}

// Both arrays change size together. An added sphere starts with 0 in both, so it gives no event
// until its current state changes.
void CullingGroup::ResizeStates(uint32_t count)
{
    ResizeExactly(m_CurrentStates, count);
    ResizeExactly(m_ReportedStates, count);
}

void CullingGroup::SetBoundingSpheres(CullingGroupSphere* spheres, uint32_t length, void* array)
{
    // With an unchanged address the existing pin is kept and only the length is taken over.
    if (spheres != m_Spheres)
    {
        m_Spheres = spheres;
        m_SphereArray.Release();
        // Pinned: the group keeps the address of element 0.
        if (array != nullptr)
            m_SphereArray.AcquireStrong(array);
    }
    m_SphereArrayLength = spheres != nullptr ? length : 0;
    ResizeStates(m_SphereArrayLength);
    // The whole array becomes active again, replacing a smaller count set earlier.
    m_SphereCount = m_SphereArrayLength;
}

void CullingGroup::SetBoundingSphereCount(int32_t count)
{
    if (count < 0 || uint32_t(count) > m_SphereArrayLength)
    {
        WarningString("Bounding sphere count must be less or equal to the bounding sphere array.");
        return;
    }
    // Going from 10 spheres to 4 and back to 10 restarts spheres 4 to 9 with state 0.
    ResizeStates(uint32_t(count));
    m_SphereCount = uint32_t(count);
}

// Fills the hole with the last sphere and its states, so order is not kept: with 5 spheres,
// erasing 1 moves sphere 4 to index 1 and leaves 4. The sphere is moved in the caller's own array.
void CullingGroup::EraseSwapBack(int32_t index)
{
    // The cast turns a negative index into a huge one, so this one test covers both ends.
    if (uint32_t(index) >= m_SphereCount)
    {
        ErrorString("CullingGroup index is out of bounds");
        return;
    }
    const uint32_t last = --m_SphereCount;
    m_CurrentStates[uint32_t(index)] = m_CurrentStates[last];
    m_ReportedStates[uint32_t(index)] = m_ReportedStates[last];
    m_Spheres[uint32_t(index)] = m_Spheres[last];
}

// Stores squared distances, so 10 and 20 become 100 and 400. Equal neighbours are accepted; a
// rejected list leaves the previous distances in place.
void CullingGroup::SetBoundingDistances(const float* distances, int32_t count)
{
    if (distances == nullptr || count <= 0)
    {
        m_Distances.clear();
        m_LastDistanceInfinite = false;
        return;
    }
    if (count > kMaxCullingGroupDistances)
    {
        ErrorStringFormat("CullingGroup only supports a maximum of %i bounding distances.", kMaxCullingGroupDistances);
        return;
    }
    for (int32_t i = 0; i + 1 < count; ++i)
    {
        if (distances[i] > distances[i + 1])
        {
            ErrorString("CullingGroup bounding distances must be sorted in ascending order.");
            return;
        }
    }
    if (uint32_t(count) > m_Distances.capacity())
        m_Distances.reserve(uint32_t(count));
    m_Distances.resize_uninitialized(uint32_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        const float squared = distances[i] * distances[i];
        for (float& lane : m_Distances[uint32_t(i)].lanes)
            lane = squared;
    }
    // Tests the distance before squaring, since a large finite one such as 1e20 also overflows to
    // infinity when squared.
    m_LastDistanceInfinite = distances[count - 1] > std::numeric_limits<float>::max();
}

void CullingGroup::SetReferencePoint(const Vector3f& point)
{
    m_ReferencePoint = point;
    m_ReferenceTransform = 0;
}

Vector3f CullingGroup::GetReferencePosition() const
{
    if (m_ReferenceTransform != 0)
    {
        // Looked up by id at each call, so a transform that no longer resolves falls back to the
        // stored point.
        if (Transform* transform = PPtr<Transform>::FromInstanceID(InstanceID(m_ReferenceTransform)))
            return transform->GetPosition();
    }
    return m_ReferencePoint;
}

int32_t CullingGroup::QueryIndices(bool visible, int32_t band, int32_t options, int32_t* result, int32_t resultLength, int32_t first) const
{
    const bool testVisibility = (options & kCullingGroupQueryIgnoreVisibility) == 0;
    const bool testDistance = (options & kCullingGroupQueryIgnoreDistance) == 0;
    uint64_t end = m_SphereCount;
    // With a buffer, at most resultLength spheres are examined, so writes stay inside it: first 10
    // and length 4 cover spheres 10 to 13. Without one, matches are only counted, up to the last
    // sphere.
    if (result != nullptr)
        end = std::min<uint64_t>(end, uint64_t(first) + uint64_t(resultLength > 0 ? resultLength : 0));
    int32_t found = 0;
    for (uint64_t i = uint64_t(first); i < end; ++i)
    {
        const uint8_t state = m_CurrentStates[size_t(i)];
        if (testVisibility && ((state & kCullingGroupVisibleBit) != 0) != visible)
            continue;
        if (testDistance && int32_t(state & kCullingGroupBandMask) != band)
            continue;
        if (result != nullptr)
            result[found] = int32_t(i);
        ++found;
    }
    return found;
}

void CullingGroup::DispatchEvents(CullingGroupEventSender send)
{
    const CullingGroup* outer = s_Dispatching;
    s_Dispatching = this;
    // A pass makes at most one event per sphere, so this room serves both passes in turn.
    const uint32_t capacity = m_SphereCount;
    CullingGroupEvent* events = capacity != 0 ? static_cast<CullingGroupEvent*>(TOVAN_MALLOC(kMemTempAlloc, size_t(capacity) * sizeof(CullingGroupEvent))) : nullptr;
    // First the spheres that are visible with a changed state, then every other change.
    for (int pass = 0; pass < 2; ++pass)
    {
        int32_t count = 0;
        // A handler may have changed the spheres: never past the states or the events' room.
        const uint32_t spheres = std::min(std::min(m_SphereCount, capacity), uint32_t(m_CurrentStates.size()));
        for (uint32_t i = 0; i < spheres; ++i)
        {
            const uint8_t current = m_CurrentStates[i];
            if (current == m_ReportedStates[i] || (pass == 0 && (current & kCullingGroupVisibleBit) == 0))
                continue;
            events[count++] = CullingGroupEvent{int32_t(i), m_ReportedStates[i], current, {0, 0}};
            // Marked as reported before the handler runs, so the second pass does not send the
            // same change again.
            m_ReportedStates[i] = current;
        }
        // Called even when the pass found nothing, with count 0, and with null events if the group
        // had no spheres.
        if (send != nullptr)
            send(*this, events, count);
        // Disposed by its handler: the second call would reach a script object let go of.
        if (!IsEnabled())
            break;
    }
    if (events != nullptr)
        TOVAN_FREE(kMemTempAlloc, events);
    // Puts back the previous value, so a dispatch nested in a handler leaves the interrupted group
    // marked.
    s_Dispatching = outer;
}

size_t CullingGroupList::GetCount() { return EnabledGroups().size(); }
CullingGroup* CullingGroupList::Get(size_t index) { return EnabledGroups()[index]; }

// The group must not be in the list already: a second entry would overwrite the stored slot, and
// Remove would clear only one.
void CullingGroupList::Add(CullingGroup& group)
{
    group.m_ListIndex = int32_t(EnabledGroups().size());
    EnabledGroups().push_back(&group);
}

// The group must be in the list. The last group takes the freed slot, so removing A from A, B, C
// gives C, B, and a walk by index can miss the moved one.
void CullingGroupList::Remove(CullingGroup& group)
{
    dynamic_array<CullingGroup*>& groups = EnabledGroups();
    const size_t index = size_t(group.m_ListIndex);
    CullingGroup* last = groups.back();
    groups[index] = last;
    last->m_ListIndex = int32_t(index);
    groups.pop_back();
    // Written last: when the group is itself the last entry, the lines above have just stored its
    // old slot again.
    group.m_ListIndex = -1;
}

bool CullingGroupList::Contains(const CullingGroup& group)
{
    for (const CullingGroup* entry : EnabledGroups())
    {
        if (entry == &group)
            return true;
    }
    return false;
}

// Frees the arrays' storage, not the groups they point to.
void CullingGroupList::Release()
{
    EnabledGroups().clear_dealloc();
    QueuedGroups().clear_dealloc();
}

void DestroyCullingGroup(CullingGroup* group)
{
    if (group == s_Dispatching)
    {
        // Disabling makes DispatchEvents stop after the current pass; the object itself lives on
        // in the queue.
        group->SetEnabled(false);
        QueueCullingGroupForDestruction(group);
        return;
    }
    TOVAN_DELETE(group, kMemCulling);
}

// Leaves the group enabled, because the enabled list has no lock; the destructor removes it later.
void QueueCullingGroupForDestruction(CullingGroup* group)
{
    s_QueueMutex.Lock();
    QueuedGroups().push_back(group);
    s_QueueMutex.Unlock();
}

// Must not run inside a handler: the queue may hold the group being dispatched, which is still
// read after the handler returns.
void DestroyQueuedCullingGroups()
{
    dynamic_array<CullingGroup*> queued(kMemTempAlloc);
    s_QueueMutex.Lock();
    // Taking the whole queue by swap keeps the lock short and runs the destructors outside it.
    queued.swap(QueuedGroups());
    s_QueueMutex.Unlock();
    for (CullingGroup* group : queued)
        TOVAN_DELETE(group, kMemCulling);
}
