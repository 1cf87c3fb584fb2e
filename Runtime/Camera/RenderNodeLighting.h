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

// The node gets the caller's default blend unchanged: it uses no reflection probes.
bool RenderNodeTakesDefaultReflectionProbes(const RenderNode& node);
// A node that uses no reflection probes gets the default blend unchanged; the others get the
// probes the selection finds in the context (its own default pair where none reaches).
void GetRenderNodeReflectionProbes(const ReflectionProbesContext& context, const RenderNode& node, const ReflectionProbeBlend& defaultBlend,
                                   ReflectionProbeBlend& out);
