/*
 * Gives every field of the renderer data block a starting value and converts lightmap indices
 * between the caller's int, where -1 means none, and the stored 16 bits. The lightmap functions
 * choose the baked or the realtime field by kind; any kind other than baked selects the realtime
 * one.
 */
#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
// Layer value 0 and order 0, each offset by 0x8000.
const uint32_t kDefaultSortingKey = 0x80008000u;
// Gives 0xFFFFF000: no group, and order 0 inside it.
const uint32_t kDefaultSortingGroupWord = kNoSortingGroup << 12;
const int32_t kMaxLightmapIndex = 0xFFFF;
}

BaseRenderer::BaseRenderer(RendererType type) : m_LastUpdateStamp(-1), m_ProbeAnchor(0), m_LightProbeVolumeOverride(0)
{
    // Matrices, bounds and transform type are the owner's; start them defined all the same.
    m_Data.worldMatrix.SetIdentity();
    m_Data.previousWorldMatrix.SetIdentity();
    m_Data.worldBounds = AABB();
    m_Data.localBounds = AABB();
    m_Data.transformType = 0;
    m_Data.staticBatchInfo = StaticBatchInfo{0, 0};
    m_Data.sortingKey = kDefaultSortingKey;
    m_Data.sortingGroupWord = kDefaultSortingGroupWord;
    m_Data.customProperties = nullptr;
    m_Data.lightmapScaleOffset = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    m_Data.realtimeLightmapScaleOffset = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    m_Data.lightmapIndex = kNoLightmap;
    m_Data.realtimeLightmapIndex = kNoLightmap;
    m_Data.lightProbeIndex = -1;
    // A mesh renderer gets 0x01 | 0x40 = 0x41. Masking the type keeps it out of the shadow bits.
    m_Data.typeByte = uint8_t((uint8_t(type) & kRendererTypeMask) | (1u << kCastShadowsShift));
    m_Data.flags = uint8_t(kReceiveShadowsBit | (1u << kMotionVectorsShift));
    m_Data.probeFlags = kDynamicOccludeeBit;
}

BaseRenderer::~BaseRenderer() = default;

void BaseRenderer::DeleteRenderer()
{
    // The base version destroys nothing, so a per-frame renderer type has to override it.
    AssertMsg(false, "Only per-frame renderers are deleted through the renderer interface");
}

int32_t BaseRenderer::GetLightmapIndex(LightmapKind which) const
{
    uint16_t stored = which == kBakedLightmap ? m_Data.lightmapIndex : m_Data.realtimeLightmapIndex;
    return stored == kNoLightmap ? -1 : int32_t(stored);
}

void BaseRenderer::SetLightmapIndex(int32_t value, LightmapKind which)
{
    // Starting from none means a rejected value such as 70000 also clears the index stored before.
    // An accepted -1 becomes 0xFFFF in the cast, which is the same none.
    uint16_t stored = kNoLightmap;
    if (value >= -1 && value <= kMaxLightmapIndex)
        stored = uint16_t(value);
    else
        ErrorStringFormat("Lightmap index must be less than %d", kMaxLightmapIndex);
    (which == kBakedLightmap ? m_Data.lightmapIndex : m_Data.realtimeLightmapIndex) = stored;
}

void BaseRenderer::SetLightmapScaleOffset(const Vector4f& scaleOffset, LightmapKind which)
{
    Vector4f& stored = which == kBakedLightmap ? m_Data.lightmapScaleOffset : m_Data.realtimeLightmapScaleOffset;
    if (!(stored == scaleOffset))
        stored = scaleOffset;
}
