// Per-object built-in values: LOD fade vectors, keywords and the tracker's flushes, the built-in
// texture dimension check, probe volumes and reflection probes through a recording batch, and
// probe interpolation over a small synthetic probe set, including out-of-range indices.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/Camera/LightProbeContext.h"
#include "Runtime/Camera/PerObjectShaderState.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Counts flushes by cause and keeps what was recorded.
class CountingBatch : public BatchStateRecorder
{
public:
    // The batched setters change this block of built-in values and also call the overrides below,
    // so a test can check both the final value and what was recorded.
    explicit CountingBatch(BuiltinShaderParamValues& builtins) : BatchStateRecorder(builtins) {}
    // Stays false in these tests, so state changes go through the flush and record calls.
    bool RoutesStateDirectly() const override { return direct; }
    void FlushPendingDraws(int32_t cause) override { causes.push_back(cause); }
    void RecordVector(int32_t id, const Vector4f& value) override { vectors.push_back({id, value}); }
    // Only the id is kept, as with textures, where the id and dimension are kept and the texture
    // itself is dropped.
    void RecordMatrix(int32_t id, const Matrix4x4f&) override { matrices.push_back(id); }
    void RecordTexture(int32_t id, uint32_t, int32_t dimension) override { textures.push_back({id, dimension}); }

    struct RecordedVector
    {
        int32_t id;
        Vector4f value;
    };
    bool direct = false;
    std::vector<int32_t> causes;
    std::vector<RecordedVector> vectors;
    std::vector<int32_t> matrices;
    std::vector<std::pair<int32_t, int32_t>> textures;
};

class PerObjectStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::memset(static_cast<void*>(&builtins), 0, sizeof(builtins));
        builtins.Init();
    }
    Vector4f Vector(int32_t index) const
    {
        const float* v = builtins.vectors[index];
        return Vector4f(v[0], v[1], v[2], v[3]);
    }
    BuiltinShaderParamValues builtins;
};

TEST_F(PerObjectStateTest, LODFadeVectorsAndKeywords)
{
    struct Case
    {
        float fade;
        Vector4f expected;
        bool percentage;
        bool crossfade;
    };
    // y is the fade's size rounded down to sixteenths and held at 15/16: 0.97 * 16 = 15.52 gives
    // 15/16 = 0.9375, and 1.0 gives the same instead of 1. Positive values select crossfade and
    // negative ones percentage, with the sign removed from x. Negative zero counts as no fade.
    const Case cases[] = {
        {0.97f, Vector4f(0.97f, 0.9375f, 0, 0), false, true},
        {-0.5f, Vector4f(0.5f, 0.5f, 0, 0), true, false},
        {-0.0f, Vector4f(0, 0, 0, 0), false, false},
        {1.0f, Vector4f(1.0f, 0.9375f, 0, 0), false, true},
    };
    for (const Case& c : cases)
    {
        ShaderPassContext context;
        // Both keywords start enabled, so each row also shows that the one not wanted is switched
        // off.
        context.keywords.Enable(kKeywordLODFadePercentage);
        context.keywords.Enable(kKeywordLODFadeCrossfade);
        ApplyLODFade(builtins, context, c.fade);
        const Vector4f v = Vector(kBuiltinVecLODFade);
        EXPECT_FLOAT_EQ(v.x, c.expected.x) << c.fade;
        EXPECT_FLOAT_EQ(v.y, c.expected.y) << c.fade;
        EXPECT_EQ(context.keywords.IsEnabled(kKeywordLODFadePercentage), c.percentage) << c.fade;
        EXPECT_EQ(context.keywords.IsEnabled(kKeywordLODFadeCrossfade), c.crossfade) << c.fade;
    }
}

