#pragma once
// The renderer interface: what culling, render-node preparation, shadows and the render loops see
// of every renderer, components and per-frame intermediate renderers alike. It is not an engine
// object; a Renderer component carries it as its second base.
//
// RendererData is the flattened block a render node copies for a visible renderer in one go: it
// is laid out without gaps, and its size and offsets are frozen below because render nodes and
// the job-side fills depend on them.
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Utilities/SerializeDeclarations.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector4f.h"

class ShaderPropertySheet;

// Renderer kinds: the 6-bit value of the type byte, the slot of every per-type table.
enum RendererType : uint8_t
{
    kRendererNone = 0,
    kRendererMesh = 1,
    kRendererSkinnedMesh = 2,
    kRendererSprite = 3,
    kRendererTilemap = 4,
    kRendererLegacyParticle = 5,
    kRendererTrail = 6,
    kRendererLine = 7,
    kRendererParticleSystem = 8,
    kRendererBillboard = 9,
    kRendererSpriteMask = 10,
    kRendererIntermediate = 11,
    kRendererTypeCount = 12,
};

// The sub-mesh range of a statically batched renderer; a count of 0 means not batched.
struct StaticBatchInfo
{
    uint16_t firstSubMesh;
    uint16_t subMeshCount;
    DECLARE_SERIALIZE_BLITTABLE(StaticBatchInfo)
};

template<class TransferFunction>
void StaticBatchInfo::Transfer(TransferFunction& transfer)
{
    TRANSFER(firstSubMesh);
    TRANSFER(subMeshCount);
}

// Bits of the type byte.
const uint8_t kRendererTypeMask = 0x3F;
const uint8_t kCastShadowsShift = 6;
// Bits of flag byte 1.
const uint8_t kReceiveShadowsBit = 0x01;
// Set by the skinned renderer for motion of its own (skinning), not through its transform.
const uint8_t kOwnMotionBit = 0x02;
const uint8_t kMotionVectorsShift = 2;
const uint8_t kVisibleBit = 0x10;
const uint8_t kFixedLightProbeBit = 0x20;
const uint8_t kReflectionProbeUsageShift = 6;
// Bits of flag byte 2.
const uint8_t kLightProbeUsageMask = 0x03;
const uint8_t kDynamicOccludeeBit = 0x04;

const uint16_t kNoLightmap = 0xFFFF;
const uint32_t kNoSortingGroup = 0xFFFFF;

enum LightmapKind : int32_t
{
    kBakedLightmap = 0,
    kRealtimeLightmap = 1,
};

struct RendererData
{
    Matrix4x4f worldMatrix;
    Matrix4x4f previousWorldMatrix;
    AABB worldBounds;
    AABB localBounds;
    // Scale class of the world matrix (0 unit, 1 uniform, 2 other; bit 2 odd negative scale).
    uint32_t transformType;
    StaticBatchInfo staticBatchInfo;
    // (sorting layer value + 0x8000) << 16 | (sorting order + 0x8000), both wrapped to 16 bits.
    uint32_t sortingKey;
    // Sorting group index in bits 12-31 (0xFFFFF: none), order inside the group in bits 0-11.
    uint32_t sortingGroupWord;
    // Per-renderer shader properties, reference-counted; null when none.
    ShaderPropertySheet* customProperties;
    Vector4f lightmapScaleOffset;
    Vector4f realtimeLightmapScaleOffset;
    uint16_t lightmapIndex;
    uint16_t realtimeLightmapIndex;
    // The last light-probe search's tetrahedron, or with kFixedLightProbeBit a fixed probe index.
    int32_t lightProbeIndex;
    uint8_t typeByte;
    uint8_t flags;
    uint8_t probeFlags;
};

// Render nodes copy the block by size; these must not move.
static_assert(offsetof(RendererData, worldMatrix) == 0, "flattened renderer data layout");
static_assert(offsetof(RendererData, previousWorldMatrix) == 64, "flattened renderer data layout");
static_assert(offsetof(RendererData, worldBounds) == 128, "flattened renderer data layout");
static_assert(offsetof(RendererData, localBounds) == 152, "flattened renderer data layout");
static_assert(offsetof(RendererData, transformType) == 176, "flattened renderer data layout");
static_assert(offsetof(RendererData, staticBatchInfo) == 180, "flattened renderer data layout");
static_assert(offsetof(RendererData, sortingKey) == 184, "flattened renderer data layout");
static_assert(offsetof(RendererData, sortingGroupWord) == 188, "sorting key and group word read as one 64-bit value");
static_assert(offsetof(RendererData, customProperties) == 192, "flattened renderer data layout");
static_assert(offsetof(RendererData, lightmapScaleOffset) == 200, "flattened renderer data layout");
static_assert(offsetof(RendererData, realtimeLightmapScaleOffset) == 216, "flattened renderer data layout");
static_assert(offsetof(RendererData, lightmapIndex) == 232, "flattened renderer data layout");
static_assert(offsetof(RendererData, realtimeLightmapIndex) == 234, "flattened renderer data layout");
static_assert(offsetof(RendererData, lightProbeIndex) == 236, "flattened renderer data layout");
static_assert(offsetof(RendererData, typeByte) == 240, "flattened renderer data layout");
static_assert(offsetof(RendererData, flags) == 241, "flattened renderer data layout");
static_assert(offsetof(RendererData, probeFlags) == 242, "flattened renderer data layout");
// The copied extent: everything up to and including the second flag byte.
const size_t kRendererDataCopySize = offsetof(RendererData, probeFlags) + 1;
static_assert(kRendererDataCopySize == 243, "flattened renderer data layout");

