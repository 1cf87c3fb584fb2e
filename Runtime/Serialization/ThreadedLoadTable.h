#pragma once
// Objects between reading and integration: read (or only produced) by a loading thread, not yet
// registered in the id-to-object map. An open-addressing table keyed by instance id (empty key
// -1, erased key -2, triangular probing), at least 32 buckets, doubled when more than half are
// used and halved when fewer than a fifth are. Iteration follows bucket order.
// No lock of its own: the persistent manager guards it with its threaded-load lock.
#include <cstddef>
#include <cstdint>
#include "Runtime/Objects/ObjectDefines.h"

class Object;
class TypeTree;

struct ThreadedLoadEntry
{
    InstanceID instanceID;
    // The layout the object was read with; null before reading or when none was used.
    const TypeTree* storedType;
    Object* object;
    uint8_t safeRead;  // read through the converting reader
    uint8_t loaded;    // read and awakened on the loading thread
    uint8_t requested; // being read or read; an entry without it was only preallocated
    // The main thread is registering it; it stays findable here until it is in the id map.
    uint8_t integrating = 0;
};

class ThreadedLoadTable
{
public:
    ThreadedLoadTable();
    ~ThreadedLoadTable();
    ThreadedLoadTable(const ThreadedLoadTable&) = delete;
    ThreadedLoadTable& operator=(const ThreadedLoadTable&) = delete;

    ThreadedLoadEntry* Find(InstanceID id);
    // The id must not be present.
    ThreadedLoadEntry* Insert(const ThreadedLoadEntry& entry);
    void Erase(InstanceID id);
    // Back to 32 empty buckets (the objects are not touched).
    void Clear();
    size_t Size() const { return m_Live; }
    bool Empty() const { return m_Live == 0; }

    template<class Visit>
    void ForEach(Visit&& visit)
    {
        for (size_t i = 0; i < m_Capacity; ++i)
            if (m_Slots[i].instanceID != kEmptyKey && m_Slots[i].instanceID != kErasedKey)
                visit(m_Slots[i]);
    }

private:
    static const InstanceID kEmptyKey = -1;
    static const InstanceID kErasedKey = -2;
    static const size_t kMinimumBuckets = 32;

    void Allocate(size_t capacity);
    void Rehash(size_t capacity);
    size_t FindSlot(InstanceID id) const; // m_Capacity when absent
    void InsertWithoutGrowing(const ThreadedLoadEntry& entry);

    ThreadedLoadEntry* m_Slots;
    size_t m_Capacity;
    size_t m_Live;
    size_t m_Used; // live plus erased
};
