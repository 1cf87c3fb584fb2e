// Lightmap and shadowmask bindings: which keywords a renderer's indices switch and which texture
// ids reach the device's built-in lightmap parameters.
#include <gtest/gtest.h>
#include "Runtime/Camera/ForwardLighting/LightmapBindingsInline.h"
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Scene/Lightmaps/LightmapSettings.h"
#include "Runtime/Scene/Lightmaps/SharedLightmapData.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/TextureDimension.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"

namespace
{
// Binds against a recording device and reads the result back from that device's built-in texture
// parameters, so no graphics context is needed.
class LightmapBindingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!FastPropertyName::RegistryExists())
            FastPropertyName::InitializeRegistry();
        data = new SharedLightmapData(kMemDefault);
        // The ids tell where they come from: the tens give the table entry and the units the
        // texture within it. 12 is the second texture of baked entry 0, and 61 the first texture
        // of realtime entry 3.
        const LightmapTextureIDs baked[] = {{11, 12, 13}, {21, 22, 0}};
        const LightmapTextureIDs realtime[] = {{31, 32, 0}, {41, 42, 0}, {51, 52, 0}, {61, 62, 0}};
        data->SetLightmapTextureIDs(baked, 2);
        data->SetRealtimeLightmapTextureIDs(realtime, 4);
        ResetTextures();
    }
    // Nothing bound; shaders declare "any" dimension; the fourth word is dirty.
    void ResetTextures()
    {
        for (int i = kBuiltinTexLightmap; i <= kBuiltinTexDynamicDirectionality; ++i)
            Texture(i) = BuiltinTextureEnv{0, 0, kTexDimAny, 7, -1};
    }
    // Gives back the reference that SetUp holds on the lightmap data.
    void TearDown() override { data->Release(); }
    // A reference into the device's live values, used both to prepare a texture slot and to
    // inspect it after a bind.
    BuiltinTextureEnv& Texture(int index) { return device.GetBuiltinParamValues().textures[index]; }
    bool On(int keyword) const { return context.keywords.IsEnabled(keyword); }

    RecordingGfxDevice device;
    ShaderPassContext context;
    SharedLightmapData* data = nullptr;
};
}

