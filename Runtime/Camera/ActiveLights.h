#pragma once
// The visible lights of one cull: one ActiveLight per light kept by light culling, grouped in the
// order directional (main light first), visible spot, visible point, near-miss spot, near-miss
// point, with the counts that split the groups. Each record holds one reference to its light's
// shared data; readers on jobs rely on it staying alive for the frame.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/Vector4f.h"

struct SharedLightData;

enum ActiveLightList : uint8_t
{
    kActiveLightVisible = 0,
    kActiveLightNearMiss = 1,
};

struct ActiveLight
{
    SharedLightData* light;
    int32_t probeOcclusionLightIndex;
    int32_t occlusionMaskChannel;
    uint32_t lightmappingMask;
    // Index of the light's shadow caster entry; -1 none.
    int32_t shadowCasterIndex;
    bool castsShadows;
    bool isOnScreen;
    // 0 realtime, 1 mixed, 2 baked.
    int32_t lightmapBakeType;
    uint32_t cullingMask;
    bool intersectsNear;
    bool intersectsFar;
    AABB boundingBox;
    // Per eye: x, y, width, height.
    Rectf screenRect[2];
    bool isStereo;
    uint8_t lightDataFlag;
    int32_t cookieTextureID;
    int32_t cookieDimension;
    int32_t cookieVRUsage;
    Vector4f cookieTexelSize;
    Vector4f cookieDecodeValues;
    int32_t renderMode;
    int32_t lightType;
    // Centre and radius.
    Vector4f boundingSphere;
    Vector3f worldPosition;
    // For an area light its second size value.
    float range;
    float luminance;
    // kActiveLightVisible or kActiveLightNearMiss.
    uint8_t listSelector;
    float fade;
};

struct ActiveLights
{
    explicit ActiveLights(MemLabelIdentifier label) : lights(label) {}
    ActiveLights(const ActiveLights&) = delete;
    ActiveLights& operator=(const ActiveLights&) = delete;

    // Fills this empty block with a copy of the source, one more reference per light.
    void CopyFrom(const ActiveLights& source);
    // Drops every record's light reference and frees the array.
    void Release();

    dynamic_array<ActiveLight> lights;
    bool hasMainLight = false;
    uint32_t numDirLights = 0;
    uint32_t numSpotLights = 0;
    uint32_t numPointLights = 0;
    uint32_t numOffScreenSpotLights = 0;
    uint32_t numOffScreenPointLights = 0;
    // A directional light has shadows.
    bool hasDirShadowLights = false;
    // A directional light, or a visible spot or point light, has bit 3 of its lightmapping flags.
    bool hasDirLightmappedBit = false;
    bool hasLocalLightmappedBit = false;
};
