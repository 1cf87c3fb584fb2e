/*
 * Merges equal vertices by hashing each position into a chained table and comparing it with the
 * kept vertices in its bucket. The public functions check sizes and every index first, since the
 * weld overwrites the arrays it reads and could not be undone. The weld fills the remap table,
 * through which the indices are then rewritten.
 */
#include "Runtime/Geometry/VertexWelding.h"
#include <cmath>
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Geometry/BoneWeights4.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const float kBoneWeightTolerance = 0.000001f;

uint32_t FloatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

// The multipliers are odd, so a coordinate's sign bit reaches only bit 31 of the sum, which the
// mask clears. 0 and -0 therefore share a bucket, as float equality needs: 11 * 0x80000000 wraps
// to 0x80000000.
uint32_t PositionBucket(const Vector3f& p, uint32_t bucketMask)
{
    uint32_t h = (FloatBits(p.x) + 11u * FloatBits(p.y) - 17u * FloatBits(p.z)) & 0x7FFFFFFFu;
    return (h ^ (h >> 12) ^ (h >> 22)) & bucketMask;
}

bool SameBoneWeights(const BoneWeights4& a, const BoneWeights4& b)
{
    for (int k = 0; k < 4; ++k)
    {
        // The negated <= makes a NaN weight count as different.
        if (!(std::fabs(a.weight[k] - b.weight[k]) <= kBoneWeightTolerance) || a.boneIndex[k] != b.boneIndex[k])
            return false;
    }
    return true;
}

// Smallest power of two not below the vertex count, so that count - 1 works as a bit mask: 5 gives
// 8, 0 gives 1.
uint32_t BucketCountFor(size_t vertexCount)
{
    uint32_t count = 1;
    while (count < vertexCount)
        count <<= 1;
    return count;
}

// Kept vertices are compacted into the front of the same arrays: slot i of the kept set never lies
// behind the vertex being read, so reading and writing one array is safe.
size_t WeldInPlace(dynamic_array<Vector3f>& positions, BoneWeights4* weights, dynamic_array<uint16_t>& remap)
{
    const size_t n = positions.size();
    const uint32_t bucketCount = BucketCountFor(n);
    // One block holds both the bucket heads and the chain links, so a single free releases them.
    int32_t* heads = static_cast<int32_t*>(TOVAN_MALLOC(kMemTempAlloc, (bucketCount + n) * sizeof(int32_t)));
    int32_t* next = heads + bucketCount;
    // Bytes of 0xFF make every head -1, the end of a chain.
    std::memset(heads, 0xFF, bucketCount * sizeof(int32_t));

    Vector3f* p = positions.data();
    size_t kept = 0;
    for (size_t j = 0; j < n; ++j)
    {
        const Vector3f v = p[j];
        const uint32_t bucket = PositionBucket(v, bucketCount - 1);
        int32_t k = heads[bucket];
        while (k >= 0 && !(p[k] == v && (weights == nullptr || SameBoneWeights(weights[k], weights[j]))))
            k = next[k];
        if (k < 0)
        {
            // Positions A, B, A, C keep A, B, C in slots 0 to 2 and give the remap 0, 1, 0, 2.
            k = int32_t(kept++);
            p[k] = v;
            if (weights != nullptr)
                weights[k] = weights[j];
            next[k] = heads[bucket];
            heads[bucket] = k;
        }
        // Fits 16 bits because the caller caps the vertex count at 65536, making 65535 the largest
        // slot.
        remap[j] = uint16_t(k);
    }
    TOVAN_FREE(kMemTempAlloc, heads);
    return kept;
}
}

bool WeldVerticesWithBoneWeights(dynamic_array<Vector3f>& positions, dynamic_array<BoneWeights4>& boneWeights,
    dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap)
{
    const size_t n = positions.size();
    if (n > kMaxWeldVertexCount)
    {
        // 16-bit remap entries and indices cannot name more vertices; welding anyway would
        // silently corrupt the mesh.
        ErrorStringFormat("Cannot weld %zu vertices: at most %zu vertices can be addressed by 16-bit indices.", n, kMaxWeldVertexCount);
        remap.clear();
        return false;
    }
    const bool useWeights = !boneWeights.empty();
    if (useWeights && boneWeights.size() != n)
    {
        ErrorStringFormat("Cannot weld vertices: %zu bone weights for %zu vertices.", boneWeights.size(), n);
        remap.clear();
        return false;
    }
    // Each index later subscripts the remap table, so it must be below n.
    for (size_t i = 0; i < indices.size(); ++i)
    {
        if (indices[i] >= n)
        {
            ErrorStringFormat("Cannot weld vertices: index %u is beyond the %zu vertices.", unsigned(indices[i]), n);
            remap.clear();
            return false;
        }
    }
    remap.resize_uninitialized(n);
    const size_t kept = WeldInPlace(positions, useWeights ? boneWeights.data() : nullptr, remap);
    // Nothing merged means each vertex stayed in its own slot and the remap is the identity, so
    // the indices already hold.
    if (kept == n)
        return false;

    positions.resize_uninitialized(kept);
    if (useWeights)
        boneWeights.resize_uninitialized(kept);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = remap[indices[i]];
    return true;
}

bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap)
{
    dynamic_array<BoneWeights4> noWeights(kMemTempAlloc);
    return WeldVerticesWithBoneWeights(positions, noWeights, indices, remap);
}
