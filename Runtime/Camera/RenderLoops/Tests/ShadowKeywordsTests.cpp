// The shadow keywords of a light and the cascade values: which sampling path, soft filtering
// and split spheres each light and setting gives, and the single-cascade keyword and scales.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Camera/RenderLoops/Shadows/ShadowKeywords.h"
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
// The shadow keywords that are on, in bit order.
std::string ShadowKeywordsOn(const ShaderPassContext& context)
{
    // The order must match the keyword constants from depth to single cascade, since a name is
    // looked up by its distance from the first one.
    const char* names[] = {"DEPTH", "SCREEN", "CUBE", "SOFT", "SPLIT_SPHERES", "SINGLE_CASCADE"};
    std::string on;
    for (int32_t k = kKeywordShadowsDepth; k <= kKeywordShadowsSingleCascade; ++k)
        if (context.keywords.IsEnabled(k))
            on += std::string(on.empty() ? "" : " ") + names[k - kKeywordShadowsDepth];
    return on;
}

// Soft filtering needs both a shadow type of 2 and the permission flag. Split spheres follow
// projection 1, but only for a directional light that has shadows: the point light and the light
// without shadows have projection 1 too and don't get them.
TEST(ShadowKeywords, EachLightAndSettingPicksItsPath)
{
    struct Case
    {
        const char* name;
        int32_t lightType;
        int32_t shadowType;
        int32_t projection;
        bool screenSpace;
        bool softAllowed;
        const char* expected;
    };
    const Case cases[] = {
        {"hard, stable fit, screen space", kLightDirectional, 1, 1, true, false, "SCREEN SPLIT_SPHERES"},
        {"soft allowed", kLightDirectional, 2, 0, true, true, "SCREEN SOFT"},
        {"soft not allowed", kLightDirectional, 2, 1, false, false, "DEPTH SPLIT_SPHERES"},
        {"point light without screen space", kLightPoint, 1, 1, false, true, "CUBE"},
        {"spot light", kLightSpot, 2, 0, false, true, "DEPTH SOFT"},
        {"no shadows", kLightDirectional, 0, 1, false, true, "DEPTH"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ShaderPassContext context;
        // Every shadow keyword starts on: the rule must clear what does not apply.
        for (int32_t k = kKeywordShadowsDepth; k <= kKeywordShadowsSplitSpheres; ++k)
            context.keywords.Enable(k);
        // This keyword is not a shadow one. It must survive the call, which shows that only the
        // shadow bits are rewritten.
        context.keywords.Enable(kKeywordInstancingOn);
        SetLightShadowKeywords(context, c.lightType, c.shadowType, c.projection, c.screenSpace, c.softAllowed);
        EXPECT_EQ(ShadowKeywordsOn(context), c.expected);
        EXPECT_TRUE(context.keywords.IsEnabled(kKeywordInstancingOn));
        // SetShadowKeywords takes no light type and must match the directional path. It starts
        // from an empty context here, so it also has to switch keywords on, not just clear them.
        if (c.lightType == kLightDirectional)
        {
            ShaderPassContext directional;
            SetShadowKeywords(directional, c.shadowType, c.projection, c.screenSpace, c.softAllowed);
            EXPECT_EQ(ShadowKeywordsOn(directional), c.expected);
        }
        ClearShadowKeywords(context);
        EXPECT_EQ(ShadowKeywordsOn(context), "");
    }
}

TEST(ShadowKeywords, CascadeValuesScaleAgainstTheFirstAndMarkASingleCascade)
{
    // Matrix k scales x by 1 / (k + 1), so the first scale divided by that of cascade k is k + 1:
    // 1, 2, 3 and 4.
    Matrix4x4f worldToShadow[4];
    for (int32_t k = 0; k < 4; ++k)
        worldToShadow[k].SetScale(Vector3f(1.0f / float(k + 1), 1.0f, 1.0f));
    const float splits[5] = {0.3f, 5.0f, 15.0f, 40.0f, 100.0f};
    const Vector4f spheres[4] = {Vector4f(0, 0, 0, 4), Vector4f(0, 0, 0, 9), Vector4f(0, 0, 0, 16), Vector4f(0, 0, 0, 25)};
    BuiltinShaderParamValues builtins;
    builtins.Init();
    // The value block is shared by the three rounds, so the checks after the loop see what the
    // last one, with four cascades, wrote.
    for (int32_t count : {1, 2, 4})
    {
        SCOPED_TRACE(count);
        ShaderPassContext context;
        SetCascadeShaderParams(builtins, worldToShadow, count, splits, spheres, context);
        EXPECT_EQ(context.keywords.IsEnabled(kKeywordShadowsSingleCascade), count == 1);
    }
    const float* scales = builtins.GetVector(60);
    EXPECT_EQ(scales[0], 1.0f);
    EXPECT_NEAR(scales[1], 2.0f, 1e-4f);
    EXPECT_NEAR(scales[3], 4.0f, 1e-4f);
    // Vector 53 starts at splits[0] and vector 54 at splits[1], so element i of the two holds the
    // start and end of cascade i. The last end is therefore splits[4], or 100.
    EXPECT_EQ(builtins.GetVector(53)[1], 5.0f);
    EXPECT_EQ(builtins.GetVector(54)[3], 100.0f);
    // The fourth component of each sphere arrives unchanged: 16 for the third one.
    EXPECT_EQ(builtins.GetVector(59)[2], 16.0f);
    // Matrix 7 is the one for the second cascade, whose x scale is 1 / 2.
    EXPECT_FLOAT_EQ(builtins.GetMatrix(7).Get(0, 0), 0.5f);
}
}
