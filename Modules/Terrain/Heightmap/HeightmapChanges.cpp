// Changing the heightmap: heights, resolution, size and thickness, and the consistency check of
// a read. Every change reaches the samples, then the physics copy, the users, the pyramid and the
// owner, in that order.
#include <algorithm>
#include <cmath>
#include <vector>
#include "Modules/Terrain/Heightmap/Heightmap.h"
#include "Modules/Terrain/Heightmap/HeightmapOwner.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/PhysicsModuleInterface.h"

namespace
{
// Rounds half up and clamps to the sample range; a value that is no number becomes 0.
int16_t ToSample(float normalised)
{
    const float v = normalised * float(kHeightmapMaxSample) + 0.5f;
    if (!(v >= 0.0f))
        return 0;
    if (v >= float(kHeightmapMaxSample))
        return int16_t(kHeightmapMaxSample);
    return int16_t(int32_t(v));
}
} // namespace

bool Heightmap::SetHeights(int32_t x0, int32_t z0, int32_t w, int32_t h, const float* heights, size_t heightCount, bool delayLOD)
{
    if (!CheckRectangle(x0, z0, w, h, heights, heightCount))
        return false;
    std::vector<HeightFieldSample> block(size_t(w) * size_t(h));
    for (int32_t i = 0; i < w; ++i)
        for (int32_t j = 0; j < h; ++j)
        {
            const int16_t sample = ToSample(heights[size_t(j) * size_t(w) + size_t(i)]);
            m_Heights[size_t(x0 + i) * size_t(m_Height) + size_t(z0 + j)] = sample;
            block[size_t(i) * size_t(h) + size_t(j)] = PhysicsSample(sample);
        }
    PhysicsModuleInterface* physicsInterface = GetPhysicsInterface();
    if (m_PhysicsHeightField != nullptr && physicsInterface != nullptr && !block.empty())
    {
        HeightFieldDesc subField;
        DescribeForPhysics(subField, uint32_t(w), uint32_t(h), block.data());
        physicsInterface->ModifyHeightField(m_PhysicsHeightField, uint32_t(x0), uint32_t(z0), subField);
        m_Users.ForEach([](HeightmapUser& user) { user.RefreshShape(); });
    }
    UpdatePatchData(x0, z0, w, h, delayLOD);
    if (m_Owner != nullptr)
        m_Owner->NotifyUsers(delayLOD ? kTerrainChangedDelayedHeightmapUpdate : kTerrainChangedHeightmap);
    return true;
}

void Heightmap::AllocateZeroed(int32_t levels)
{
    m_Levels = levels;
    m_Width = m_Height = (16 << levels) + 1;
    const size_t patches = size_t(HeightmapPatchCount(levels));
    m_Heights.clear_dealloc();
    m_Heights.resize_initialized(size_t(m_Width) * size_t(m_Height), 0);
    // Zeros are the exact pyramid of zero samples.
    m_PrecomputedError.clear_dealloc();
    m_PrecomputedError.resize_initialized(patches, 0.0f);
    m_MinMaxPatchHeights.clear_dealloc();
    m_MinMaxPatchHeights.resize_initialized(2 * patches, 0.0f);
    m_PyramidNeedsRebuild = false;
}

void Heightmap::RebuildUsers()
{
    m_Users.ForEach([](HeightmapUser& user) { user.Rebuild(nullptr); });
}

void Heightmap::SetResolution(int32_t requested)
{
    const int32_t resolution = GetAdjustedSize(requested);
    int32_t levels = 0;
    while ((16 << levels) + 1 < resolution)
        ++levels;
    AllocateZeroed(levels);
    RebuildPhysicsHeightField();
    RebuildUsers();
    if (m_Owner != nullptr)
        m_Owner->NotifyUsers(kTerrainChangedHeightmap);
}

void Heightmap::SetSize(const Vector3f& size)
{
    m_Scale = Vector3f(size.x / float(m_Width - 1), size.y, size.z / float(m_Height - 1));
    RebuildPhysicsHeightField();
    RebuildUsers();
    if (m_Owner != nullptr)
        m_Owner->NotifyUsers(kTerrainChangedHeightmap);
}

void Heightmap::SetThickness(float thickness)
{
    // The physics kit silently refuses a height field of such a thickness, and the terrain
    // would lose its collision.
    if (!std::isfinite(thickness))
    {
        ErrorStringObjectFormat(OwnerInstanceID(), "Terrain thickness %g is not a finite number; the thickness stays %g.", double(thickness),
                                double(m_Thickness));
        return;
    }
    if (thickness == m_Thickness)
        return;
    m_Thickness = thickness;
    RebuildPhysicsHeightField();
    RebuildUsers();
}

void Heightmap::CheckConsistency()
{
    if (!std::isfinite(m_Thickness))
    {
        ErrorStringObjectFormat(OwnerInstanceID(), "Terrain heightmap thickness %g is not a finite number; the heightmap gets the thickness 1.",
                                double(m_Thickness));
        m_Thickness = 1.0f;
    }
    if (m_Levels < 0 || m_Levels > kMaxHeightmapLevels)
    {
        // Stored levels past the largest grid are no terrain anyone made: the asset gets the grid
        // of a new one instead of the largest allocation.
        ErrorStringObjectFormat(OwnerInstanceID(), "Terrain heightmap levels %d are outside 0 to %d; the heightmap becomes %d x %d zero samples.", m_Levels,
                                kMaxHeightmapLevels, (16 << kDefaultHeightmapLevels) + 1, (16 << kDefaultHeightmapLevels) + 1);
        m_Levels = kDefaultHeightmapLevels;
        m_Heights.clear_dealloc();
    }
    m_Width = m_Height = (16 << m_Levels) + 1;
    const size_t samples = size_t(m_Width) * size_t(m_Height);
    if (m_Heights.size() != samples)
    {
        m_Heights.clear_dealloc();
        m_Heights.resize_initialized(samples, 0);
    }
    const size_t patches = size_t(HeightmapPatchCount(m_Levels));
    if (m_PrecomputedError.size() == patches && m_MinMaxPatchHeights.size() == 2 * patches && !m_PyramidNeedsRebuild)
        return;
    m_PrecomputedError.resize_uninitialized(patches);
    m_MinMaxPatchHeights.resize_uninitialized(2 * patches);
    m_PyramidNeedsRebuild = false;
    UpdatePatchData(0, 0, m_Width, m_Height, false);
}