TEST_F(PerObjectStateTest, LODFadeTrackerFlushesOnlyOnChange)
{
    struct Case
    {
        float first;
        float second;
        size_t flushesAfterSecond;
    };
    // The tracker compares sign and sixteenth, not the exact value. 0.5 is 8/16 and 0.53 is still
    // 8/16, but 0.5625 is 9/16 and flushes again. The same size with the other sign also flushes.
    // Zero equals the starting state, so the last row never flushes.
    const Case cases[] = {
        {0.50f, 0.53f, 1},        // same sixteenth: only the first value flushes
        {0.50f, 0.5625f, 2},
        {-0.5f, -0.5000005f, 1},
        {0.5f, -0.5f, 2},
        {0.0f, -0.0f, 0},
    };
    for (const Case& c : cases)
    {
        CountingBatch batch(builtins);
        LODFadeState state;
        state.Init(batch);
        state.Set(c.first);
        state.Set(c.second);
        EXPECT_EQ(batch.causes.size(), c.flushesAfterSecond) << c.first << " then " << c.second;
        for (int32_t cause : batch.causes)
            EXPECT_EQ(cause, kBatchBreakPerObjectState);
        // The zero row records nothing, so the last element exists only when something was
        // flushed.
        if (!batch.vectors.empty())
        {
            EXPECT_EQ(batch.vectors.back().id, 0x4000003F);
        }
    }
}

TEST_F(PerObjectStateTest, TextureOfTheWrongDimensionIsReportedAndStaysBound)
{
    // The slot's expected dimension is kept in `multiplier`. The 7 in `reserved` is a marker that
    // the assignment has to reset to 0.
    builtins.textures[kBuiltinTexProbeVolumeSH].multiplier = kSlotDimension3D;
    builtins.textures[kBuiltinTexProbeVolumeSH].reserved = 7;
    LogCapture log;
    SetBuiltinTexture(builtins, kBuiltinTexProbeVolumeSH, 42, kSlotDimension2D);
    const core::string expected =
        core::string("Error assigning 2D texture to 3D texture property '") + GetBuiltinTextureName(kBuiltinTexProbeVolumeSH) + "': Dimensions must match";
    EXPECT_EQ(log.Count(expected.c_str()), 1u);
    EXPECT_STREQ(GetBuiltinTextureName(kBuiltinTexProbeVolumeSH), "tovan_ProbeVolumeSH");
    // A mismatch is only reported: the new texture still replaces the old one.
    EXPECT_EQ(builtins.textures[kBuiltinTexProbeVolumeSH].textureID, 42);
    EXPECT_EQ(builtins.textures[kBuiltinTexProbeVolumeSH].reserved, 0);

    SetBuiltinTexture(builtins, kBuiltinTexProbeVolumeSH, 43, kSlotDimension3D);
    SetBuiltinTexture(builtins, kBuiltinTexSpecCube0, 44, kSlotDimension2D);
    EXPECT_EQ(log.Count(expected.c_str()), 1u) << "matching and 'any' slots take anything silently";
}

TEST_F(PerObjectStateTest, ProbeVolumeSizeInverse)
{
    CountingBatch batch(builtins);
    ProbeVolumeData data = ProbeVolumeData::MakeDefault(9);
    // Zero extents have no inverse, so the expected x is 1 instead of infinity.
    data.extents = Vector3f(0, 0, 0);
    SetProbeVolumeBatched(batch, data, true);
    Vector4f sizeInverse = Vector(kBuiltinVecProbeVolumeSizeInv);
    EXPECT_EQ(sizeInverse.x, 1.0f);
    EXPECT_EQ(sizeInverse.w, 0.0f);
    EXPECT_EQ(Vector(kBuiltinVecProbeVolumeParams).x, 1.0f);

    data.extents = Vector3f(2, 4, 0.5f);
    SetProbeVolumeBatched(batch, data, true);
    // Extents are half sizes: 4 along y means a size of 8, and 1 / 8 = 0.125.
    EXPECT_FLOAT_EQ(Vector(kBuiltinVecProbeVolumeSizeInv).y, 0.125f);
    // With the last argument false the extents are ignored and the inverse goes back to 1.
    SetProbeVolumeBatched(batch, data, false);
    EXPECT_EQ(Vector(kBuiltinVecProbeVolumeSizeInv).y, 1.0f);
    // One flush for each of the three calls. The setter doesn't skip the flush when little has
    // changed.
    EXPECT_EQ(batch.causes, (std::vector<int32_t>{1, 1, 1}));
    ASSERT_FALSE(batch.textures.empty());
    EXPECT_EQ(batch.textures.back(), (std::pair<int32_t, int32_t>{int32_t(0xC0000016), kSlotDimension3D}));

    ProbeVolumeState state;
    // Starting without a volume still writes the values: x = 0 marks the volume as off, and the
    // given texture, 11, is bound in its place.
    state.Init(batch, nullptr, 11);
    EXPECT_EQ(Vector(kBuiltinVecProbeVolumeParams).x, 0.0f);
    EXPECT_EQ(Vector(kBuiltinVecProbeVolumeParams).z, 1.0f);
    EXPECT_EQ(builtins.textures[kBuiltinTexProbeVolumeSH].textureID, 11);
}

