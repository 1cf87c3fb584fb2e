/*
 * Hashes curve keys and gives each distinct one a dense index through a probed slot array. A key's
 * hash picks its first bucket, and lookup, insertion and rehashing follow the same probe sequence
 * from there, so the three must change together. Growth moves slots but keeps their indices;
 * CompactTargets rewrites indices and leaves the slots in place.
 */
#include "Modules/Animation/Bindings/CurveKeyTable.h"
#include <xxhash.h>
#include <algorithm>
#include <cstring>
#include "Modules/Animation/Bindings/CurveTarget.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const uint32_t kCurveKeySeed = 0x8f37154bu;
// The persistent id of Transform: folded into every key's hash, the same for all of them.
const uint32_t kTransformPersistentID = 4;
const uint32_t kReservedKeyCount = 1024;

bool TextEqual(const char* a, const char* b) { return a == b || std::strcmp(a, b) == 0; }
}

void CurveKey::ComputeHash()
{
    // Type and script stay out of the hash: keys with equal texts but different classes start at
    // the same bucket, and only operator== tells them apart.
    const uint32_t h = XXH32(path, std::strlen(path), kCurveKeySeed) ^ XXH32(attribute, std::strlen(attribute), kCurveKeySeed) ^ kTransformPersistentID;
    hash = h < 2 ? 2 : h;
}

bool operator==(const CurveKey& a, const CurveKey& b)
{
    return a.hash == b.hash && a.type == b.type && TextEqual(a.path, b.path) && TextEqual(a.attribute, b.attribute) && a.script == b.script;
}

CurveKeyTable::CurveKeyTable() = default;

CurveKeyTable::~CurveKeyTable()
{
    TOVAN_FREE(kMemAnimation, m_Slots);
}

uint32_t CurveKeyTable::BucketsFor(uint32_t count)
{
    uint32_t buckets = kMinBuckets;
    // 15 keys fit in 32 buckets, 16 already take 64, and the 1024 that Init reserves take 4096.
    while (count >= buckets / 2)
        buckets *= 2;
    return buckets;
}

void CurveKeyTable::Init()
{
    TOVAN_FREE(kMemAnimation, m_Slots);
    // Rehash walks and frees whatever m_Slots still describes, so the pointer and counts are
    // cleared first; otherwise it would read and free released memory.
    m_Slots = nullptr;
    m_BucketCount = 0;
    m_Used = 0;
    m_Deleted = 0;
    Rehash(BucketsFor(kReservedKeyCount));
}

void CurveKeyTable::Rehash(uint32_t bucketCount)
{
    Slot* slots = static_cast<Slot*>(TOVAN_MALLOC_ALIGNED(kMemAnimation, sizeof(Slot) * size_t(bucketCount), alignof(Slot)));
    for (uint32_t i = 0; i < bucketCount; ++i)
        new (slots + i) Slot{CurveKey(), -1};
    const uint32_t mask = bucketCount - 1;
    for (uint32_t i = 0; i < m_BucketCount; ++i)
    {
        const Slot& old = m_Slots[i];
        if (old.key.hash <= kDeletedHash)
            continue;
        // The old keys are already distinct, so no equality test is needed. Growing steps visit
        // offsets 0, 1, 3, 6 and so on, which reach every bucket when their number is a power of
        // two.
        uint32_t position = old.key.hash & mask;
        for (uint32_t step = 1; slots[position].key.hash != kEmptyHash; ++step)
            position = (position + step) & mask;
        slots[position] = old;
    }
    TOVAN_FREE(kMemAnimation, m_Slots);
    m_Slots = slots;
    m_BucketCount = bucketCount;
    // Deleted slots were not copied, so they leave the used count too and the live count stays the
    // same.
    m_Used -= m_Deleted;
    m_Deleted = 0;
}

int32_t CurveKeyTable::Find(const CurveKey& key) const
{
    if (m_BucketCount == 0)
        return -1;
    const uint32_t mask = m_BucketCount - 1;
    uint32_t position = key.hash & mask;
    for (uint32_t step = 1; m_Slots[position].key.hash != kEmptyHash; ++step)
    {
        if (m_Slots[position].key == key)
            return m_Slots[position].index;
        position = (position + step) & mask;
    }
    return -1;
}

int32_t CurveKeyTable::Insert(const CurveKey& key)
{
    // Grow before the insertion could fill half the buckets, so a probe always ends at an empty slot.
    if (m_BucketCount == 0 || m_Used + 1 > m_BucketCount / 2)
        Rehash(BucketsFor(GetLiveCount() + 1));
    const uint32_t mask = m_BucketCount - 1;
    uint32_t position = key.hash & mask;
    int32_t firstDeleted = -1;
    for (uint32_t step = 1; m_Slots[position].key.hash != kEmptyHash; ++step)
    {
        const Slot& slot = m_Slots[position];
        if (slot.key.hash == kDeletedHash)
        {
            if (firstDeleted < 0)
                firstDeleted = int32_t(position);
        }
        else if (slot.key == key)
            return slot.index;
        position = (position + step) & mask;
    }
    // Read before the counters move. Reusing a deleted slot lowers m_Deleted and taking a fresh
    // one raises m_Used, so either way the live count grows by one.
    const int32_t index = int32_t(GetLiveCount());
    if (firstDeleted >= 0)
    {
        position = uint32_t(firstDeleted);
        --m_Deleted;
    }
    else
        ++m_Used;
    m_Slots[position] = Slot{key, index};
    return index;
}

void CurveKeyTable::CompactTargets(dynamic_array<CurveTarget>& targets)
{
    const uint32_t live = GetLiveCount();
    if (targets.size() == live)
        return;
    if (live == 0)
    {
        targets.clear_dealloc();
        return;
    }
    dynamic_array<CurveTarget> kept(kMemDynamicArray);
    kept.reserve(targets.size());
    // newIndex[i]: where the first kept entry at or after old index i lands.
    dynamic_array<int32_t> newIndex(targets.size() + 1, kMemTempAlloc);
    for (size_t i = 0; i < targets.size(); ++i)
    {
        newIndex[i] = int32_t(kept.size());
        if (targets[i].kind != kCurveTargetUnbound)
            kept.push_back(targets[i]);
    }
    // Kinds 5, 0, 6 give 0, 1, 1, 2: a key of the dropped middle entry now shares index 1 with its
    // successor, and this last entry serves indices at or past the old end.
    newIndex[targets.size()] = int32_t(kept.size());
    for (uint32_t i = 0; i < m_BucketCount; ++i)
    {
        Slot& slot = m_Slots[i];
        if (slot.key.hash > kDeletedHash && slot.index >= 0)
            slot.index = newIndex[std::min(size_t(slot.index), targets.size())];
    }
    targets.swap(kept);
}
