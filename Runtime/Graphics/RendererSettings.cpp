// The renderer's settings: materials, static batching, sorting, shadows and probes, and the
// per-renderer property sheet. Each setter keeps the renderer's scene node in step when the
// renderer is registered.
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

// ---- Materials ----------------------------------------------------------------------------------

MaterialReference Renderer::GetMaterial(int32_t index) const
{
    // Scripts, animation and data pass indices through: outside the list is the empty reference.
    if (index < 0 || size_t(index) >= m_Materials.size())
        return MaterialReference();
    return m_Materials[size_t(index)];
}

void Renderer::SetMaterial(MaterialReference material, int32_t index)
{
    // Setting never grows the list: an index outside it is reported and changes nothing, so
    // SetMaterialCount has to come first.
    FAIL_RETURN_IF(index < 0 || size_t(index) >= m_Materials.size(), "Material index %d is out of range: the renderer has %d materials",
                   index, int32_t(m_Materials.size()));
    m_Materials[size_t(index)] = material;
}

// A negative count empties the list, and added entries start as empty references. The batch range
// is clamped afterwards because it is measured against the new size.
void Renderer::SetMaterialCount(int32_t count)
{
    m_Materials.resize_initialized(size_t(count < 0 ? 0 : count), MaterialReference());
    ClampStaticBatchSubMeshCount();
    NotifyUpdateManager();
}

void Renderer::SetMaterialArray(const MaterialReference* materials, int32_t count)
{
    // A count of zero or less gives an empty range, so the pointer is not read then.
    m_Materials.assign(materials, materials + (count < 0 ? 0 : count));
    ClampStaticBatchSubMeshCount();
}

// A list that already has one entry is left alone, with its material, and no update is requested.
void Renderer::ResetMaterialList()
{
    if (m_Materials.size() == 1)
        return;
    m_Materials.resize_initialized(1, MaterialReference());
    ClampStaticBatchSubMeshCount();
    NotifyUpdateManager();
}

// Maps a material slot to a submesh of the mesh. Without a batch range the slot is just added to
// the first submesh; with one, surplus materials all draw the last submesh of the range. For first
// 4 and count 2, slots 0, 1 and 3 give 4, 5 and 5.
int32_t Renderer::GetSubsetIndex(int32_t materialIndex) const
{
    const StaticBatchInfo& info = m_Data.staticBatchInfo;
    if (info.subMeshCount == 0)
        return info.firstSubMesh + materialIndex;
    return info.firstSubMesh + (materialIndex < info.subMeshCount - 1 ? materialIndex : info.subMeshCount - 1);
}

// ---- Static batching ----------------------------------------------------------------------------

void Renderer::SetStaticBatchInfo(uint16_t firstSubMesh, uint16_t subMeshCount)
{
    m_Data.staticBatchInfo = StaticBatchInfo{firstSubMesh, subMeshCount};
}

void Renderer::ClearStaticBatchInfo()
{
    m_Data.staticBatchInfo = StaticBatchInfo{0, 0};
    NotifyUpdateManager();
}

// Only lowers the count: a range of 3 with 2 materials becomes 2, and adding materials later does
// not bring it back to 3.
void Renderer::ClampStaticBatchSubMeshCount()
{
    uint16_t& count = m_Data.staticBatchInfo.subMeshCount;
    if (count > m_Materials.size())
        count = uint16_t(m_Materials.size());
}

// ---- Sorting ------------------------------------------------------------------------------------

void Renderer::UpdateSortingKey()
{
    // Adding 0x8000 moves the signed 16-bit values into unsigned order, so that a plain integer
    // compare sorts by layer first and by order second. Layer -1 with order 0 gives 0x7FFF8000,
    // which is below 0x80008000 for layer 0 with order 0.
    m_Data.sortingKey = (uint32_t(uint16_t(m_SortingLayer + 0x8000)) << 16) | uint32_t(uint16_t(m_SortingOrder + 0x8000));
    if (GetSortingGroupIndex() != kNoSortingGroup)
        GetRendererHooks().refreshSortingGroup(*this);
}

