#pragma once
// The open-addressing hash table under the device's caches (render states now; pipelines and
// descriptor sets build on it too). Keys are plain records compared as raw bytes, padding
// included, so callers build them from zeroed memory. Two reserved keys mark empty and deleted
// buckets: a real key must never equal either. Probing visits the first bucket, then moves by 1,
// 2, 3 ... buckets (triangular offsets), which reaches every bucket of a power-of-two table.
//
// No lock of its own: its owners guard it (the render-state caches with a reader-writer lock).
// Buckets are allocated under the graphics-device label, 16-byte aligned.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <xxhash.h>
#include "Runtime/Memory/MemoryMacros.h"

const uint32_t kStateHashSeed = 0x8f37154b;

template <class Key>
uint32_t HashStateKey(const Key& key)
{
    return XXH32(&key, sizeof(Key), kStateHashSeed);
}

// How a table hashes and compares its keys: the whole record as raw bytes by default. Equal
// compares a stored bucket key with the probing key (or with a sentinel).
template <class Key>
struct StateKeyBytes
{
    static uint32_t Hash(const Key& key) { return HashStateKey(key); }
    static bool Equal(const Key& stored, const Key& probe) { return std::memcmp(&stored, &probe, sizeof(Key)) == 0; }
};

template <class Key, class Value, class Traits = StateKeyBytes<Key>>
class StateHashTable
{
    static_assert(std::is_trivially_copyable_v<Key> && std::is_trivially_copyable_v<Value>, "buckets are copied as bytes");

public:
    static const uint64_t kMinBuckets = 32;
    struct Bucket
    {
        Key key;
        Value value;
    };
    // What FindPosition answers: the bucket of the key (null when absent) and where it would go.
    struct Position
    {
        Bucket* found;
        Bucket* insert;
    };

    StateHashTable() { Reset(); }
    ~StateHashTable() { FreeBuckets(); }
    StateHashTable(const StateHashTable&) = delete;
    StateHashTable& operator=(const StateHashTable&) = delete;

    // Installs the empty sentinel: every bucket becomes empty.
    void SetEmptyKey(const Key& key)
    {
        m_UseEmpty = true;
        m_Empty.key = key;
        std::memset(&m_Empty.value, 0, sizeof(Value));
        for (uint64_t i = 0; i < m_BucketCount; ++i)
            m_Buckets[i] = m_Empty;
    }
    // A table that already held deleted entries is rebuilt without them first.
    void SetDeletedKey(const Key& key)
    {
        if (m_DeletedCount != 0)
            Rebuild(0);
        m_UseDeleted = true;
        m_Deleted = key;
    }

    Position FindPosition(const Key& key, uint32_t hash) const
    {
        const uint64_t mask = m_BucketCount - 1;
        uint64_t index = hash & mask;
        Bucket* insert = nullptr;
        for (uint64_t probe = 1;; ++probe)
        {
            Bucket* bucket = &m_Buckets[index];
            if (IsEmpty(*bucket))
                return Position{nullptr, insert != nullptr ? insert : bucket};
            if (IsDeleted(*bucket))
            {
                if (insert == nullptr)
                    insert = bucket;
            }
            else if (SameKey(bucket->key, key))
                return Position{bucket, bucket};
            index = (index + probe) & mask;
        }
    }
    Bucket* Insert(Bucket* at, const Key& key, const Value& value)
    {
        if (IsDeleted(*at))
            --m_DeletedCount;
        else
            ++m_ElementCount;
        at->key = key;
        at->value = value;
        return at;
    }
    // Marks the bucket deleted; the table may shrink at its next resize.
    void Erase(Bucket* at)
    {
        at->key = m_Deleted;
        std::memset(&at->value, 0, sizeof(Value));
        ++m_DeletedCount;
        m_ConsiderShrink = true;
    }

    // Whether n more entries (with at least minBuckets buckets) need a rebuild, and at what size.
    bool NeedsResize(uint64_t n, uint64_t minBuckets, uint64_t* bucketCount) const
    {
        const uint64_t live = m_ElementCount - m_DeletedCount;
        if (m_ConsiderShrink && live < m_ShrinkThreshold && m_BucketCount > kMinBuckets)
        {
            uint64_t count = m_BucketCount / 2;
            while (count > kMinBuckets && float(count) * 0.2f > float(live))
                count /= 2;
            *bucketCount = count;
            return true;
        }
        if (m_BucketCount > minBuckets && m_ElementCount + n <= m_GrowThreshold)
            return false;
        if (SmallestFitting(m_ElementCount + n, minBuckets) <= m_BucketCount)
            return false;
        *bucketCount = SmallestFitting(live + n, minBuckets);
        return true;
    }
    // Shrinks when erasures asked for it, then grows for n more entries; true when it rebuilt.
    bool ResizeDelta(uint64_t n, uint64_t minBuckets)
    {
        bool rebuilt = false;
        if (m_ConsiderShrink)
        {
            const uint64_t live = m_ElementCount - m_DeletedCount;
            if (live < m_ShrinkThreshold && m_BucketCount > kMinBuckets)
            {
                uint64_t count = m_BucketCount / 2;
                while (count > kMinBuckets && float(count) * 0.2f > float(live))
                    count /= 2;
                Rebuild(count);
                rebuilt = true;
            }
            m_ConsiderShrink = false;
        }
        uint64_t count = 0;
        if (NeedsResize(n, minBuckets, &count))
        {
            Rebuild(count);
            rebuilt = true;
        }
        return rebuilt;
    }
    // Becomes an empty table with the source's sentinels holding the source's live entries.
    void CopyFrom(const StateHashTable& source, uint64_t minBuckets)
    {
        CopyFromIf(source, minBuckets, [](const Bucket&) { return true; });
    }
    // The same, keeping only the live entries that keep(bucket) accepts.
    template <class Keep>
    void CopyFromIf(const StateHashTable& source, uint64_t minBuckets, Keep keep)
    {
        Reset();
        m_UseEmpty = source.m_UseEmpty;
        m_UseDeleted = source.m_UseDeleted;
        m_Empty = source.m_Empty;
        m_Deleted = source.m_Deleted;
        const uint64_t count = SmallestFitting(source.m_ElementCount - source.m_DeletedCount, minBuckets);
        if (count > kMinBuckets)
            Allocate(count);
        for (uint64_t i = 0; i < m_BucketCount; ++i)
            m_Buckets[i] = m_Empty;
        for (uint64_t i = 0; i < source.m_BucketCount; ++i)
        {
            const Bucket& bucket = source.m_Buckets[i];
            if (source.IsEmpty(bucket) || source.IsDeleted(bucket) || !keep(bucket))
                continue;
            Bucket* at = FirstEmpty(Traits::Hash(bucket.key));
            *at = bucket;
            ++m_ElementCount;
        }
    }
    void Swap(StateHashTable& other)
    {
        SwapBytes(*this, other);
        RecomputeThresholds();
        other.RecomputeThresholds();
        m_ConsiderShrink = other.m_ConsiderShrink = false;
    }
    // Back to 32 empty buckets (the sentinels stay).
    void Clear()
    {
        Reset();
        for (uint64_t i = 0; i < m_BucketCount; ++i)
            m_Buckets[i] = m_Empty;
    }

