/*
 * Feeds a drawn node's lightmap scale-offset, probe lighting and probe occlusion to the batch,
 * working from the node's own data. A node that is lightmapped and not statically batched uses its
 * own scale-offset; others get neutral values. The lightmap, SH and probe volume trackers remember
 * what was last recorded, so repeated defaults, identical coefficients or the same volume end
 * early. LightmapSTState needs Init before Set, since Set uses the stored batch without a check.
 */
#include "Runtime/Camera/ForwardLighting/LightmapProbeTrackers.h"
#include <cstring>
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/LightProbeContext.h"
#include "Runtime/Camera/PerObjectShaderState.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/TextureSettings.h"

namespace
{
// Lightmap indices from this one up mean no lightmap.
const uint16_t kFirstNoLightmap = 0xFFFE;
const Vector4f kDefaultScaleOffset(1.0f, 1.0f, 0.0f, 0.0f);

// Writes both vectors to the built-in block in every case, and also records them by property id
// when the batch does not route state directly. Callers flush first.
void RecordLightmapVectors(BatchStateRecorder& batch, const Vector4f& staticValue, const Vector4f& realtimeValue)
{
    SetBuiltinVector(batch.GetBuiltins(), kBuiltinVecLightmapST, staticValue);
    SetBuiltinVector(batch.GetBuiltins(), kBuiltinVecDynamicLightmapST, realtimeValue);
    if (batch.RoutesStateDirectly())
        return;
    batch.RecordVector(BuiltinVectorPropertyID(kBuiltinVecLightmapST), staticValue);
    batch.RecordVector(BuiltinVectorPropertyID(kBuiltinVecDynamicLightmapST), realtimeValue);
}
}

bool IsRenderNodeLightmapped(const RenderNode& node)
{
    return node.rendererData.lightmapIndex < kFirstNoLightmap || node.rendererData.realtimeLightmapIndex < kFirstNoLightmap;
}

bool RenderNodeUsesExplicitProbe(const RenderNode& node)
{
    return (node.rendererData.flags & kFixedLightProbeBit) != 0;
}

bool IsRenderNodeStaticBatched(const RenderNode& node)
{
    return node.rendererData.staticBatchInfo.subMeshCount != 0;
}

void LightmapSTState::Init(BatchStateRecorder& renderer, const void* callerContext)
{
    batch = &renderer;
    context = callerContext;
    // The flag and the block must agree from the start: a first node that needs the defaults
    // returns early in Set and relies on the two writes below.
    defaults = true;
    SetBuiltinVector(renderer.GetBuiltins(), kBuiltinVecLightmapST, kDefaultScaleOffset);
    SetBuiltinVector(renderer.GetBuiltins(), kBuiltinVecDynamicLightmapST, kDefaultScaleOffset);
}

void LightmapSTState::Set(const RenderNode& node)
{
    if (!IsRenderNodeLightmapped(node) || IsRenderNodeStaticBatched(node))
    {
        if (defaults)
            return;
        defaults = true;
        // Pending draws go out before the vectors change, so they keep the values they were queued
        // under.
        batch->FlushPendingDraws(kBatchBreakLightmap);
        RecordLightmapVectors(*batch, kDefaultScaleOffset, kDefaultScaleOffset);
        return;
    }
    // Clearing the flag makes the next node that needs the defaults record (1, 1, 0, 0) again.
    defaults = false;
    batch->FlushPendingDraws(kBatchBreakLightmap);
    RecordLightmapVectors(*batch, node.rendererData.lightmapScaleOffset, node.rendererData.realtimeLightmapScaleOffset);
}

void SetLightmapMatrix(const RenderNode& node, BuiltinShaderParamValues& builtins)
{
    Matrix4x4f& m = builtins.GetMatrix(kBuiltinMatLightmapMatrix);
    m.SetIdentity();
    if (IsRenderNodeLightmapped(node) && !IsRenderNodeStaticBatched(node))
    {
        // With st = (0.5, 0.25, 0.1, 0.2), the coordinate (1, 1) maps to (0.5 + 0.1, 0.25 + 0.2) =
        // (0.6, 0.45).
        const Vector4f& st = node.rendererData.lightmapScaleOffset;
        m.Get(0, 0) = st.x;
        m.Get(1, 1) = st.y;
        m.Get(0, 3) = st.z;
        m.Get(1, 3) = st.w;
    }
    builtins.changed = 1;
}

void SetSHStateForNode(SHState& state, const LightProbeContext& probes, const RenderNode& node, bool usesLightProbes)
{
    SphericalHarmonicsL2 sh;
    if (!usesLightProbes)
        sh = probes.ambientProbe;
    else if (RenderNodeUsesExplicitProbe(node))
        probes.GetProbeCoefficients(node.rendererData.lightProbeIndex, sh);
    else
        probes.InterpolateSH(node.lightProbeCoordinates, sh);
    // The comparison is by bytes with no tolerance, so even a tiny difference between interpolated
    // coefficients counts as a change.
    if (std::memcmp(sh.sh, state.current[0].sh, sizeof(sh.sh)) == 0)
        return;
    state.current[0] = sh;
    SetSHConstantsBatched(*state.batch, sh);
}

void SetProbeVolumeForNode(ProbeVolumeState& state, const dynamic_array<uint8_t>& records, const RenderNode& node)
{
    const size_t count = records.size() / sizeof(ProbeVolumeData);
    // The index must lie inside the record array: with 3 records, 0 to 2 are used, while 3 or a
    // negative index falls back to -1, the value shared by nodes without a volume.
    const bool usesVolume = node.GetLightProbeUsage() == kLightProbeUsageUseProxyVolume && node.proxyVolumeIndex >= 0 && size_t(node.proxyVolumeIndex) < count;
    const int16_t volume = usesVolume ? node.proxyVolumeIndex : int16_t(-1);
    if (volume == state.currentVolume || state.batch == nullptr)
        return;
    state.currentVolume = volume;
    // A valid volume overwrites this default completely; the records arrive as raw bytes, hence
    // the bytewise copy.
    ProbeVolumeData data = ProbeVolumeData::MakeDefault(uint32_t(GetDefaultTextureIDForDimension(kTexDim3D)));
    if (usesVolume)
        std::memcpy(static_cast<void*>(&data), records.data() + size_t(volume) * sizeof(ProbeVolumeData), sizeof(ProbeVolumeData));
    SetProbeVolumeBatched(*state.batch, data, usesVolume);
}

void SetProbeOcclusionForNode(ProbeOcclusionSetter& setter, const LightProbeContext& probes, const RenderNode& node, bool usesLightProbes)
{
    float v[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (usesLightProbes)
    {
        if (RenderNodeUsesExplicitProbe(node))
            probes.GetProbeOcclusionVector(node.rendererData.lightProbeIndex, v);
        else
            probes.InterpolateOcclusionVector(node.lightProbeCoordinates, v);
    }
    // Nothing is compared here: the setter receives a value for every node, lit by probes or not.
    setter.Set(Vector4f(v[0], v[1], v[2], v[3]));
}
