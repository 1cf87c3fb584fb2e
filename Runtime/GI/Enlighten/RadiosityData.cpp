/*
 * Creates, sizes and frees the buffers derived from a GI system's loaded data, and reads and frees
 * probe set data. The getters build all five derived buffers on demand, which needs the core,
 * material data and input workspace to be loaded first. Kit objects are built inside blocks
 * allocated here, and the pointer kept for each is later freed as the block itself. Releasing sets
 * the fields to null, so a released system can no longer derive anything.
 */
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include <cstring>
#include "External/GIKit/EnlightenData.h"
#include "External/GIKit/GeoTextures.h"
#include "Runtime/GI/Enlighten/GIChartMap.h"

namespace
{
template<class T>
T* AllocateBlock(uint32_t size)
{
    return size != 0 ? static_cast<T*>(GEO_ALLOC(size, 16)) : nullptr;
}
}  // namespace

void RadiosityData::GetTextureSize(int32_t* width, int32_t* height) const
{
    Enlighten::GetTextureSize(systemCore, 1, width, height);
}

bool RadiosityData::CreateDerivedBuffers()
{
    // Old buffers go first, so a repeated call does not leak them, and a call without the needed
    // inputs leaves all five null.
    ReleaseDerivedBuffers();
    if (!CanDerive())
        return false;
    void* materialBlock = AllocateBlock<void>(Enlighten::CalcDynamicMaterialWorkspaceSize(materialData));
    dynamicMaterialWorkspace = Enlighten::CreateDynamicMaterialWorkspace(materialData, materialBlock);
    // When the kit makes no workspace, no field refers to the block, so it has to be freed here.
    // The two buffers below follow the same pattern.
    if (dynamicMaterialWorkspace == nullptr)
        GEO_FREE(materialBlock);
    void* albedoBlock = AllocateBlock<void>(Enlighten::CalcAlbedoBufferSize(inputWorkspace));
    albedoBuffer = Enlighten::CreateAlbedoBuffer(inputWorkspace, albedoBlock);
    if (albedoBuffer == nullptr)
        GEO_FREE(albedoBlock);
    void* emissiveBlock = AllocateBlock<void>(Enlighten::CalcEmissiveBufferSize(inputWorkspace));
    emissiveBuffer = Enlighten::CreateEmissiveBuffer(inputWorkspace, emissiveBlock);
    if (emissiveBuffer == nullptr)
        GEO_FREE(emissiveBlock);
    // Starting from 0 means that a size left unwritten gives zero texels, hence null blocks and a
    // false result.
    int32_t width = 0, height = 0;
    GetTextureSize(&width, &height);
    const uint64_t texels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    // The core's size is capped when it is read, so these products fit.
    albedoTextureData = AllocateBlock<uint8_t>(static_cast<uint32_t>(texels * 4));
    // The size is in bytes, not elements: 64 x 32 is 2048 texels, so 16384 bytes here and 8192 for
    // albedo.
    emissiveTextureData = AllocateBlock<uint16_t>(static_cast<uint32_t>(texels * 8));
    if (albedoTextureData != nullptr)
        memset(albedoTextureData, 0, texels * 4);
    if (emissiveTextureData != nullptr)
        memset(emissiveTextureData, 0, texels * 8);
    return dynamicMaterialWorkspace != nullptr && albedoBuffer != nullptr && emissiveBuffer != nullptr && albedoTextureData != nullptr &&
           emissiveTextureData != nullptr;
}

void RadiosityData::ReleaseDerivedBuffers()
{
    GEO_FREE(albedoTextureData);
    GEO_FREE(emissiveTextureData);
    GEO_FREE(dynamicMaterialWorkspace);
    GEO_FREE(albedoBuffer);
    GEO_FREE(emissiveBuffer);
    albedoTextureData = nullptr;
    emissiveTextureData = nullptr;
    dynamicMaterialWorkspace = nullptr;
    albedoBuffer = nullptr;
    emissiveBuffer = nullptr;
}

// A null field rebuilds the whole set, which frees the other four as well. After a partly failed
// creation, pointers obtained earlier from other getters are therefore invalid once a getter
// retries.
#define RADIOSITY_DERIVED_GETTER(Type, Name, field)             \
    Type RadiosityData::Name()                                  \
    {                                                           \
        if (field == nullptr && CanDerive())                    \
            CreateDerivedBuffers();                             \
        return field;                                           \
    }
RADIOSITY_DERIVED_GETTER(uint8_t*, GetAlbedoTextureData, albedoTextureData)
RADIOSITY_DERIVED_GETTER(uint16_t*, GetEmissiveTextureData, emissiveTextureData)
RADIOSITY_DERIVED_GETTER(Enlighten::DynamicMaterialWorkspace*, GetDynamicMaterialWorkspace, dynamicMaterialWorkspace)
RADIOSITY_DERIVED_GETTER(Enlighten::ColourBuffer*, GetAlbedoBuffer, albedoBuffer)
RADIOSITY_DERIVED_GETTER(Enlighten::ColourBuffer*, GetEmissiveBuffer, emissiveBuffer)
#undef RADIOSITY_DERIVED_GETTER

void RadiosityData::Release()
{
    Enlighten::FreeInputWorkspace(inputWorkspace);
    inputWorkspace = nullptr;
    Enlighten::FreeVisibilityData(visibilityData);
    visibilityData = nullptr;
    Enlighten::FreeRadSystemCore(systemCore);
    systemCore = nullptr;
    Enlighten::FreeClusterAlbedoWorkspaceMaterialData(materialData);
    materialData = nullptr;
    if (rgbxTexture != nullptr)
        rgbxTexture->Release();
    rgbxTexture = nullptr;
    DestroyGIChartMap(chartMap);
    chartMap = nullptr;
    ReleaseDerivedBuffers();
}

ProbeSetPositions* ProbeSetPositions::Create()
{
    return Geo::GeoNew<ProbeSetPositions>(16);
}

bool ProbeSetPositions::Read(Geo::IGeoInputStream& stream, uint64_t available)
{
    uint32_t count = 0;
    if (stream.Read(&count, sizeof(count), 1) != 1)
        return false;
    // Widened to 64 bits so that a huge count cannot wrap to a small size and pass the check
    // below.
    const uint64_t bytes = static_cast<uint64_t>(count) * sizeof(ProbeSetPosition);
    // Available includes the count's own 4 bytes, and testing that first keeps the subtraction
    // from wrapping. With 36 available, 2 records (32 bytes) pass and 3 (48 bytes) fail.
    if (available < sizeof(count) || bytes > available - sizeof(count))
        return false;
    m_Positions.resize_uninitialized(count);
    // The array was resized without initialising it, so after a short read, which returns false,
    // its contents must not be used. A count of 0 is a valid empty set.
    return count == 0 || stream.Read(m_Positions.data(), sizeof(ProbeSetPosition), count) == count;
}

// Destroys the object itself, so the caller's pointer is dead afterwards; ProbeSetData::Release
// clears its own for that reason.
void ProbeSetPositions::Release()
{
    Geo::GeoDelete(this);
}

void ProbeSetData::Release()
{
    Enlighten::FreeRadProbeSetCore(probeSetCore);
    probeSetCore = nullptr;
    if (positions != nullptr)
        positions->Release();
    positions = nullptr;
}
