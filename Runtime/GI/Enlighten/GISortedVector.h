#pragma once
// The lazily sorted sets the realtime GI code keys by 128-bit hashes, and the sorted pending list.
//
// A GISortedVector is appended to in any order; every read (iteration, lookup, count) first sorts
// it by key (first 64-bit word, then second, both unsigned) and keeps one record per key. Its
// content hash chains SpookyHash over the sorted keys, so two sets with the same keys compare
// equal in one 128-bit test. Main thread only.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Memory/MemoryLabels.h"

// The record kinds: a key alone, a key with an int, a key with a 128-bit value.
struct GIHashedInt
{
    Hash128 hash;
    int32_t value;
    int32_t padding;
};
static_assert(sizeof(GIHashedInt) == 24, "light set records are 24 bytes");

struct GIHashedPair
{
    Hash128 key;
    Hash128 value;
};
static_assert(sizeof(GIHashedPair) == 32, "registration records are 32 bytes");

inline const Hash128& GIRecordKey(const Hash128& record) { return record; }
inline const Hash128& GIRecordKey(const GIHashedInt& record) { return record.hash; }
inline const Hash128& GIRecordKey(const GIHashedPair& record) { return record.key; }

template<class Record>
class GISortedVector
{
public:
    explicit GISortedVector(MemLabelIdentifier label = kMemDefault);
    ~GISortedVector();
    GISortedVector(const GISortedVector&) = delete;
    GISortedVector& operator=(const GISortedVector&) = delete;

    // Capacity doubles (at least 1); the set becomes unsorted and its hash stale.
    void Append(const Record& record);
    // Appends every record of other at once (capacity: the larger of twice the old and the new
    // size).
    void AppendAll(const GISortedVector& other);
    void Sort();
    // Null when absent.
    const Record* Find(const Hash128& key);
    // Moves the last record into the erased place; absent keys change nothing.
    bool Erase(const Hash128& key);
    // Removes every key found, highest position first, so no record still to go is moved.
    void EraseKeys(const Hash128* keys, size_t count);
    void Clear();
    // Frees the storage and leaves the set empty.
    void FreeStorage();

    size_t Count();
    const Record* begin();
    const Record* end();
    const Record& operator[](size_t index);
    Hash128 ContentHash();

private:
    bool Grow(size_t needed);

    Record* m_Data = nullptr;
    MemLabelIdentifier m_Label;
    size_t m_Count = 0;
    size_t m_Capacity = 0;  // top bit set when the storage is not owned
    bool m_Unsorted = false;
    Hash128 m_ContentHash;
    bool m_ContentHashDirty = true;
};

// Walks two sorted sets together: additions are the keys only in required, removals those
// only in registered, both ascending. Equal content hashes answer that nothing changed at once.
template<class Record>
void CompareRegistration(GISortedVector<Record>& required, GISortedVector<Record>& registered, dynamic_array<Hash128>& additions,
                         dynamic_array<Hash128>& removals);

// The same for a required set of keys against a registration map (keys with values).
void CompareRegistration(GISortedVector<Hash128>& required, GISortedVector<GIHashedPair>& registered, dynamic_array<Hash128>& additions,
                         dynamic_array<Hash128>& removals);

// A growable vector of hashes kept sorted and free of duplicates.
class GIPendingList
{
public:
    // Inserts at the lower bound unless the key is there already; false when it was.
    bool InsertUnique(const Hash128& key);
    void PopFront();
    bool Contains(const Hash128& key) const;
    bool Remove(const Hash128& key);
    size_t size() const { return m_Items.size(); }
    bool empty() const { return m_Items.empty(); }
    const Hash128& front() const { return m_Items.front(); }
    const Hash128& operator[](size_t i) const { return m_Items[i]; }

private:
    dynamic_array<Hash128> m_Items;
};