TEST_F(PerObjectStateTest, ReflectionProbesAndSH)
{
    CountingBatch batch(builtins);
    ReflectionProbeBlend blend = ReflectionProbeBlend();
    blend.probes[0].boxCenter = Vector3f(1, 2, 3);
    blend.probes[0].boxExtents = Vector3f(1, 1, 1);
    blend.blend = 0.25f;
    SetReflectionProbesBatched(batch, blend);
    EXPECT_EQ(batch.causes, (std::vector<int32_t>{kBatchBreakReflectionProbes}));
    // The upper corner of the probe's box: centre 3 plus extent 1. The next vector carries the
    // blend factor in its w.
    EXPECT_EQ(Vector(kBuiltinVecSpecCube0HDR + 1).z, 4.0f);
    EXPECT_EQ(Vector(kBuiltinVecSpecCube0HDR + 2).w, 0.25f);
    // The second probe's w is 1 and doesn't follow the 0.25 set for the first.
    EXPECT_EQ(Vector(kBuiltinVecSpecCube1HDR + 2).w, 1.0f);
    EXPECT_EQ(batch.vectors.front().id, 0x40000061);
    EXPECT_EQ(batch.vectors.back().id, 0x40000068);

    SphericalHarmonicsL2 sh;
    sh.Clear();
    // The first nine coefficients become 1 to 9, so each expected number below shows which
    // coefficient it came from.
    for (int i = 0; i < 9; ++i)
        sh.sh[i] = float(i + 1);
    SetSHConstantsBatched(batch, sh);
    EXPECT_EQ(batch.causes.back(), kBatchBreakSphericalHarmonics);
    const Vector4f ar = Vector(kBuiltinVecSHAr);
    EXPECT_EQ(ar.x, 4.0f);
    // The constant term combines two coefficients: sh[0] - sh[6] = 1 - 7.
    EXPECT_EQ(ar.w, 1.0f - 7.0f);
    // The part taken off the constant term returns here as three times sh[6], 3 * 7 = 21.
    EXPECT_EQ(Vector(kBuiltinVecSHAr + 3).z, 21.0f);
    EXPECT_EQ(Vector(kBuiltinVecSHAr + 6).w, 1.0f);

    SetOddNegativeScale(builtins, 1);
    EXPECT_EQ(Vector(kBuiltinVecWorldTransformParams).w, -1.0f);
}

// Three probes; tetrahedron 0 is an outer cell of probes 0, 1, 2, tetrahedron 1 names probe 99.
struct SyntheticProbeSet
{
    // A -1 in the last place marks an outer cell with three corners. Index 99 is past the three
    // probes and must be caught before it is used.
    LightProbeTetrahedron tetrahedra[2] = {{{0, 1, 2, -1}}, {{0, 99, 1, 2}}};
    SphericalHarmonicsL2 coefficients[3];
    ProbeOcclusionRecord occlusion[3];

