// The stored form of the fields every renderer class shares. Bit fields travel through a
// one-byte temporary: the writer extracts the bits, the readers store them back and keep the
// other bits of the packed byte. A field a stored layout lacks keeps its value in memory.
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Transfer/Transfer.h"

namespace
{
// Stored meta flags of the renderer's fields.
const TransferMetaFlags kEnabledFlags = 0x1;
const TransferMetaFlags kTreatAsBooleanFlags = 0x100;
const TransferMetaFlags kLightmapFlags = 0x800001;
const TransferMetaFlags kElementStructFlag = 0x200000;
const TransferMetaFlags kHiddenFlags = 0x1;

// Visits `bits` (count bits at shift of `packed`) as one stored byte.
template<class TransferFunction>
void TransferBits(TransferFunction& transfer, uint8_t& packed, uint32_t shift, uint32_t count, const char* name, TransferMetaFlags flags)
{
    const uint8_t mask = uint8_t(((1u << count) - 1u) << shift);
    uint8_t value = uint8_t((packed & mask) >> shift);
    transfer.Transfer(value, name, flags);
    if constexpr (TransferFunction::kIsReading)
        packed = uint8_t((packed & ~mask) | ((uint32_t(value) << shift) & mask));
}
}

template<class TransferFunction>
void Renderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    bool enabled = m_Enabled != 0;
    transfer.Transfer(enabled, "m_Enabled", kEnabledFlags);
    if constexpr (TransferFunction::kIsReading)
        m_Enabled = enabled ? 1 : 0;
    TransferBits(transfer, m_Data.typeByte, kCastShadowsShift, 2, "m_CastShadows", kNoTransferFlags);
    TransferBits(transfer, m_Data.flags, 0, 1, "m_ReceiveShadows", kTreatAsBooleanFlags);
    TransferBits(transfer, m_Data.probeFlags, 2, 1, "m_DynamicOccludee", kTreatAsBooleanFlags);
    TransferBits(transfer, m_Data.flags, kMotionVectorsShift, 2, "m_MotionVectors", kNoTransferFlags);
    TransferBits(transfer, m_Data.probeFlags, 0, 2, "m_LightProbeUsage", kNoTransferFlags);
    TransferBits(transfer, m_Data.flags, kReflectionProbeUsageShift, 2, "m_ReflectionProbeUsage", kAlignBytesFlag);
    transfer.Transfer(m_Data.lightmapIndex, "m_LightmapIndex", kLightmapFlags);
    transfer.Transfer(m_Data.realtimeLightmapIndex, "m_LightmapIndexDynamic", kLightmapFlags);
    transfer.Transfer(m_Data.lightmapScaleOffset, "m_LightmapTilingOffset", kLightmapFlags | kElementStructFlag);
    transfer.Transfer(m_Data.realtimeLightmapScaleOffset, "m_LightmapTilingOffsetDynamic", kLightmapFlags | kElementStructFlag);
    TRANSFER_WITH_FLAGS(m_Materials, kAlignBytesFlag);
    transfer.Transfer(m_Data.staticBatchInfo, "m_StaticBatchInfo", kHiddenFlags);
    transfer.Transfer(m_StaticBatchRoot, "m_StaticBatchRoot", kHiddenFlags);
    PPtr<Transform> probeAnchor = PPtr<Transform>::FromInstanceID(m_ProbeAnchor);
    transfer.Transfer(probeAnchor, "m_ProbeAnchor");
    PPtr<GameObject> volumeOverride = PPtr<GameObject>::FromInstanceID(m_LightProbeVolumeOverride);
    transfer.Transfer(volumeOverride, "m_LightProbeVolumeOverride", kAlignBytesFlag);
    if (transfer.AssignsReferences())
    {
        m_ProbeAnchor = probeAnchor.GetInstanceID();
        m_LightProbeVolumeOverride = volumeOverride.GetInstanceID();
    }
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", kLightmapFlags);
    transfer.Transfer(m_SortingLayer, "m_SortingLayer", kHiddenFlags);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", kHiddenFlags | kAlignBytesFlag);
}
IMPLEMENT_TRANSFERS(Renderer)
