/*
 * Counts how many AssetReference values point at an object and reports those objects as roots when
 * unused assets are collected. Constructing, copying, assigning and destroying a reference adjusts
 * the count for its instance ID in one shared storage, an open-addressing hash table. The storage
 * exists between runtime initialization and cleanup and registers itself with the collection
 * callback, which passes each counted ID to a hook. References outside that span keep their ID but
 * count nothing.
 */
#include "Runtime/Objects/AssetReference.h"
#include <new>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Object.h"

namespace
{
// Null before initialization and after cleanup; AddToStorage and ReleaseFromStorage test it on
// each call.
AssetReferenceStorage* s_AssetReferenceStorage = nullptr;
struct AssetReferenceHooks
{
    MarkObjectReachableFunction markObjectReachable;
};
AssetReferenceHooks s_AssetReferenceHooks = {};
const HookSlotName kAssetReferenceHooksSlots[] = {
    HOOK_SLOT(AssetReferenceHooks, markObjectReachable)
};
RegisterHookTable s_AssetReferenceHooksRegistration("AssetReferenceHooks", s_AssetReferenceHooks, kAssetReferenceHooksSlots);

// The shared one-slot array of a storage that never inserted: lookups meet a never-used slot.
AssetReferenceStorage::Slot s_EmptySlots[1] = {{AssetReferenceStorage::kNeverUsed, 0, 0}};

// Masks and positions advance in fours, one step of 4 per slot, so capacity is mask / 4 + 1: 252
// gives 64 slots and the next mask, 508, gives 128.
const uint32_t kFirstMask = 252; // 64 slots

// Robert Jenkins' 32-bit integer mix.
uint32_t HashInstanceID(InstanceID id)
{
    uint32_t a = uint32_t(id);
    a = (a + 0x7ed55d16u) + (a << 12);
    a = (a ^ 0xc761c23cu) ^ (a >> 19);
    a = (a + 0x165667b1u) + (a << 5);
    a = (a + 0xd3a2646cu) ^ (a << 9);
    a = (a + 0xfd7046c5u) + (a << 3);
    a = (a ^ 0xb55a4f09u) ^ (a >> 16);
    // Clearing the low two bits makes a masked hash a valid slot position. Different IDs can then
    // share a hash, so Find compares the key too.
    return a & ~3u;
}

// One comparison excludes both markers, which requires kDeleted and kNeverUsed to lie above every
// real hash.
bool IsLive(const AssetReferenceStorage::Slot& slot)
{
    return slot.hash < AssetReferenceStorage::kDeleted;
}

void CreateStorageAtInitialize(void*) { CreateAssetReferenceStorage(); }
void DestroyStorageAtCleanup(void*) { DestroyAssetReferenceStorage(); }
RegisterRuntimeInitializeAndCleanup s_AssetReferenceStorageRegistration(CreateStorageAtInitialize, DestroyStorageAtCleanup, 0);
}

// An allowance of 0 makes the first insertion call Grow, so the shared empty slot is read but not
// written.
AssetReferenceStorage::AssetReferenceStorage()
    : m_Entries(s_EmptySlots), m_Mask(0), m_Count(0), m_InsertionAllowance(0)
{
}

AssetReferenceStorage::~AssetReferenceStorage()
{
    if (m_Entries != s_EmptySlots)
        TOVAN_FREE(kMemAssetReference, m_Entries);
}

// Triangular probing: positions 1, 3, 6, 10 ... slots after the start. Deleted slots are stepped
// over; a never-used slot ends the chain.
AssetReferenceStorage::Slot* AssetReferenceStorage::Find(InstanceID id, uint32_t hash) const
{
    // The loop ends because the insertion allowance keeps some slots never used, and triangular
    // steps over a power-of-two table reach each slot.
    uint32_t position = hash & m_Mask;
    for (uint32_t step = 4;; step += 4)
    {
        Slot* slot = SlotAt(position);
        if (slot->hash == hash && slot->key == id)
            return slot;
        if (slot->hash == kNeverUsed)
            return nullptr;
        position = (position + step) & m_Mask;
    }
}

int32_t AssetReferenceStorage::GetReferenceCount(InstanceID id) const
{
    const Slot* slot = Find(id, HashInstanceID(id));
    return slot != nullptr ? slot->count : 0;
}

void AssetReferenceStorage::AddReference(InstanceID id)
{
    const uint32_t hash = HashInstanceID(id);
    if (Slot* found = Find(id, hash))
    {
        ++found->count;
        return;
    }
    if (m_InsertionAllowance == 0)
        Grow();

    // Grow may have replaced the table, so the chain is walked again from its start. The new entry
    // takes the first deleted slot on the way, or else the never-used slot at the end.
    Slot* firstDeleted = nullptr;
    uint32_t position = hash & m_Mask;
    for (uint32_t step = 4;; step += 4)
    {
        Slot* slot = SlotAt(position);
        if (slot->hash == kNeverUsed)
        {
            if (firstDeleted == nullptr)
            {
                firstDeleted = slot;
                // Only taking a never-used slot costs allowance; a reused deleted slot was already
                // paid for.
                --m_InsertionAllowance;
            }
            break;
        }
        if (slot->hash == kDeleted && firstDeleted == nullptr)
            firstDeleted = slot;
        position = (position + step) & m_Mask;
    }
    *firstDeleted = Slot{hash, id, 1};
    ++m_Count;
}

