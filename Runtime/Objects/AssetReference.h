#pragma once
// Keeps an asset loaded while run-time objects that the unused-asset collection cannot see (they
// refer to the asset only by instance id) still use it. Each AssetReference adds one count for its
// id to the process-wide AssetReferenceStorage; every id with a count above zero is reported as a
// root to the collection.
//
// Main thread only: the storage has no lock.
#include <cstdint>
#include "Runtime/Transfer/InstanceID.h"

class Object;
struct GarbageCollectorState;

// A 4-byte handle: the referenced object's instance id, 0 for the null reference (which holds no
// count).
class AssetReference
{
public:
    AssetReference() : m_InstanceID(kInstanceIDNone) {}
    // The object must not be null; a caller with a possibly null object constructs a null handle.
    explicit AssetReference(const Object& object);
    AssetReference(const AssetReference& other);
    AssetReference& operator=(const AssetReference& other);
    ~AssetReference();

    InstanceID GetInstanceID() const { return m_InstanceID; }

private:
    InstanceID m_InstanceID;
};

// A flat open-addressing set of (id, count) without per-entry allocation. Slots are 12 bytes:
// the id's hash with its two low bits cleared (so that it never equals the two special values
// below), the id and its count.
class AssetReferenceStorage
{
public:
    struct Slot
    {
        uint32_t hash;
        int32_t key;
        int32_t count;
    };
    static const uint32_t kNeverUsed = 0xFFFFFFFFu;
    static const uint32_t kDeleted = 0xFFFFFFFEu;

    AssetReferenceStorage();
    ~AssetReferenceStorage();
    AssetReferenceStorage(const AssetReferenceStorage&) = delete;
    AssetReferenceStorage& operator=(const AssetReferenceStorage&) = delete;

    void AddReference(InstanceID id);
    // Releasing an id that has no slot changes nothing (balanced handles never do it).
    void Release(InstanceID id);

    // Marks every id with a live slot reachable, in slot order. The entry the storage places in
    // the unused-asset collection's root callbacks.
    static void ReportReachableObjects(const void* storage, GarbageCollectorState& state);

    uint32_t GetCapacity() const { return m_Mask == 0 ? 0 : m_Mask / 4 + 1; }
    uint32_t GetLiveCount() const { return m_Count; }
    uint32_t GetInsertionAllowance() const { return m_InsertionAllowance; }
    // The count of an id, 0 when absent.
    int32_t GetReferenceCount(InstanceID id) const;
    const Slot& GetSlot(uint32_t index) const { return m_Entries[index]; }

private:
    Slot* SlotAt(uint32_t position) const { return reinterpret_cast<Slot*>(reinterpret_cast<char*>(m_Entries) + position * 3); }
    Slot* Find(InstanceID id, uint32_t hash) const;
    void Grow();

    Slot* m_Entries;
    uint32_t m_Mask; // (capacity - 1) * 4, so that hash & mask is a position in units of 4 bytes
    uint32_t m_Count;
    uint32_t m_InsertionAllowance;
};

// The one storage, or null outside runtime initialisation and clean-up.
AssetReferenceStorage* GetAssetReferenceStorage();
// Creation (nothing when it exists) and clean-up; registered with the runtime initialiser table.
void CreateAssetReferenceStorage();
void DestroyAssetReferenceStorage();

// The unused-asset collection installs its marking function here; until then reports go nowhere.
typedef void (*MarkObjectReachableFunction)(InstanceID id, GarbageCollectorState& state);
void SetMarkObjectReachableHook(MarkObjectReachableFunction function);
