// Which probes a renderer blends and by how much: the render-node query over a hand-made context
// (one table of layouts), the intersection weights, and the script query over registered probes.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>
#include "Runtime/Camera/Probes/ReflectionProbeSelection.h"
#include "Runtime/Camera/Probes/ReflectionProbes.h"
#include "Runtime/Camera/Probes/Tests/ProbeTestSupport.h"
#include "Runtime/Camera/ReflectionProbesContext.h"

using namespace probetest;

namespace
{
const float kInfinity = std::numeric_limits<float>::infinity();

struct ProbeBox
{
    Vector3f center, extent;
    int32_t importance;
    bool boxProjection = false;
};

// Fills the two parallel arrays the query reads: bounds[i] and data[i] describe the same probe and
// must be pushed together. Slot i gets texture id i + 1, so a test can read the chosen slot back
// from a sample; 99 marks the default pair, and a layout has to stay below 99 probes.
void FillContext(const std::vector<ProbeBox>& probes, ReflectionProbesContext& context)
{
    ReflectionProbeBlend::Clear(context.defaultBlend);
    for (ReflectionProbeSample& sample : context.defaultBlend.probes)
    {
        sample.boxExtents = Vector3f(kInfinity, kInfinity, kInfinity);
        sample.textureID = 99;
    }
    for (size_t i = 0; i < probes.size(); ++i)
    {
        context.bounds.push_back(AABB(probes[i].center, probes[i].extent));
        ReflectionProbeData data;
        std::memset(static_cast<void*>(&data), 0, sizeof(data));
        data.textureID = int32_t(i + 1);
        data.importance = probes[i].importance;
        data.boxProjection = probes[i].boxProjection ? 1 : 0;
        data.localToWorld.SetTranslate(probes[i].center);
        data.valid = 1;
        context.data.push_back(data);
    }
}

const Vector3f kUnit(1, 1, 1);

TEST(ReflectionProbeSelection, RenderNodeQueryPicksAndWeighsTwoProbes)
{
    struct Case
    {
        const char* name;
        std::vector<ProbeBox> probes;
        AABB renderer;
        uint8_t usage;
        int16_t ownSlot;
        // Texture ids of the two samples: slot + 1, or 99 for the default reflection.
        int32_t first, second;
        float blend;
    };
    // Spans 0 to 2 on each axis, a volume of 8; a probe spanning 0 to 1 on x and 0 to 2 on y and z
    // overlaps 4 of it, hence the 0.5 results. In the disjoint case the renderer's volume is 16
    // and the probes overlap 4 and 6 of it, so the second slot leads with 6 / (4 + 6) = 0.6.
    const AABB box(Vector3f(1, 1, 1), kUnit);
    // An own slot beats a candidate of higher importance, as the case with importances 5 and 1
    // shows. Slot 4 in a context of one probe is out of range, so the overlap decides there.
    const Case cases[] = {
        {"usage 1 inside an equal box", {{Vector3f(1, 1, 1), kUnit, 1}}, box, 1, -1, 1, 99, 1.0f},
        {"usage 2 inside an equal box: all covered", {{Vector3f(1, 1, 1), kUnit, 1}}, box, 2, -1, 1, 99, 1.0f},
        {"usage 2 half outside: half to the default", {{Vector3f(0.5f, 1, 1), Vector3f(0.5f, 1, 1), 1}}, box, 2, -1, 1, 99, 0.5f},
        {"usage 3 is the best probe alone", {{Vector3f(0.5f, 1, 1), Vector3f(0.5f, 1, 1), 1}}, box, 3, -1, 1, 99, 1.0f},
        {"importance 2 first, weighed by its coverage",
         {{Vector3f(1, 1, 1), Vector3f(5, 5, 5), 1}, {Vector3f(0.5f, 1, 1), Vector3f(0.5f, 1, 1), 2}}, box, 1, -1, 2, 1, 0.5f},
        {"nested equal probes, inner nearer: inner takes all",
         {{Vector3f(3, 1, 1), Vector3f(5, 5, 5), 1}, {Vector3f(1, 1, 1), Vector3f(1.5f, 1.5f, 1.5f), 1}}, box, 1, -1, 2, 1, 1.0f},
        {"nested equal probes, outer nearer: inner takes all",
         {{Vector3f(1, 1, 1), Vector3f(5, 5, 5), 1}, {Vector3f(1.4f, 1, 1), Vector3f(1.5f, 1.5f, 1.5f), 1}}, box, 1, -1, 1, 2, 0.0f},
        {"disjoint equal probes share by weight",
         {{Vector3f(-2, 0, 0), kUnit, 1}, {Vector3f(1.75f, 0, 0), Vector3f(1.25f, 1, 1), 1}}, AABB(Vector3f(0, 0, 0), Vector3f(2, 1, 1)), 1, -1, 2, 1,
         0.6f},
        {"a touching box weighs 0.00001", {{Vector3f(3, 1, 1), kUnit, 1}}, box, 2, -1, 1, 99, 0.00001f / 8.0f},
        {"no overlap gives the default pair", {{Vector3f(9, 1, 1), kUnit, 1}}, box, 1, -1, 99, 99, 0.0f},
        {"an own probe wins alone", {{Vector3f(1, 1, 1), kUnit, 5}, {Vector3f(8, 8, 8), kUnit, 1}}, box, 1, 1, 2, 99, 1.0f},
        {"an own slot past the context falls back to the candidates", {{Vector3f(1, 1, 1), kUnit, 5}}, box, 1, 4, 1, 99, 1.0f},
    };
    for (const Case& c : cases)
    {
        ReflectionProbesContext context(kMemTempAlloc);
        FillContext(c.probes, context);
        ReflectionProbeBlend out;
        FindProbesForRenderer(context, c.renderer, c.ownSlot, c.ownSlot >= 0 ? 1 : -1, c.usage, out);
        EXPECT_EQ(out.probes[0].textureID, c.first) << c.name;
        EXPECT_EQ(out.probes[1].textureID, c.second) << c.name;
        EXPECT_NEAR(out.blend, c.blend, 1e-6f) << c.name;
    }
}

// The renderer spans 0 to 1. The first box starts at 1 and shares only a face, which still gives a
// small positive weight; the second starts at 1.1 and gets -1, so the sign alone tells the two
// apart.
TEST(ReflectionProbeSelection, TouchingCountsAsOverlappingAndApartDoesNot)
{
    const AABB renderer(Vector3f(0.5f, 0.5f, 0.5f), Vector3f(0.5f, 0.5f, 0.5f));
    EXPECT_FLOAT_EQ(ProbeIntersectionVolume(renderer, AABB(Vector3f(1.5f, 0.5f, 0.5f), Vector3f(0.5f, 0.5f, 0.5f))), 0.00001f);
    EXPECT_EQ(ProbeIntersectionVolume(renderer, AABB(Vector3f(1.6f, 0.5f, 0.5f), Vector3f(0.5f, 0.5f, 0.5f))), -1.0f);
    EXPECT_FLOAT_EQ(ProbeIntersectionVolume(renderer, renderer), 1.0f);
}

// On x the probe's box spans -1 to 1 and the renderer 0 to 2, so the box as set leaves half of the
// renderer outside. The sample's box must reach 2, while its position stays that of the probe.
TEST(ReflectionProbeSelection, ABoxProjectedSampleHoldsTheWholeRenderer)
{
    ReflectionProbesContext context(kMemTempAlloc);
    ProbeBox probe{Vector3f(0, 0, 0), kUnit, 1, true};
    FillContext({probe}, context);
    const AABB renderer(Vector3f(1, 0, 0), kUnit);
    ReflectionProbeBlend out;
    FindProbesForRenderer(context, renderer, -1, -1, 1, out);
    const AABB handed(out.probes[0].boxCenter, out.probes[0].boxExtents);
    EXPECT_TRUE(renderer.IsInside(handed));
    EXPECT_EQ(out.probes[0].boxProjection, 1.0f);
    EXPECT_TRUE(cameratest::Near(out.probes[0].position, Vector3f(0, 0, 0)));
}

// Layouts from a fixed sequence, so every run sees the same ones: many weights fall within the
// tolerance of each other, where the order is not transitive. The selection must still pick from
// the highest importance present and give finite weights.
TEST(ReflectionProbeSelection, ManyLayoutsWithNearlyEqualWeightsStayConsistent)
{
    uint32_t state = 12345u;
    // Keeps the top 24 bits of the state, which a float holds exactly, and divides by 2^24, so the
    // result is at least 0 and below 1. The first call gives about 0.0204.
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1u << 24);
    };
    for (int32_t layout = 0; layout < 1000; ++layout)
    {
        std::vector<ProbeBox> probes;
        int32_t bestImportance = -1;
        // The renderer reaches at most 0.03 from the origin and each probe box at least 0.1, since
        // a centre is at most 0.5 away on an axis and the extent is 0.6. So the renderer lies
        // inside all twelve boxes, and the overlaps are equal but for rounding.
        const AABB renderer(Vector3f(0, 0, 0), Vector3f(0.01f + next() * 0.02f, 0.01f, 0.01f));
        for (int32_t i = 0; i < 12; ++i)
        {
            // A draw below 1 times 3 truncates to an importance of 0, 1 or 2.
            ProbeBox probe{Vector3f(next() - 0.5f, next() - 0.5f, next() - 0.5f), Vector3f(0.6f, 0.6f, 0.6f), int32_t(next() * 3.0f)};
            probes.push_back(probe);
            if (ProbeIntersectionVolume(renderer, AABB(probe.center, probe.extent)) > 0.0f)
                bestImportance = std::max(bestImportance, probe.importance);
        }
        ReflectionProbesContext context(kMemTempAlloc);
        FillContext(probes, context);
        ReflectionProbeBlend out;
        FindProbesForRenderer(context, renderer, -1, -1, uint8_t(1 + layout % 3), out);
        ASSERT_TRUE(std::isfinite(out.blend)) << layout;
        if (bestImportance >= 0)
        {
            // Texture id minus one is the slot again. That holds only for a probe and not for the
            // default's 99, so the record is read only when some probe overlaps.
            EXPECT_EQ(context.data[size_t(out.probes[0].textureID - 1)].importance, bestImportance) << layout;
        }
    }
}

