/*
 * Hands out run-time ids and ties ids to live objects through one global map. CreateIdMap must run
 * before any registration; lookups and unregistering also work without a map and then find
 * nothing. Changes to the map are serialised by the object mutex, which some functions take and
 * others expect to be held. Lookups that miss may go on to the persistent manager's hooks, each of
 * which is optional.
 */
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/InstanceIdMap.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectModelHooks.h"
#include <atomic>

static Mutex s_ObjectMutex;
static std::atomic<int64_t> s_InstanceIdCounter{-10};
static InstanceIdMap* s_IdMap = nullptr;
// A power of two, which the map takes unrounded; it rebuilds once 98,304 slots (three quarters)
// are used, erased ones included.
static const size_t kInitialIdMapBuckets = 131072;

InstanceID AllocateInstanceId()
{
    // fetch_sub returns the value before the subtraction, so 2 is taken off again: the first call
    // reads -10 and yields -12. Ids stay even and negative, clear of the map's reserved keys 0 and
    // -1.
    return InstanceID(s_InstanceIdCounter.fetch_sub(2) - 2);
}

void LockObjectCreation() { s_ObjectMutex.Lock(); }
void UnlockObjectCreation() { s_ObjectMutex.Unlock(); }

void CreateIdMap()
{
    if (s_IdMap == nullptr)
        s_IdMap = TOVAN_NEW(InstanceIdMap, kMemBaseObject)(kInitialIdMapBuckets);
}

void DestroyIdMap()
{
    TOVAN_DELETE(s_IdMap, kMemBaseObject);
    s_IdMap = nullptr;
}

InstanceIdMap& GetIdMap() { return *s_IdMap; }
bool IdMapExists() { return s_IdMap != nullptr; }

void IdMapFrameMaintenance()
{
    // Retired tables sit in a list that a growing insert also changes, so freeing them needs the
    // same mutex.
    Mutex::AutoLock lock(s_ObjectMutex);
    if (s_IdMap)
        s_IdMap->ReleaseRetiredTables();
}

bool RegisterObjectInstanceId(Object* object)
{
    if (s_IdMap->Insert(object->GetInstanceID(), object))
        return true;
    ErrorStringObjectFormat(object->GetInstanceID(), "An object with instance id %d is already registered; the new one is not.", object->GetInstanceID());
    return false;
}

bool RegisterObjectInstanceIdWithLock(Object* object)
{
    Mutex::AutoLock lock(s_ObjectMutex);
    return RegisterObjectInstanceId(object);
}

void UnregisterObjectInstanceId(Object* object)
{
    if (s_IdMap != nullptr)
        s_IdMap->Erase(object->GetInstanceID(), object);
}

Object* FindObjectInIdMap(InstanceID id)
{
    return s_IdMap != nullptr ? s_IdMap->Find(id) : nullptr;
}

void FindObjectsInIdMap(const InstanceID* ids, size_t count, Object** objects)
{
    if (s_IdMap != nullptr)
    {
        s_IdMap->FindMany(ids, count, objects);
        return;
    }
    for (size_t i = 0; i < count; ++i)
        objects[i] = nullptr;
}

Object* ReadObjectFromPersistentManager(InstanceID id)
{
    // Run-time ids are negative and have nothing to load. The map is not consulted here;
    // DereferenceInstanceID does that first.
    if (id <= 0)
        return nullptr;
    PersistentManagerHooks& hooks = GetPersistentManagerHooks();
    return hooks.readObject ? hooks.readObject(id) : nullptr;
}

Object* InstanceIDToObjectForTransfer(InstanceID id, bool threadedRead)
{
    if (id == kInstanceIDNone)
        return nullptr;
    if (threadedRead)
    {
        PersistentManagerHooks& hooks = GetPersistentManagerHooks();
        // The hook runs without the object mutex. The fallback below only looks in the map and
        // loads nothing.
        if (hooks.preallocateObjectThreaded)
            return hooks.preallocateObjectThreaded(id);
        Mutex::AutoLock lock(s_ObjectMutex);
        return FindObjectInIdMap(id);
    }
    return DereferenceInstanceID(id);
}

Object* InstanceIDToObjectThreadSafe(InstanceID id, bool threadSafe)
{
    if (!threadSafe)
        return DereferenceInstanceID(id);
    if (id == kInstanceIDNone)
        return nullptr;
    // Held until return, so the hook below runs with the object mutex locked.
    Mutex::AutoLock lock(s_ObjectMutex);
    Object* o = FindObjectInIdMap(id);
    if (o != nullptr)
        return o;
    PersistentManagerHooks& hooks = GetPersistentManagerHooks();
    return hooks.findLoadedThreadedObject ? hooks.findLoadedThreadedObject(id) : nullptr;
}

bool IsInstanceIDAvailable(InstanceID id)
{
    if (FindObjectInIdMap(id) != nullptr)
        return true;
    PersistentManagerHooks& hooks = GetPersistentManagerHooks();
    return hooks.isObjectAvailable ? hooks.isObjectAvailable(id) : false;
}

void ZeroRegisteredInstanceIDs(InstanceID* ids, int32_t count)
{
    // Ids the map lacks keep their value: with only -12 mapped, {-12, -14} becomes {0, -14}.
    for (int32_t i = 0; i < count; ++i)
        if (FindObjectInIdMap(ids[i]) != nullptr)
            ids[i] = kInstanceIDNone;
}

Object* Object::ResolveTransferredReference(InstanceID id, const RTTI* type, bool threadedRead)
{
    Object* object = InstanceIDToObjectForTransfer(id, threadedRead);
    // An object of the wrong class reads as a null reference; the object itself is left alone.
    return object != nullptr && object->IsDerivedFrom(type) ? object : nullptr;
}
