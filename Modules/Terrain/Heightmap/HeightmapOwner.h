#pragma once
// What a heightmap needs of the asset that holds it: the instance id its log messages name, the
// notification of the terrains that use the asset after a change, and the factor patch bounds
// are widened by.
#include <cstdint>
#include "Runtime/Math/Vector3f.h"

// Change flags of a terrain's data that the heightmap sends.
enum TerrainChangedFlags : uint32_t
{
    kTerrainChangedHeightmap = 1,
    kTerrainChangedDelayedHeightmapUpdate = 4,
};

class HeightmapOwner
{
public:
    virtual int32_t GetHeightmapOwnerInstanceID() const = 0;
    virtual void NotifyUsers(uint32_t changedFlags) = 0;
    // (1, 1, 1) unless a script set it.
    virtual Vector3f GetPatchBoundsMultiplier() const = 0;

protected:
    ~HeightmapOwner() = default;
};
