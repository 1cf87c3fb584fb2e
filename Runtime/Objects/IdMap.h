#pragma once
// Instance ids and the global id-to-object map, guarded for changes by the object mutex.
#include <cstddef>
#include <cstdint>
#include "Runtime/Objects/ObjectDefines.h"
#include "Runtime/Transfer/PersistentManagerHooks.h"

class Object;
class InstanceIdMap;

// Next run-time id: -12, -14, ... (atomic, no lock).
InstanceID AllocateInstanceId();

void LockObjectCreation();
void UnlockObjectCreation();

// The caller holds the object mutex. A second object under an id already mapped is refused with
// an error (false); the first stays mapped, and the refused object is the caller's to free.
bool RegisterObjectInstanceId(Object* object);
bool RegisterObjectInstanceIdWithLock(Object* object);
// Erases the object's entry only when it maps to this object; the caller holds the mutex.
void UnregisterObjectInstanceId(Object* object);

// Lookup without lock (no load).
Object* FindObjectInIdMap(InstanceID id);
// FindObjectInIdMap for `count` ids at once, into `objects` (all null without a map).
void FindObjectsInIdMap(const InstanceID* ids, size_t count, Object** objects);
// Lookup without lock; on a miss of a positive id, asks the persistent manager to load it.
Object* ReadObjectFromPersistentManager(InstanceID id);
inline Object* DereferenceInstanceID(InstanceID id)
{
    if (id == kInstanceIDNone)
        return nullptr;
    Object* o = FindObjectInIdMap(id);
    return o != nullptr ? o : ReadObjectFromPersistentManager(id);
}
Object* InstanceIDToObjectForTransfer(InstanceID id, bool threadedRead);
Object* InstanceIDToObjectThreadSafe(InstanceID id, bool threadSafe);
bool IsInstanceIDAvailable(InstanceID id);
// Sets to 0 every id the map holds; the caller holds the mutex.
void ZeroRegisteredInstanceIDs(InstanceID* ids, int32_t count);


void CreateIdMap();
void DestroyIdMap();
// Whether the object model's initialiser made the map (and clean-up has not freed it yet).
bool IdMapExists();
InstanceIdMap& GetIdMap();
// The frame point of the map: frees the tables it replaced while growing once no lookup can
// still read them. Lookups on other threads may run meanwhile.
void IdMapFrameMaintenance();
