/*
 * Maps surface handles to their render textures with a hash table that one reader-writer lock
 * guards. The free functions at the end filter out null handles, take the lock and pass the
 * handle's address to the table as its key. Inserting a new key is the only step after
 * construction that resizes the table; an erase just marks a bucket and leaves the tidying to a
 * later insert.
 */
#include "Runtime/Graphics/Texture/RenderSurfaceMap.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"

namespace
{
// Open addressing over a power-of-two bucket count of at least 32 with triangular probing. Two key
// values are reserved: all bits set marks an empty bucket and -2 an erased one (its value null).
const uint64_t kSurfaceEmptyKey = ~uint64_t(0);
const uint64_t kSurfaceDeletedKey = ~uint64_t(0) - 1;
const uint32_t kSurfaceMinBuckets = 32;
const uint64_t kSurfaceHashMultiplier = 0x106689D45497FDB5ull;

struct SurfaceBucket
{
    uint64_t key;
    RenderTexture* texture;
};

class SurfaceTable
{
public:
    SurfaceTable() : m_Buckets(kMemSTL) { Rebuild(kSurfaceMinBuckets); }

    RenderTexture* Find(uint64_t key) const
    {
        const int64_t index = FindIndex(key);
        return index < 0 ? nullptr : m_Buckets[size_t(index)].texture;
    }

    // A key already present only has its texture replaced, with no resizing. For a new key both
    // resize checks must come before the bucket is chosen, because a rebuild moves every entry and
    // would leave the reference dangling.
    void Set(uint64_t key, RenderTexture* texture)
    {
        const int64_t index = FindIndex(key);
        if (index >= 0)
        {
            m_Buckets[size_t(index)].texture = texture;
            return;
        }
        ShrinkIfSparse();
        GrowIfFull();
        // An erased bucket is already counted in m_Elements, so reusing one lowers m_Deleted
        // instead; either way Live() rises by one.
        SurfaceBucket& bucket = m_Buckets[FreeIndexFor(key)];
        if (bucket.key == kSurfaceDeletedKey)
            --m_Deleted;
        else
            ++m_Elements;
        bucket.key = key;
        bucket.texture = texture;
    }

    void Erase(uint64_t key)
    {
        const int64_t index = FindIndex(key);
        if (index < 0)
            return;
        // The bucket is marked erased, not empty, because FindIndex stops at an empty bucket and
        // would miss keys placed further along the same probe path.
        m_Buckets[size_t(index)] = SurfaceBucket{kSurfaceDeletedKey, nullptr};
        ++m_Deleted;
        m_ConsiderShrink = true;
    }

    uint32_t Live() const { return m_Elements - m_Deleted; }
    uint32_t BucketCount() const { return uint32_t(m_Buckets.size()); }

private:
    uint32_t Home(uint64_t key) const { return uint32_t((key * kSurfaceHashMultiplier) & (BucketCount() - 1)); }

    int64_t FindIndex(uint64_t key) const
    {
        const uint32_t mask = BucketCount() - 1;
        uint32_t index = Home(key);
        // The offsets from the home bucket run 0, 1, 3, 6, 10 and so on, which on a power-of-two
        // count visits each bucket once in BucketCount() steps.
        for (uint32_t step = 1; step <= BucketCount(); ++step)
        {
            const SurfaceBucket& bucket = m_Buckets[index];
            if (bucket.key == key)
                return index;
            if (bucket.key == kSurfaceEmptyKey)
                return -1;
            index = (index + step) & mask;
        }
        return -1;
    }

    // The first erased bucket met on the probe path, else the empty bucket that ends it.
    size_t FreeIndexFor(uint64_t key) const
    {
        const uint32_t mask = BucketCount() - 1;
        uint32_t index = Home(key);
        // The loop has no step limit: it ends because the grow threshold keeps at least half of
        // the buckets empty.
        for (uint32_t step = 1; m_Buckets[index].key != kSurfaceEmptyKey && m_Buckets[index].key != kSurfaceDeletedKey; ++step)
            index = (index + step) & mask;
        return index;
    }

    void ShrinkIfSparse()
    {
        if (!m_ConsiderShrink)
            return;
        m_ConsiderShrink = false;
        uint32_t buckets = BucketCount();
        if (Live() >= m_ShrinkThreshold || buckets <= kSurfaceMinBuckets)
            return;
        // Halves while the live entries would fill less than a fifth of the smaller table. With
        // 128 buckets and 10 live, 10 < 12.8 gives 64, then 10 < 6.4 fails. With 20 live the count
        // stays at 128, and the rebuild just clears erased buckets.
        while (buckets > kSurfaceMinBuckets && double(Live()) < 0.2 * double(buckets / 2))
            buckets /= 2;
        Rebuild(buckets);
    }

