#include "Runtime/Objects/InstanceIdMap.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Internal/IntegerHash.h"
#include <cstring>

InstanceIdMap::Table* InstanceIdMap::CreateTable(size_t capacity)
{
    size_t bytes = sizeof(Table) + (capacity - 1) * sizeof(Slot);
    Table* t = static_cast<Table*>(TOVAN_MALLOC(kMemSTL, bytes));
    memset(static_cast<void*>(t), 0, bytes);
    t->capacity = capacity;
    return t;
}

InstanceIdMap::InstanceIdMap(size_t initialBuckets) : m_Retired(nullptr), m_Live(0), m_Used(0)
{
    size_t capacity = 16;
    while (capacity < initialBuckets)
        capacity *= 2;
    m_Table.store(CreateTable(capacity), std::memory_order_release);
}

InstanceIdMap::~InstanceIdMap()
{
    ReleaseRetiredTables();
    TOVAN_FREE(kMemSTL, m_Table.load());
}

size_t InstanceIdMap::Hash(InstanceID id)
{
    return HashInteger32(uint32_t(id));
}

Object* InstanceIdMap::Find(InstanceID id) const
{
    if (id == kEmptyKey || id == kErasedKey)
        return nullptr;
    const Table* t = m_Table.load(std::memory_order_acquire);
    size_t mask = t->capacity - 1;
    for (size_t i = Hash(id) & mask, probes = 0; probes < t->capacity; i = (i + 1) & mask, ++probes)
    {
        InstanceID key = t->slots[i].key.load(std::memory_order_acquire);
        if (key == id)
            return t->slots[i].value.load(std::memory_order_relaxed);
        if (key == kEmptyKey)
            return nullptr;
    }
    return nullptr;
}

void InstanceIdMap::InsertIntoTable(Table* t, InstanceID id, Object* object)
{
    size_t mask = t->capacity - 1;
    for (size_t i = Hash(id) & mask;; i = (i + 1) & mask)
    {
        if (t->slots[i].key.load(std::memory_order_relaxed) == kEmptyKey)
        {
            t->slots[i].value.store(object, std::memory_order_relaxed);
            t->slots[i].key.store(id, std::memory_order_release);
            return;
        }
    }
}

void InstanceIdMap::Rehash(size_t capacity)
{
    Table* old = m_Table.load(std::memory_order_relaxed);
    Table* t = CreateTable(capacity);
    for (size_t i = 0; i < old->capacity; ++i)
    {
        InstanceID key = old->slots[i].key.load(std::memory_order_relaxed);
        if (key != kEmptyKey && key != kErasedKey)
            InsertIntoTable(t, key, old->slots[i].value.load(std::memory_order_relaxed));
    }
    m_Table.store(t, std::memory_order_release);
    old->retiredNext = m_Retired;
    m_Retired = old;
    m_Used = m_Live;
}

bool InstanceIdMap::Insert(InstanceID id, Object* object)
{
    if (Find(id) != nullptr)
        return false;
    Table* t = m_Table.load(std::memory_order_relaxed);
    // Erased slots are never reused, so a lookup can never see a slot change keys under it;
    // they are dropped when the table is rebuilt.
    if ((m_Used + 1) * 4 > t->capacity * 3)
    {
        size_t capacity = t->capacity;
        if ((m_Live + 1) * 2 > capacity)
            capacity *= 2;
        Rehash(capacity);
        t = m_Table.load(std::memory_order_relaxed);
    }
    InsertIntoTable(t, id, object);
    ++m_Live;
    ++m_Used;
    return true;
}

bool InstanceIdMap::Erase(InstanceID id, const Object* object)
{
    Table* t = m_Table.load(std::memory_order_relaxed);
    size_t mask = t->capacity - 1;
    for (size_t i = Hash(id) & mask, probes = 0; probes < t->capacity; i = (i + 1) & mask, ++probes)
    {
        InstanceID key = t->slots[i].key.load(std::memory_order_relaxed);
        if (key == id)
        {
            if (t->slots[i].value.load(std::memory_order_relaxed) != object)
                return false;
            t->slots[i].key.store(kErasedKey, std::memory_order_release);
            --m_Live;
            return true;
        }
        if (key == kEmptyKey)
            return false;
    }
    return false;
}

void InstanceIdMap::ReleaseRetiredTables()
{
    while (m_Retired != nullptr)
    {
        Table* next = m_Retired->retiredNext;
        TOVAN_FREE(kMemSTL, m_Retired);
        m_Retired = next;
    }
}