void Renderer::SetSortingLayerID(int32_t id)
{
    TagManager* tags = GetTagManager();
    // Id 0 is accepted even without a tag manager; any other id needs one to confirm it. A
    // rejected id leaves the layer and the key as they were.
    bool valid = id == 0 || (tags != nullptr && tags->IsSortingLayerUniqueIDValid(uint32_t(id)));
    FAIL_RETURN_IF(!valid, "Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the list).");
    // The renderer keeps the layer's sorting value, not its id; GetSortingLayerID maps the value
    // back.
    m_SortingLayer = int16_t(tags != nullptr ? tags->GetSortingLayerValueFromUniqueID(uint32_t(id)) : 0);
    UpdateSortingKey();
}

void Renderer::SetSortingLayerName(const char* name)
{
    TagManager* tags = GetTagManager();
    SetSortingLayerID(tags != nullptr ? int32_t(tags->GetSortingLayerUniqueIDFromName(core::string(name))) : 0);
}

int32_t Renderer::GetSortingLayerID() const
{
    TagManager* tags = GetTagManager();
    return tags != nullptr ? int32_t(tags->GetSortingLayerUniqueIDFromValue(m_SortingLayer)) : 0;
}

void Renderer::SetSortingOrder(int16_t order)
{
    // An unchanged order skips the key and the sorting group refresh behind it.
    if (order == m_SortingOrder)
        return;
    m_SortingOrder = order;
    UpdateSortingKey();
}

// ---- Shadows, probes, motion vectors ------------------------------------------------------------

void Renderer::SetCastShadows(uint8_t mode)
{
    // The type shares this byte and must survive. Only the low two bits of the mode are stored, so
    // 5 would become 1.
    m_Data.typeByte = uint8_t((m_Data.typeByte & kRendererTypeMask) | ((mode & 3u) << kCastShadowsShift));
    CopyShadowAndOccludeeToNode();
}

void Renderer::SetReceiveShadows(bool receive)
{
    m_Data.flags = uint8_t(receive ? (m_Data.flags | kReceiveShadowsBit) : (m_Data.flags & ~kReceiveShadowsBit));
}

void Renderer::SetDynamicOccludee(bool occludee)
{
    m_Data.probeFlags = uint8_t(occludee ? (m_Data.probeFlags | kDynamicOccludeeBit) : (m_Data.probeFlags & ~kDynamicOccludeeBit));
    CopyShadowAndOccludeeToNode();
}

void Renderer::SetMotionVectors(uint8_t mode)
{
    m_Data.flags = uint8_t((m_Data.flags & ~(3u << kMotionVectorsShift)) | ((mode & 3u) << kMotionVectorsShift));
}

void Renderer::SetLightProbeUsage(uint8_t usage)
{
    m_Data.probeFlags = uint8_t((m_Data.probeFlags & ~kLightProbeUsageMask) | (usage & kLightProbeUsageMask));
}

void Renderer::SetReflectionProbeUsage(uint8_t usage)
{
    // The mask 0x3F keeps the low six bits, so it is right only while this field occupies the top
    // two bits of the byte.
    m_Data.flags = uint8_t((m_Data.flags & 0x3Fu) | ((usage & 3u) << kReflectionProbeUsageShift));
}

// ---- Per-renderer shader properties -------------------------------------------------------------

ShaderPropertySheet& Renderer::GetWritableCustomProperties()
{
    // A reference to the pointer, so the assignments below replace the renderer's own sheet.
    ShaderPropertySheet*& sheet = m_Data.customProperties;
    if (sheet == nullptr)
        sheet = TOVAN_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    else if (sheet->GetRefCount() != 1)
    {
        // Another holder still uses this sheet, so writing in place would change its values too.
        // The copy is made before the release because it reads from the old sheet.
        ShaderPropertySheet* copy = TOVAN_NEW(ShaderPropertySheet, kMemShader)(kMemShader, *sheet);
        sheet->Release();
        sheet = copy;
    }
    return *sheet;
}

void Renderer::SetPropertyBlock(const ShaderPropertySheet& sheet)
{
    // Equal hashes count as equal content and skip the copy.
    if (m_Data.customProperties != nullptr && m_Data.customProperties->GetHash() == sheet.GetHash())
        return;
    GetWritableCustomProperties().CopyFrom(sheet);
}

void Renderer::ReleaseCustomProperties()
{
    if (m_Data.customProperties != nullptr)
        m_Data.customProperties->Release();
    // Cleared so that a second call releases nothing and the next write creates a new sheet.
    m_Data.customProperties = nullptr;
}
