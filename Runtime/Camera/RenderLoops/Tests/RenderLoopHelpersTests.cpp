// The camera shadow cache (first record kept, textures given back on clear), the light-volume
// stencil state on the recording device, and the size order of reflection probes.
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Camera/RenderLoops/LightVolumeStencil.h"
#include "Runtime/Camera/RenderLoops/ShadowCache.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/GfxRenderStateDesc.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"

namespace
{
// Small hand-made inputs go through the helpers, and the results are compared field by field.
// Cache records are zeroed apart from the cascade count, which serves as a marker telling which of
// two inserted records was kept. The stencil state is tested twice: first as plain descriptions,
// then as the calls a recording device receives when the whole state is set. Probe order is asked
// in both directions, because a comparison for sorting must never put equal items before each
// other.
CachedShadowRecord RecordWithCascades(int32_t cascades)
{
    CachedShadowRecord record;
    std::memset(static_cast<void*>(&record), 0, sizeof(record));
    record.cascadeCount = cascades;
    return record;
}
}

TEST(ShadowCache, SecondInsertOfALightKeepsTheFirstRecordAndReportsNotStored)
{
    ShadowCache* cache = ShadowCache::Create();
    EXPECT_EQ(cache->Insert(RecordWithCascades(1), 42), ShadowCacheInsertResult::kStored);
    EXPECT_EQ(cache->Insert(RecordWithCascades(4), 42), ShadowCacheInsertResult::kNotStored);
    // A negative key is as good as a positive one and does not disturb the record stored under 42.
    EXPECT_EQ(cache->Insert(RecordWithCascades(2), -7), ShadowCacheInsertResult::kStored);
    ASSERT_NE(cache->Find(42), nullptr);
    // The count is still 1, from the first insert, and not 4 from the refused one.
    EXPECT_EQ(cache->Find(42)->cascadeCount, 1);
    EXPECT_EQ(cache->Find(-7)->cascadeCount, 2);
    EXPECT_EQ(cache->Find(5), nullptr);
    ShadowCache::Destroy(cache);
}

// The records' shadowMap is null and the test sets up no texture pool, so Clear must cope with
// records that have nothing to give back.
TEST(ShadowCache, ClearWithoutTexturesReleasesNothingAndEmptiesTheCache)
{
    ShadowCache* cache = ShadowCache::Create();
    (void)cache->Insert(RecordWithCascades(1), 1);
    (void)cache->Insert(RecordWithCascades(1), 2);
    cache->Clear();
    EXPECT_EQ(cache->GetCount(), 0u);
    EXPECT_EQ(cache->Find(1), nullptr);
    // A second Clear meets a cache that is already empty.
    cache->Clear();
    ShadowCache::Destroy(cache);
}

TEST(LightVolumeStencil, DescriptionsFlagTheVolumeWithoutColourOrDepthWrites)
{
    GfxBlendStateDesc blend;
    MakeLightVolumeBlendState(blend);
    EXPECT_EQ(blend.targets[0].writeMask, 0);
    // Target 0 alone loses its write mask; the others keep 15.
    for (int t = 1; t < kBlendDescTargetCount; ++t)
        EXPECT_EQ(blend.targets[t].writeMask, 15) << t;
    EXPECT_EQ(blend.targets[3].sourceColor, 1);
    EXPECT_EQ(blend.targets[3].destinationAlpha, 0);

    GfxRasterStateDesc raster;
    MakeLightVolumeRasterState(raster);
    EXPECT_EQ(raster.cullMode, 0);
    EXPECT_EQ(raster.depthClip, 1);

    GfxDepthStateDesc depth;
    MakeLightVolumeDepthState(depth);
    EXPECT_EQ(depth.write, 0);
    EXPECT_EQ(depth.compareFunction, 4);

    struct Case
    {
        uint32_t stencilBits;
        uint8_t compare;
    };
    // The stencil bits decide the comparison: 0 gives function 8, while 0x84 gives 6. The masks
    // and operations checked below are the same for both.
    for (const Case& c : {Case{0, 8}, Case{0x80 | 0x4, 6}})
    {
        GfxStencilStateDesc stencil;
        MakeLightVolumeStencilState(stencil, c.stencilBits);
        EXPECT_EQ(stencil.enabled, 1);
        EXPECT_EQ(stencil.readMask, 0xFF);
        // With mask 0x10, a stencil write can change bit 4 and leaves the other bits as they were.
        EXPECT_EQ(stencil.writeMask, 0x10);
        for (const GfxStencilFaceDesc& face : {stencil.front, stencil.back})
        {
            EXPECT_EQ(face.compareFunction, c.compare) << c.stencilBits;
            EXPECT_EQ(face.passOperation, 0);
            EXPECT_EQ(face.failOperation, 0);
            // Of the three operations, the one for a failed depth test is the one that differs
            // from 0, and front and back faces agree on it.
            EXPECT_EQ(face.depthFailOperation, 5);
        }
    }
}

