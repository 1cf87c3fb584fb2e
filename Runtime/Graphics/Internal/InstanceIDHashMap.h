#pragma once
// A hash map from instance id to a small value: open addressing over a power-of-two bucket count
// of at least 32, Jenkins' integer hash, triangular probing (offsets 1, 2, 3 ... from the home
// bucket). Key 0 marks an empty bucket and key -1 an erased one, so neither can be stored. The
// table doubles when an insertion would fill more than half of it, and on the first insertion
// after an erase it halves (not below 32) while fewer than a fifth of the buckets are live.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Objects/Internal/IntegerHash.h"

template<class Value>
class InstanceIDHashMap
{
public:
    static const int32_t kEmptyKey = 0;
    static const int32_t kDeletedKey = -1;
    static const uint32_t kMinBuckets = 32;

    explicit InstanceIDHashMap(MemLabelIdentifier label) : m_Buckets(label) { Rebuild(kMinBuckets); }

    uint32_t GetBucketCount() const { return uint32_t(m_Buckets.size()); }
    uint32_t size() const { return m_Live; }

    Value* Find(int32_t key)
    {
        int32_t index = FindIndex(key);
        return index < 0 ? nullptr : &m_Buckets[size_t(index)].value;
    }
    const Value* Find(int32_t key) const
    {
        int32_t index = FindIndex(key);
        return index < 0 ? nullptr : &m_Buckets[size_t(index)].value;
    }
    // Back to 32 empty buckets in a fresh array.
    void Clear()
    {
        dynamic_array<Bucket>(m_Buckets.get_memory_label()).swap(m_Buckets);
        m_Live = 0;
        m_ErasedSinceInsert = false;
        Rebuild(kMinBuckets);
    }
    // The value of the key, inserted as `initial` when absent.
    Value& FindOrInsert(int32_t key, const Value& initial)
    {
        if (Value* found = Find(key))
            return *found;
        if (m_ErasedSinceInsert)
        {
            m_ErasedSinceInsert = false;
            uint32_t buckets = GetBucketCount();
            while (buckets > kMinBuckets && m_Live * 5 < buckets)
                buckets /= 2;
            if (buckets != GetBucketCount())
                Rebuild(buckets);
        }
        if ((m_Live + m_Deleted + 1) * 2 > GetBucketCount())
            Rebuild(GetBucketCount() * ((m_Live + 1) * 2 > GetBucketCount() ? 2 : 1));
        Bucket& bucket = m_Buckets[FreeIndexFor(key)];
        if (bucket.key == kDeletedKey)
            --m_Deleted;
        bucket.key = key;
        bucket.value = initial;
        ++m_Live;
        return bucket.value;
    }
    bool Erase(int32_t key)
    {
        int32_t index = FindIndex(key);
        if (index < 0)
            return false;
        m_Buckets[size_t(index)].key = kDeletedKey;
        --m_Live;
        ++m_Deleted;
        m_ErasedSinceInsert = true;
        return true;
    }
    template<class Visit>
    void ForEach(Visit visit)
    {
        for (Bucket& b : m_Buckets)
            if (b.key != kEmptyKey && b.key != kDeletedKey)
                visit(b.key, b.value);
    }

private:
    struct Bucket
    {
        int32_t key;
        Value value;
    };

    uint32_t Home(int32_t key) const { return HashInteger32(uint32_t(key)) & (GetBucketCount() - 1); }
    int32_t FindIndex(int32_t key) const
    {
        if (key == kEmptyKey || key == kDeletedKey)
            return -1;
        uint32_t mask = GetBucketCount() - 1;
        uint32_t index = Home(key);
        for (uint32_t step = 1; step <= GetBucketCount(); ++step)
        {
            const Bucket& b = m_Buckets[index];
            if (b.key == key)
                return int32_t(index);
            if (b.key == kEmptyKey)
                return -1;
            index = (index + step) & mask;
        }
        return -1;
    }
    size_t FreeIndexFor(int32_t key) const
    {
        uint32_t mask = GetBucketCount() - 1;
        uint32_t index = Home(key);
        for (uint32_t step = 1; m_Buckets[index].key != kEmptyKey && m_Buckets[index].key != kDeletedKey; ++step)
            index = (index + step) & mask;
        return index;
    }
    void Rebuild(uint32_t bucketCount)
    {
        dynamic_array<Bucket> old(m_Buckets.get_memory_label());
        old.swap(m_Buckets);
        m_Buckets.resize_initialized(bucketCount, Bucket{kEmptyKey, Value()});
        m_Deleted = 0;
        for (const Bucket& b : old)
            if (b.key != kEmptyKey && b.key != kDeletedKey)
                m_Buckets[FreeIndexFor(b.key)] = b;
    }

    dynamic_array<Bucket> m_Buckets;
    uint32_t m_Live = 0;
    uint32_t m_Deleted = 0;
    bool m_ErasedSinceInsert = false;
};
