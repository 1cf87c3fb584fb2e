#pragma once
// Two questions every render loop asks of a render node while it sets up per-object lighting:
// whether the node is lit from light probes, and which reflection probes it samples.
#include <cstdint>

struct AABB;
struct RenderNode;
struct ReflectionProbeBlend;
struct ReflectionProbesContext;

// probeUsage: the caller draws probe lighting for nodes that ask for it; fixedIndex: also for
// nodes bound to a fixed probe. A node with a baked or realtime lightmap never uses probes.
bool RenderNodeUsesProbeLighting(const RenderNode& node, bool probeUsage, bool fixedIndex);

// The probe selection of the reflection probe code; while none is installed every node gets the
// caller's default blend.
typedef void (*FindReflectionProbesFunction)(const ReflectionProbesContext& context, const AABB& queryBounds, int16_t ownSlot, int16_t ownImportance,
                                             uint8_t usage, const ReflectionProbeBlend& defaultBlend, ReflectionProbeBlend& out);
void SetFindReflectionProbesHook(FindReflectionProbesFunction function);

// The node gets the caller's default blend unchanged: it uses no reflection probes, or no probe
// selection is installed.
bool RenderNodeTakesDefaultReflectionProbes(const RenderNode& node);
// A node that uses no reflection probes gets the default blend unchanged.
void GetRenderNodeReflectionProbes(const ReflectionProbesContext& context, const RenderNode& node, const ReflectionProbeBlend& defaultBlend,
                                   ReflectionProbeBlend& out);