// The device gets the four states and the reference; without the built-in stencil-write shader
// the error shader stands in. In a child: the built-in material is process-wide.
TEST(LightVolumeStencil, BitsZeroAndExtra128AlwaysPassWithReference128)
{
    ChildResult result = RunInChild([]() {
        shaderruntimetests::EnsureShaderObjectModel();
        shaderruntimetests::InstallErrorShader();
        RecordingGfxDevice device;
        GfxStencilStateDesc seen;
        // The filler bytes match none of the values checked later, so the test fails if no stencil
        // state is ever created. The reference of -1 does the same for SetStencilState.
        std::memset(&seen, 0xCD, sizeof(seen));
        int reference = -1;
        // The answers copy the description and return null, since the test needs what was asked
        // for and no real state object.
        device.answers.CreateStencilState = [&](const GfxStencilStateDesc& desc) -> DeviceStencilState* {
            seen = desc;
            return nullptr;
        };
        device.answers.SetStencilState = [&](const DeviceStencilState*, int ref) { reference = ref; };
        // The pass sets its own states first; the last ones set are the light volume's.
        GfxBlendStateDesc lastBlend;
        device.answers.CreateBlendState = [&](const GfxBlendStateDesc& desc) -> DeviceBlendState* {
            lastBlend = desc;
            return nullptr;
        };
        // These starting values fail the depth check below, so a missing CreateDepthState call
        // cannot pass unnoticed.
        GfxDepthStateDesc lastDepth = {1, 0};
        device.answers.CreateDepthState = [&](const GfxDepthStateDesc& desc) -> DeviceDepthState* {
            lastDepth = desc;
            return nullptr;
        };
        SetGfxDevice(&device);
        SetThreadGfxDevice(&device);
        ShaderPassContext context;
        (void)SetLightVolumeStencilState(device, context, 0, 128);
        // Both device pointers are cleared before the checks can return, because the device is a
        // local of this function.
        SetThreadGfxDevice(nullptr);
        SetGfxDevice(nullptr);
        // The exit code names the failed check: 1 for the reference, 2 for the stencil
        // description, 3 for blend or depth. Here bits 0 and extra 128 must give reference 128.
        if (reference != 128)
            return 1;
        if (seen.front.compareFunction != 8 || seen.back.compareFunction != 8 || seen.writeMask != 0x10)
            return 2;
        if (lastBlend.targets[0].writeMask != 0 || lastDepth.write != 0 || lastDepth.compareFunction != 4)
            return 3;
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// The sizes compared are squared lengths of the half extents: 2*2 = 4 for a, and 1 + 1 + 1 = 3 for
// b, where squaring removes the minus sign. The centres differ widely and must not matter.
TEST(ReflectionProbeOrder, LargerHalfSizeComesFirstAndAMissingProbeCountsAsEmpty)
{
    AABB a;
    a.m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    a.m_Extent = Vector3f(2.0f, 0.0f, 0.0f);
    AABB b;
    b.m_Center = Vector3f(9.0f, 9.0f, 9.0f);
    b.m_Extent = Vector3f(1.0f, -1.0f, 1.0f);
    EXPECT_TRUE(ReflectionProbeSizeGreater(&a, &b));   // 4 against 3
    EXPECT_FALSE(ReflectionProbeSizeGreater(&b, &a));
    // Equal sizes answer false, as a strict order requires; two missing probes do the same.
    EXPECT_FALSE(ReflectionProbeSizeGreater(&a, &a));
    EXPECT_TRUE(ReflectionProbeSizeGreater(&b, nullptr));
    EXPECT_FALSE(ReflectionProbeSizeGreater(nullptr, &b));
    EXPECT_FALSE(ReflectionProbeSizeGreater(nullptr, nullptr));
}
