#pragma once
// The open-addressing hash map behind the manager's contact table, ignored pairs and transform
// interest counts. Buckets are a power of two (at least 32) holding a key and a value; one
// reserved key marks a free bucket and another an erased one. Probing is triangular (the k-th
// further probe moves k buckets on), the map grows before it is more than half used and shrinks,
// at the next insert after an erase, when fewer than a fifth of its buckets are live. Iteration
// runs in bucket order, which is the order of every report built from the contact table.
//
// Keys need operator== and a Hash(key) found by lookup; values are moved on rebuilds. Erasing
// while iterating is allowed (the bucket only changes its key); inserting is not.
// Threads: main thread only.
#include <cstdint>
#include <utility>
#include "Runtime/Memory/MemoryMacros.h"

template<class Key, class Value>
class Physics2DHashMap
{
public:
    static const uint32_t kMinBuckets = 32;

    struct Bucket
    {
        Key key;
        Value value;
    };

    Physics2DHashMap(MemLabelIdentifier label, const Key& emptyKey, const Key& deletedKey, const Value& emptyValue = Value())
        : m_Label(label), m_EmptyKey(emptyKey), m_DeletedKey(deletedKey), m_EmptyValue(emptyValue)
    {
        m_Buckets = Allocate(kMinBuckets);
        m_BucketCount = kMinBuckets;
    }
    ~Physics2DHashMap() { Free(m_Buckets, m_BucketCount); }
    Physics2DHashMap(const Physics2DHashMap&) = delete;
    Physics2DHashMap& operator=(const Physics2DHashMap&) = delete;

    uint32_t BucketCount() const { return m_BucketCount; }
    // How often the buckets were rebuilt: values stay at their addresses between two rebuilds.
    uint64_t RebuildCount() const { return m_RebuildCount; }
    uint32_t Size() const { return m_Used - m_Deleted; }
    bool IsEmpty() const { return Size() == 0; }

    Value* Find(const Key& key)
    {
        const uint32_t at = Probe(key);
        return m_Buckets[at].key == key ? &m_Buckets[at].value : nullptr;
    }

    // The value of the key, inserted with the empty value when absent.
    Value& Insert(const Key& key, bool* inserted = nullptr)
    {
        if (Value* found = Find(key))
        {
            if (inserted)
                *inserted = false;
            return *found;
        }
        PrepareInsert();
        uint32_t at = ProbeForInsert(key);
        Bucket& bucket = m_Buckets[at];
        if (bucket.key == m_DeletedKey)
            --m_Deleted;
        else
            ++m_Used;
        bucket.key = key;
        bucket.value = m_EmptyValue;
        if (inserted)
            *inserted = true;
        return bucket.value;
    }

    bool Erase(const Key& key)
    {
        const uint32_t at = Probe(key);
        if (!(m_Buckets[at].key == key))
            return false;
        EraseBucket(m_Buckets[at]);
        return true;
    }

    // Visits every live bucket in order; the visitor answers true to erase the bucket.
    template<class Visitor>
    void ForEach(Visitor visit)
    {
        for (uint32_t i = 0; i < m_BucketCount; ++i)
        {
            Bucket& bucket = m_Buckets[i];
            if (bucket.key == m_EmptyKey || bucket.key == m_DeletedKey)
                continue;
            if (visit(bucket.key, bucket.value))
                EraseBucket(bucket);
        }
    }

    // ForEach that first shows each live value some buckets ahead to `far` (16 on) and to `near`
    // (8 on), so that a visit whose reads lead through pointers finds them loaded: `far` can
    // start loading what the value points at, `near` what that points at in turn.
    template<class Far, class Near, class Visitor>
    void ForEachLookingAhead(Far far, Near near, Visitor visit)
    {
        const uint32_t kFar = 16, kNear = 8;
        for (uint32_t i = 0; i < m_BucketCount; ++i)
        {
            if (i + kFar < m_BucketCount && IsLive(m_Buckets[i + kFar]))
                far(m_Buckets[i + kFar].value);
            if (i + kNear < m_BucketCount && IsLive(m_Buckets[i + kNear]))
                near(m_Buckets[i + kNear].value);
            Bucket& bucket = m_Buckets[i];
            if (!IsLive(bucket))
                continue;
            if (visit(bucket.key, bucket.value))
                EraseBucket(bucket);
        }
    }

private:
    bool IsLive(const Bucket& bucket) const { return !(bucket.key == m_EmptyKey) && !(bucket.key == m_DeletedKey); }