    bool IsEmpty(const Bucket& bucket) const { return SameKey(bucket.key, m_Empty.key); }
    bool IsDeleted(const Bucket& bucket) const { return m_UseDeleted && m_DeletedCount != 0 && SameKey(bucket.key, m_Deleted); }
    bool HasLiveEntries() const { return m_ElementCount != m_DeletedCount; }
    Bucket* GetBuckets() const { return m_Buckets; }
    uint64_t GetBucketCount() const { return m_BucketCount; }
    uint64_t GetElementCount() const { return m_ElementCount; }
    uint64_t GetDeletedCount() const { return m_DeletedCount; }
    uint64_t GetGrowThreshold() const { return m_GrowThreshold; }
    uint64_t GetShrinkThreshold() const { return m_ShrinkThreshold; }
    bool ConsidersShrinking() const { return m_ConsiderShrink; }
    // Lets the next resize consider shrinking, as an erasure does.
    void RequestShrink() { m_ConsiderShrink = true; }
    // The key alone goes into the bucket (counted as Insert counts it); the value is left as it
    // is, for owners that publish it themselves once the key is in place.
    Bucket* InsertKey(Bucket* at, const Key& key)
    {
        if (IsDeleted(*at))
            --m_DeletedCount;
        else
            ++m_ElementCount;
        at->key = key;
        return at;
    }

private:
    static bool SameKey(const Key& stored, const Key& probe) { return Traits::Equal(stored, probe); }
    // The smallest power of two of at least 32 and minBuckets that keeps entries under half.
    static uint64_t SmallestFitting(uint64_t entries, uint64_t minBuckets)
    {
        uint64_t count = kMinBuckets;
        while (count < minBuckets || float(entries) >= float(count) * 0.5f)
            count *= 2;
        return count;
    }
    template <class T>
    static void SwapBytes(T& a, T& b)
    {
        alignas(T) unsigned char temporary[sizeof(T)];
        std::memcpy(temporary, static_cast<void*>(&a), sizeof(T));
        std::memcpy(static_cast<void*>(&a), static_cast<void*>(&b), sizeof(T));
        std::memcpy(static_cast<void*>(&b), temporary, sizeof(T));
    }
    Bucket* FirstEmpty(uint32_t hash) const
    {
        const uint64_t mask = m_BucketCount - 1;
        uint64_t index = hash & mask;
        for (uint64_t probe = 1; !IsEmpty(m_Buckets[index]); ++probe)
            index = (index + probe) & mask;
        return &m_Buckets[index];
    }
    void Rebuild(uint64_t count)
    {
        StateHashTable rebuilt;
        rebuilt.CopyFrom(*this, count);
        Swap(rebuilt);
    }
    void RecomputeThresholds()
    {
        m_ShrinkThreshold = uint64_t(float(m_BucketCount) * 0.2f);
        m_GrowThreshold = uint64_t(float(m_BucketCount) * 0.5f);
    }
    void Allocate(uint64_t count)
    {
        FreeBuckets();
        m_Buckets = static_cast<Bucket*>(TOVAN_MALLOC_ALIGNED(kMemGfxDevice, sizeof(Bucket) * count, 16));
        m_BucketCount = count;
        RecomputeThresholds();
    }
    void FreeBuckets()
    {
        TOVAN_FREE(kMemGfxDevice, m_Buckets);
        m_Buckets = nullptr;
    }
    void Reset()
    {
        Allocate(kMinBuckets);
        m_ElementCount = 0;
        m_DeletedCount = 0;
        m_ConsiderShrink = false;
        if (!m_UseEmpty)
            std::memset(static_cast<void*>(m_Buckets), 0, sizeof(Bucket) * m_BucketCount);
    }

    uint64_t m_DeletedCount = 0;
    bool m_UseDeleted = false;
    bool m_UseEmpty = false;
    Key m_Deleted{};
    Bucket m_Empty{};
    Bucket* m_Buckets = nullptr;
    uint64_t m_BucketCount = 0;
    uint64_t m_ElementCount = 0;
    uint64_t m_ShrinkThreshold = 0;
    uint64_t m_GrowThreshold = 0;
    bool m_ConsiderShrink = false;
};
