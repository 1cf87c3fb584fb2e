// The read side of the heightmap: sizes, heights, interpolation on the cells' triangles, normals
// (also across the edges into neighbouring terrains) and the resolution rule.
#include <algorithm>
#include <bit>
#include <cmath>
#include "Modules/Terrain/Heightmap/Heightmap.h"
#include "Modules/Terrain/Heightmap/HeightmapOwner.h"
#include "Modules/Terrain/Heightmap/TerrainNeighbors.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
const float kHeightmapPi = 3.1415927f;
const char* const kOutOfBoundsHeights = "Trying to access out-of-bounds terrain height information.";

// The inner max keeps an empty grid at index 0 instead of −1.
int32_t Clamp(int32_t value, int32_t count)
{
    return value < 0 ? 0 : (value >= count ? std::max(count - 1, 0) : value);
}

// The heightmap a neighbour stands for, or null when it does not resolve or holds no samples (a
// grid of 0 × 0 would clamp its reads to the element before its first).
const Heightmap* Resolve(const TerrainNeighbors* set, TerrainNeighborSide side, const TerrainNeighbors*& nextSet)
{
    // nextSet is written only on success, so a failed step leaves the caller's position as it was.
    if (set == nullptr || set->sides[side] == nullptr)
        return nullptr;
    const Heightmap* heightmap = set->sides[side]->ResolveHeightmap();
    if (heightmap == nullptr || heightmap->GetWidth() <= 0 || heightmap->GetDepth() <= 0)
        return nullptr;
    nextSet = set->sides[side]->GetNeighbors();
    return heightmap;
}

template<class HeightAt>
Vector3f SobelNormal(int32_t x, int32_t z, float spacingX, float spacingZ, HeightAt h)
{
    // The weights 1, 2, 1 add up to 4 and the samples lie two cells apart, so dX is 8 times the
    // slope; the 8 for y, and its square 64 under the root, match that. A slope of 1 gives dX = 8
    // and the normal (−0.707, 0.707, 0), which is 45 degrees. The 64 also keeps the root above
    // zero.
    const float dX = (h(x + 1, z - 1) + 2.0f * h(x + 1, z) + h(x + 1, z + 1) - h(x - 1, z - 1) - 2.0f * h(x - 1, z) - h(x - 1, z + 1)) / spacingX;
    const float dZ = (h(x - 1, z + 1) + 2.0f * h(x, z + 1) + h(x + 1, z + 1) - h(x - 1, z - 1) - 2.0f * h(x, z - 1) - h(x + 1, z - 1)) / spacingZ;
    const float inverseLength = 1.0f / std::sqrt(dX * dX + 64.0f + dZ * dZ);
    return Vector3f(-dX * inverseLength, 8.0f * inverseLength, -dZ * inverseLength);
}
} // namespace

int32_t Heightmap::ClampX(int32_t x) const { return Clamp(x, m_Width); }
int32_t Heightmap::ClampZ(int32_t z) const { return Clamp(z, m_Height); }

int16_t Heightmap::GetSample(int32_t x, int32_t z) const
{
    // A heightmap without samples (before its resolution is set) is flat.
    if (m_Width <= 0 || m_Height <= 0)
        return 0;
    const size_t index = size_t(ClampX(x)) * size_t(m_Height) + size_t(ClampZ(z));
    // The size test covers a grid whose width and height are set while its samples are not there
    // yet.
    return index < m_Heights.size() ? m_Heights[index] : int16_t(0);
}

// Undoes the division in SetSize: n samples span n − 1 cells, while y is already the full height.
Vector3f Heightmap::GetSize() const
{
    return Vector3f(float(m_Width - 1) * m_Scale.x, m_Scale.y, float(m_Height - 1) * m_Scale.z);
}

float Heightmap::GetHeight(int32_t x, int32_t z) const
{
    return ClampedHeight(x, z);
}

// At u = 1 the cell index is the last sample and tx is 0, so the read one past the edge only has
// to be clamped and adds nothing.
float Heightmap::GetInterpolatedHeight(float u, float v) const
{
    const float fx = u * float(m_Width - 1), fz = v * float(m_Height - 1);
    const int32_t ix = int32_t(fx), iz = int32_t(fz);
    const float tx = fx - float(ix), tz = fz - float(iz);
    const float h00 = ClampedHeight(ix, iz), h11 = ClampedHeight(ix + 1, iz + 1);
    // The cell is split along the diagonal from h00 to h11, and each half is a plane. With h00 =
    // 0, h10 = 4, h11 = 6, tx = 0.75 and tz = 0.25 the height is 0 + 4 · 0.75 + 2 · 0.25 = 3.5. On
    // the diagonal both formulas agree, so the surface has no step there.
    if (tx > tz)
    {
        const float h10 = ClampedHeight(ix + 1, iz);
        return h00 + (h10 - h00) * tx + (h11 - h10) * tz;
    }
    const float h01 = ClampedHeight(ix, iz + 1);
    return h00 + (h11 - h01) * tx + (h01 - h00) * tz;
}

// Here scale.y multiplies raw samples, so it is the height of one sample unit, not of the full
// range. Reads beyond the grid repeat its border samples.
Vector3f ComputeSobelNormal(int32_t x, int32_t z, int32_t width, int32_t height, const int16_t* samples, const Vector3f& scale)
{
    return SobelNormal(x, z, scale.x, scale.z, [&](int32_t i, int32_t j) {
        return float(samples[size_t(Clamp(i, width)) * size_t(height) + size_t(Clamp(j, height))]) * scale.y;
    });
}

