/*
 * Turns plain arrays of clusters, factors and materials into the block-based objects that the
 * kit's readers and writers exchange. A system is built in steps: its indices are checked first,
 * then missing optional arrays get defaults, then the objects are allocated and their blocks
 * filled with copies. A probe set takes the same path with a single data block. A failure at any
 * step frees what was already made, so the caller gets either the complete result or nothing.
 * Finished objects belong to the caller.
 */
#include "External/GIKit/EnlightenPrecompute.h"
#include <vector>

namespace Enlighten
{
namespace
{
// The size is computed in 64 bits so that a large count can't wrap, and one beyond the int32
// length of a block is refused before anything is copied.
template<class Record>
bool Fill(DataBlock& block, uint16_t type, const Record* records, uint64_t count)
{
    uint64_t bytes = count * sizeof(Record);
    return bytes <= 0x7fffffffu && FillDataBlock(block, type, records, static_cast<int32_t>(bytes));
}

bool IndicesFit(const SystemDescription& d)
{
    uint64_t texels = static_cast<uint64_t>(d.outputWidth) * static_cast<uint64_t>(d.outputHeight);
    for (uint32_t i = 0; i < d.texelFactorCount; ++i)
        if (d.texelFactors[i].texel >= texels || d.texelFactors[i].cluster >= d.clusterCount)
            return false;
    for (uint32_t i = 0; i < d.bounceFactorCount; ++i)
        if (d.bounceFactors[i].cluster >= d.clusterCount || d.bounceFactors[i].fromCluster >= d.clusterCount)
            return false;
    for (uint32_t c = 0; d.clusterMaterials != nullptr && c < d.clusterCount; ++c)
        if (d.clusterMaterials[c] >= d.materialCount)
            return false;
    // The texel test above relies on this check too: a negative side becomes a huge unsigned
    // number there and may let any texel index pass, but the description is still refused here.
    return d.outputWidth >= 0 && d.outputHeight >= 0 && d.outputWidth <= kMaxOutputDimension && d.outputHeight <= kMaxOutputDimension;
}
}  // namespace

bool BuildPrecomputedSystem(const SystemDescription& d, PrecomputedSystem& out)
{
    // Overwrites the old pointers without freeing them, so an object set that is still in use must
    // go through FreePrecomputedSystem before out is passed in again.
    out = PrecomputedSystem();
    if (!IndicesFit(d))
        return false;
    // The description's optional arrays may be null while the blocks need one value per cluster,
    // so complete copies are made here. Areas have no input and stay 1.
    std::vector<uint32_t> texels(d.clusterCount, 0);
    std::vector<uint32_t> materials(d.clusterCount, 0);
    std::vector<float> areas(d.clusterCount, 1.0f);
    std::vector<float> visibility(d.clusterCount, 1.0f);
    for (uint32_t c = 0; c < d.clusterCount; ++c)
    {
        texels[c] = d.clusterTexels != nullptr ? d.clusterTexels[c] : 0;
        materials[c] = d.clusterMaterials != nullptr ? d.clusterMaterials[c] : 0;
        visibility[c] = d.visibility != nullptr ? d.visibility[c] : 1.0f;
    }
    out.inputWorkspace = Geo::GeoNew<InputWorkspace>(16);
    out.systemCore = Geo::GeoNew<RadSystemCore>(16);
    out.materialData = Geo::GeoNew<ClusterAlbedoWorkspaceMaterialData>(8);
    out.visibilityData = CreateVisibilityData(visibility.data(), d.clusterCount);
    bool ok = out.inputWorkspace != nullptr && out.systemCore != nullptr && out.materialData != nullptr && out.visibilityData != nullptr;
    if (ok)
    {
        out.inputWorkspace->m_SystemId = d.guid;
        out.systemCore->m_SystemId = d.guid;
        out.materialData->m_SystemId = d.guid;
        out.systemCore->m_OutputWidth = d.outputWidth;
        out.systemCore->m_OutputHeight = d.outputHeight;
        out.systemCore->m_ClusterCount = static_cast<int32_t>(d.clusterCount);
        out.systemCore->m_GathersOtherSystems = d.gathersOtherSystems ? 1 : 0;
        // The stream-only blocks of the core: a small reference record the run time skips.
        const uint32_t reference[2] = {d.clusterCount, d.texelFactorCount};
        // The position in m_Blocks decides how a block is read, so the order must match the stream
        // layout. The debug points reuse the cluster records, which have the same layout, and the
        // core's last block holds only the cluster count. The chain stops at the first block that
        // fails.
        ok = Fill(out.inputWorkspace->m_Blocks[0], kBlockClusters, d.clusters, d.clusterCount) &&
             Fill(out.inputWorkspace->m_Blocks[1], kBlockClusterTexels, texels.data(), texels.size()) &&
             Fill(out.inputWorkspace->m_Blocks[2], kBlockClusterAreas, areas.data(), areas.size()) &&
             Fill(out.inputWorkspace->m_Blocks[3], kBlockDebugPoints, d.clusters, d.clusterCount) &&
             Fill(out.systemCore->m_Blocks[0], kBlockTexelFactors, d.texelFactors, d.texelFactorCount) &&
             Fill(out.systemCore->m_Blocks[1], kBlockCoreReference, reference, 2) &&
             Fill(out.systemCore->m_Blocks[2], kBlockBounceFactors, d.bounceFactors, d.bounceFactorCount) &&
             Fill(out.systemCore->m_Blocks[3], kBlockCoreExtra, reference, 1) &&
             Fill(out.materialData->m_Blocks[0], kBlockClusterMaterials, materials.data(), materials.size()) &&
             Fill(out.materialData->m_Blocks[1], kBlockMaterialGuids, d.materials, d.materialCount);
    }
    // At this point some objects may be null and some blocks still empty; the free functions
    // accept both.
    if (!ok)
        FreePrecomputedSystem(out);
    return ok;
}

// Resetting the pointers at the end makes a second call on the same set do nothing.
void FreePrecomputedSystem(PrecomputedSystem& system)
{
    FreeInputWorkspace(system.inputWorkspace);
    FreeRadSystemCore(system.systemCore);
    FreeVisibilityData(system.visibilityData);
    FreeClusterAlbedoWorkspaceMaterialData(system.materialData);
    system = PrecomputedSystem();
}

RadProbeSetCore* BuildProbeSetCore(const GeoGuid& guid, int32_t probeCount, const ProbeRecord* records, uint32_t recordCount)
{
    if (probeCount < 0 || probeCount > kMaxProbeCount)
        return nullptr;
    // The range check above comes first because a negative probeCount would turn into a huge limit
    // in this cast. With a count of 0, any record is refused.
    for (uint32_t i = 0; i < recordCount; ++i)
        if (records[i].probe >= static_cast<uint32_t>(probeCount))
            return nullptr;
    RadProbeSetCore* core = Geo::GeoNew<RadProbeSetCore>(16);
    if (core == nullptr)
        return nullptr;
    core->m_ProbeSetId = guid;
    core->m_ProbeCount = probeCount;
    if (!Fill(core->m_Blocks[0], kBlockProbeRecords, records, recordCount))
    {
        FreeRadProbeSetCore(core);
        return nullptr;
    }
    // The reserved blocks get their type but no data.
    for (int i = 1; i < 5; ++i)
        core->m_Blocks[i].m_Type = kBlockProbeReserved;
    return core;
}
}  // namespace Enlighten
