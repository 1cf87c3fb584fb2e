/*
 * Decides from a node's copied flags, lightmap indices and probe fields how it is lit, without
 * touching the renderer.
 */
#include "Runtime/Camera/RenderNodeLighting.h"
#include "Runtime/Camera/ReflectionProbesContext.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/Probes/ReflectionProbeSelection.h"

namespace
{
// Lightmap indices at or above this one mean no lightmap.
const uint16_t kFirstNoLightmapIndex = 0xFFFE;
}

bool RenderNodeUsesProbeLighting(const RenderNode& node, bool probeUsage, bool fixedIndex)
{
    const RendererData& data = node.rendererData;
    // The two routes are independent: a node with light probe usage 0 still qualifies through its
    // fixed probe bit if fixedIndex is true.
    const bool qualifies = (node.GetLightProbeUsage() != 0 && probeUsage) || ((data.flags & kFixedLightProbeBit) != 0 && fixedIndex);
    // Both indices must be 0xFFFE or 0xFFFF for probes to apply; 0xFFFD still counts as a lightmap
    // and rules them out.
    if (!qualifies || data.lightmapIndex < kFirstNoLightmapIndex)
        return false;
    return data.realtimeLightmapIndex >= kFirstNoLightmapIndex;
}

bool RenderNodeTakesDefaultReflectionProbes(const RenderNode& node)
{
    return node.GetReflectionProbeUsage() == 0;
}

void GetRenderNodeReflectionProbes(const ReflectionProbesContext& context, const RenderNode& node, const ReflectionProbeBlend& defaultBlend,
                                   ReflectionProbeBlend& out)
{
    const uint8_t usage = node.GetReflectionProbeUsage();
    if (RenderNodeTakesDefaultReflectionProbes(node))
    {
        out = defaultBlend;
        return;
    }
    // The search uses the bounds and own probe stored by FillNodeLightingThreaded, so the node
    // must have had its lighting filled.
    FindProbesForRenderer(context, node.reflectionProbeQueryBounds, node.ownReflectionProbeSlot, node.ownReflectionProbeImportance, usage, out);
}
