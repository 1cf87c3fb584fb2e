// Per-cluster albedo and emission buffers and the dynamic material workspace.
#include "External/GIKit/EnlightenData.h"
#include "External/GIKit/GeoTextures.h"
#include <cstring>

namespace Enlighten
{
namespace
{
// One entry per material, in the order of the GUID block, so an index found there is also the
// index here. An entry's colour counts only while dynamic is non-zero.
struct MaterialEntry
{
    float colour[3];
    uint32_t dynamic;
};

// Three floats per cluster follow the ColourBuffer header, so 100 clusters need 1200 bytes beyond
// it. Zero means there is nothing to create, and FormatColourBuffer then returns null.
uint32_t ColourBufferSize(const InputWorkspace* workspace)
{
    int32_t clusters = GetClusterCount(workspace);
    return clusters > 0 ? static_cast<uint32_t>(sizeof(ColourBuffer) + static_cast<uint64_t>(clusters) * 12u) : 0;
}

// The buffer is built inside the caller's block, which must hold at least ColourBufferSize bytes
// and stays the caller's to free. Clearing it first makes every cluster black until an update
// fills it in.
ColourBuffer* FormatColourBuffer(const InputWorkspace* workspace, void* block, uint32_t kind)
{
    uint32_t size = ColourBufferSize(workspace);
    if (block == nullptr || size == 0)
        return nullptr;
    memset(block, 0, size);
    ColourBuffer* buffer = static_cast<ColourBuffer*>(block);
    buffer->clusterCount = static_cast<uint32_t>(GetClusterCount(workspace));
    buffer->kind = kind;
    return buffer;
}

// The albedo texel of each cluster, or false when a texel index lies outside the texture.
bool ClusterTexelsFit(const InputWorkspace* workspace, const ColourBuffer* buffer, int32_t width, int32_t height)
{
    if (workspace == nullptr || buffer == nullptr || width <= 0 || height <= 0)
        return false;
    uint32_t clusters = buffer->clusterCount;
    // Block 1 must hold exactly one texel index per cluster, because the update loops read it up
    // to the buffer's clusterCount.
    if (BlockRecordCount<uint32_t>(workspace->m_Blocks[1]) != clusters)
        return false;
    const uint32_t* texels = BlockRecords<uint32_t>(workspace->m_Blocks[1]);
    // The product is taken in 64 bits, as 65536 by 65536 would wrap to 0 in 32.
    uint64_t texelCount = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    // All indices are checked before the callers write a value, so a refused update leaves the
    // buffer as it was.
    for (uint32_t c = 0; c < clusters; ++c)
        if (texels[c] >= texelCount)
            return false;
    return true;
}

// The entries start directly behind the workspace struct, in the same block.
MaterialEntry* Materials(DynamicMaterialWorkspace* workspace) { return reinterpret_cast<MaterialEntry*>(workspace + 1); }
const MaterialEntry* Materials(const DynamicMaterialWorkspace* workspace) { return reinterpret_cast<const MaterialEntry*>(workspace + 1); }

// Gives the index of the first matching GUID, or -1 for an unknown material or a workspace without
// material data. The search stops at the smaller of the two counts, so the index is valid for both
// the GUID block and the entries.
int32_t FindMaterial(const DynamicMaterialWorkspace* workspace, const GeoGuid& material)
{
    if (workspace == nullptr || workspace->materialData == nullptr)
        return -1;
    const DataBlock& guids = workspace->materialData->m_Blocks[1];
    uint32_t count = BlockRecordCount<GeoGuid>(guids);
    const GeoGuid* records = BlockRecords<GeoGuid>(guids);
    for (uint32_t i = 0; i < count && i < workspace->materialCount; ++i)
        if (records[i] == material)
            return static_cast<int32_t>(i);
    return -1;
}
}  // namespace

// Albedo and emission share one layout, and only the kind stored at creation tells the buffers
// apart.
uint32_t CalcAlbedoBufferSize(const InputWorkspace* workspace) { return ColourBufferSize(workspace); }
uint32_t CalcEmissiveBufferSize(const InputWorkspace* workspace) { return ColourBufferSize(workspace); }

AlbedoBuffer* CreateAlbedoBuffer(const InputWorkspace* workspace, void* block)
{
    return FormatColourBuffer(workspace, block, kAlbedoBufferKind);
}

EmissiveBuffer* CreateEmissiveBuffer(const InputWorkspace* workspace, void* block)
{
    return FormatColourBuffer(workspace, block, kEmissiveBufferKind);
}

uint32_t CalcDynamicMaterialWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* materialData)
{
    if (materialData == nullptr)
        return 0;
    uint32_t materials = BlockRecordCount<GeoGuid>(materialData->m_Blocks[1]);
    return static_cast<uint32_t>(sizeof(DynamicMaterialWorkspace) + materials * sizeof(MaterialEntry));
}

