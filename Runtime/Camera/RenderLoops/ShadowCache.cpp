/*
 * Keeps one record per light id in an array ordered by id, so that lookup and insertion share the
 * same binary search. Insert takes a copy and refuses a second record for an id. Textures go back
 * to the pool through Clear alone, so it has to run before Destroy when they are to be reused.
 */
#include "Runtime/Camera/RenderLoops/ShadowCache.h"
#include <algorithm>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Memory/MemoryMacros.h"

struct ShadowCacheEntry
{
    InstanceID light;
    CachedShadowRecord record;
};

namespace
{
// Compares an entry with a bare id, which lets std::lower_bound search without building a dummy
// entry.
bool EntryBefore(const ShadowCacheEntry& entry, InstanceID light)
{
    return entry.light < light;
}
}

// Sorted by light id: a camera sees few shadowed lights, so a sorted array beats a tree.
struct ShadowCache::Entries
{
    dynamic_array<ShadowCacheEntry> sorted{kMemShadow};
};

ShadowCache* ShadowCache::Create()
{
    return TOVAN_NEW(ShadowCache, kMemShadow)();
}

void ShadowCache::Destroy(ShadowCache* cache)
{
    if (cache != nullptr)
        TOVAN_DELETE(cache, kMemShadow);
}

ShadowCache::ShadowCache() : m_Entries(TOVAN_NEW(Entries, kMemShadow)()) {}

ShadowCache::~ShadowCache()
{
    TOVAN_DELETE(m_Entries, kMemShadow);
}

void ShadowCache::Clear()
{
    dynamic_array<ShadowCacheEntry>& entries = m_Entries->sorted;
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    for (ShadowCacheEntry& entry : entries)
    {
        // A light stored without a map has nothing to return, and without a pool the entries are
        // still forgotten below.
        if (entry.record.shadowMap != nullptr && pool != nullptr)
            pool->ReleaseTempBuffer(entry.record.shadowMap);
    }
    entries.clear();
}

const CachedShadowRecord* ShadowCache::Find(InstanceID light) const
{
    const dynamic_array<ShadowCacheEntry>& entries = m_Entries->sorted;
    const ShadowCacheEntry* it = std::lower_bound(entries.begin(), entries.end(), light, EntryBefore);
    return it != entries.end() && it->light == light ? &it->record : nullptr;
}

ShadowCacheInsertResult ShadowCache::Insert(const CachedShadowRecord& record, InstanceID light)
{
    dynamic_array<ShadowCacheEntry>& entries = m_Entries->sorted;
    // The search answers where the id is or belongs: with ids 3 and 8 stored, 5 lands before 8,
    // which keeps the order both searches rely on.
    ShadowCacheEntry* it = std::lower_bound(entries.begin(), entries.end(), light, EntryBefore);
    if (it != entries.end() && it->light == light)
        return ShadowCacheInsertResult::kNotStored;
    ShadowCacheEntry entry;
    entry.light = light;
    entry.record = record;
    entries.insert(it, entry);
    return ShadowCacheInsertResult::kStored;
}

uint32_t ShadowCache::GetCount() const
{
    return uint32_t(m_Entries->sorted.size());
}

