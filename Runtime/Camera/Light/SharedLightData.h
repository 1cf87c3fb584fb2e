#pragma once
// A light's settings and everything rendering derives from them, in one reference-counted
// record. Render-side snapshots take a reference instead of copying; the owning light copies the
// record before writing whenever the count is not 1, so a snapshot never sees a half-changed
// light. Only the main thread writes; counts change atomically.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/Camera/Light/LightFalloffTable.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Transfer/InstanceID.h"

class Texture;
class Transform;

enum LightType : int32_t
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
    kLightArea = 3,
};

enum LightmappingMode : int32_t
{
    kLightmappingMixed = 1,
    kLightmappingBaked = 2,
    kLightmappingRealtime = 4,
};

const int32_t kLightEventCount = 6;
const int32_t kLightAlreadyLightmappedMask = 0x20002;

struct ShadowSettings
{
    int32_t m_Type;
    int32_t m_Resolution;
    int32_t m_CustomResolution;
    float m_Strength;
    float m_Bias;
    float m_NormalBias;
    float m_NearPlane;

    void Reset();
};

struct LightBakingOutput
{
    int32_t probeOcclusionLightIndex;
    int32_t occlusionMaskChannel;
    int32_t lightmappingMask;
};

// What the cookie refresh caches of the cookie texture; textureID 0 means no cookie.
struct LightCookieData
{
    TextureID textureID;
    int32_t dimension;
    int32_t vrUsage;
    float texelWidth, texelHeight;
    float width, height;
    Vector4f decodeValues;
};

// The light as vertex-lit passes take it.
struct VertexLightRecord
{
    Vector4f position;
    Vector4f spotDirection;
    Vector4f color;
    float range;
    float quadraticAttenuation;
    float spotAngle;
    int32_t type;
};

struct SharedLightData
{
    explicit SharedLightData(MemLabelIdentifier label);
    // A copy with count 1; the command-buffer lists move to the copy (the source gets fresh
    // copies of the buffers) and the falloff table gains a reference.
    SharedLightData(const SharedLightData& source);
    ~SharedLightData();
    SharedLightData& operator=(const SharedLightData&) = delete;
    enum class BufferCopy { kMoveFromSource, kCloneSource };
    SharedLightData(const SharedLightData& source, MemLabelIdentifier label, BufferCopy buffers);

    static SharedLightData* Create(MemLabelIdentifier label);
    static SharedLightData* CreateCopy(const SharedLightData& source);
    // A copy for another owner, freed under `label`: count 1, copies of the command buffers (the
    // source keeps its own untouched), one more reference of the falloff table.
    static SharedLightData* CreateIndependentCopy(const SharedLightData& source, MemLabelIdentifier label);
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release destroys the record (its command buffers and falloff reference with it).
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    void Reset();
    void Validate();
    void ComputeDerived();
    void FillVertexLight();
    void UpdateSpotAngleValues();
    // 0.5 x the larger side x sqrt(intensity / 0.005 - 1); 0 where the root would be of a
    // number not above 0 (intensities up to 0.005), which would otherwise reach culling as NaN.
    float GetAreaLightRange() const;
    void SetTransform(Transform& transform);
    void SetCookie(Texture* texture);
    void UpdateCookieData();
    // The cookie values computed afresh from the cookie texture; textureID 0 without one.
    void ComputeCookieData(LightCookieData& out) const;
    // 0 realtime, 1 mixed, 2 baked; area lights always count as baked.
    int32_t GetLightmapBakeType() const;
    // Whether the light can light anything: a spot needs range and spot angle of at least 0.001,
    // a point light a range of at least 1e-8; other types always can.
    bool HasInfluence() const;
    // The stored resolution, or the current quality level's when it is -1.
    int32_t GetShadowResolution() const;
    void ReleaseCommandBuffers();
    // Empty: the GI default and true; 13 values: those samples and true; otherwise false, unchanged.
    [[nodiscard]] bool SetFalloffTable(const float* values, size_t count);

