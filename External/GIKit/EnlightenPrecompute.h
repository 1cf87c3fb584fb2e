#pragma once
// The kit's precompute side, as small as the run-time side needs: builds the data objects of a
// system or probe set from a plain description (clusters, form factors, visibility, materials),
// for the offline tool that writes a game's GI data and for tests.
#include <cstdint>
#include "External/GIKit/EnlightenData.h"

namespace Enlighten
{
struct SystemDescription
{
    GeoGuid guid;
    int32_t outputWidth = 0;
    int32_t outputHeight = 0;
    const ClusterRecord* clusters = nullptr;
    uint32_t clusterCount = 0;
    const uint32_t* clusterTexels = nullptr;  // per cluster: its level-1 albedo texel; null: 0
    const TexelFactor* texelFactors = nullptr;
    uint32_t texelFactorCount = 0;
    const BounceFactor* bounceFactors = nullptr;
    uint32_t bounceFactorCount = 0;
    const float* visibility = nullptr;  // per cluster; null: fully visible
    const GeoGuid* materials = nullptr;
    uint32_t materialCount = 0;
    const uint32_t* clusterMaterials = nullptr;  // per cluster; null: material 0
    // The system's clusters take bounce light from the clusters of every other system too.
    bool gathersOtherSystems = false;
};

struct PrecomputedSystem
{
    InputWorkspace* inputWorkspace = nullptr;
    RadSystemCore* systemCore = nullptr;
    void* visibilityData = nullptr;
    ClusterAlbedoWorkspaceMaterialData* materialData = nullptr;
};

// False (nothing left allocated) when memory is short or an index leaves its array.
bool BuildPrecomputedSystem(const SystemDescription& description, PrecomputedSystem& out);
void FreePrecomputedSystem(PrecomputedSystem& system);
// Null when memory is short or a record's probe index is not below probeCount.
RadProbeSetCore* BuildProbeSetCore(const GeoGuid& guid, int32_t probeCount, const ProbeRecord* records, uint32_t recordCount);
}  // namespace Enlighten
