/*
 * Stores entries in one array of buckets, found by hashing the id and stepping on past other keys.
 * Lookup and erasure share FindSlot, and insertion probes in the same sequence, so an entry is
 * found where it was put. Insert and Erase may rebuild the array, after which entry pointers
 * obtained earlier are no longer valid.
 */
#include "Runtime/Serialization/ThreadedLoadTable.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Internal/IntegerHash.h"

ThreadedLoadTable::ThreadedLoadTable() : m_Slots(nullptr), m_Capacity(0), m_Live(0), m_Used(0)
{
    Allocate(kMinimumBuckets);
}

ThreadedLoadTable::~ThreadedLoadTable()
{
    TOVAN_FREE(kMemSerialization, m_Slots);
}

// Overwrites m_Slots without freeing it, so the caller must have freed the old array or still hold
// it.
void ThreadedLoadTable::Allocate(size_t capacity)
{
    m_Slots = static_cast<ThreadedLoadEntry*>(TOVAN_MALLOC(kMemSerialization, capacity * sizeof(ThreadedLoadEntry)));
    for (size_t i = 0; i < capacity; ++i)
        m_Slots[i] = ThreadedLoadEntry{kEmptyKey, nullptr, nullptr, 0, 0, 0};
    m_Capacity = capacity;
    m_Live = 0;
    m_Used = 0;
}

size_t ThreadedLoadTable::FindSlot(InstanceID id) const
{
    // The mask works because the capacity is a power of two: 32, doubled or halved.
    size_t mask = m_Capacity - 1;
    size_t i = HashInteger32(uint32_t(id)) & mask;
    // Triangular steps visit every bucket of a power-of-two table once.
    for (size_t step = 1; step <= m_Capacity; ++step)
    {
        InstanceID key = m_Slots[i].instanceID;
        if (key == id)
            return i;
        // An empty bucket ends the search. An erased one does not, since the id may lie further
        // along.
        if (key == kEmptyKey)
            return m_Capacity;
        i = (i + step) & mask;
    }
    return m_Capacity;
}

ThreadedLoadEntry* ThreadedLoadTable::Find(InstanceID id)
{
    if (id == kEmptyKey || id == kErasedKey)
        return nullptr;
    size_t slot = FindSlot(id);
    return slot == m_Capacity ? nullptr : &m_Slots[slot];
}

void ThreadedLoadTable::InsertWithoutGrowing(const ThreadedLoadEntry& entry)
{
    size_t mask = m_Capacity - 1;
    size_t i = HashInteger32(uint32_t(entry.instanceID)) & mask;
    for (size_t step = 1;; ++step)
    {
        InstanceID key = m_Slots[i].instanceID;
        if (key == kEmptyKey || key == kErasedKey)
        {
            // An erased bucket is already counted as used.
            if (key == kEmptyKey)
                ++m_Used;
            m_Slots[i] = entry;
            ++m_Live;
            return;
        }
        i = (i + step) & mask;
    }
}

ThreadedLoadEntry* ThreadedLoadTable::Insert(const ThreadedLoadEntry& entry)
{
    // With 32 buckets the 17th used one triggers this. If 17 would be live the table doubles; with
    // 10 live and 6 erased it is rebuilt at the same size, which drops the erased keys.
    if ((m_Used + 1) * 2 > m_Capacity)
        Rehash(m_Live + 1 > m_Capacity / 2 ? m_Capacity * 2 : m_Capacity);
    InsertWithoutGrowing(entry);
    return Find(entry.instanceID);
}

void ThreadedLoadTable::Erase(InstanceID id)
{
    ThreadedLoadEntry* entry = Find(id);
    if (entry == nullptr)
        return;
    *entry = ThreadedLoadEntry{kErasedKey, nullptr, nullptr, 0, 0, 0};
    // m_Used stays, because the erased bucket still lengthens searches.
    --m_Live;
    if (m_Capacity > kMinimumBuckets && m_Live * 5 < m_Capacity)
        Rehash(m_Capacity / 2);
}

void ThreadedLoadTable::Rehash(size_t capacity)
{
    if (capacity < kMinimumBuckets)
        capacity = kMinimumBuckets;
    ThreadedLoadEntry* old = m_Slots;
    size_t oldCapacity = m_Capacity;
    Allocate(capacity);
    for (size_t i = 0; i < oldCapacity; ++i)
        if (old[i].instanceID != kEmptyKey && old[i].instanceID != kErasedKey)
            InsertWithoutGrowing(old[i]);
    TOVAN_FREE(kMemSerialization, old);
}

void ThreadedLoadTable::Clear()
{
    TOVAN_FREE(kMemSerialization, m_Slots);
    Allocate(kMinimumBuckets);
}
