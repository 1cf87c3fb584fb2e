/*
 * Produces the depth and depth-normals textures that go with the legacy deferred path. One
 * function resolves the target's depth into a texture, two draw objects' depth, and the last blits
 * normals and depth into one texture. All work from a PrePassContext, which supplies the device,
 * the nodes and the pass state; only the blit material is kept between calls. The combine step
 * reads its inputs through global textures, so those must be bound before it runs. When a
 * temporary texture cannot be had, the step is skipped and the caller gets null or unchanged
 * outputs.
 */
#include "Runtime/Camera/Deferred/DeferredDepthTextures.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/CameraRender/CameraStacks.h"
#include "Runtime/Camera/CameraRender/ImageEffectBlits.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Deferred/PrePassContext.h"
#include "Runtime/Camera/PerObjectShaderState.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderObject.h"
#include "Runtime/Camera/RenderLoops/RenderObjectJobs.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
const uint32_t kDeferredDepthCreationFlags = 4;
const uint32_t kDepthNormalsHideFlags = 61;
const int32_t kBasePassDepthFormat = 2;
const uint32_t kSmallListCapacityThreshold = 3;

PPtr<Material> s_DepthNormalsMaterial;

// Creates the material on first use and again whenever the stored reference no longer resolves. A
// failed shader lookup is not remembered, so the next call tries again.
Material* GetDepthNormalsMaterial()
{
    if (Material* material = s_DepthNormalsMaterial.Get())
        return material;
    const ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/Internal-CombineDepthNormals") : nullptr;
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(shader, kDepthNormalsHideFlags);
    s_DepthNormalsMaterial = material;
    return material;
}

bool ReceivesShadowsAndCasts(const RenderNodeQueue& nodes, const ForwardRenderObject& object)
{
    const RenderNode& node = nodes.GetNode(uint32_t(object.nodeIndex));
    if ((node.rendererData.flags & kReceiveShadowsBit) == 0 || object.shader == nullptr)
        return false;
    const ParsedShader* parsed = object.shader->GetParsedForm();
    // The lookup asks for somewhere to put the pass index; only whether a pass was found matters
    // here.
    int32_t passIndex = 0;
    return parsed != nullptr && parsed->FindShadowCasterPass(&passIndex) != nullptr;
}
}

// Both outputs are written only after the resolve, so on every early return the caller's own
// texture and flag stand.
void ResolveDeferredDepthTexture(const PrePassContext& context, RenderTexture*& depthTexture, bool& madeHere)
{
    // Vulkan too: without the resolve the depth texture would be G-buffer 0, whose colour the
    // shaders would read as depth (rebuilding every position wrongly, so no screen-space shadow).
    const int32_t renderer = context.device->GetRenderer();
    if (renderer != kGfxRendererOpenGLCore && renderer != kGfxRendererOpenGLES3x && renderer != kGfxRendererVulkan)
        return;
    // Matches the camera target's depth format, or uses 24-bit depth with stencil when there is no
    // target.
    const int32_t depthFormat = context.target != nullptr ? context.target->GetDepthFormat() : int32_t(kDepthFormat24Stencil);
    RenderTexture* texture = TakeBuiltinTemporary(kBuiltinRTDeferredDepth, -1, -1, depthFormat, kRTFormatDepth, kDeferredDepthCreationFlags, "Deferred Depth");
    if (texture == nullptr)
        return;
    context.device->ResolveDepthSurface(context.targetDepth, texture->GetDepthSurface());
    depthTexture = texture;
    madeHere = true;
}

