/*
 * Translates a light's shadow settings into shader keywords and uploads the cascade data that
 * receivers use to pick and sample a cascade. The keyword setters write both the on and the off
 * state, so a choice made for an earlier light does not linger in the shared pass context. The
 * cascade values go to the built-in parameters separately, and that step also decides the
 * single-cascade keyword.
 */
#include "Runtime/Camera/RenderLoops/Shadows/ShadowKeywords.h"
#include <cmath>
#include "Runtime/Camera/PerObjectShaderState.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowBuiltins.h"
#include "Runtime/Camera/ShadowMapSetup.h"
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
const int32_t kSoftShadows = 2;

void SetKeyword(ShaderPassContext& context, int32_t keyword, bool on)
{
    if (on)
        context.keywords.Enable(keyword);
    else
        context.keywords.Disable(keyword);
}

// Shadow types other than 1 and 2 turn both keywords off. Type 1 can select cascades by spheres
// but never filters softly.
void SetSoftAndSpheres(ShaderPassContext& context, int32_t shadowType, int32_t shadowProjection, bool softAllowed)
{
    SetKeyword(context, kKeywordShadowsSoft, shadowType == kSoftShadows && softAllowed);
    SetKeyword(context, kKeywordShadowsSplitSpheres, (shadowType == 1 || shadowType == kSoftShadows) && shadowProjection == 1);
}

// Walks all three paths, so at most one stays enabled whatever was set before.
void SetSamplingPath(ShaderPassContext& context, int32_t keyword)
{
    for (int32_t path : {kKeywordShadowsDepth, kKeywordShadowsScreen, kKeywordShadowsCube})
        SetKeyword(context, path, path == keyword);
}

// Tells how far shadow coordinates move per world unit along x, so a cascade that covers more of
// the world gives a smaller length.
float FirstColumnLength(const Matrix4x4f& m)
{
    return std::sqrt(m.Get(0, 0) * m.Get(0, 0) + m.Get(1, 0) * m.Get(1, 0) + m.Get(2, 0) * m.Get(2, 0));
}
}

void SetShadowKeywords(ShaderPassContext& context, int32_t shadowType, int32_t shadowProjection, bool screenSpace, bool softAllowed)
{
    SetSoftAndSpheres(context, shadowType, shadowProjection, softAllowed);
    SetSamplingPath(context, screenSpace ? kKeywordShadowsScreen : kKeywordShadowsDepth);
}

void SetLightShadowKeywords(ShaderPassContext& context, int32_t lightType, int32_t shadowType, int32_t shadowProjection, bool screenSpace,
                            bool softAllowed)
{
    SetKeyword(context, kKeywordShadowsSoft, shadowType == kSoftShadows && softAllowed);
    SetKeyword(context, kKeywordShadowsSplitSpheres, (shadowType == 1 || shadowType == kSoftShadows) && lightType == kLightDirectional && shadowProjection == 1);
    // Screen space is tested first, so a point light with a screen-space mask samples the mask and
    // not its cube map.
    SetSamplingPath(context, screenSpace ? kKeywordShadowsScreen : lightType == kLightPoint ? kKeywordShadowsCube : kKeywordShadowsDepth);
}

bool ShadowsSoftAllowed()
{
    const BuildSettings* build = GetBuildSettingsPtr();
    const QualitySettings* quality = GetQualitySettingsPtr();
    // Missing settings count as soft shadows not allowed.
    if (build == nullptr || quality == nullptr)
        return false;
    return AreSoftShadowsAllowed(build->hasShadows, build->hasSoftShadows, quality->GetCurrent().shadows, quality->GetCurrent().shadowDistance);
}

void ClearShadowKeywords(ShaderPassContext& context)
{
    // Relies on the shadow keyword ids being consecutive, with the depth path first and the
    // single-cascade keyword last.
    for (int32_t keyword = kKeywordShadowsDepth; keyword <= kKeywordShadowsSingleCascade; ++keyword)
        context.keywords.Disable(keyword);
}

// Reads four matrices, four spheres and five distances whatever cascadeCount is, so the unused
// entries must be initialized too. The count only decides the single-cascade keyword.
void SetCascadeShaderParams(BuiltinShaderParamValues& builtins, const Matrix4x4f worldToShadow[4], int32_t cascadeCount, const float splitDistances[5],
                            const Vector4f splitSpheres[4], ShaderPassContext& context)
{
    for (int32_t k = 1; k < 4; ++k)
        builtins.GetMatrix(kBuiltinMatWorldToShadow0 + k) = worldToShadow[k];
    const float* d = splitDistances;
    // Five edges describe four ranges, cascade k running from d[k] to d[k + 1]. Edges 0, 10, 25,
    // 50, 100 give near values 0, 10, 25, 50 and far values 10, 25, 50, 100.
    SetBuiltinVector(builtins, kBuiltinVecLightSplitsNear, Vector4f(d[0], d[1], d[2], d[3]));
    SetBuiltinVector(builtins, kBuiltinVecLightSplitsFar, Vector4f(d[1], d[2], d[3], d[4]));
    for (int32_t k = 0; k < 4; ++k)
        SetBuiltinVector(builtins, kBuiltinVecShadowSplitSpheres0 + k, splitSpheres[k]);
    // The w components are passed on as they are; ComputeDirectionalShadowMatrices stores squared
    // radii there.
    SetBuiltinVector(builtins, kBuiltinVecShadowSplitSqRadii, Vector4f(splitSpheres[0].w, splitSpheres[1].w, splitSpheres[2].w, splitSpheres[3].w));
    // Each cascade's texel scale against the first, so filtering widths match across cascades.
    const float first = FirstColumnLength(worldToShadow[0]) + 1e-6f;
    // Lengths of 0.1 for cascade 0 and 0.05 for cascade 1 give cascade 1 a scale of about 2. The
    // small constant keeps a cleared matrix, whose column length is 0, from causing a division by
    // zero.
    float scales[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    for (int32_t k = 1; k < 4; ++k)
        scales[k] = first / (FirstColumnLength(worldToShadow[k]) + 1e-6f);
    SetBuiltinVector(builtins, kBuiltinVecShadowCascadeScales, Vector4f(scales[0], scales[1], scales[2], scales[3]));
    SetKeyword(context, kKeywordShadowsSingleCascade, cascadeCount < 2);
}
