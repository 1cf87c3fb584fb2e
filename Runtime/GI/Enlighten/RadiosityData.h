#pragma once
// The run-time data of one GI system and of one probe set. Every field is an owned pointer, null
// when absent. A system's first six fields are its loaded data; the last five are derived
// buffers, made together on the first request and released together.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

namespace Enlighten
{
struct InputWorkspace;
struct RadSystemCore;
struct ClusterAlbedoWorkspaceMaterialData;
struct RadProbeSetCore;
struct DynamicMaterialWorkspace;
struct ColourBuffer;
}
namespace Geo
{
class GeoRGBXTexture;
class IGeoInputStream;
}
struct GIChartMap;

struct RadiosityData
{
    Enlighten::InputWorkspace* inputWorkspace = nullptr;                  // "iws"
    void* visibilityData = nullptr;                                       // "vis"
    Enlighten::RadSystemCore* systemCore = nullptr;                       // "rsc"
    Enlighten::ClusterAlbedoWorkspaceMaterialData* materialData = nullptr;  // "caw"
    Geo::GeoRGBXTexture* rgbxTexture = nullptr;                           // "rgb"
    GIChartMap* chartMap = nullptr;                                       // "ecm"
    uint8_t* albedoTextureData = nullptr;     // w x h texels of 4 bytes (w, h: GetTextureSize)
    uint16_t* emissiveTextureData = nullptr;  // w x h texels of four halves
    Enlighten::DynamicMaterialWorkspace* dynamicMaterialWorkspace = nullptr;
    Enlighten::ColourBuffer* albedoBuffer = nullptr;
    Enlighten::ColourBuffer* emissiveBuffer = nullptr;

    // The derived buffer, made first (with the others) when it is null and the core, material
    // data and input workspace are present.
    uint8_t* GetAlbedoTextureData();
    uint16_t* GetEmissiveTextureData();
    Enlighten::DynamicMaterialWorkspace* GetDynamicMaterialWorkspace();
    Enlighten::ColourBuffer* GetAlbedoBuffer();
    Enlighten::ColourBuffer* GetEmissiveBuffer();
    // The core's output size at level 1; nothing is written without a core.
    void GetTextureSize(int32_t* width, int32_t* height) const;
    // True only when all five derived buffers exist afterwards.
    bool CreateDerivedBuffers();
    void ReleaseDerivedBuffers();
    void Release();

private:
    bool CanDerive() const { return systemCore != nullptr && materialData != nullptr && inputWorkspace != nullptr; }
};

// Probe positions: x, y, z and a fourth component each.
struct ProbeSetPosition
{
    float x, y, z, w;
};

class ProbeSetPositions
{
public:
    // An empty set in kit memory, or null.
    static ProbeSetPositions* Create();
    // A 32-bit count, then count records of 16 bytes. The count is capped by the bytes the
    // stream holds (available) before anything is allocated; exactly count records must arrive.
    bool Read(Geo::IGeoInputStream& stream, uint64_t available);
    void Release();

    const dynamic_array<ProbeSetPosition>& Positions() const { return m_Positions; }

private:
    dynamic_array<ProbeSetPosition> m_Positions{kMemDynamicArray};
};

struct ProbeSetData
{
    Enlighten::RadProbeSetCore* probeSetCore = nullptr;  // "rpc"
    ProbeSetPositions* positions = nullptr;             // "pos"

    void Release();
};