// Draws only the PrepassBase passes of each object's legacy deferred subshader; an object without
// such a subshader is skipped. Returns null, with the active target unchanged, when no temporary
// is available.
RenderTexture* RenderBasePassDepth(const PrePassContext& context, const ForwardRenderObject* objects, uint32_t count)
{
    RenderTexture* texture = TakeBuiltinTemporary(kBuiltinRTBasePassDepth, -1, -1, kBasePassDepthFormat, kRTFormatDepth, 0, "Deferred BasePassDepth");
    if (texture == nullptr)
        return nullptr;
    GfxDevice& device = *context.device;
    RenderTexture::SetActive(texture, 0, -1, 0, 0);
    const float clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    device.Clear(kClearColor | kClearDepth | kClearStencil, clear, 1.0f, 0);
    device.SetViewMatrix(context.viewMatrix);
    BatchRenderer batch(device, *context.nodes, false, false, false);
    for (uint32_t i = 0; i < count; ++i)
    {
        const ForwardRenderObject& object = objects[i];
        const ParsedShader* parsed = object.shader != nullptr ? object.shader->GetParsedForm() : nullptr;
        const int32_t subShaderIndex = parsed != nullptr ? parsed->GetPathSubShaderIndex(kRenderPathLegacyDeferred) : -1;
        if (subShaderIndex < 0 || subShaderIndex >= parsed->GetSubShaderCount())
            continue;
        const RenderNode& node = context.nodes->GetNode(uint32_t(object.nodeIndex));
        // The slot indexes the node's material array, so it is checked against the count before
        // the entry is read.
        if (object.materialSlot < 0 || object.materialSlot >= node.materialCount || node.materials[object.materialSlot].sharedMaterialData == nullptr)
            continue;
        SharedMaterialData& material = *node.materials[object.materialSlot].sharedMaterialData;
        ApplyLODFade(device.GetBuiltinParamValues(), *context.passContext, node.lodFade);
        device.SetOddNegativeScale((node.rendererData.transformType & 4u) != 0);
        const SubShader& subShader = parsed->GetSubShader(subShaderIndex);
        // The position p is passed along with the pass, so it must count every pass of the
        // subshader, including those skipped here.
        for (int32_t p = 0; p < subShader.GetPassCount(); ++p)
            if (subShader.GetPass(p) != nullptr && subShader.GetPass(p)->GetLightMode() == kPassTypePrepassBase)
                batch.RenderSingle(*context.passContext, material, object.shader, subShader.GetPass(p), p, false, uint32_t(object.nodeIndex), object.subMesh,
                                   true);
    }
    // The flag is set per object, so the last object's value would otherwise carry over into later
    // draws.
    device.SetOddNegativeScale(false);
    return texture;
}

void RenderForwardObjectsDepth(const PrePassContext& context, const ForwardRenderObject* objects, uint32_t count, RenderTexture* owner,
                               RenderSurfaceHandle color, RenderSurfaceHandle depth, bool allObjects)
{
    // With nothing to draw, here or after the filter below, the active surfaces are left as they
    // were.
    if (count == 0)
        return;
    dynamic_array<ForwardRenderObject> selected(kMemTempAlloc);
    if (!allObjects)
    {
        // Reserves room for a quarter of the objects, so 8 reserve 2. Up to 3 the division gives 0
        // and there is nothing to reserve.
        if (count > kSmallListCapacityThreshold)
            selected.reserve(count / 4);
        for (uint32_t i = 0; i < count; ++i)
            if (ReceivesShadowsAndCasts(*context.nodes, objects[i]))
                selected.push_back(objects[i]);
        if (selected.empty())
            return;
        // From here the draw reads the filtered copy, which is declared outside this block so that
        // it lives until the draw call returns.
        objects = selected.data();
        count = uint32_t(selected.size());
    }
    GfxDevice& device = *context.device;
    RenderTexture* owners[1] = {owner};
    RenderTexture::SetActiveSurfaces(1, &color, depth, owners, 0, -1, 0, 0);
    RenderDepthPassObjects(device, *context.camera, objects, count, *context.shared, ReplacementChoice(), true, *context.passContext);
}

RenderTexture* CombineDepthNormalsTexture(const PrePassContext& context)
{
    // Fetched before the texture, so a missing shader does not take a temporary for nothing.
    Material* material = GetDepthNormalsMaterial();
    if (material == nullptr)
        return nullptr;
    RenderTexture* texture = TakeBuiltinTemporary(kBuiltinRTDepthNormals, -1, -1, kDepthFormatNone, kRTFormatARGB32, 0, "Camera DepthNormals");
    if (texture == nullptr)
        return nullptr;
    RenderTexture::SetActive(texture, 0, -1, 0, 0);
    const float clear[4] = {0.5f, 0.5f, 1.0f, 1.0f};
    context.device->Clear(kClearColor, clear, 1.0f, 0);
    const float scale[2] = {1.0f, 1.0f};
    const float offset[2] = {0.0f, 0.0f};
    // The material reads the normals buffer and the depth through the global textures.
    BlitTextureWithMaterial(*context.passContext, nullptr, texture, 0, *material, 0, 0, -1, scale, offset);
    // Without a property sheet the texture is still returned, but neither global name is bound to
    // it.
    if (ShaderPropertySheet* properties = context.passContext->properties)
    {
        properties->SetTextureByName(FastPropertyName::FromName("_CameraDepthNormalsTexture"), texture);
        properties->SetTextureByName(FastPropertyName::FromName("_LastCameraDepthNormalsTexture"), texture);
    }
    return texture;
}

// Forgets the reference without destroying the material; the next combine creates a new one.
void ResetDepthNormalsMaterial()
{
    s_DepthNormalsMaterial = PPtr<Material>();
}