DynamicMaterialWorkspace* CreateDynamicMaterialWorkspace(const ClusterAlbedoWorkspaceMaterialData* materialData, void* block)
{
    if (materialData == nullptr || block == nullptr)
        return nullptr;
    // The block must be at least as large as CalcDynamicMaterialWorkspaceSize reports. Zeroed
    // entries mean that no material starts out dynamic.
    memset(block, 0, CalcDynamicMaterialWorkspaceSize(materialData));
    DynamicMaterialWorkspace* workspace = static_cast<DynamicMaterialWorkspace*>(block);
    workspace->clusterCount = BlockRecordCount<uint32_t>(materialData->m_Blocks[0]);
    workspace->materialCount = BlockRecordCount<GeoGuid>(materialData->m_Blocks[1]);
    // Only the pointer is kept, so the material data must outlive the workspace.
    workspace->materialData = materialData;
    return workspace;
}

uint32_t CalcMaterialGuidsLookupWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* materialData)
{
    return materialData != nullptr ? BlockRecordCount<GeoGuid>(materialData->m_Blocks[1]) * static_cast<uint32_t>(sizeof(GeoGuid)) : 0;
}

bool InitialiseMaterialEmissiveAsDynamic(DynamicMaterialWorkspace* workspace, const GeoGuid& material)
{
    int32_t index = FindMaterial(workspace, material);
    if (index < 0)
        return false;
    // The colour stays black until SetMaterialEmissiveColour is called, so an update in between
    // blanks the clusters of this material.
    Materials(workspace)[index].dynamic = 1;
    return true;
}

// Works only after InitialiseMaterialEmissiveAsDynamic has marked the material. The colour reaches
// an emission buffer at the next UpdateEmissiveBuffer that is given this workspace.
bool SetMaterialEmissiveColour(DynamicMaterialWorkspace* workspace, const GeoGuid& material, const float colour[3])
{
    int32_t index = FindMaterial(workspace, material);
    if (index < 0 || Materials(workspace)[index].dynamic == 0)
        return false;
    memcpy(Materials(workspace)[index].colour, colour, sizeof(float) * 3);
    return true;
}

bool InitialiseAlbedoBufferFromTexture(const InputWorkspace* workspace, const uint8_t* texels, int32_t width, int32_t height, AlbedoBuffer* buffer)
{
    return UpdateAlbedoBuffer(workspace, texels, width, height, buffer);
}

bool InitialiseEmissiveBufferFromTexture(const InputWorkspace* workspace, const uint16_t* texels, int32_t width, int32_t height, EmissiveBuffer* buffer)
{
    // Without a material workspace the result is the texture's emission alone.
    return UpdateEmissiveBuffer(workspace, nullptr, texels, width, height, buffer);
}

bool UpdateAlbedoBuffer(const InputWorkspace* workspace, const uint8_t* texels, int32_t width, int32_t height, AlbedoBuffer* buffer)
{
    if (texels == nullptr || !ClusterTexelsFit(workspace, buffer, width, height))
        return false;
    const uint32_t* clusterTexels = BlockRecords<uint32_t>(workspace->m_Blocks[1]);
    float* values = ColourValues(buffer);
    // Texels are four bytes wide and the fourth is ignored: a cluster with texel index 5 reads
    // bytes 20 to 22, and a byte of 51 becomes 0.2.
    for (uint32_t c = 0; c < buffer->clusterCount; ++c)
        for (int k = 0; k < 3; ++k)
            values[c * 3 + k] = static_cast<float>(texels[clusterTexels[c] * 4u + k]) / 255.0f;
    return true;
}

bool UpdateEmissiveBuffer(const InputWorkspace* workspace, const DynamicMaterialWorkspace* materials, const uint16_t* texels, int32_t width, int32_t height, EmissiveBuffer* buffer)
{
    if (texels == nullptr || !ClusterTexelsFit(workspace, buffer, width, height))
        return false;
    const uint32_t* clusterTexels = BlockRecords<uint32_t>(workspace->m_Blocks[1]);
    float* values = ColourValues(buffer);
    // The texture is sampled for all clusters first, and dynamic colours are laid over it
    // afterwards. The half floats are not scaled, so emission above 1 is kept.
    for (uint32_t c = 0; c < buffer->clusterCount; ++c)
        for (int k = 0; k < 3; ++k)
            values[c * 3 + k] = Geo::HalfToFloat(texels[clusterTexels[c] * 4u + k]);
    if (materials == nullptr || materials->materialData == nullptr)
        return true;
    const DataBlock& clusterMaterials = materials->materialData->m_Blocks[0];
    // When the material indices do not match the buffer's clusters, the override is left out and
    // the update still succeeds with the texture's colours.
    if (BlockRecordCount<uint32_t>(clusterMaterials) != buffer->clusterCount)
        return true;
    const uint32_t* indices = BlockRecords<uint32_t>(clusterMaterials);
    for (uint32_t c = 0; c < buffer->clusterCount; ++c)
    {
        // The range test must come first, since it guards the entry read: with 3 materials, index
        // 3 is skipped and its cluster keeps the texture colour.
        if (indices[c] >= materials->materialCount || Materials(materials)[indices[c]].dynamic == 0)
            continue;
        // A dynamic colour stands for the material's emission: it replaces what the Meta pass
        // drew, so a script's black turns a glowing material off.
        for (int k = 0; k < 3; ++k)
            values[c * 3 + k] = Materials(materials)[indices[c]].colour[k];
    }
    return true;
}
}  // namespace Enlighten
