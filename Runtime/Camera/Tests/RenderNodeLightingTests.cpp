// Probe lighting of render nodes by usage, fixed probe index and lightmaps, and reflection probe
// selection falling back to the caller's default blend.
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Camera/ReflectionProbesContext.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeLighting.h"

namespace
{
// Zeroes the whole node first, so the four arguments are the only inputs that differ between
// cases.
RenderNode LitNode(uint8_t usage, bool fixedIndex, uint16_t lightmap, uint16_t realtimeLightmap)
{
    RenderNode node;
    std::memset(static_cast<void*>(&node), 0, sizeof(node));
    node.rendererData.probeFlags = usage;
    node.rendererData.flags = fixedIndex ? kFixedLightProbeBit : 0;
    node.rendererData.lightmapIndex = lightmap;
    node.rendererData.realtimeLightmapIndex = realtimeLightmap;
    return node;
}

TEST(RenderNodeLighting, ProbeLighting)
{
    struct Case
    {
        uint8_t usage;
        bool fixedFlag;
        uint16_t lightmap;
        uint16_t realtime;
        bool probeSwitch;
        bool fixedSwitch;
        bool expected;
    };
    // A real lightmap index (3) or realtime index (2) turns probe lighting off even with usage 1,
    // whereas 0xFFFE and 0xFFFF do not count as lightmaps. Usage 1 follows the first switch. With
    // usage 0 and the fixed flag, only the second switch decides, as the last two rows show.
    const Case cases[] = {
        {1, false, 3, 0xFFFF, true, true, false},
        {1, false, 0xFFFE, 0xFFFF, true, false, true},
        {1, false, 0xFFFF, 2, true, false, false},
        {1, false, 0xFFFF, 0xFFFF, false, true, false},
        {0, true, 0xFFFF, 0xFFFF, true, false, false},
        {0, true, 0xFFFF, 0xFFFF, false, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RenderNodeUsesProbeLighting(LitNode(c.usage, c.fixedFlag, c.lightmap, c.realtime), c.probeSwitch, c.fixedSwitch), c.expected)
            << int(c.usage) << " " << c.fixedFlag << " " << c.lightmap << " " << c.realtime << " " << c.probeSwitch << " " << c.fixedSwitch;
}

TEST(RenderNodeLighting, ReflectionProbesUseTheDefaultWithoutUsage)
{
    // One probe slot around the node, whose cube is 7.
    ReflectionProbesContext context(kMemTempJobAlloc);
    ReflectionProbeData probe;
    std::memset(static_cast<void*>(&probe), 0, sizeof(probe));
    probe.textureID = 7;
    probe.localToWorld.SetIdentity();
    probe.valid = 1;
    // Data and bounds are parallel arrays, so the probe and its box must be pushed together to
    // share a slot.
    context.data.push_back(probe);
    context.bounds.push_back(AABB(Vector3f(0, 0, 0), Vector3f(10, 10, 10)));
    ReflectionProbeBlend defaults;
    ReflectionProbeBlend::Clear(defaults);
    // Cube 2 and blend 0.5 differ from the probe's cube 7, so the result tells which source was
    // used.
    defaults.probes[0].textureID = 2;
    defaults.blend = 0.5f;
    RenderNode node = LitNode(0, false, 0xFFFF, 0xFFFF);
    // The node's box lies well inside the probe's, so the probe is in reach and only the missing
    // usage can keep it out of the first result.
    node.reflectionProbeQueryBounds = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    node.ownReflectionProbeSlot = -1;
    ReflectionProbeBlend out;
    GetRenderNodeReflectionProbes(context, node, defaults, out);
    EXPECT_EQ(out.probes[0].textureID, 2);
    EXPECT_FLOAT_EQ(out.blend, 0.5f);

    // Puts usage 1 into its bits of the flags. Nothing else about the node changes, yet the answer
    // moves from the default cube 2 to the probe's 7.
    node.rendererData.flags = uint8_t(1u << kReflectionProbeUsageShift);
    GetRenderNodeReflectionProbes(context, node, defaults, out);
    EXPECT_EQ(out.probes[0].textureID, 7);
}
}