    // Fields in the order every user of the record relies on.
    MemLabelIdentifier m_MemLabel;
    std::atomic<int32_t> m_RefCount;
    InstanceID m_OwnerInstanceID;
    ColorRGBAf m_Color;
    uint32_t m_CullingMask;
    int32_t m_Type;
    float m_Intensity;
    float m_Range;
    Vector2f m_AreaSize;
    float m_SpotAngle;
    float m_CookieSize;
    float m_SpotCotangent;
    float m_SpotInverseCosine;
    int32_t m_RenderMode;
    LightBakingOutput m_BakingOutput;
    int32_t m_Lightmapping;
    uint8_t m_HasCookie;
    uint8_t m_DrawHalo;
    InstanceID m_Cookie;
    LightCookieData m_CookieData;
    float m_ColorTemperature;
    uint8_t m_UseColorTemperature;
    ShadowSettings m_Shadows;
    VertexLightRecord m_VertexLight;
    ColorRGBAf m_FinalColor;
    float m_AreaRange;
    // The render-loop code's per-event command-buffer lists (null when it is not installed).
    void* m_RenderEvents;
    Matrix4x4f m_LocalToWorld;
    Matrix4x4f m_WorldToLocal;
    float m_BounceIntensity;
    LightFalloffTable m_FalloffTable;
};

static_assert(offsetof(SharedLightData, m_RefCount) < offsetof(SharedLightData, m_OwnerInstanceID));
static_assert(offsetof(SharedLightData, m_OwnerInstanceID) < offsetof(SharedLightData, m_Color));
static_assert(offsetof(SharedLightData, m_Color) < offsetof(SharedLightData, m_CullingMask));
static_assert(offsetof(SharedLightData, m_CullingMask) < offsetof(SharedLightData, m_Type));
static_assert(offsetof(SharedLightData, m_Type) < offsetof(SharedLightData, m_Intensity));
static_assert(offsetof(SharedLightData, m_Range) < offsetof(SharedLightData, m_AreaSize));
static_assert(offsetof(SharedLightData, m_AreaSize) < offsetof(SharedLightData, m_SpotAngle));
static_assert(offsetof(SharedLightData, m_CookieSize) < offsetof(SharedLightData, m_SpotCotangent));
static_assert(offsetof(SharedLightData, m_SpotInverseCosine) < offsetof(SharedLightData, m_RenderMode));
static_assert(offsetof(SharedLightData, m_RenderMode) < offsetof(SharedLightData, m_BakingOutput));
static_assert(offsetof(SharedLightData, m_BakingOutput) < offsetof(SharedLightData, m_Lightmapping));
static_assert(offsetof(SharedLightData, m_Lightmapping) < offsetof(SharedLightData, m_HasCookie));
static_assert(offsetof(SharedLightData, m_DrawHalo) < offsetof(SharedLightData, m_Cookie));
static_assert(offsetof(SharedLightData, m_Cookie) < offsetof(SharedLightData, m_CookieData));
static_assert(offsetof(SharedLightData, m_CookieData) < offsetof(SharedLightData, m_ColorTemperature));
static_assert(offsetof(SharedLightData, m_UseColorTemperature) < offsetof(SharedLightData, m_Shadows));
static_assert(offsetof(SharedLightData, m_Shadows) < offsetof(SharedLightData, m_VertexLight));
static_assert(offsetof(SharedLightData, m_VertexLight) < offsetof(SharedLightData, m_FinalColor));
static_assert(offsetof(SharedLightData, m_FinalColor) < offsetof(SharedLightData, m_AreaRange));
static_assert(offsetof(SharedLightData, m_AreaRange) < offsetof(SharedLightData, m_RenderEvents));
static_assert(offsetof(SharedLightData, m_RenderEvents) < offsetof(SharedLightData, m_LocalToWorld));
static_assert(offsetof(SharedLightData, m_WorldToLocal) < offsetof(SharedLightData, m_BounceIntensity));
static_assert(offsetof(SharedLightData, m_BounceIntensity) < offsetof(SharedLightData, m_FalloffTable));

// Inline: light culling asks both of every light of the scene each frame.
inline int32_t SharedLightData::GetLightmapBakeType() const
{
    if (m_Type == kLightArea)
        return 2;
    switch (m_Lightmapping)
    {
        case kLightmappingBaked:
            return 2;
        case kLightmappingMixed:
            return 1;
        default:
            return 0;
    }
}

inline bool SharedLightData::HasInfluence() const
{
    if (m_Type == kLightSpot)
        return m_Range >= 0.001f && m_SpotAngle >= 0.001f;
    if (m_Type == kLightPoint)
        return m_Range >= 1e-8f;
    return true;
}
