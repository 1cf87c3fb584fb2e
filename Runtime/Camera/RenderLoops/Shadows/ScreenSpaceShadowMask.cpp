/*
 * Draws one full-screen quad that turns a shadow map into a mask and hands the mask to the caller.
 * The material comes from the graphics settings and is kept between calls, the pass is picked from
 * the filtering and the camera's projection, and the light's command buffers run before and after
 * the draw. The order matters: the mask is made active and cleared first, the map is set on the
 * material before its pass is applied, and the map is released only after the quad is finished.
 */
#include "Runtime/Camera/RenderLoops/Shadows/ScreenSpaceShadowMask.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/CommandBuffers/RenderEventsContext.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowBuiltins.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowKeywords.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowMapRendering.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/ShadowMapSetup.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
Material* s_ScreenSpaceShadowMaterial = nullptr;
bool s_WarnedDisabled = false;
const int32_t kARGB32 = 0;
// Vertex position and two texture coordinates.
const uint32_t kMaskQuadChannels = 1u | (1u << 3) | (1u << 4);
const float kMaskClearColor[4] = {1.0f, 0.0f, 1.0f, 0.0f};

Material* RefreshMaterial()
{
    GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    if (graphics == nullptr)
        return nullptr;
    const BuiltinShaderSettings& setting = graphics->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows);
    Shader* shader = setting.m_Mode != 0 ? static_cast<Shader*>(setting.m_Shader) : nullptr;
    if (shader == nullptr)
        return nullptr;
    // One material serves all calls until the settings name another shader or
    // ResetScreenSpaceShadowMaterial drops it.
    if (s_ScreenSpaceShadowMaterial == nullptr || s_ScreenSpaceShadowMaterial->GetShader() != shader)
        s_ScreenSpaceShadowMaterial = Material::CreateMaterial(shader, 0);
    return s_ScreenSpaceShadowMaterial;
}

void RunMaskEvent(SharedLightData& light, int32_t event, ShaderPassContext& context)
{
    RenderEventsContext* events = static_cast<RenderEventsContext*>(light.m_RenderEvents);
    if (events == nullptr)
        return;
    RenderNodeQueue queue(kMemTempAlloc);
    const int32_t saved = context.leading;
    // The value 1 holds only while the command buffers run and is put back after, so the mask draw
    // sees what the caller had set.
    context.leading = 1;
    events->ExecuteCommandBuffers(event, -1, context, queue);
    context.leading = saved;
}

bool ProjectionNeedsInverse(Camera& camera)
{
    if (camera.IsImplicitProjectionMatrix())
        return false;
    const Matrix4x4f& projection = camera.GetProjectionMatrix();
    // A bottom row of 0, 0, 0, 1 keeps w at 1, as in an orthographic projection, and needs no
    // inverse; a custom perspective matrix with 0, 0, -1, 0 there answers true.
    return !(projection.Get(3, 0) == 0.0f && projection.Get(3, 1) == 0.0f && projection.Get(3, 2) == 0.0f && projection.Get(3, 3) == 1.0f);
}
}

int32_t FindScreenSpaceShadowPass(const Shader* shader, bool pcf, bool forceInverseProjection)
{
    const ParsedShader* parsed = shader != nullptr ? shader->GetParsedForm() : nullptr;
    const int32_t subShaderIndex = shader != nullptr ? shader->GetActiveSubShaderIndex() : -1;
    if (parsed == nullptr || subShaderIndex < 0 || subShaderIndex >= parsed->GetSubShaderCount())
        return 0;
    const SubShader& subShader = parsed->GetSubShader(subShaderIndex);
    const int32_t tag = FindShaderTagID("ShadowmapFilter");
    auto passWith = [&](const char* value) -> int32_t {
        const int32_t valueId = FindShaderTagID(value);
        // An id of 0 or less is taken as an unknown name and matches no pass.
        if (tag <= 0 || valueId <= 0)
            return -1;
        for (int32_t p = 0; p < subShader.GetPassCount(); ++p)
        {
            const auto& tags = subShader.GetPass(p)->m_Tags.tags;
            const auto found = tags.find(tag);
            if (found != tags.end() && found->second == valueId)
                return p;
        }
        return -1;
    };
    // Each special variant falls back to a plainer one: soft with inverse tries its own pass, then
    // PCF_SOFT, then pass 0; hard with inverse tries its own, then 0; plain hard goes straight to
    // 0.
    int32_t pass = -1;
    if (pcf && forceInverseProjection)
        pass = passWith("PCF_SOFT_FORCE_INV_PROJECTION_IN_PS");
    if (pcf && pass < 0)
        pass = passWith("PCF_SOFT");
    if (!pcf && forceInverseProjection)
        pass = passWith("HardShadow_FORCE_INV_PROJECTION_IN_PS");
    return pass < 0 ? 0 : pass;
}

