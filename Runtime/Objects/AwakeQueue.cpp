#include "Runtime/Objects/AwakeQueue.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ScriptExecutionOrders.h"
#include "Runtime/Objects/TypeManager.h"
#include <algorithm>

namespace
{
// The records the list choice compares with, looked up by name once per type numbering (a class
// that is not built has no record and matches nothing).
struct AwakeTypes
{
    const RTTI* transform;
    const RTTI* monoBehaviour;
    const RTTI* gameObject;
    const RTTI* terrainData;
    const RTTI* animator;
    const RTTI* rigidbody;
    const RTTI* rigidbody2D;
    const RTTI* compositeCollider2D;
    const RTTI* collider2D;
    const RTTI* canvas;
    const RTTI* sortingGroup;
    const RTTI* grid;
    const RTTI* tilemap;
    const RTTI* component;
    const RTTI* gameManager;
    const RTTI* material;
    const RTTI* shader;
    const RTTI* texture;
};

const RTTI* Find(const char* name) { return FindTypeByName(name, false); }

const AwakeTypes& GetAwakeTypes()
{
    static AwakeTypes types;
    static int32_t resolvedFor = -1;
    int32_t count = GetRuntimeTypeArray().count;
    if (resolvedFor != count)
    {
        types = AwakeTypes{Find("Transform"), Find("MonoBehaviour"), Find("GameObject"), Find("TerrainData"), Find("Animator"),
            Find("Rigidbody"), Find("Rigidbody2D"), Find("CompositeCollider2D"), Find("Collider2D"), Find("Canvas"),
            Find("SortingGroup"), Find("Grid"), Find("Tilemap"), Find("Component"), Find("GameManager"), Find("Material"),
            Find("Shader"), Find("Texture")};
        resolvedFor = count;
    }
    return types;
}

bool Derives(const RTTI* t, const RTTI* base) { return base != nullptr && t->IsDerivedFrom(base); }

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
    for (int i = 1; i < kListCount; ++i)
        m_Lists[i].reserve(n);
}

int AwakeQueue::GetListIndex(const RTTI* t)
{
    int32_t fromTable = GetClassAwakeQueueList(t);
    if (fromTable != kAwakeQueueListByKind)
        return fromTable;
    const AwakeTypes& k = GetAwakeTypes();
    if (Derives(t, k.transform)) return 2;
    if (t == k.monoBehaviour) return 17;
    if (t == k.gameObject) return 1;
    if (t == k.terrainData) return 6;
    if (t == k.animator) return 15;
    if (t == k.rigidbody || t == k.rigidbody2D) return 11;
    if (t == k.compositeCollider2D) return 12;
    if (Derives(t, k.collider2D)) return 13;
    if (t == k.canvas) return 8;
    if (t == k.sortingGroup) return 16;
    if (t == k.grid) return 9;
    if (t == k.tilemap) return 10;
    if (Derives(t, k.component)) return 14;
    if (Derives(t, k.gameManager)) return 0;
    if (t == k.material) return 5;
    if (t == k.shader) return 4;
    if (Derives(t, k.texture)) return 3;
    return 7;
}

void AwakeQueue::Add(Object* object)
{
    const RTTI* type = object->GetCachedType();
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

void AwakeQueue::RegisterItems(const AwakeQueueItem* items, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        Object::CacheTypeAndRegisterInstanceId(items[i].object);
}

void AwakeQueue::RegisterInstanceIds()
{
    LockObjectCreation();
    for (dynamic_array<AwakeQueueItem>& list : m_Lists)
        RegisterItems(list.data(), list.size());
    UnlockObjectCreation();
}

void AwakeQueue::AwakeList(int index, AwakeFromLoadMode mode)
{
    dynamic_array<AwakeQueueItem>& list = m_Lists[index];
    std::sort(list.begin(), list.end(), [](const AwakeQueueItem& a, const AwakeQueueItem& b) { return a.instanceID < b.instanceID; });
    uint32_t previousGuard = 0;
    if (index == 1)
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
    if (index == 1)
        SetDestroyGuardFlags(previousGuard);
}

void AwakeQueue::AwakeAll()
{
    for (int i = 0; i < kListCount; ++i)
        AwakeList(i, kDidLoadFromDisk);
}

void AwakeQueue::AwakeAllInExecutionOrder(AwakeFromLoadMode mode, bool checkConsistency)
{
    if (checkConsistency)
    {
        for (int list = 1; list <= 2; ++list)
            for (size_t i = 0; i < m_Lists[list].size(); ++i)
                if (Object* o = LookUp(m_Lists[list][i].instanceID))
                    o->CheckConsistency();
    }
    for (int index = 0; index < kListCount; ++index)
    {
        dynamic_array<AwakeQueueItem>& list = m_Lists[index];
        if (index == kListCount - 1)
        {
            std::sort(list.begin(), list.end(), [](const AwakeQueueItem& a, const AwakeQueueItem& b) {
                int32_t oa = GetExecutionOrder(a.instanceID, a.type);
                int32_t ob = GetExecutionOrder(b.instanceID, b.type);
                if (oa != ob)
                    return oa < ob;
                return a.instanceID > b.instanceID;
            });
        }
        if (checkConsistency && index != 1 && index != 2)
            for (size_t i = 0; i < list.size(); ++i)
                if (Object* o = LookUp(list[i].instanceID))
                    o->CheckConsistency();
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