Vector3f Heightmap::GetInterpolatedNormal(float u, float v) const
{
    const float fx = u * float(m_Width - 1), fz = v * float(m_Height - 1);
    const int32_t ix = int32_t(fx), iz = int32_t(fz);
    const float tx = fx - float(ix), tz = fz - float(iz);
    const Vector3f scale(m_Scale.x, HeightScale(), m_Scale.z);
    auto corner = [&](int32_t x, int32_t z) { return ComputeSobelNormal(x, z, m_Width, m_Height, m_Heights.data(), scale); };
    const Vector3f a = corner(ix, iz), b = corner(ix + 1, iz), c = corner(ix, iz + 1), d = corner(ix + 1, iz + 1);
    const Vector3f n = (a * (1.0f - tx) + b * tx) * (1.0f - tz) + (c * (1.0f - tx) + d * tx) * tz;
    const float length = Magnitude(n);
    // A blend of differing unit normals is shorter than 1, hence the new normalisation; the test
    // avoids dividing by zero.
    return length > 0.0f ? n / length : n;
}

float Heightmap::GetSteepness(float u, float v) const
{
    // Rounding can push y slightly above 1, for which acos would return no number.
    const float y = std::clamp(GetInterpolatedNormal(u, v).y, -1.0f, 1.0f);
    // Radians to degrees: 0 is flat ground and 90 a vertical wall.
    return std::acos(y) * 0.5f / kHeightmapPi * 360.0f;
}

// The 64-bit parameters keep x0 + w from overflowing for 32-bit callers. An empty rectangle inside
// the grid passes even with null values.
bool Heightmap::CheckRectangle(int64_t x0, int64_t z0, int64_t w, int64_t h, const void* values, size_t valueCount) const
{
    const bool inside = w >= 0 && h >= 0 && x0 >= 0 && z0 >= 0 && x0 + w <= m_Width && z0 + h <= m_Height;
    const uint64_t needed = inside ? uint64_t(w) * uint64_t(h) : 0;
    if (inside && needed <= valueCount && (values != nullptr || needed == 0))
        return true;
    ErrorStringObject(kOutOfBoundsHeights, OwnerInstanceID());
    return false;
}

bool Heightmap::GetHeights(int32_t x0, int32_t z0, int32_t w, int32_t h, float* out, size_t outCount) const
{
    if (!CheckRectangle(x0, z0, w, h, out, outCount))
        return false;
    const float toNormalised = 1.0f / float(kHeightmapMaxSample);
    // The caller's array runs z by z with x fastest, the other way round from m_Heights.
    // SetHeights reads the same layout, so a block can be read, changed and written back.
    for (int32_t i = 0; i < w; ++i)
        for (int32_t j = 0; j < h; ++j)
            out[size_t(j) * size_t(w) + size_t(i)] = float(m_Heights[size_t(x0 + i) * size_t(m_Height) + size_t(z0 + j)]) * toNormalised;
    return true;
}

// Gives 16 · 2^n + 1 with n at least 1, so the smallest result is 33. A request of 513 gives 513 /
// 17 = 30, rounded up to 32, so 5 levels and 513 again; 560 still gives 513, while 561 gives 1025.
int32_t Heightmap::GetAdjustedSize(int32_t requested)
{
    // The smallest power of two not below requested / 17 (0 for none), as a level count.
    const uint32_t quotient = uint32_t(requested / 17);
    // Testing the signed quotient keeps a negative request from becoming a huge unsigned number.
    const uint32_t power = requested / 17 <= 0 ? 0u : std::bit_ceil(quotient);
    const int32_t highestBit = int32_t(std::bit_width(power)) - 1;
    int32_t levels = std::max(1, highestBit);
    if (levels > kMaxHeightmapLevels)
    {
        ErrorStringFormat("Terrain heightmap resolution %d is above the largest, %d; the largest is used.", requested, (16 << kMaxHeightmapLevels) + 1);
        levels = kMaxHeightmapLevels;
    }
    return (16 << levels) + 1;
}

// Steps across x first and then across z from wherever that led, so a diagonal position is reached
// through the x neighbour's own neighbours. Where no neighbour resolves, the coordinate stays
// outside and is clamped to the current heightmap's edge.
float Heightmap::GetHeightWithNeighbors(int32_t x, int32_t z, const TerrainNeighbors* neighbors) const
{
    const Heightmap* current = this;
    const TerrainNeighbors* set = neighbors;
    auto step = [&](TerrainNeighborSide side) {
        const TerrainNeighbors* nextSet = nullptr;
        const Heightmap* next = Resolve(set, side, nextSet);
        if (next == nullptr)
            return false;
        current = next;
        set = nextSet;
        return true;
    };
    if (x < 0 && step(kNeighborBeyondFirstX))
        x += current->m_Width - 1;
    if (x >= current->m_Width)
    {
        // Read before the step, which switches current: the offset is the width of the terrain
        // being left. With 33 samples, x = 33 becomes 1.
        const int32_t width = current->m_Width;
        if (step(kNeighborBeyondLastX))
            x -= width - 1;
    }
    if (z < 0 && step(kNeighborBeyondFirstZ))
        z += current->m_Height - 1;
    if (z >= current->m_Height)
    {
        const int32_t depth = current->m_Height;
        if (step(kNeighborBeyondLastZ))
            z -= depth - 1;
    }
    return current->ClampedHeight(x, z);
}

Vector3f Heightmap::ComputeNormalWithNeighbors(int32_t x, int32_t z, const TerrainNeighbors* neighbors) const
{
    // GetHeightWithNeighbors returns scaled heights, so only the x and z spacing is passed. The
    // spacing is this terrain's own, also for samples taken from a neighbour.
    return SobelNormal(x, z, m_Scale.x, m_Scale.z, [&](int32_t i, int32_t j) { return GetHeightWithNeighbors(i, j, neighbors); });
}