RenderTexture* RenderScreenSpaceShadowMask(Camera& camera, SharedLightData& light, RenderTexture* shadowMap, int32_t shadowType, int32_t shadowProjection,
                                           ShaderPassContext& context, uint32_t renderTargetFlags)
{
    // Decides who releases the map: in stereo it stays with the caller, otherwise each way out of
    // this function gives it back.
    const bool stereo = camera.GetStereoEnabled();
    Material* material = RefreshMaterial();
    if (material == nullptr)
    {
        if (!s_WarnedDisabled)
        {
            WarningString("Screenspace cascaded shadow map support is disabled in graphics settings");
            s_WarnedDisabled = true;
        }
        if (!stereo)
            GiveShadowTextureBack(shadowMap);
        return nullptr;
    }
    SetShadowKeywords(context, shadowType, shadowProjection, false, false);

    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    RenderTexture* mask = pool != nullptr ? pool->GetTempBuffer(-1, -1, kDepthFormatNone, kARGB32, 0, 0, 1, 0) : nullptr;
    if (mask == nullptr)
    {
        if (!stereo)
            GiveShadowTextureBack(shadowMap);
        return nullptr;
    }
    mask->SetName("Screenspace ShadowMap");
    GfxDevice& device = GetGfxDevice();
    RenderTexture::SetActive(mask, 0, -1, 0, renderTargetFlags);
    device.Clear(kClearColor, kMaskClearColor, 1.0f, 0);
    device.LoadFullScreenOrtho(-1.0f, 100.0f);
    material->SetTexture(FastPropertyName::FromName("_ShadowMapTexture"), shadowMap);
    RunMaskEvent(light, kLightEventBeforeScreenspaceMask, context);

    // Soft filtering needs shadow type 2, permission and device support together; if one is
    // missing, the pass for hard shadows is looked up.
    const bool pcf = shadowType == 2 && ShadowsSoftAllowed() && DeviceFiltersSoftShadows();
    const int32_t pass = FindScreenSpaceShadowPass(material->GetShader(), pcf, ProjectionNeedsInverse(camera));
    (void)material->SetPass(pass, context, material->GetShader()->GetActiveSubShaderIndex(), false);

    // View-space rays to the far plane's corners, so the shader rebuilds positions from depth.
    const float far = camera.GetProjectionFar();
    Matrix4x4f flip, toView;
    // Camera space looks down negative z, so the flip makes depth positive: a point 50 units ahead
    // has z -50 and comes out as 50. World-to-camera stands on the right of the product and
    // therefore applies first.
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    toView = flip;
    toView *= camera.GetWorldToCameraMatrix();
    static const float kCorners[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetWorldMatrix(identity);
    device.ImmediateBegin(kPrimitiveQuads, kMaskQuadChannels);
    // Each corner serves as position, as screen coordinate and, taken at the far plane, as ray;
    // interpolating the rays across the quad gives each pixel its own.
    for (const float* corner : kCorners)
    {
        const Vector3f ray = toView.MultiplyPoint3(camera.ViewportToWorldPoint(Vector3f(corner[0], corner[1], far)));
        device.ImmediateTexCoord(0, corner[0], corner[1], 0.0f);
        device.ImmediateTexCoord(1, ray.x, ray.y, ray.z);
        device.ImmediateVertex(corner[0], corner[1], 0.1f);
    }
    device.ImmediateEnd();

    if (!stereo)
        GiveShadowTextureBack(shadowMap);
    // Set again because the mask draw ran with different keywords from those wanted by what
    // follows, starting with the after-mask event.
    SetShadowKeywords(context, shadowType, shadowProjection, true, true);
    RunMaskEvent(light, kLightEventAfterScreenspaceMask, context);
    return mask;
}

void ResetScreenSpaceShadowMaterial()
{
    s_ScreenSpaceShadowMaterial = nullptr;
    // Clearing the flag lets the disabled warning appear once more after a reset.
    s_WarnedDisabled = false;
}
