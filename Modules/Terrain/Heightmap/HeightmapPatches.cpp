// The patch pyramid: each patch's geometric error and height range, kept current after sample
// changes (at once or deferred), the patch bounds and the 289 vertices of a patch.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include "Modules/Terrain/Heightmap/Heightmap.h"
#include "Modules/Terrain/Heightmap/HeightmapOwner.h"

namespace
{
// Every patch spans 16 cells a side at every level; only the distance between its vertices grows,
// 1 << level samples. Neighbouring patches share their edge samples.
const int32_t kPatchCells = 16;
// Half the height a flat patch's box gets, so its box never has a zero y extent before the owner's
// multiplier.
const float kMinimumBoundsExtentY = 0.0001f;

// The bilinear surface of one coarse cell, corner at the cell's origin sample.
struct CoarseCell
{
    // The height at offset (fx, fz) samples from the origin is c0 + c1·fx + c2·fz + c3·fx·fz, in
    // raw sample units.
    float c0, c1, c2, c3;
};

// The first index whose closed interval [index × size, index × size + reach] meets [lo, hi],
// and the last, within 0 .. count − 1; first > last when none does.
void TouchedRange(int64_t lo, int64_t hi, int64_t size, int64_t reach, int32_t count, int32_t& first, int32_t& last)
{
    // With size 16 and reach 17, a change starting at 33 gives fromLo 16 and a = (16 + 15) / 16 =
    // 1, so index 1, whose interval is 16 to 33, is still included.
    const int64_t fromLo = lo - reach;
    int64_t a = fromLo <= 0 ? 0 : (fromLo + size - 1) / size;
    // Division truncates towards zero, so without the test an hi of −5 would give index 0 instead
    // of an empty range.
    int64_t b = hi < 0 ? -1 : hi / size;
    first = int32_t(std::max<int64_t>(a, 0));
    last = int32_t(std::min<int64_t>(b, count - 1));
}

// Base and stride count bytes, so streams may be interleaved; memcpy also asks no float alignment
// of them.
void StoreVector(void* base, int32_t stride, int32_t index, const float* values, int count)
{
    std::memcpy(static_cast<uint8_t*>(base) + size_t(index) * size_t(stride), values, sizeof(float) * size_t(count));
}
} // namespace

// Each level below the top has (1 << (levels − level))² patches, and the 1 that count starts with
// is the single top patch. Two levels give 16 + 4 + 1 = 21.
int64_t HeightmapPatchCount(int32_t levels)
{
    // Without this a negative level count would return 1, the top patch.
    if (levels < 0)
        return 0;
    int64_t count = 1;
    for (int32_t level = 0; level < levels; ++level)
        count += int64_t(1) << (2 * (levels - level));
    return count;
}

int32_t Heightmap::GetPatchCount() const
{
    return int32_t(HeightmapPatchCount(m_Levels));
}

// The arrays hold the finest level first, and within a level pz by pz. With m_Levels 2, patch (1,
// 0) of level 1 follows the 16 patches of level 0 and has index 16 + 0 · 2 + 1 = 17. The min/max
// array holds two floats a patch, so its callers double the index.
int32_t Heightmap::GetPatchIndex(int32_t px, int32_t pz, int32_t level) const
{
    int32_t offset = 0;
    for (int32_t below = 0; below < level; ++below)
        offset += PatchesPerSide(below) * PatchesPerSide(below);
    return offset + pz * PatchesPerSide(level) + px;
}

// The stored error is a fraction of the sample range and is scaled only here, so SetSize needs no
// new pyramid. With a positive height scale, a patch whose update is deferred reports infinity.
float Heightmap::GetPatchError(int32_t px, int32_t pz, int32_t level) const
{
    return m_PrecomputedError[size_t(GetPatchIndex(px, pz, level))] * m_Scale.y;
}