class ReflectionProbeScriptQueryTest : public ProbeTest
{
};

// The renderer's volume is 8. The probe of importance 2 covers 4 of it and takes 0.5; the large
// probe covers everything and takes the other 0.5, which leaves 0 for the third although it covers
// 4 as well. A probe left without weight is still listed, one without overlap is not.
TEST_F(ReflectionProbeScriptQueryTest, EveryOverlappingProbeIsListedBestFirst)
{
    ReflectionProbe* low = NewProbe(Vector3f(0, 0, 0), Vector3f(10, 10, 10));
    ReflectionProbe* high = NewProbe(Vector3f(0.5f, 0, 0), Vector3f(1, 2, 2));
    high->SetImportance(2);
    ReflectionProbe* third = NewProbe(Vector3f(0, 0.5f, 0), Vector3f(2, 1, 2));
    NewProbe(Vector3f(50, 0, 0), Vector3f(1, 1, 1));
    const AABB renderer(Vector3f(0, 0, 0), Vector3f(1, 1, 1));

    dynamic_array<ReflectionProbeWeight> out(kMemTempAlloc);
    GetClosestReflectionProbes(renderer, nullptr, kReflectionProbeUsageBlendProbes, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].probe, high);
    EXPECT_FLOAT_EQ(out[0].weight, 0.5f) << "its coverage of the renderer";
    EXPECT_EQ(out[1].probe, low) << "the larger weight next";
    EXPECT_FLOAT_EQ(out[1].weight, 0.5f);
    EXPECT_EQ(out[2].probe, third);
    EXPECT_EQ(out[2].weight, 0.0f);

    // The same array is passed again and still ends with three entries, so a query replaces its
    // content instead of appending.
    GetClosestReflectionProbes(renderer, nullptr, kReflectionProbeUsageSimple, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].weight, 1.0f);
    EXPECT_EQ(out[1].weight, 0.0f);

    GetClosestReflectionProbes(renderer, nullptr, kReflectionProbeUsageOff, out);
    EXPECT_EQ(out.size(), 3u) << "usage 0 leaves the list alone";
}

// The anchor's probe lies at x = 20, far from the queried box, while the second probe surrounds
// that box: owning a probe outranks overlap.
TEST_F(ReflectionProbeScriptQueryTest, AnAnchorWithItsOwnProbeGetsOnlyThatProbe)
{
    ReflectionProbe* own = NewProbe(Vector3f(20, 0, 0), Vector3f(1, 1, 1));
    NewProbe(Vector3f(0, 0, 0), Vector3f(10, 10, 10));
    // The rebuild gives the probes their data slots, which the last checks compare.
    Probes().RebuildProbeData();
    dynamic_array<ReflectionProbeWeight> out(kMemTempAlloc);
    GetClosestReflectionProbes(AABB(Vector3f(0, 0, 0), kUnit), &TransformOf(*own), kReflectionProbeUsageBlendProbes, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].probe, own);
    EXPECT_EQ(out[0].weight, 1.0f);

    AABB query;
    int16_t slot = 0, importance = 0;
    EXPECT_EQ(FindOwnProbeAndBounds(&TransformOf(*own), AABB(Vector3f(0, 0, 0), kUnit), query, slot, importance), own);
    EXPECT_EQ(slot, own->GetDataSlot());
    EXPECT_EQ(importance, 1);
}
}
