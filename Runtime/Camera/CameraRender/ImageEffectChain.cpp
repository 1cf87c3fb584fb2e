/*
 * Runs a camera's image effects as a relay of render textures and delivers the result into a
 * destination. RenderImageEffects holds the loop: each effect but the last writes into a pooled
 * temporary, which goes back to the pool once the following effect has read it, so at most two
 * temporaries are held at a time. The last effect draws straight into the destination unless that
 * is also its input or is a double-wide eye texture. The opaque and final entry points choose
 * source, destination and effect list from the camera stack.
 */
#include "Runtime/Camera/CameraRender/ImageEffectChain.h"
#include "Runtime/Camera/CameraMessages.h"
#include "Runtime/Camera/CameraRender/CameraStacks.h"
#include "Runtime/Camera/CameraRender/CameraTargetBuffers.h"
#include "Runtime/Camera/CameraRender/ImageEffectBlits.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/RenderTextureHooks.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/GraphicsHooks.h"

namespace
{
const char kImageEffectsTempName[] = "ImageEffects Temp";
const int32_t kChainDimension2DArray = 5;

RenderTexture* NameTemporary(RenderTexture* texture)
{
    if (texture == nullptr)
        return nullptr;
    // Effects read the picture upright.
    texture->SetTexelSizeFlip(false);
    texture->SetName(kImageEffectsTempName);
    return texture;
}

void ReturnTemporary(RenderTexture* texture, const RenderTexture* source)
{
    // The source belongs to the caller and must not reach the pool, although it is the chain's
    // first current. Null and a missing pool are let through, so the failure paths can call this
    // without tests of their own.
    if (texture != nullptr && texture != source && GetTempRenderTexturePool() != nullptr)
        GetTempRenderTexturePool()->ReleaseTempBuffer(texture);
}

RenderTexture* MakeTemporaryAfter(RenderTexture* current, bool hdr)
{
    return current != nullptr ? GetImageEffectsTempLike(*current, hdr) : GetImageEffectsTemp(hdr);
}

int32_t CopySliceFor(const RenderTexture* destination)
{
    return destination != nullptr && destination->GetDimension() == kChainDimension2DArray ? -1 : 0;
}

// Ends a chain that lost its temporary: the picture so far goes to the destination.
void AbandonChain(ShaderPassContext& context, RenderTexture* current, RenderTexture* source, RenderTexture* destination)
{
    LogMessageOnce("An image effect could not get a temporary render texture; the image effects after it are skipped.", kLogScriptingWarning, 0);
    // When the first temporary of an in-place chain fails, current is still the destination and
    // the picture is already there.
    if (current != destination)
        BlitTextureForImageEffects(context, current, destination, CopySliceFor(destination), false);
    ReturnTemporary(current, source);
}

void CopyWithoutEffects(ShaderPassContext& context, RenderTexture* source, RenderTexture* destination)
{
    if (destination == source)
        return;
    RenderTexture::EnsureCreated(destination);
    GfxDevice& device = GetGfxDevice();
    const RectInt savedViewport = device.GetViewport();
    bool keepViewport = false;
    CameraStackRenderingState* stack = GetCurrentCameraStackState();
    Rectf eyeHalf;
    // An eye's half comes first; failing that, the stack's last camera fills its own rectangle.
    // Either way keepViewport stops the bind inside the blit from replacing the viewport set here.
    if (GetEyeHalfOfDoubleWideTarget(destination, eyeHalf))
    {
        device.SetViewport(RectToPixelRect(eyeHalf));
        keepViewport = true;
    }
    else if (stack != nullptr && stack->IsLastCamera() && destination != nullptr && stack->GetCurrentCamera() != nullptr)
    {
        device.SetViewport(RectToPixelRect(stack->GetCurrentCamera()->GetRenderRectangle()));
        keepViewport = true;
    }
    BlitTextureForImageEffects(context, source, destination, CopySliceFor(destination), keepViewport);
    device.SetViewport(savedViewport);
}

bool SupportsImageEffects()
{
    // Effects draw through render textures.
    return GetGraphicsCaps().renderTextureSupport > 0;
}
}

RenderTexture* GetImageEffectsTemp(bool hdr)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr)
        return nullptr;
    return NameTemporary(pool->GetTempBuffer(-1, -1, kDepthFormatNone, ChooseCameraTargetFormat(hdr, false, true), 0, 0, 1, 0));
}

