// The copy of a camera's target into its stack's intermediate texture, for a first camera that
// draws over what the target already holds.
#include "Runtime/Camera/CameraRender/CameraRenderRoad.h"
#include "Runtime/Camera/CameraRender/ImageEffectBlits.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/RenderTextureHooks.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"

namespace
{
// The screen viewport in the source's pixels. Texture rows run bottom-up on the devices here,
// so a texture source has its rectangle flipped.
RectInt CopyRegion(Camera& camera, const RenderTexture* source)
{
    // The flip mirrors the rectangle within the source's height: for a source 1080 high, y = 100
    // and height 300 become y = 1080 - 100 - 300 = 680.
    RectInt region = RectToPixelRect(camera.GetScreenViewportRect());
    if (source != nullptr)
        region.y = source->GetHeight() - region.y - region.height;
    return region;
}

RenderTexture* TakeCopyTemporary(const RectInt& region, const RenderTexture& destination, const RenderTexture* source)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    // An empty viewport yields no temporary, which makes the caller give up the copy.
    if (pool == nullptr || region.width <= 0 || region.height <= 0)
        return nullptr;
    // The temporary takes the source's sample count, so the grab runs between equal counts and the
    // later blit bridges to the destination's.
    const int antiAliasing = source != nullptr ? source->GetAntiAliasing() : 1;
    return pool->GetTempBuffer(region.width, region.height, 0, destination.GetColorFormat(), 0, 0, antiAliasing, 0);
}
}

void CopyTargetIntoIntermediate(Camera& camera)
{
    RenderTexture* source = camera.GetTargetTexture();
    RenderTexture* destination = camera.GetCurrentTargetTexture();
    // Without an intermediate, or when the camera already draws into its target, there is nothing
    // to copy.
    if (destination == nullptr || destination == source)
        return;
    const RectInt region = CopyRegion(camera, source);
    // Only a texture source with the destination's sample count is grabbed directly; the screen
    // goes through a temporary.
    const bool throughTemporary = source == nullptr || source->GetAntiAliasing() != destination->GetAntiAliasing();
    RenderTexture* temporary = throughTemporary ? TakeCopyTemporary(region, *destination, source) : nullptr;
    // The copy needs the temporary: without one the intermediate is left as it is.
    if (throughTemporary && temporary == nullptr)
        return;
    // Read after the early returns and before the first bind, so that the closing call can put the
    // caller's target back.
    RenderTexture* previous = RenderTexture::GetActive(0);
    GfxDevice& device = GetGfxDevice();
    (void)SetRenderTargetTexture(source, 0, 0, 0);
    RenderTexture* copyTarget = temporary != nullptr ? temporary : destination;
    if (copyTarget->IsCreated() || copyTarget->Create())
        device.GrabIntoRenderTexture(copyTarget->GetColorSurface(), copyTarget->GetDepthSurface(), region.x, region.y, region.width, region.height);
    ShaderPassContext* context = GetDefaultPassContextPtr();
    if (temporary != nullptr)
    {
        if (context != nullptr)
        {
            static const float kUnitScale[2] = {1.0f, 1.0f};
            static const float kZeroOffset[2] = {0.0f, 0.0f};
            // The temporary is just the size of the viewport region, so unit scale and zero offset
            // take the whole of it.
            BlitTexture(*context, temporary, destination, 0, kUnitScale, kZeroOffset, false);
        }
        GetTempRenderTexturePool()->ReleaseTempBuffer(temporary);
    }
    // A camera that clears nothing would otherwise test against whatever depth and stencil the
    // intermediate held. Colour is left out of the clear mask, so the copied picture survives and
    // the black value goes unused.
    if (camera.GetClearFlags() == kCameraClearNothing)
    {
        (void)SetRenderTargetTexture(destination, 0, 0, 0);
        const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        device.Clear(kClearDepth | kClearStencil, black, 1.0f, 0);
    }
    (void)SetRenderTargetTexture(previous, 0, 0, 0);
}