TEST_F(LightmapBindingsTest, KeywordsAndTexturesFollowTheIndices)
{
    struct Case
    {
        uint16_t staticIndex, dynamicIndex;
        int32_t mode;
        bool lightmapOn, dirCombined, dynamicOn;
        int32_t lightmap, lightmapInd, dynamic, dynamicDir;
    };
    // 0xFFFE and 0xFFFF both mean that there is no lightmap of that kind. The combined keyword
    // follows the mode as soon as either kind is present, so the second row has it with a realtime
    // lightmap alone. In non-directional mode the directional texture stays unbound even though
    // the table holds one (62).
    const Case cases[] = {
        {0, 1, kDirectionalLightmapsMode, true, true, true, 11, 12, 41, 42},
        {0xFFFE, 3, kDirectionalLightmapsMode, false, true, true, 0, 0, 61, 62},
        {0xFFFE, 3, kNonDirectionalLightmapsMode, false, false, true, 0, 0, 61, 0},
        {1, 0xFFFF, kDirectionalLightmapsMode, true, true, false, 21, 22, 0, 0},
        {0xFFFF, 0xFFFE, kDirectionalLightmapsMode, false, false, false, 0, 0, 0, 0},
        // Past the table: the all-zero entry.
        {5, 0xFFFF, kDirectionalLightmapsMode, true, true, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        ResetTextures();
        // All three are switched on before each case, so an expected "off" shows that the bind
        // itself cleared the keyword.
        context.keywords.Enable(kKeywordLightmapOn);
        context.keywords.Enable(kKeywordDirLightmapCombined);
        context.keywords.Enable(kKeywordDynamicLightmapOn);
        data->m_LightmapsMode = c.mode;
        BindLightmaps(device, *data, c.staticIndex, c.dynamicIndex, context);
        EXPECT_EQ(On(kKeywordLightmapOn), c.lightmapOn) << c.staticIndex << " " << c.dynamicIndex;
        EXPECT_EQ(On(kKeywordDirLightmapCombined), c.dirCombined) << c.staticIndex << " " << c.dynamicIndex;
        EXPECT_EQ(On(kKeywordDynamicLightmapOn), c.dynamicOn) << c.staticIndex << " " << c.dynamicIndex;
        EXPECT_EQ(Texture(kBuiltinTexLightmap).textureID, c.lightmap);
        EXPECT_EQ(Texture(kBuiltinTexLightmapInd).textureID, c.lightmapInd);
        EXPECT_EQ(Texture(kBuiltinTexDynamicLightmap).textureID, c.dynamic);
        EXPECT_EQ(Texture(kBuiltinTexDynamicDirectionality).textureID, c.dynamicDir);
        // ResetTextures left dimension "any" and a dirty 7 in the slot, so both values must come
        // from the bind. This holds for the index past the table too, whose texture id is 0.
        if (c.lightmapOn)
        {
            EXPECT_EQ(Texture(kBuiltinTexLightmap).dimension, kTexDim2D);
            EXPECT_EQ(Texture(kBuiltinTexLightmap).reserved, 0);
        }
    }
}

TEST_F(LightmapBindingsTest, ShadowMaskBindsTheEntryAndSwitchesItsKeyword)
{
    BindShadowMask(device, true, *data, 0, context);
    EXPECT_TRUE(On(kKeywordShadowsShadowmask));
    // 13 is the third id of baked entry 0, its shadowmask.
    EXPECT_EQ(Texture(kBuiltinTexShadowMask).textureID, 13);
    // The same index with the flag off: the keyword goes, and entry 0's mask must no longer be in
    // the slot.
    BindShadowMask(device, false, *data, 0, context);
    EXPECT_FALSE(On(kKeywordShadowsShadowmask));
    EXPECT_NE(Texture(kBuiltinTexShadowMask).textureID, 13);
}

TEST_F(LightmapBindingsTest, CubeDeclarationOfShadowMaskLogsDimensionError)
{
    // The field called multiplier carries the dimension the shader declares for this property; a
    // cube there clashes with the 2D mask.
    Texture(kBuiltinTexShadowMask).multiplier = kTexDimCUBE;
    LogCapture log;
    BindShadowMask(device, true, *data, 0, context);
    EXPECT_TRUE(log.Contains("Error assigning 2D texture to cubemap texture property 'tovan_ShadowMask': Dimensions must match"));
    // The mismatch is logged, but the texture is bound all the same.
    EXPECT_EQ(Texture(kBuiltinTexShadowMask).textureID, 13);
}

TEST_F(LightmapBindingsTest, LightShadowMaskSetUpFollowsTheBakingOutput)
{
    int selectorIndex = -1;
    // The index is used to read the selector vector below, so the test stops here if the name is
    // not found.
    ASSERT_TRUE(FindBuiltinVector("tovan_OcclusionMaskSelector", &selectorIndex));
    struct Case
    {
        int32_t type, mask, channel;
        bool mixing;
        bool shadowmask, shadowMixing;
        float selector[4];
    };
    // Mask 0xC joins bit 4 (mixed) and bit 8 (shadowmask); only then does the channel pick the
    // selector component, so channel 2 gives (0, 0, 1, 0). Otherwise the selector is (1, 0, 0, 0),
    // even for the mixed row that carries channel 3. The mixing keyword ignores the caller's flag
    // outside that mode: the realtime light clears it although the flag is true, and the baked and
    // area lights set it although the flag is false.
    const Case cases[] = {
        // Mixed in shadowmask mode: the channel selects; the caller's flag decides the mixing.
        {kLightPoint, 0x8 | 0x4, 2, true, true, true, {0, 0, 1, 0}},
        {kLightPoint, 0x8 | 0x4, 1, false, true, false, {0, 1, 0, 0}},
        // Realtime (a stored 0 counts as realtime), baked, mixed without shadowmask, area.
        {kLightPoint, 0, -1, true, false, false, {1, 0, 0, 0}},
        {kLightPoint, 0x2, -1, false, false, true, {1, 0, 0, 0}},
        {kLightPoint, 0x4, 3, false, false, true, {1, 0, 0, 0}},
        {kLightArea, 0x8, -1, false, false, true, {1, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SharedLightData light(kMemDefault);
        light.m_Type = c.type;
        light.m_BakingOutput.lightmappingMask = c.mask;
        light.m_BakingOutput.occlusionMaskChannel = c.channel;
        // Both keywords start switched on, so the cases that expect them off need the set-up to
        // clear them.
        context.keywords.Enable(kKeywordShadowsShadowmask);
        context.keywords.Enable(kKeywordLightmapShadowMixing);
        SetupLightShadowMaskAndTexture(device, c.mixing, light, *data, 0, context);
        EXPECT_EQ(On(kKeywordShadowsShadowmask), c.shadowmask) << c.type << " " << c.mask;
        EXPECT_EQ(On(kKeywordLightmapShadowMixing), c.shadowMixing) << c.type << " " << c.mask;
        const float* selector = device.GetBuiltinParamValues().GetVector(selectorIndex);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(selector[i], c.selector[i]) << c.type << " " << c.mask << " component " << i;
        // Compares two truth values: mask 13 has to be bound exactly when the shadowmask keyword
        // is expected.
        EXPECT_EQ(Texture(kBuiltinTexShadowMask).textureID == 13, c.shadowmask) << c.type << " " << c.mask;
    }
}

namespace
{
// A shadowmask reference resolves when it is 9.
bool ResolveShadowMaskNine(InstanceID texture, uint32_t& gpuId)
{
    // The id is written for every reference; the returned flag alone says whether it resolved.
    gpuId = uint32_t(texture);
    return texture == 9;
}
}

// The object model is process-wide: the case runs in a child.
TEST(LightmapShadowMaskQuery, TheLoopLearnsWhetherTheCurrentLightmapsCarryShadowMasks)
{
    ChildResult result = RunInChild([] {
        EnsureShaderRuntime();
        testclasses::EnsureObjectModel();
        // Asked before any lightmap settings are registered, the query answers no. Each check has
        // its own exit code, so a failing child tells which step it was.
        CHILD_CHECK_CODE(!CurrentLightmapsUseShadowMask(), 10);
        // Installed before the first SetLightmaps, so that references to shadowmasks can be
        // resolved from then on.
        GetLightmapSettingsServices().resolveTexture = &ResolveShadowMaskNine;
        LightmapSettings* settings = NewObject<LightmapSettings>();
        SetManagerInContext(kLightmapSettingsSlot, settings);
        const LightmapData without[] = {{1, 0, 0}};
        settings->SetLightmaps(without, 1);
        CHILD_CHECK_CODE(!CurrentLightmapsUseShadowMask(), 11);
        // The third field is the shadowmask reference. One entry with a mask is enough, even
        // though the first entry has none.
        const LightmapData with[] = {{1, 0, 0}, {2, 0, 9}};
        settings->SetLightmaps(with, 2);
        CHILD_CHECK_CODE(CurrentLightmapsUseShadowMask(), 12);
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