void AssetReferenceStorage::Release(InstanceID id)
{
    Slot* slot = Find(id, HashInstanceID(id));
    if (slot == nullptr)
        return;
    if (--slot->count == 0)
    {
        // Marked deleted and not never-used, because a never-used slot would end the chains that
        // pass through here and hide the IDs behind it. The allowance is not given back until the
        // next Grow.
        slot->hash = kDeleted;
        --m_Count;
    }
}

void AssetReferenceStorage::Grow()
{
    const uint32_t newMask = m_Mask == 0 ? kFirstMask : m_Mask * 2 + 4;
    const uint32_t capacity = newMask / 4 + 1;
    Slot* newEntries = static_cast<Slot*>(TOVAN_MALLOC_ALIGNED(kMemAssetReference, capacity * sizeof(Slot), 4));
    // Setting the hash is enough, as key and count are not read while a slot is marked never used.
    for (uint32_t i = 0; i < capacity; ++i)
        newEntries[i].hash = kNeverUsed;

    Slot* oldEntries = m_Entries;
    // Taken while m_Mask still describes the old table.
    const uint32_t oldCapacity = GetCapacity();
    m_Entries = newEntries;
    m_Mask = newMask;
    for (uint32_t i = 0; i < oldCapacity; ++i)
    {
        if (!IsLive(oldEntries[i]))
            continue;
        // The stored hash is reused, and no key comparison is needed because IDs in the old table
        // are unique. Deleted slots are left behind.
        uint32_t position = oldEntries[i].hash & m_Mask;
        for (uint32_t step = 4; SlotAt(position)->hash != kNeverUsed; step += 4)
            position = (position + step) & m_Mask;
        *SlotAt(position) = oldEntries[i];
    }
    if (oldEntries != s_EmptySlots)
        TOVAN_FREE(kMemAssetReference, oldEntries);
    // Never more than two thirds of the slots used, deleted ones included.
    m_InsertionAllowance = 2 * capacity / 3 - m_Count;
}

// Registered as a plain callback, so the storage arrives as an untyped pointer. Without a hook
// nothing is reported.
void AssetReferenceStorage::ReportReachableObjects(const void* storage, GarbageCollectorState& state)
{
    const AssetReferenceStorage& self = *static_cast<const AssetReferenceStorage*>(storage);
    if (s_AssetReferenceHooks.markObjectReachable == nullptr)
        return;
    const uint32_t capacity = self.GetCapacity();
    for (uint32_t i = 0; i < capacity; ++i)
    {
        if (IsLive(self.m_Entries[i]))
            s_AssetReferenceHooks.markObjectReachable(self.m_Entries[i].key, state);
    }
}

AssetReferenceStorage* GetAssetReferenceStorage()
{
    return s_AssetReferenceStorage;
}

void CreateAssetReferenceStorage()
{
    if (s_AssetReferenceStorage != nullptr)
        return;
    s_AssetReferenceStorage = TOVAN_NEW(AssetReferenceStorage, kMemAssetReference)();
    GetGlobalCallbacks().collectUnusedAssetRoots.Register(AssetReferenceStorage::ReportReachableObjects, s_AssetReferenceStorage);
}

void DestroyAssetReferenceStorage()
{
    if (s_AssetReferenceStorage == nullptr)
        return;
    // Must come before the delete, with the same function and pointer as at registration, or the
    // callback list would keep a pointer to freed memory.
    GetGlobalCallbacks().collectUnusedAssetRoots.Unregister(AssetReferenceStorage::ReportReachableObjects, s_AssetReferenceStorage);
    TOVAN_DELETE(s_AssetReferenceStorage, kMemAssetReference);
    s_AssetReferenceStorage = nullptr;
}

void SetMarkObjectReachableHook(MarkObjectReachableFunction function)
{
    InstallOrClearHook(s_AssetReferenceHooks.markObjectReachable, function);
}

namespace
{
void AddToStorage(InstanceID id)
{
    if (id != kInstanceIDNone && s_AssetReferenceStorage != nullptr)
        s_AssetReferenceStorage->AddReference(id);
}

// A reference destroyed after cleanup finds no storage and does nothing here.
void ReleaseFromStorage(InstanceID id)
{
    if (id != kInstanceIDNone && s_AssetReferenceStorage != nullptr)
        s_AssetReferenceStorage->Release(id);
}
}

AssetReference::AssetReference(const Object& object) : m_InstanceID(object.GetInstanceID())
{
    AddToStorage(m_InstanceID);
}

AssetReference::AssetReference(const AssetReference& other) : m_InstanceID(other.m_InstanceID)
{
    AddToStorage(m_InstanceID);
}

AssetReference& AssetReference::operator=(const AssetReference& other)
{
    // Equal IDs need no work, since releasing and adding again would end at the same count.
    if (this == &other || m_InstanceID == other.m_InstanceID)
        return *this;
    ReleaseFromStorage(m_InstanceID);
    m_InstanceID = other.m_InstanceID;
    AddToStorage(m_InstanceID);
    return *this;
}

AssetReference::~AssetReference()
{
    ReleaseFromStorage(m_InstanceID);
}
