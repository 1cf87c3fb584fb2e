#pragma once
// The id-to-object map.
//
// Concurrency contract:
// - Changes (Insert, Erase, ReleaseRetiredTables) happen on one thread at a time: the caller
//   holds the object mutex.
// - Find takes no lock and may run on any thread at any time, also while another thread inserts
//   and while the owner reaches a frame point. Entries are written value-first and published by
//   their key; erased slots are never reused, so a lookup never sees a slot change keys under it.
// - Growing copies the entries into a new table and retires the old one, which lookups that
//   started before the swap may still be reading. A retired table is freed only once every
//   lookup that could have seen it has finished: each lookup registers in the current reader
//   generation, and ReleaseRetiredTables (the frame point) frees the tables retired before the
//   last generation whose readers have all left, then opens a new generation. Lookups count
//   themselves in their thread's own cache line of counts, which the frame point sums, so that
//   threads looking up at the same time do not pass one line between their cores. A lookup that
//   stays inside the map across many frame points (a loading thread) only delays the freeing;
//   it never reads freed memory. ReleaseRetiredTables never waits.
// - ForEach takes no part in this: it must not run while another thread changes the map.
// - The destructor frees every table: no lookup may run by then.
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
    InstanceIdMap(const InstanceIdMap&) = delete;
    InstanceIdMap& operator=(const InstanceIdMap&) = delete;

    Object* Find(InstanceID id) const;
    // Find for each of `count` ids, into `found` (null for ids that name no object), inside one
    // registered lookup: a lookup's registration is a full barrier, so registering once lets the
    // table reads of many ids overlap instead of waiting for each other.
    void FindMany(const InstanceID* ids, size_t count, Object** found) const;
    // False when the id is already present (the first object stays mapped).
    [[nodiscard]] bool Insert(InstanceID id, Object* object);
    // Erases the entry only when it maps to this very object.
    bool Erase(InstanceID id, const Object* object);
    size_t Size() const { return m_Live; }
    // The frame point: frees what no lookup can still read and opens a new reader generation.
    void ReleaseRetiredTables();
    // Tables replaced by growth and not freed yet (diagnostics and tests).
    size_t GetRetiredTableCount() const;

    // Find, with probe(user) called before each slot it reads; lets a test hold a lookup open
    // inside the table it is reading.
    typedef void (*LookupProbe)(void* user);
    Object* FindWithProbe(InstanceID id, LookupProbe probe, void* user) const;

    // Visits every live object in slot order; no lock, must not run while another thread changes
    // the map. Walks the table's bitmap of live slots, not the slots: the player's table has room
    // for 131,072 entries (2 MB) and usually holds a few thousand.
    template<class Visitor>
    void ForEach(Visitor&& visit) const
    {
        const Table* t = m_Table.load(std::memory_order_acquire);
        const size_t words = LiveWordCount(t->capacity);
        for (size_t w = 0; w < words; ++w)
        {
            for (uint64_t bits = t->live[w]; bits != 0; bits &= bits - 1)
            {
                const size_t i = w * 64 + size_t(__builtin_ctzll(bits));
                visit(t->slots[i].key.load(std::memory_order_acquire), t->slots[i].value.load(std::memory_order_relaxed));
            }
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
        uint64_t retiredGeneration; // the reader generation open when the table was replaced
        uint64_t* live; // one bit per slot holding a live entry, in the same block after the slots
        Slot slots[1];
    };
    static size_t LiveWordCount(size_t capacity) { return (capacity + 63) / 64; }

    static Table* CreateTable(size_t capacity);
    static size_t Hash(InstanceID id);
    template<class Probe>
    Object* FindGuarded(InstanceID id, Probe probe) const;
    template<class Probe>
    Object* FindInTable(const Table* t, InstanceID id, Probe probe) const;
    // One line of reader counts; a thread counts its lookups in the stripe it was given first.
    static const int kReaderStripes = 16;
    struct alignas(64) ReaderStripe
    {
        std::atomic<int64_t> count[2];
    };
    static ReaderStripe* StripeOfThread(ReaderStripe* stripes);
    std::atomic<int64_t>& EnterLookup() const;
    static void LeaveLookup(std::atomic<int64_t>& readerCount);
    bool HasReadersInSlot(int slot) const;
    void InsertIntoTable(Table* table, InstanceID id, Object* object);
    void Rehash(size_t capacity);
    void FreeRetiredBefore(uint64_t generation);

    // Read by every lookup, written only on growth and at frame points: a line of their own.
    alignas(64) std::atomic<Table*> m_Table;
    mutable std::atomic<uint64_t> m_Generation;
    // Lookups in flight, counted by the parity of the generation they registered in.
    mutable ReaderStripe m_Readers[kReaderStripes];
    alignas(64) Table* m_Retired; // newest first
    size_t m_Live;
    size_t m_Used; // live plus erased slots
};
