/*
 * Turns a start position and direction into a 64-bit key and stores one surface per key in a hash
 * table. Insert and Find build the key the same way, then hand over to InsertKey and FindKey,
 * which both locate the bucket through Probe. Occupancy bits alone tell which buckets hold data,
 * since bucket memory starts uninitialized.
 */
#include "Modules/ParticleSystem/Internal/CollisionPlaneCache.h"
#include <cmath>
#include <cstring>
#include "Runtime/Core/Hash/CityHash.h"

int PlaneCacheDirectionIndex(const Vector3f& d)
{
    const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    if (ax >= ay && ax >= az)
        return d.x > 0.0f ? 0 : 1;
    if (ay >= az)
        return d.y > 0.0f ? 2 : 3;
    return d.z > 0.0f ? 4 : 5;
}

int32_t PlaneCacheCell(float value, float size)
{
    // Floor keeps cells equally wide across zero: -0.5 / 1 gives cell -1, where truncation would
    // merge it with cell 0.
    const float cell = std::floor(value / size);
    // A float-to-int conversion of NaN or of a value out of range is undefined: test first.
    if (!(cell >= -2147483648.0f && cell < 2147483648.0f))
        return kPlaneCacheOutOfRangeCell;
    return int32_t(cell);
}

uint64_t PlaneCacheKey(const Vector3f& position, const Vector3f& direction, float voxelSize)
{
    const int32_t cell[3] = {PlaneCacheCell(position.x, voxelSize), PlaneCacheCell(position.y, 4.0f * voxelSize),
        PlaneCacheCell(position.z, voxelSize)};
    // The index changes only the low three bits, so the six directions of one cell get six
    // different keys.
    return CityHash64(cell, sizeof(cell)) ^ uint64_t(PlaneCacheDirectionIndex(direction));
}

CollisionPlaneCache::CollisionPlaneCache()
    : m_Buckets(kMemParticles), m_Occupied(kMemParticles)
{
    Clear();
}

void CollisionPlaneCache::Clear()
{
    m_Buckets.clear_dealloc();
    m_Buckets.resize_uninitialized(kMinBuckets);
    m_Occupied.clear_dealloc();
    m_Occupied.resize_initialized(kMinBuckets / 64 + 1, 0);
    m_Count = 0;
}

void CollisionPlaneCache::Rebuild(size_t bucketCount)
{
    dynamic_array<Bucket> old(kMemParticles);
    dynamic_array<uint64_t> oldOccupied(kMemParticles);
    // Probe reads the members, so the old arrays move to locals before the new, empty table is
    // filled.
    old.swap(m_Buckets);
    oldOccupied.swap(m_Occupied);
    m_Buckets.resize_uninitialized(bucketCount);
    m_Occupied.resize_initialized(bucketCount / 64 + 1, 0);
    for (size_t i = 0; i < old.size(); ++i)
    {
        if (((oldOccupied[i >> 6] >> (i & 63)) & 1u) == 0)
            continue;
        // The bucket mask depends on the table size, so each entry is probed afresh; m_Count stays
        // the same.
        const size_t bucket = Probe(old[i].key);
        m_Buckets[bucket] = old[i];
        MarkOccupied(bucket);
    }
}

void CollisionPlaneCache::InsertKey(uint64_t key, const Vector3f& point, const Vector3f& normal, int32_t firstValue, int32_t secondValue)
{
    size_t bucket = Probe(key);
    if (!IsOccupied(bucket))
    {
        // Tested only for a new key, so overwriting an entry in a full cache doesn't empty it.
        const bool cleared = m_Count >= kMaxEntries;
        if (cleared)
            Clear();
        // Keep the table at most half full after this insertion.
        const bool grows = 2 * (m_Count + 1) > m_Buckets.size();
        // With 32 buckets and 16 entries, 2 * 17 = 34 exceeds 32, so the table doubles to 64.
        if (grows)
            Rebuild(m_Buckets.size() * 2);
        // Either step replaced the arrays, leaving the earlier index stale.
        if (cleared || grows)
            bucket = Probe(key);
        ++m_Count;
        MarkOccupied(bucket);
    }
    Bucket& b = m_Buckets[bucket];
    b.key = key;
    b.point = point;
    b.normal = normal;
    b.firstValue = firstValue;
    b.secondValue = secondValue;
}

bool CollisionPlaneCache::Insert(const Vector3f& position, const Vector3f& direction, const Vector3f& point, const Vector3f& normal,
    int32_t firstValue, float voxelSize, int32_t secondValue)
{
    InsertKey(PlaneCacheKey(position, direction, voxelSize), point, normal, firstValue, secondValue);
    return true;
}

bool CollisionPlaneCache::Find(const Vector3f& position, const Vector3f& direction, Vector3f& pointOut, Vector3f& normalOut,
    int32_t& firstValueOut, float voxelSize, int32_t& secondValueOut) const
{
    // The voxel size isn't stored, so a lookup must pass the one used at insertion.
    return FindKey(PlaneCacheKey(position, direction, voxelSize), pointOut, normalOut, firstValueOut, secondValueOut);
}
