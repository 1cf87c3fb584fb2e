#pragma once
// Per-job trackers of the values that batched passes give each object: its lightmap scale-offset,
// its light-probe SH and its probe occlusion. Consecutive objects often share them, so a value is
// recorded (and the pending batch flushed) only when it changes.
//
// Threads: each render job keeps its own trackers on its stack, starting from neutral values.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

class BatchStateRecorder;
struct BuiltinShaderParamValues;
struct LightProbeContext;
struct ProbeOcclusionSetter;
struct ProbeVolumeState;
struct RenderNode;
struct SHState;

// Built-in indices of the lightmap values.
enum LightmapBuiltinIndex : int32_t
{
    kBuiltinVecLightmapST = 64,
    kBuiltinVecDynamicLightmapST = 65,
    kBuiltinMatLightmapMatrix = 10,
};

// Why a batch is flushed for a new lightmap scale-offset (labels statistics only).
const int32_t kBatchBreakLightmap = 15;

// Whether either of the node's lightmap indices names a lightmap.
bool IsRenderNodeLightmapped(const RenderNode& node);
// Statically batched objects carry their lightmap coordinates in the combined mesh.
bool IsRenderNodeStaticBatched(const RenderNode& node);
// The node samples one fixed probe instead of interpolating in the probe set.
bool RenderNodeUsesExplicitProbe(const RenderNode& node);

struct LightmapSTState
{
    BatchStateRecorder* batch = nullptr;
    const void* context = nullptr;
    // The recorded values are the defaults (1, 1, 0, 0).
    bool defaults = true;

    // Writes the defaults straight into the device block.
    void Init(BatchStateRecorder& renderer, const void* callerContext);
    // Unlit and statically batched objects share the defaults and record them once in a row; a
    // lightmapped object always flushes and records its own values.
    void Set(const RenderNode& node);
};

// The vertex-lit passes' lightmap matrix: the scale-offset as scale and translation, or identity.
void SetLightmapMatrix(const RenderNode& node, BuiltinShaderParamValues& builtins);

// The node's SH (its probe, or the ambient probe without probe lighting), recorded only when it
// differs bit for bit from the tracker's last one.
void SetSHStateForNode(SHState& state, const LightProbeContext& probes, const RenderNode& node, bool usesLightProbes);

// The node's proxy volume record when it is lit from one (else the default record), recorded when
// the volume changes. `records` are the cull's proxy volume render data.
void SetProbeVolumeForNode(ProbeVolumeState& state, const dynamic_array<uint8_t>& records, const RenderNode& node);

// The node's probe occlusion per shadow-mask channel ((1, 1, 1, 1) without probe lighting).
void SetProbeOcclusionForNode(ProbeOcclusionSetter& setter, const LightProbeContext& probes, const RenderNode& node, bool usesLightProbes);
