#pragma once
// The surfaces that world collision found, remembered per voxel cell of a particle's start
// position and dominant direction of travel, so that particles outside a step's raycast window
// are answered without a raycast. One cache per collision module, touched only by its system's
// update job.
//
// Open addressing over a power-of-two bucket array (at least 32) with one occupancy bit per
// bucket, kept apart in a small bit array, so that no key value is reserved and a probe that
// meets a free bucket never touches the bucket itself. The table grows when it would be more than half full
// and is emptied when it passes kMaxEntries, which bounds a long-lived system's memory; a later
// insertion with the same key overwrites the stored surface.
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3f.h"

// A cell coordinate that is NaN or outside the 32-bit range.
constexpr int32_t kPlaneCacheOutOfRangeCell = INT32_MIN;

// The direction index of `d`: 0/1 for +x/−x, 2/3 for y, 4/5 for z. Ties go to the earlier axis
// and a zero component counts as negative.
int PlaneCacheDirectionIndex(const Vector3f& d);
// floor(value / size) as a cell coordinate, kPlaneCacheOutOfRangeCell when not representable.
int32_t PlaneCacheCell(float value, float size);
// The key of a start position and direction: the hash of the cell (x and z cells `voxelSize`
// wide, y cells four times taller) XOR the direction index.
uint64_t PlaneCacheKey(const Vector3f& position, const Vector3f& direction, float voxelSize);

class CollisionPlaneCache
{
public:
    static constexpr size_t kMinBuckets = 32;
    static constexpr size_t kMaxEntries = 65536;

    CollisionPlaneCache();

    // Stores the surface (a point on it, its normal and two ids) under the key of position and
    // direction. Always succeeds.
    bool Insert(const Vector3f& position, const Vector3f& direction, const Vector3f& point, const Vector3f& normal, int32_t firstValue,
        float voxelSize, int32_t secondValue);
    // Writes the stored surface and returns true; false (nothing written) when the key is absent.
    bool Find(const Vector3f& position, const Vector3f& direction, Vector3f& pointOut, Vector3f& normalOut, int32_t& firstValueOut,
        float voxelSize, int32_t& secondValueOut) const;

    size_t GetBucketCount() const { return m_Buckets.size(); }
    size_t GetEntryCount() const { return m_Count; }
    // Back to an empty table of kMinBuckets buckets.
    void Clear();

    // The same by key, for callers that derive keys themselves.
    void InsertKey(uint64_t key, const Vector3f& point, const Vector3f& normal, int32_t firstValue, int32_t secondValue);
    // Inline: every particle outside a step's raycast window asks once.
    bool FindKey(uint64_t key, Vector3f& pointOut, Vector3f& normalOut, int32_t& firstValueOut, int32_t& secondValueOut) const
    {
        if (m_Count == 0)
            return false;
        const size_t bucket = Probe(key);
        if (!IsOccupied(bucket))
            return false;
        const Bucket& b = m_Buckets.data()[bucket];
        pointOut = b.point;
        normalOut = b.normal;
        firstValueOut = b.firstValue;
        secondValueOut = b.secondValue;
        return true;
    }

private:
    struct Bucket
    {
        uint64_t key;
        Vector3f point;
        Vector3f normal;
        int32_t firstValue;
        int32_t secondValue;
    };
    bool IsOccupied(size_t bucket) const { return (m_Occupied.data()[bucket >> 6] >> (bucket & 63)) & 1u; }
    void MarkOccupied(size_t bucket) { m_Occupied.data()[bucket >> 6] |= uint64_t(1) << (bucket & 63); }
    // The bucket holding `key`, or the free bucket where a probe for it stops.
    size_t Probe(uint64_t key) const
    {
        const Bucket* buckets = m_Buckets.data();
        const uint64_t* occupied = m_Occupied.data();
        const size_t mask = m_Buckets.size() - 1;
        // Both halves: the direction index sits in the lowest bits, so bucketing by the high half
        // alone would start the six directions of one cell in the same bucket.
        size_t bucket = size_t(key ^ (key >> 32)) & mask;
        // Triangular steps visit every bucket of a power-of-two table, and the table is never
        // more than half full, so the walk ends.
        for (size_t step = 1; ((occupied[bucket >> 6] >> (bucket & 63)) & 1u) != 0 && buckets[bucket].key != key; ++step)
            bucket = (bucket + step) & mask;
        return bucket;
    }
    void Rebuild(size_t bucketCount);

    dynamic_array<Bucket> m_Buckets;
    dynamic_array<uint64_t> m_Occupied;
    size_t m_Count = 0;
};