    void Fill(LightProbeContext& context)
    {
        for (int p = 0; p < 3; ++p)
        {
            coefficients[p].Clear();
            // Probe p holds p + 1, so a weighted sum shows which probes took part.
            coefficients[p].sh[0] = float(p + 1);
            occlusion[p] = ProbeOcclusionRecord{{5, -1, -1, -1}, {0.5f, 0, 0, 0}, {1, -1, -1, -1}};
        }
        // The occlusion vector has four channels, so 7 has to be ignored instead of written.
        occlusion[2].channels[0] = 7;
        // The context only points at these arrays, so the set must outlive it.
        context.tetrahedra = tetrahedra;
        context.tetrahedronCount = 2;
        context.coefficients = coefficients;
        context.coefficientCount = 3;
        context.occlusion = occlusion;
        context.occlusionCount = 3;
    }
};

TEST(LightProbeContextTest, InterpolationChecksEveryIndex)
{
    SyntheticProbeSet set;
    LightProbeContext context;
    set.Fill(context);
    LightProbeCoordinates outer = LightProbeCoordinates();
    // The fourth weight is absurdly large on purpose: if the missing corner were used, it would
    // swamp the expected 0.5 + 0.5 + 0.75 = 1.75.
    outer.weights = Vector4f(0.5f, 0.25f, 0.25f, 100.0f);
    outer.tetrahedronIndex = 0;
    SphericalHarmonicsL2 sh;
    context.InterpolateSH(outer, sh);
    EXPECT_FLOAT_EQ(sh.sh[0], 0.5f * 1 + 0.25f * 2 + 0.25f * 3) << "three corners of an outer cell";

    LightProbeCoordinates bad = outer;
    bad.tetrahedronIndex = 1;
    bad.weights = Vector4f(0.25f, 0.25f, 0.25f, 0.25f);
    context.InterpolateSH(bad, sh);
    EXPECT_FLOAT_EQ(sh.sh[0], 0.25f * (1 + 0 + 2 + 3)) << "probe 99 counts as a zero probe";
    // For occlusion a probe that doesn't exist counts as unoccluded, 1.0, where for lighting it
    // counted as zero. The result is 0.25 * 2.5 = 0.625.
    EXPECT_FLOAT_EQ(context.InterpolateOcclusion(bad, 5), 0.25f * (0.5f + 1.0f + 0.5f + 0.5f));

    float vector[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    // Only channels named by a valid probe are written. Probes 0 and 1 both name channel 1 and
    // give 0.25, while the other channels keep the caller's values.
    context.InterpolateOcclusionVector(bad, vector);
    EXPECT_FLOAT_EQ(vector[1], 0.25f * 0.5f * 2) << "probe 2's channel 7 is ignored";
    EXPECT_FLOAT_EQ(vector[0], 0.1f);
    EXPECT_FLOAT_EQ(vector[3], 0.4f);

    // Unlike the interpolation, this clears the whole vector. Probe 2's only channel is out of
    // range, so nothing but zeros is left.
    context.GetProbeOcclusionVector(2, vector);
    EXPECT_EQ(vector[0] + vector[1] + vector[2] + vector[3], 0.0f);
    // A probe index out of range gives a 1 in the first channel, which differs from the zeros of a
    // valid probe with no usable channel.
    context.GetProbeOcclusionVector(99, vector);
    EXPECT_EQ(vector[0], 1.0f);

    LightProbeCoordinates outside = outer;
    // 2 equals the number of tetrahedra, the first index out of range. Lighting then falls back to
    // zero and occlusion to 1.
    outside.tetrahedronIndex = 2;
    context.InterpolateSH(outside, sh);
    EXPECT_EQ(sh.sh[0], 0.0f);
    EXPECT_EQ(context.InterpolateOcclusion(outside, 5), 1.0f);
    // Resetting with a negative tetrahedron index must lead to the same unoccluded result as an
    // index that is too high.
    ResetLightProbeInterpolation(-1, outside);
    EXPECT_EQ(context.InterpolateOcclusion(outside, 5), 1.0f);

    // With no probes at all, the ambient probe is returned unchanged and the coordinates play no
    // part.
    LightProbeContext empty;
    empty.ambientProbe.Clear();
    empty.ambientProbe.sh[0] = 9.0f;
    empty.InterpolateSHOrAmbient(outer, sh);
    EXPECT_EQ(sh.sh[0], 9.0f);
}
}