class BaseRenderer
{
public:
    // The type masked to 6 bits, casting shadows, receiving shadows, motion vectors 1, dynamic
    // occludee, no probes, no lightmaps, default sorting. Matrices, bounds and transform type are
    // the owner's to set before the renderer is culled.
    explicit BaseRenderer(RendererType type);
    // Owns nothing: the owner releases the custom properties.
    virtual ~BaseRenderer();
    // Destroys and frees a per-frame renderer through its own allocator (its deleting
    // destructor). Components are never deleted through the interface.
    virtual void DeleteRenderer();

    virtual void RendererBecameVisible() { m_Data.flags |= kVisibleBit; }
    virtual void RendererBecameInvisible() { m_Data.flags &= uint8_t(~kVisibleBit); }
    virtual int32_t GetLayer() const = 0;
    virtual int32_t GetMaterialCount() const = 0;
    virtual int32_t GetMaterialID(int32_t index) const = 0;
    virtual int32_t GetSubsetIndex(int32_t materialIndex) const { return materialIndex; }
    virtual int32_t GetBatchingMeshID() const { return 0; }
    // Which static batch the renderer draws in; renderers that know none answer 0.
    virtual int32_t GetStaticBatchIndex() const { return 0; }
    virtual void StorePreviousTransform() { m_Data.previousWorldMatrix = m_Data.worldMatrix; }

    uint32_t GetSortingGroupIndex() const { return m_Data.sortingGroupWord >> 12; }
    void SetSortingGroupIndex(uint32_t index) { m_Data.sortingGroupWord = (index << 12) | (m_Data.sortingGroupWord & 0xFFFu); }
    uint32_t GetSortingGroupOrder() const { return m_Data.sortingGroupWord & 0xFFFu; }
    void SetSortingGroupOrder(uint32_t order) { m_Data.sortingGroupWord = (m_Data.sortingGroupWord & ~0xFFFu) | (order & 0xFFFu); }
    // The sorting key in the low half and the group word in the high half.
    uint64_t GetSortingData() const { return uint64_t(m_Data.sortingKey) | (uint64_t(m_Data.sortingGroupWord) << 32); }
    void SetSortingData(uint64_t data)
    {
        m_Data.sortingKey = uint32_t(data);
        m_Data.sortingGroupWord = uint32_t(data >> 32);
    }

    // The stored index, -1 for none.
    int32_t GetLightmapIndex(LightmapKind which) const;
    // -1 and 0..65535 are stored as their low 16 bits (-1 and 65535 both mean none); anything
    // else stores none and logs an error.
    void SetLightmapIndex(int32_t value, LightmapKind which);
    void SetLightmapScaleOffset(const Vector4f& scaleOffset, LightmapKind which);
    const Vector4f& GetLightmapScaleOffset(LightmapKind which) const
    {
        return which == kBakedLightmap ? m_Data.lightmapScaleOffset : m_Data.realtimeLightmapScaleOffset;
    }

    RendererType GetRendererType() const { return RendererType(m_Data.typeByte & kRendererTypeMask); }
    uint8_t GetCastShadows() const { return m_Data.typeByte >> kCastShadowsShift; }
    bool GetReceiveShadows() const { return (m_Data.flags & kReceiveShadowsBit) != 0; }
    uint8_t GetMotionVectors() const { return (m_Data.flags >> kMotionVectorsShift) & 3; }
    bool IsVisibleInScene() const { return (m_Data.flags & kVisibleBit) != 0; }
    uint8_t GetReflectionProbeUsage() const { return m_Data.flags >> kReflectionProbeUsageShift; }
    uint8_t GetLightProbeUsage() const { return m_Data.probeFlags & kLightProbeUsageMask; }
    bool GetDynamicOccludee() const { return (m_Data.probeFlags & kDynamicOccludeeBit) != 0; }

    const RendererData& GetRendererData() const { return m_Data; }
    RendererData& GetRendererDataForWrite() { return m_Data; }
    // Instance id of the Transform that replaces the bounds centre in probe lookups; 0 for none.
    int32_t GetProbeAnchor() const { return m_ProbeAnchor; }
    int32_t GetLastUpdateStamp() const { return m_LastUpdateStamp; }
    void SetLastUpdateStamp(int32_t stamp) { m_LastUpdateStamp = stamp; }

protected:
    RendererData m_Data;
    // Frame stamp of the last transform-derived update; -1 before the first.
    int32_t m_LastUpdateStamp;
    // Instance ids; 0 for none.
    int32_t m_ProbeAnchor;
    int32_t m_LightProbeVolumeOverride;
};

