// The screen-space shadow mask: the pass its filtering picks by tag, and a disabled built-in
// shader that warns once and still gives the shadow map back.
#include <gtest/gtest.h>
#include "Runtime/Camera/RenderLoops/Shadows/ScreenSpaceShadowMask.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Testing/Graphics/LightTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"

namespace
{
using shaderruntimetests::PassDesc;
using shaderruntimetests::SubShaderDesc;

// Checks two halves of the screen-space shadow mask: the choice of pass and the disabled path.
// Shaders are built from lists of pass tags, so the index that FindScreenSpaceShadowPass returns
// can be compared with a table of cases. The second test turns the built-in shader off and asks
// for a mask frame after frame, while counting the taken pool textures and the logged warnings. It
// needs the graphics settings and the temporary texture pool in place before the first map is
// requested.
PassDesc FilterPass(const char* value)
{
    PassDesc pass;
    pass.tags = {{"ShadowmapFilter", value}};
    return pass;
}

TEST(ScreenSpaceShadowPass, FilteringPicksTheTaggedPass)
{
    shaderruntimetests::EnsureShaderObjectModel();
    // Pass 0 carries no tag and is the fallback; the tagged passes follow as 1, 2 and 3, which are
    // the numbers the table expects.
    Shader* tagged = shaderruntimetests::MakeLoadedShader(
        "ScreenSpaceShadowTest/Tagged", {SubShaderDesc{{PassDesc(), FilterPass("PCF_SOFT"), FilterPass("PCF_SOFT_FORCE_INV_PROJECTION_IN_PS"),
                                                        FilterPass("HardShadow_FORCE_INV_PROJECTION_IN_PS")}}});
    // Soft filtering with the inverse projection has no pass of its own here, so the search must
    // settle for the plain soft pass at 1 and not drop to 0.
    Shader* softOnly = shaderruntimetests::MakeLoadedShader("ScreenSpaceShadowTest/SoftOnly", {SubShaderDesc{{PassDesc(), FilterPass("PCF_SOFT")}}});
    Shader* untagged = shaderruntimetests::MakeLoadedShader("ScreenSpaceShadowTest/Untagged", {SubShaderDesc{{PassDesc(), PassDesc()}}});
    struct Case
    {
        const char* name;
        const Shader* shader;
        bool pcf;
        bool inverse;
        int32_t expected;
    };
    const Case cases[] = {
        {"hard, implicit projection", tagged, false, false, 0},
        {"soft", tagged, true, false, 1},
        {"soft, explicit projection", tagged, true, true, 2},
        {"hard, explicit projection", tagged, false, true, 3},
        {"soft, explicit projection, no such pass", softOnly, true, true, 1},
        {"no tags", untagged, true, true, 0},
        {"no shader", nullptr, true, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindScreenSpaceShadowPass(c.shader, c.pcf, c.inverse), c.expected);
    }
    for (Shader* shader : {tagged, softOnly, untagged})
        DestroySingleObject(shader);
}

class ScreenSpaceShadowMaskTest : public lighttest::LightTest
{
};

TEST_F(ScreenSpaceShadowMaskTest, DisabledShaderWarnsOnceAndGivesTheMapBack)
{
    InstallGraphicsSettings();
    settings->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows).m_Mode = 0;
    ResetScreenSpaceShadowMaterial();
    CreateTempRenderTexturePool();
    Camera* camera = NewCamera();
    SharedLightData* light = SharedLightData::Create(kMemDefault);
    ShaderPassContext context;
    LogCapture log;
    // Five frames stand against one expected warning, so a message logged per call would be
    // counted 5 times.
    for (int frame = 0; frame < 5; ++frame)
    {
        RenderTexture* map = GetTempRenderTexturePool()->GetTempBuffer(64, 64, kDepthFormat16, 3, kTempBufferDeferCreation, 1, 1, 0);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(RenderScreenSpaceShadowMask(*camera, *light, map, 1, 1, context, 0), nullptr);
        // The loop does not release the map itself, so a count of 0 means that the call handed it
        // back to the pool although it returned null.
        EXPECT_EQ(GetTempRenderTexturePool()->GetTakenCount(), 0);
    }
    EXPECT_EQ(log.Count("Screenspace cascaded shadow map support is disabled in graphics settings"), 1u);
    light->Release();
    ResetScreenSpaceShadowMaterial();
    DeleteTempRenderTexturePool();
}
}