RenderTexture* GetImageEffectsTempLike(const RenderTexture& like, bool hdr)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr)
        return nullptr;
    RenderTextureDesc desc = like.GetRenderTextureDesc();
    desc.antiAliasing = 1;
    desc.format = ChooseCameraTargetFormat(hdr, false, true);
    if (GetActiveColorSpace() == kLinearColorSpace)
        desc.flags |= kRTFlagSRGB;
    return NameTemporary(pool->GetTempBufferFromDesc(desc));
}

void RenderImageEffects(ShaderPassContext& context, RenderTexture* source, RenderTexture* destination, const dynamic_array<ImageEffectEntry>& effects)
{
    if (effects.empty())
    {
        CopyWithoutEffects(context, source, destination);
        return;
    }
    // Starts from the source's format and can only drop to false. With an HDR source and three
    // effects of which the second maps to LDR, the temporary after the first is HDR and the one
    // after the second is not.
    bool hdr = source != nullptr && IsHDRRenderTextureFormat(source->GetColorFormat());
    RenderTexture* current = source;
    // The early return for an empty list keeps this subtraction from wrapping round to a huge
    // value.
    const size_t last = effects.size() - 1;
    for (size_t i = 0; i < last; ++i)
    {
        if (effects[i].transformsToLDR)
            hdr = false;
        RenderTexture* next = MakeTemporaryAfter(current, hdr);
        if (next == nullptr || RenderTexture::EnsureCreated(next) == nullptr)
        {
            ReturnTemporary(next, source);
            AbandonChain(context, current, source, destination);
            return;
        }
        effects[i].function(effects[i].component, current, next);
        // Given back only now, after the effect has read it. next was taken while current was
        // still held, so the two cannot be the same texture.
        ReturnTemporary(current, source);
        current = next;
    }

    if (effects[last].transformsToLDR)
        hdr = false;
    RenderTexture* target = destination;
    // An effect draws over all of its destination: into a double-wide eye texture it draws into a
    // temporary of one eye, copied into that eye's half.
    Rectf eyeHalf;
    const bool intoEyeHalf = GetEyeHalfOfDoubleWideTarget(destination, eyeHalf);
    // An effect cannot read the texture it is writing. destination equals current when, for
    // example, a single effect runs in place, as RenderOpaqueImageEffects asks; after two or more
    // effects current is a temporary.
    const bool throughTemporary = destination == current || intoEyeHalf;
    if (throughTemporary)
    {
        target = MakeTemporaryAfter(current, hdr);
        if (target == nullptr || RenderTexture::EnsureCreated(target) == nullptr)
        {
            ReturnTemporary(target, source);
            AbandonChain(context, current, source, destination);
            return;
        }
    }
    else
        RenderTexture::EnsureCreated(target);
    effects[last].function(effects[last].component, current, target);
    ReturnTemporary(current, source);
    if (throughTemporary)
    {
        // CopyWithoutEffects narrows the viewport to the eye's half first, while the plain blit
        // covers all of the destination.
        if (intoEyeHalf)
            CopyWithoutEffects(context, target, destination);
        else
        {
            RenderTexture::EnsureCreated(destination);
            BlitTextureForImageEffects(context, target, destination, CopySliceFor(destination), false);
        }
        ReturnTemporary(target, source);
    }
}

RenderTexture* RenderOpaqueImageEffects(ShaderPassContext& context, const ImageEffectList* effects, CameraStackRenderingState& stack)
{
    if (SupportsImageEffects() && effects != nullptr)
    {
        // Source and destination are the same texture, so the result lands back in the
        // intermediate, and an empty list changes nothing.
        RenderTexture* intermediate = stack.GetCurrentTarget(1);
        RenderImageEffects(context, intermediate, intermediate, effects->GetOpaque());
    }
    return stack.GetStackTargetTexture();
}

RenderTexture* RenderFinalImageEffects(ShaderPassContext& context, const ImageEffectList* effects, CameraStackRenderingState& stack)
{
    // An empty list still copies the intermediate into the camera's target; with no list at all,
    // or without render texture support, nothing is drawn.
    if (SupportsImageEffects() && effects != nullptr)
        RenderImageEffects(context, stack.GetCurrentTarget(1), stack.GetCurrentTarget(0), effects->GetOthers());
    return stack.IsLastCamera() ? stack.GetFinalTarget() : stack.GetStackTargetTexture();
}
