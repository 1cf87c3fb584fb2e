// The per-job trackers of batched passes: lightmap scale-offsets of unlit, lightmapped and
// statically batched objects, the vertex-lit lightmap matrix, SH changes and probe occlusion.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/ForwardLighting/LightmapProbeTrackers.h"
#include "Runtime/Testing/Camera/ForwardLightingTestSupport.h"
#include "Runtime/Camera/LightProbeContext.h"
#include "Runtime/Camera/PerObjectShaderState.h"
#include "Runtime/Math/ColorRGBAf.h"

namespace
{
// Keeps flush causes and recorded vector ids in one sequence.
class TrackingBatch : public BatchStateRecorder
{
public:
    explicit TrackingBatch(BuiltinShaderParamValues& builtins) : BatchStateRecorder(builtins) {}
    // A flush goes into the same list as the recorded vectors, so a test can check that pending
    // draws are flushed before new values are recorded.
    void FlushPendingDraws(int32_t cause) override { events.push_back("flush " + std::to_string(cause)); }
    void RecordVector(int32_t id, const Vector4f& value) override
    {
        // Only the low 16 bits of the id go into the text, so a test can expect plain strings such
        // as "vector 64". The value itself goes into vectors, in the same order.
        events.push_back("vector " + std::to_string(id & 0xFFFF));
        vectors.push_back(value);
    }
    void RecordMatrix(int32_t, const Matrix4x4f&) override {}
    void RecordTexture(int32_t, uint32_t, int32_t) override {}
    std::vector<std::string> events;
    std::vector<Vector4f> vectors;
};

class TrackerTest : public ::testing::Test
{
protected:
    // The comma expression resets the builtins before the batch's constructor receives them. This
    // relies on builtins being declared ahead of batch, because members are initialised in
    // declaration order.
    TrackerTest() : batch((fwdtest::ResetBuiltins(builtins), builtins)) {}
    // The static and realtime scale-offsets differ in each component, so a recorded vector shows
    // which of the two it came from.
    RenderNode Lightmapped(uint16_t staticIndex, uint16_t realtimeIndex) const
    {
        RenderNode node = fwdtest::MakeNode();
        node.rendererData.lightmapIndex = staticIndex;
        node.rendererData.realtimeLightmapIndex = realtimeIndex;
        node.rendererData.lightmapScaleOffset = Vector4f(0.5f, 0.25f, 0.1f, 0.2f);
        node.rendererData.realtimeLightmapScaleOffset = Vector4f(2.0f, 3.0f, 0.3f, 0.4f);
        return node;
    }
    BuiltinShaderParamValues builtins;
    TrackingBatch batch;
};

TEST_F(TrackerTest, LightmapScaleOffsetsRecordOnlyChanges)
{
    LightmapSTState state;
    state.Init(batch, nullptr);
    EXPECT_EQ(fwdtest::BuiltinVector(builtins, kBuiltinVecLightmapST), Vector4f(1, 1, 0, 0));
    EXPECT_TRUE(batch.events.empty()) << "the start values go straight to the device";

    const RenderNode unlit = fwdtest::MakeNode();
    state.Set(unlit);
    state.Set(unlit);
    EXPECT_TRUE(batch.events.empty()) << "unlit objects after the start cost nothing";

    // A static index of 0xFFFF with a realtime index of 3 still counts as lightmapped, and both
    // vectors are recorded behind a single flush.
    const RenderNode realtimeOnly = Lightmapped(0xFFFF, 3);
    EXPECT_TRUE(IsRenderNodeLightmapped(realtimeOnly));
    state.Set(realtimeOnly);
    EXPECT_EQ(batch.events, (std::vector<std::string>{"flush 15", "vector 64", "vector 65"}));
    EXPECT_EQ(batch.vectors[0], Vector4f(0.5f, 0.25f, 0.1f, 0.2f));
    EXPECT_EQ(batch.vectors[1], Vector4f(2.0f, 3.0f, 0.3f, 0.4f));
    state.Set(realtimeOnly);
    // The second, identical Set adds another flush and two vectors, 3 + 3 = 6 events, so
    // lightmapped nodes are not compared with the previous values.
    EXPECT_EQ(batch.events.size(), 6u) << "lightmapped objects always record";

    batch.events.clear();
    batch.vectors.clear();
    // A sub-mesh count above zero marks the node as statically batched. The three calls below
    // leave one flush and two (1, 1, 0, 0) vectors between them, and the node's own (0.5, 0.25,
    // 0.1, 0.2) does not appear.
    RenderNode batched = Lightmapped(1, 0xFFFE);
    batched.rendererData.staticBatchInfo.subMeshCount = 2;
    state.Set(batched);
    state.Set(unlit);
    state.Set(unlit);
    EXPECT_EQ(batch.events, (std::vector<std::string>{"flush 15", "vector 64", "vector 65"}));
    EXPECT_EQ(batch.vectors[0], Vector4f(1, 1, 0, 0));
    EXPECT_EQ(batch.vectors[1], Vector4f(1, 1, 0, 0));
}

TEST_F(TrackerTest, LightmapMatrixOfVertexLitPasses)
{
    // The scale lands on the diagonal and the offset in the last column, so a coordinate u becomes
    // 0.5 * u + 0.1 and v becomes 0.25 * v + 0.2.
    const RenderNode lit = Lightmapped(0, 0xFFFF);
    SetLightmapMatrix(lit, builtins);
    const Matrix4x4f& m = builtins.GetMatrix(kBuiltinMatLightmapMatrix);
    EXPECT_EQ(m.Get(0, 0), 0.5f);
    EXPECT_EQ(m.Get(1, 1), 0.25f);
    EXPECT_EQ(m.Get(0, 3), 0.1f);
    EXPECT_EQ(m.Get(1, 3), 0.2f);
    EXPECT_EQ(m.Get(2, 2), 1.0f);

    RenderNode batched = lit;
    // One sub-mesh is enough to count as batched. The matrix must then be reset to an exact
    // identity, not left at the previous object's values.
    batched.rendererData.staticBatchInfo.subMeshCount = 1;
    SetLightmapMatrix(batched, builtins);
    EXPECT_TRUE(builtins.GetMatrix(kBuiltinMatLightmapMatrix).IsIdentity(0.0f));
}

TEST_F(TrackerTest, SHOfProbeLitAndAmbientObjects)
{
    SphericalHarmonicsL2 probe;
    probe.Clear();
    // The probe is green and the ambient probe grey, so their coefficients differ and the checks
    // can tell which one was applied.
    probe.AddAmbientLight(ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
    LightProbeContext probes;
    probes.ambientProbe.Clear();
    probes.ambientProbe.AddAmbientLight(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    probes.coefficients = &probe;
    probes.coefficientCount = 1;
    SHState state;
    state.Init(batch, nullptr);

    RenderNode node = fwdtest::MakeNode();
    // With this bit set, the node takes its SH from the coefficient array at lightProbeIndex, here
    // the single entry 0.
    node.rendererData.flags = kFixedLightProbeBit;
    node.rendererData.lightProbeIndex = 0;
    SetSHStateForNode(state, probes, node, true);
    EXPECT_EQ(state.current[0].sh[9], probe.sh[9]);
    EXPECT_EQ(batch.events.front(), "flush 16");
    const size_t afterProbe = batch.events.size();

    // The same node with a last argument of false falls back to the ambient probe. This change
    // records as many events as the first one, hence twice the count.
    SetSHStateForNode(state, probes, node, false);
    EXPECT_EQ(state.current[0].sh[0], probes.ambientProbe.sh[0]);
    EXPECT_EQ(batch.events.size(), 2 * afterProbe);
    SetSHStateForNode(state, probes, node, false);
    EXPECT_EQ(batch.events.size(), 2 * afterProbe) << "an unchanged SH records nothing";
}

TEST_F(TrackerTest, ProbeOcclusionOfExplicitProbesAndUnlitObjects)
{
    // The last array gives the output channel of each occlusion value: 0.25 goes to channel 0 and
    // 0.5 to channel 2, while -1 entries write nothing. The result is (0.25, 0, 0.5, 0).
    ProbeOcclusionRecord occlusion = {{1, 2, -1, -1}, {0.25f, 0.5f, 0, 0}, {0, 2, -1, -1}};
    LightProbeContext probes;
    probes.occlusion = &occlusion;
    probes.occlusionCount = 1;
    ProbeOcclusionSetter setter;
    setter.Init(batch);
    RenderNode node = fwdtest::MakeNode();
    node.rendererData.flags = kFixedLightProbeBit;
    node.rendererData.lightProbeIndex = 0;
    SetProbeOcclusionForNode(setter, probes, node, true);
    EXPECT_EQ(fwdtest::BuiltinVector(builtins, kBuiltinVecProbesOcclusion), Vector4f(0.25f, 0.0f, 0.5f, 0.0f));
    // Without probe lighting the occlusion becomes all ones, even though the node still names a
    // probe. Repeating the call records no further vector.
    SetProbeOcclusionForNode(setter, probes, node, false);
    EXPECT_EQ(fwdtest::BuiltinVector(builtins, kBuiltinVecProbesOcclusion), Vector4f(1, 1, 1, 1));
    const size_t recorded = batch.vectors.size();
    SetProbeOcclusionForNode(setter, probes, node, false);
    EXPECT_EQ(batch.vectors.size(), recorded);
}
}
