#pragma once
// Shares one falloff table per distinct curve. Tables are found by the 128-bit hash of their 13
// samples. New tables are appended unsorted; the next lookup sorts by key and drops duplicates
// (keeping the first), so a burst of new curves costs one sort. The cache holds one reference of
// every table it keeps and drops none before Clear, so a curve that no light uses any more is
// still shared when a light takes it again.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Hash/Hash128.h"

class SharedFalloffTable;

class LightFalloffTableCache
{
public:
    LightFalloffTableCache();
    ~LightFalloffTableCache();
    LightFalloffTableCache(const LightFalloffTableCache&) = delete;
    LightFalloffTableCache& operator=(const LightFalloffTableCache&) = delete;

    // The cached table of the key with one reference added for the caller, or null.
    SharedFalloffTable* Find(const Hash128& key);
    // Takes over the caller's reference of a new table and returns it with one more reference.
    SharedFalloffTable* Add(const Hash128& key, SharedFalloffTable* table);
    // Releases every reference the cache holds.
    void Clear();
    size_t GetCount() const { return m_Entries.size(); }

private:
    struct Entry
    {
        Hash128 key;
        SharedFalloffTable* table;
    };
    void SortAndRemoveDuplicates();

    dynamic_array<Entry> m_Entries;
    bool m_NeedsSort;
};