// The largest distance between the samples and the bilinear surface through each step-th sample,
// over the whole patch including its far edges. Level 1 compares 33 × 33 samples with 16 × 16
// cells of 2 × 2.
float Heightmap::ComputeMaximumHeightError(int32_t px, int32_t pz, int32_t level) const
{
    const int32_t step = 1 << level, size = kPatchCells * step;
    const int32_t x0 = px * size, z0 = pz * size;
    const float fstep = float(step);
    const int16_t* samples = m_Heights.data();
    const size_t depth = size_t(m_Height);
    auto s = [&](int32_t x, int32_t z) { return float(samples[size_t(x) * depth + size_t(z)]); };
    // The coarse cells along z for the current strip of x; rows between two coarse rows reuse
    // them.
    CoarseCell cells[kPatchCells];
    float error = 0.0f;
    for (int32_t x = x0; x <= x0 + size; ++x)
    {
        // The far row counts as offset step of the last cell, not as offset 0 of a next one.
        // Otherwise the cells would be rebuilt from samples beyond the patch, and at the terrain's
        // edge beyond the array.
        const int32_t fx = x == x0 + size ? step : (x - x0) % step;
        int32_t cell = -1;
        for (int32_t z = z0; z <= z0 + size; ++z)
        {
            const int32_t fz = z == z0 + size ? step : (z - z0) % step;
            if (fx == 0 && fz == 0)
            {
                // A coarse grid point (never on the far row or column) starts the next cell.
                const float h00 = s(x, z), h10 = s(x + step, z), h01 = s(x, z + step), h11 = s(x + step, z + step);
                CoarseCell& c = cells[++cell];
                c.c0 = h00;
                c.c1 = (h10 - h00) / fstep;
                c.c2 = (h01 - h00) / fstep;
                c.c3 = (h11 - h01 - (h10 - h00)) / (fstep * fstep);
                // The surface passes through its own corners, so there is no error to measure
                // here.
                continue;
            }
            // On a row between coarse rows, each multiple of step moves on to the next stored
            // cell. The far column has fz equal to step and stays in the last one.
            if (fz == 0)
                ++cell;
            const CoarseCell& c = cells[cell];
            const float ffx = float(fx), ffz = float(fz);
            // With step 2 and corners h00 = 0, h10 = 4, h01 = 2, h11 = 10, the factors are c1 = 2,
            // c2 = 1 and c3 = 1. The middle (1, 1) gets 0 + 2 + 1 + 1 = 4, the mean of the
            // corners.
            const float predicted = c.c0 + c.c1 * ffx + c.c2 * ffz + c.c3 * ffx * ffz;
            error = std::max(error, std::fabs(predicted - s(x, z)));
        }
    }
    return error / float(kHeightmapMaxSample);
}

// Level 0 scans its 17 × 17 samples; a higher level only combines its four children, which must
// therefore be current already. Both values are stored as fractions of the sample range.
void Heightmap::RecalculateMinMax(int32_t px, int32_t pz, int32_t level)
{
    float* pair = &m_MinMaxPatchHeights[2 * size_t(GetPatchIndex(px, pz, level))];
    if (level == 0)
    {
        int32_t lowest = 32767, highest = -32768;
        for (int32_t x = kPatchCells * px; x <= kPatchCells * px + kPatchCells; ++x)
        {
            // Samples with the same x lie next to each other, so the inner loop runs along z.
            const int16_t* column = &m_Heights[size_t(x) * size_t(m_Height) + size_t(kPatchCells * pz)];
            for (int32_t j = 0; j <= kPatchCells; ++j)
            {
                lowest = std::min<int32_t>(lowest, column[j]);
                highest = std::max<int32_t>(highest, column[j]);
            }
        }
        pair[0] = float(lowest) / float(kHeightmapMaxSample);
        pair[1] = float(highest) / float(kHeightmapMaxSample);
        return;
    }
    float lowest = INFINITY, highest = -INFINITY;
    for (int32_t child = 0; child < 4; ++child)
    {
        // Bit 0 of child picks the x half and bit 1 the z half: child 2 is (2·px, 2·pz + 1).
        const float* c = &m_MinMaxPatchHeights[2 * size_t(GetPatchIndex(2 * px + (child & 1), 2 * pz + (child >> 1), level - 1))];
        lowest = std::min(lowest, c[0]);
        highest = std::max(highest, c[1]);
    }
    pair[0] = lowest;
    pair[1] = highest;
}

// Deferring postpones only the costly error, with infinity as the mark that
// ApplyDeferredPatchUpdates looks for. The height range is renewed at once, so GetPatchBounds fits
// the new samples in the meantime. Level 0 draws every sample, and its error is 0.
void Heightmap::RefreshPatch(int32_t px, int32_t pz, int32_t level, bool deferred)
{
    float& error = m_PrecomputedError[size_t(GetPatchIndex(px, pz, level))];
    if (deferred)
        error = INFINITY;
    else
        error = level == 0 ? 0.0f : ComputeMaximumHeightError(px, pz, level);
    RecalculateMinMax(px, pz, level);
}

void Heightmap::UpdatePatchData(int32_t x, int32_t z, int32_t w, int32_t h, bool deferred)
{
    // Ascending levels: a patch's bounds combine its children's.
    for (int32_t level = 0; level <= m_Levels; ++level)
    {
        // The reach goes one step past the patch's far edge at 16 steps, and the range below ends
        // at x + w, one past the last changed sample. Patches that merely border on the change are
        // refreshed too.
        const int64_t step = int64_t(1) << level, size = kPatchCells * step, reach = kPatchSide * step;
        const int32_t count = PatchesPerSide(level);
        int32_t firstX, lastX, firstZ, lastZ;
        TouchedRange(x, int64_t(x) + w, size, reach, count, firstX, lastX);
        TouchedRange(z, int64_t(z) + h, size, reach, count, firstZ, lastZ);
        for (int32_t pz = firstZ; pz <= lastZ; ++pz)
            for (int32_t px = firstX; px <= lastX; ++px)
                RefreshPatch(px, pz, level, deferred);
    }
}

