/*
 * Holds objects that were read or created together in one list per kind and takes them through
 * registration, repair and awakening. Add files an object under its type's list, and
 * RegisterInstanceIds enters the ids through which the later steps find it: repair and awakening
 * work from the stored id, not from the stored pointer. The lists stay filled after awakening
 * until ClearList or Clear empties them.
 */
#include "Runtime/Objects/AwakeQueue.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ScriptExecutionOrders.h"
#include "Runtime/Objects/Transform.h"
#include <algorithm>

namespace
{
// Falls back to the persistent manager when the id map has no entry, so a lookup can read an
// object in. Callers skip a null result.
Object* LookUp(InstanceID id)
{
    Object* o = FindObjectInIdMap(id);
    return o != nullptr ? o : ReadObjectFromPersistentManager(id);
}
}

void AwakeQueue::Init(MemLabelIdentifier label)
{
    for (dynamic_array<AwakeQueueItem>& list : m_Lists)
    {
        list.clear_dealloc();
        list.set_memory_label(label);
    }
}

void AwakeQueue::Reserve(size_t n)
{
    // Starts at 1: list 0 gets no capacity in advance and grows as items are added.
    for (int i = 1; i < kListCount; ++i)
        m_Lists[i].reserve(n);
}

int AwakeQueue::GetListIndex(const RTTI* t)
{
    return GetClassAwakeQueueList(t);
}

void AwakeQueue::Add(Object* object)
{
    const RTTI* type = object->GetCachedType();
    // The type may not be cached yet, because RegisterInstanceIds does that for objects already in
    // the queue.
    if (type == nullptr)
        type = object->GetType();
    m_Lists[GetListIndex(type)].push_back(AwakeQueueItem{object, object->GetInstanceID(), type});
}

bool AwakeQueue::Contains(const Object* object) const
{
    const RTTI* type = object->GetCachedType();
    if (type == nullptr)
        type = object->GetType();
    for (const AwakeQueueItem& item : m_Lists[GetListIndex(type)])
        if (item.instanceID == object->GetInstanceID())
            return true;
    return false;
}

void AwakeQueue::RegisterInstanceIds()
{
    // Nothing else owns a refused object: kept, it would never be freed, and its entry would
    // awaken the object that holds its id a second time.
    LockObjectCreation();
    for (dynamic_array<AwakeQueueItem>& list : m_Lists)
    {
        // Compacts the list in place while keeping its order. With items A, B, C and B refused, C
        // moves to index 1, kept ends at 2 and the resize drops the stale tail.
        size_t kept = 0;
        for (size_t i = 0; i < list.size(); ++i)
        {
            if (Object::CacheTypeAndRegisterInstanceId(list[i].object))
                list[kept++] = list[i];
            else
                DestroyObjectWithoutLock(list[i].object);
        }
        list.resize_uninitialized(kept);
    }
    UnlockObjectCreation();
}

void AwakeQueue::AwakeList(int index, AwakeFromLoadMode mode)
{
    dynamic_array<AwakeQueueItem>& list = m_Lists[index];
    std::sort(list.begin(), list.end(), [](const AwakeQueueItem& a, const AwakeQueueItem& b) { return a.instanceID < b.instanceID; });
    uint32_t previousGuard = 0;
    // The guard covers the game object list only; the previous flags are put back afterwards, so
    // nested calls restore what they found.
    if (index == kAwakeQueueGameObjects)
        previousGuard = SetDestroyGuardFlags(kDestroyGuardAwakeFromLoad);
    // Items are looked up again by id: an object destroyed by an earlier awake is skipped.
    for (size_t i = 0; i < list.size(); ++i)
    {
        InstanceID id = list[i].instanceID;
        if (id == kInstanceIDNone)
            continue;
        if (Object* o = LookUp(id))
            o->AwakeFromLoad(mode);
    }
    if (index == kAwakeQueueGameObjects)
        SetDestroyGuardFlags(previousGuard);
}

void AwakeQueue::AwakeAll()
{
    for (int i = 0; i < kListCount; ++i)
        AwakeList(i, kDidLoadFromDisk);
}

void AwakeQueue::CheckConsistencyOfList(int list)
{
    // Looked up by id: a repair may destroy objects further down the queue (a merged transform).
    for (size_t i = 0; i < m_Lists[list].size(); ++i)
        if (Object* o = LookUp(m_Lists[list][i].instanceID))
            o->CheckConsistency();
}

void AwakeQueue::CheckConsistencyInKindOrder()
{
    CheckConsistencyOfList(kAwakeQueueGameObjects);
    {
        // The inner block ends the pass as soon as the transforms are checked, before the
        // remaining kinds are.
        Transform::LoopScanPass pass;
        CheckConsistencyOfList(kAwakeQueueTransforms);
    }
    for (int list = 0; list < kListCount; ++list)
        if (list != kAwakeQueueGameObjects && list != kAwakeQueueTransforms)
            CheckConsistencyOfList(list);
}

void AwakeQueue::AwakeAllInExecutionOrder(AwakeFromLoadMode mode, bool checkConsistency)
{
    // Only game objects and transforms are repaired up front. Each other list is repaired just
    // before its own awakening, when the lists before it are already awake, unlike in
    // CheckConsistencyInKindOrder.
    if (checkConsistency)
    {
        CheckConsistencyOfList(kAwakeQueueGameObjects);
        Transform::LoopScanPass pass;
        CheckConsistencyOfList(kAwakeQueueTransforms);
    }
    for (int index = 0; index < kListCount; ++index)
    {
        dynamic_array<AwakeQueueItem>& list = m_Lists[index];
        if (index == kAwakeQueueScripts)
        {
            // Lower execution orders come first, and equal orders run from the higher id to the
            // lower. Scripts with (order, id) of (0, 10), (0, 12) and (-5, 20) awaken as 20, 12,
            // 10.
            std::sort(list.begin(), list.end(), [](const AwakeQueueItem& a, const AwakeQueueItem& b) {
                int32_t oa = GetExecutionOrder(a.instanceID, a.type);
                int32_t ob = GetExecutionOrder(b.instanceID, b.type);
                if (oa != ob)
                    return oa < ob;
                return a.instanceID > b.instanceID;
            });
        }
        if (checkConsistency && index != kAwakeQueueGameObjects && index != kAwakeQueueTransforms)
            CheckConsistencyOfList(index);
        // The size is read again on each turn and the item is fetched by index, so items added to
        // this list by an awakening object are reached too.
        for (size_t i = 0; i < list.size(); ++i)
        {
            InstanceID id = list[i].instanceID;
            if (id == kInstanceIDNone)
                continue;
            if (Object* o = LookUp(id))
                o->AwakeFromLoad(mode);
        }
    }
}

void AwakeQueue::CollectInstanceIds(dynamic_array<InstanceID>& ids) const
{
    for (const dynamic_array<AwakeQueueItem>& list : m_Lists)
        for (const AwakeQueueItem& item : list)
            ids.push_back(item.instanceID);
}

void AwakeQueue::ClearList(int list)
{
    m_Lists[list].clear_dealloc();
}

void AwakeQueue::Clear()
{
    for (int i = 0; i < kListCount; ++i)
        ClearList(i);
}
