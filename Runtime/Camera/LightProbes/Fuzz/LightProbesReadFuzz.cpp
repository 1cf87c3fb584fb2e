// libFuzzer target: a light probe set read from arbitrary object bytes, through the streamed
// reader or the type-tree reader against the class's own tree, in either byte order (the first
// byte picks). Whatever the bytes, the read stays inside them, and whatever set is accepted can be
// walked from any hint, blended and looked up without reading outside its arrays.
#include "Runtime/Camera/LightProbeContext.h"
#include "Runtime/Camera/LightProbes/CurrentLightProbes.h"
#include "Runtime/Camera/LightProbes/LightProbes.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Scene/Lightmaps/LightmapSettings.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Testing/Fuzz/ObjectReadFuzzSupport.h"

using fuzzsupport::FuzzInput;

namespace
{
const uint8_t kTreeRoad = 1;
const uint8_t kOtherByteOrder = 2;

// The lightmap settings whose probe set is the current one.
LightmapSettings* s_Settings = nullptr;

const TypeTree& ProbesTree()
{
    static TypeTree* s_Tree = nullptr;
    if (s_Tree == nullptr)
    {
        testclasses::EnsureObjectModel();
        s_Settings = NewObject<LightmapSettings>();
        SetManagerInContext(kLightmapSettingsSlot, s_Settings);
        s_Tree = fuzzsupport::NewOwnTypeTree<LightProbes>();
    }
    return *s_Tree;
}

// Walks from every hint (and a few outside the cells) to points around every probe, blending and
// weighing occlusion as render nodes do.
void UseProbes(LightProbes& probes)
{
    s_Settings->SetLightProbes(probes.GetInstanceID());
    LightProbeContext context;
    InitLightProbeContext(context);
    const LightProbeData& data = probes.GetData();
    const int32_t cells = probes.GetCellCount();
    for (int32_t hint = -1; hint <= cells + 1 && hint < 64; ++hint)
    {
        for (size_t probe = 0; probe < data.m_Positions.size() && probe < 16; ++probe)
        {
            const Vector3f offsets[2] = {Vector3f(0.25f, -0.5f, 0.125f), Vector3f(50.0f, 40.0f, -30.0f)};
            for (const Vector3f& offset : offsets)
            {
                LightProbeCoordinates coordinates = LightProbeCoordinates();
                if (InterpolateLightProbeCoordinates(context, data.m_Positions[probe] + offset, hint, coordinates))
                    FUZZ_CHECK(coordinates.tetrahedronIndex >= 0 && coordinates.tetrahedronIndex < cells);
                SphericalHarmonicsL2 lit;
                context.InterpolateSHOrAmbient(coordinates, lit);
                float channels[4] = {1, 1, 1, 1};
                context.InterpolateOcclusionVector(coordinates, channels);
                (void)context.InterpolateOcclusion(coordinates, 2);
            }
        }
    }
    for (const ProbeSetIndex& set : data.m_ProbeSets)
    {
        const ProbeSetRange range = probes.GetProbeSetRange(set.m_Hash);
        FUZZ_CHECK(range.offset == -1 || (range.offset >= 0 && int64_t(range.offset) + range.size <= probes.GetCount()));
    }
    for (const auto& entry : data.m_NonTetrahedralizedProbeSetIndexMap.pairs)
        (void)probes.GetProbeSetRange(entry.first);
    s_Settings->SetLightProbes(kInstanceIDNone);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ProbesTree();
    FuzzInput input(data, size);
    const uint8_t choice = input.Byte();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    fuzzsupport::TakeRestExactly(input, bytes);
    LightProbes* probes = NewObject<LightProbes>();
    const bool otherByteOrder = (choice & kOtherByteOrder) != 0;
    if ((choice & kTreeRoad) != 0)
        fuzzsupport::ReadObjectWithTree(*probes, ProbesTree(), bytes, kIgnoreHierarchyLinks, otherByteOrder);
    else
        fuzzsupport::ReadObjectStreamed(*probes, bytes, kIgnoreHierarchyLinks, otherByteOrder);
    UseProbes(*probes);
    DestroySingleObject(probes);
    return 0;
}