    void GrowIfFull()
    {
        if (m_Elements + 1 <= m_GrowThreshold)
            return;
        // Sized from live entries alone, starting at the minimum. With 32 buckets and 16 used, all
        // live, 17 * 2 = 34 gives 64; if 10 of them are erased, 7 * 2 = 14 keeps 32 and the
        // rebuild reclaims the erased ones.
        uint32_t buckets = kSurfaceMinBuckets;
        while (uint64_t(Live() + 1) * 2 >= buckets)
            buckets *= 2;
        Rebuild(buckets);
    }

    void Rebuild(uint32_t bucketCount)
    {
        dynamic_array<SurfaceBucket> old(kMemSTL);
        // After the swap m_Buckets is empty, so the resize fills every bucket with the empty key
        // before the old entries are placed again. In the constructor the old array is empty too.
        old.swap(m_Buckets);
        m_Buckets.resize_initialized(bucketCount, SurfaceBucket{kSurfaceEmptyKey, nullptr});
        m_Elements = 0;
        for (const SurfaceBucket& bucket : old)
            if (bucket.key != kSurfaceEmptyKey && bucket.key != kSurfaceDeletedKey)
            {
                m_Buckets[FreeIndexFor(bucket.key)] = bucket;
                ++m_Elements;
            }
        m_Deleted = 0;
        m_ConsiderShrink = false;
        m_GrowThreshold = uint32_t(bucketCount * 0.5);
        m_ShrinkThreshold = uint32_t(bucketCount * 0.2);
    }

    dynamic_array<SurfaceBucket> m_Buckets;
    uint32_t m_Elements = 0;   // live and erased buckets
    uint32_t m_Deleted = 0;
    uint32_t m_GrowThreshold = 0;
    uint32_t m_ShrinkThreshold = 0;
    bool m_ConsiderShrink = false;
};

// The lock covers the pointer as well as the table's contents, so test the pointer only while
// holding it.
SurfaceTable* s_SurfaceTable = nullptr;
ReadWriteSpinLock s_SurfaceTableLock;

uint64_t SurfaceKeyOf(RenderSurfaceHandle surface) { return uint64_t(reinterpret_cast<uintptr_t>(surface)); }
}

void CreateRenderSurfaceMap()
{
    ReadWriteSpinLock::AutoWriteLock lock(s_SurfaceTableLock);
    // A second call keeps the existing table and its entries.
    if (s_SurfaceTable == nullptr)
        s_SurfaceTable = TOVAN_NEW(SurfaceTable, kMemRenderer)();
}

void DestroyRenderSurfaceMap()
{
    ReadWriteSpinLock::AutoWriteLock lock(s_SurfaceTableLock);
    TOVAN_DELETE(s_SurfaceTable, kMemRenderer);
    s_SurfaceTable = nullptr;
}

void RegisterRenderSurface(RenderSurfaceHandle surface, RenderTexture* texture)
{
    if (surface == nullptr)
        return;
    ReadWriteSpinLock::AutoWriteLock lock(s_SurfaceTableLock);
    if (s_SurfaceTable != nullptr)
        s_SurfaceTable->Set(SurfaceKeyOf(surface), texture);
}

void UnregisterRenderSurface(RenderSurfaceHandle surface)
{
    if (surface == nullptr)
        return;
    ReadWriteSpinLock::AutoWriteLock lock(s_SurfaceTableLock);
    if (s_SurfaceTable != nullptr)
        s_SurfaceTable->Erase(SurfaceKeyOf(surface));
}

RenderTexture* FindRenderTextureOfSurface(RenderSurfaceHandle surface)
{
    if (surface == nullptr)
        return nullptr;
    ReadWriteSpinLock::AutoReadLock lock(s_SurfaceTableLock);
    return s_SurfaceTable != nullptr ? s_SurfaceTable->Find(SurfaceKeyOf(surface)) : nullptr;
}

RenderSurfaceMapStats GetRenderSurfaceMapStats()
{
    ReadWriteSpinLock::AutoReadLock lock(s_SurfaceTableLock);
    if (s_SurfaceTable == nullptr)
        return RenderSurfaceMapStats{0, 0};
    return RenderSurfaceMapStats{s_SurfaceTable->Live(), s_SurfaceTable->BucketCount()};
}
