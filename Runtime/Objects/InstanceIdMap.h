#pragma once
// The id-to-object map. Changes happen under the object mutex; lookups take no lock and may run
// on any thread while another thread inserts. Entries are written value-first and published by
// their key, and a growing table never frees the table it replaces while a lookup may still be
// reading it: replaced tables are released only by ReleaseRetiredTables, which the owner calls at
// a point where no lookup is in flight (the end of a frame).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/Objects/ObjectDefines.h"

class Object;

class InstanceIdMap
{
public:
    explicit InstanceIdMap(size_t initialBuckets);
    ~InstanceIdMap();

    Object* Find(InstanceID id) const;
    // False when the id is already present (the first object stays mapped).
    bool Insert(InstanceID id, Object* object);
    // Erases the entry only when it maps to this very object.
    bool Erase(InstanceID id, const Object* object);
    size_t Size() const { return m_Live; }
    void ReleaseRetiredTables();

    // Visits every live object; no lock, must not run while another thread changes the map.
    template<class Visitor>
    void ForEach(Visitor&& visit) const
    {
        const Table* t = m_Table.load(std::memory_order_acquire);
        for (size_t i = 0; i < t->capacity; ++i)
        {
            InstanceID key = t->slots[i].key.load(std::memory_order_acquire);
            if (key != kEmptyKey && key != kErasedKey)
                visit(key, t->slots[i].value.load(std::memory_order_relaxed));
        }
    }

private:
    // Ids are never 0, -1 or -2.
    static const InstanceID kEmptyKey = 0;
    static const InstanceID kErasedKey = -1;

    struct Slot
    {
        std::atomic<Object*> value;
        std::atomic<InstanceID> key;
    };
    struct Table
    {
        size_t capacity; // power of two
        Table* retiredNext;
        Slot slots[1];
    };

    static Table* CreateTable(size_t capacity);
    static size_t Hash(InstanceID id);
    void InsertIntoTable(Table* table, InstanceID id, Object* object);
    void Rehash(size_t capacity);

    std::atomic<Table*> m_Table;
    Table* m_Retired;
    size_t m_Live;
    size_t m_Used; // live plus erased slots
};
