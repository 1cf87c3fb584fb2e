/*
 * Keeps reference-counted tables by key in a flat array that is sorted only when a lookup needs
 * it. Add appends and marks the order stale; the next Find sorts, drops duplicate keys and runs a
 * binary search. Each entry owns one reference, and a successful Find takes another for its
 * caller.
 */
#include "Runtime/Camera/Lighting/LightFalloffTableCache.h"
#include <algorithm>
#include "Runtime/Camera/Light/LightFalloffTable.h"

LightFalloffTableCache::LightFalloffTableCache() : m_Entries(kMemGI), m_NeedsSort(false) {}

LightFalloffTableCache::~LightFalloffTableCache()
{
    Clear();
}

void LightFalloffTableCache::SortAndRemoveDuplicates()
{
    // Stable, so that of equal keys the one added first survives.
    std::stable_sort(m_Entries.begin(), m_Entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    size_t kept = 0;
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        // Sorting put equal keys side by side, so checking the last kept entry is enough: keys 3,
        // 5, 5 keep two entries and release the third's table.
        if (kept != 0 && m_Entries[kept - 1].key == m_Entries[i].key)
        {
            m_Entries[i].table->Release();
            continue;
        }
        m_Entries[kept++] = m_Entries[i];
    }
    m_Entries.resize_uninitialized(kept);
    m_NeedsSort = false;
}

SharedFalloffTable* LightFalloffTableCache::Find(const Hash128& key)
{
    if (m_NeedsSort)
        SortAndRemoveDuplicates();
    Entry* found = std::lower_bound(m_Entries.begin(), m_Entries.end(), key, [](const Entry& e, const Hash128& k) { return e.key < k; });
    // The search yields the first key not below the wanted one, which may be a different key.
    if (found == m_Entries.end() || !(found->key == key))
        return nullptr;
    found->table->AddRef();
    return found->table;
}

SharedFalloffTable* LightFalloffTableCache::Add(const Hash128& key, SharedFalloffTable* table)
{
    m_Entries.push_back(Entry{key, table});
    m_NeedsSort = true;
    // One reference stays with the entry, the other is the caller's.
    table->AddRef();
    return table;
}

void LightFalloffTableCache::Clear()
{
    for (Entry& entry : m_Entries)
        entry.table->Release();
    m_Entries.clear_dealloc();
    m_NeedsSort = false;
}