    void EraseBucket(Bucket& bucket)
    {
        bucket.key = m_DeletedKey;
        // Moved from a fresh copy, so that storage the value owns is freed now.
        bucket.value = Value(m_EmptyValue);
        ++m_Deleted;
        m_ConsiderShrink = true;
    }

    // The bucket holding the key, or the empty bucket that ended the probe.
    uint32_t Probe(const Key& key) const
    {
        const uint32_t mask = m_BucketCount - 1;
        uint32_t at = uint32_t(Hash(key)) & mask;
        for (uint32_t k = 1; !(m_Buckets[at].key == key) && !(m_Buckets[at].key == m_EmptyKey); ++k)
            at = (at + k) & mask;
        return at;
    }

    // The first erased bucket on the probe path of an absent key, else the empty one ending it.
    uint32_t ProbeForInsert(const Key& key) const
    {
        const uint32_t mask = m_BucketCount - 1;
        uint32_t at = uint32_t(Hash(key)) & mask;
        for (uint32_t k = 1; !(m_Buckets[at].key == m_EmptyKey); ++k)
        {
            if (m_Buckets[at].key == m_DeletedKey)
                return at;
            at = (at + k) & mask;
        }
        return at;
    }

    static uint32_t SmallestSizeBelowHalf(uint32_t count)
    {
        uint32_t size = kMinBuckets;
        while (!(count + 1 < size / 2))
            size *= 2;
        return size;
    }

    void PrepareInsert()
    {
        const uint32_t live = Size();
        if (m_ConsiderShrink && live < uint32_t(m_BucketCount * 0.2f) && m_BucketCount > kMinBuckets)
        {
            uint32_t size = m_BucketCount / 2;
            while (size / 5 > live && size > kMinBuckets)
                size /= 2;
            Rebuild(size);
        }
        m_ConsiderShrink = false;
        if (m_Used + 1 <= uint32_t(m_BucketCount * 0.5f))
            return;
        if (SmallestSizeBelowHalf(m_Used) <= m_BucketCount)
            return;
        Rebuild(SmallestSizeBelowHalf(Size()));
    }

    void Rebuild(uint32_t size)
    {
        Bucket* old = m_Buckets;
        const uint32_t oldCount = m_BucketCount;
        ++m_RebuildCount;
        m_Buckets = Allocate(size);
        m_BucketCount = size;
        m_Used = m_Deleted = 0;
        for (uint32_t i = 0; i < oldCount; ++i)
        {
            Bucket& bucket = old[i];
            if (bucket.key == m_EmptyKey || bucket.key == m_DeletedKey)
                continue;
            Bucket& target = m_Buckets[ProbeForInsert(bucket.key)];
            target.key = bucket.key;
            target.value = std::move(bucket.value);
            ++m_Used;
        }
        Free(old, oldCount);
    }

    Bucket* Allocate(uint32_t count)
    {
        Bucket* buckets = static_cast<Bucket*>(TOVAN_MALLOC_ALIGNED(m_Label, sizeof(Bucket) * count, 16));
        for (uint32_t i = 0; i < count; ++i)
            new (&buckets[i]) Bucket{m_EmptyKey, m_EmptyValue};
        return buckets;
    }

    void Free(Bucket* buckets, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
            buckets[i].~Bucket();
        TOVAN_FREE(m_Label, buckets);
    }

    MemLabelIdentifier m_Label;
    Key m_EmptyKey;
    Key m_DeletedKey;
    Value m_EmptyValue;
    Bucket* m_Buckets = nullptr;
    uint32_t m_BucketCount = 0;
    uint32_t m_Used = 0;
    uint32_t m_Deleted = 0;
    bool m_ConsiderShrink = false;
    uint64_t m_RebuildCount = 0;
};