// Returns the pyramid indices of the recomputed patches, replacing what the array held. Levels
// ascend as in UpdatePatchData, since RefreshPatch combines the children's ranges again.
void Heightmap::ApplyDeferredPatchUpdates(dynamic_array<int32_t>& changedPatches)
{
    changedPatches.clear_dealloc();
    for (int32_t level = 0; level <= m_Levels; ++level)
    {
        const int32_t count = PatchesPerSide(level);
        for (int32_t pz = 0; pz < count; ++pz)
            for (int32_t px = 0; px < count; ++px)
            {
                const int32_t index = GetPatchIndex(px, pz, level);
                // Only infinity exceeds FLT_MAX, so finite errors are left alone.
                if (!(m_PrecomputedError[size_t(index)] > FLT_MAX))
                    continue;
                RefreshPatch(px, pz, level, false);
                changedPatches.push_back(index);
            }
    }
}

// The box is in the terrain's own space, with its first sample at x = z = 0. On level 1, patch 1
// runs from sample 32 to 64.
AABB Heightmap::GetPatchBounds(int32_t px, int32_t pz, int32_t level) const
{
    const float* pair = &m_MinMaxPatchHeights[2 * size_t(GetPatchIndex(px, pz, level))];
    const float lo = pair[0] * m_Scale.y, hi = pair[1] * m_Scale.y;
    const float xa = float((px << level) << 4) * m_Scale.x, xb = float(((px + 1) << level) << 4) * m_Scale.x;
    const float za = float((pz << level) << 4) * m_Scale.z, zb = float(((pz + 1) << level) << 4) * m_Scale.z;
    const Vector3f centre((xa + xb) / 2.0f, (lo + hi) / 2.0f, (za + zb) / 2.0f);
    // The minimum applies before the owner's multiplier, which therefore scales it as well; the
    // centre stays where it is.
    Vector3f extent((xb - xa) / 2.0f, std::max((hi - lo) / 2.0f, kMinimumBoundsExtentY), (zb - za) / 2.0f);
    if (m_Owner != nullptr)
    {
        const Vector3f multiplier = m_Owner->GetPatchBoundsMultiplier();
        extent = Vector3f(extent.x * multiplier.x, extent.y * multiplier.y, extent.z * multiplier.z);
    }
    return AABB(centre, extent);
}

void Heightmap::FillPatchPositions(void* positions, int32_t positionStride, int32_t px, int32_t pz, int32_t level) const
{
    const float step = float(1 << level);
    for (int32_t i = 0; i < kPatchSide; ++i)
        for (int32_t j = 0; j < kPatchSide; ++j)
        {
            // On one level, vertex 16 of a patch and vertex 0 of the next come from the same
            // integer, so their shared edge gets identical positions.
            const int32_t sx = (kPatchCells * px + i) << level, sz = (kPatchCells * pz + j) << level;
            const float position[3] = {float(kPatchCells * px + i) * m_Scale.x * step, ClampedHeight(sx, sz),
                                       float(kPatchCells * pz + j) * m_Scale.z * step};
            StoreVector(positions, positionStride, i * kPatchSide + j, position, 3);
        }
}

void Heightmap::FillPatchVertices(const PatchVertexStreams& streams, int32_t px, int32_t pz, int32_t level, const TerrainNeighbors* neighbors) const
{
    FillPatchPositions(streams.positions, streams.positionStride, px, pz, level);
    const float step = float(1 << level);
    // The texture coordinates run from 0 to 1 over the whole terrain, not over a patch. With 33
    // samples a side, patch 1 of level 0 starts at 16 / 32 = 0.5 and its last vertex reaches 0.5 +
    // 16 / 32 = 1.
    const float uStart = float((px << level) << 4) / float(m_Width - 1), uStep = step / float(m_Width - 1);
    const float vStart = float((pz << level) << 4) / float(m_Height - 1), vStep = step / float(m_Height - 1);
    for (int32_t i = 0; i < kPatchSide; ++i)
        for (int32_t j = 0; j < kPatchSide; ++j)
        {
            const int32_t vertex = i * kPatchSide + j;
            const float uv[2] = {uStart + float(i) * uStep, vStart + float(j) * vStep};
            StoreVector(streams.uvs, streams.uvStride, vertex, uv, 2);
            // The normal uses the directly adjacent samples on every level, so a vertex keeps its
            // normal when the level changes.
            const Vector3f n = ComputeNormalWithNeighbors((kPatchCells * px + i) << level, (kPatchCells * pz + j) << level, neighbors);
            const float normal[3] = {n.x, n.y, n.z};
            StoreVector(streams.normals, streams.normalStride, vertex, normal, 3);
        }
}
