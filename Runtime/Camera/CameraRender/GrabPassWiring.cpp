#include "Runtime/Camera/CameraRender/GrabPassWiring.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/RenderManagerCameras.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/RenderTextureHooks.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/ShaderRuntime/GrabPass.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
const int32_t kBilinearFilter = 1;

RenderTexture* AsRenderTexture(void* texture)
{
    return static_cast<RenderTexture*>(texture);
}

GrabRect ToGrabRect(const RectInt& rect)
{
    return GrabRect{rect.x, rect.y, rect.width, rect.height};
}

void* GrabCurrentCamera()
{
    return RenderManagerGetCurrentCamera();
}

bool GrabActiveTargetSize(int32_t* width, int32_t* height)
{
    const RenderTexture* active = RenderTexture::GetActive(0);
    if (active == nullptr)
        return false;
    *width = active->GetWidth();
    *height = active->GetHeight();
    return true;
}

GrabRect GrabCameraPixelViewport(void* camera)
{
    return ToGrabRect(RectToPixelRect(static_cast<Camera*>(camera)->GetScreenViewportRect()));
}

int32_t GrabCameraColorFormat(void* camera)
{
    return static_cast<Camera*>(camera)->IsUsingHDRTarget() ? kRTFormatDefaultHDR : kRTFormatDefault;
}

void* GrabTempBuffer(int32_t width, int32_t height, int32_t format)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    return pool != nullptr ? pool->GetTempBuffer(width, height, 0, format, 0, 0, 1, 0) : nullptr;
}

void ReleaseGrabTempBuffer(void* texture)
{
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->ReleaseTempBuffer(AsRenderTexture(texture));
}

void PrepareGrabTexture(void* texture, const GrabRect& rect, bool copyNow)
{
    RenderTexture& target = *AsRenderTexture(texture);
    target.SetName("GrabPass Temp");
    if (!target.Create())
        return;
    target.SetTexelSizeFlip(false);
    if (copyNow)
        target.GrabFromActiveTarget(rect.x, rect.y, rect.width, rect.height);
    target.SetFilterMode(kBilinearFilter);
}

void SetGrabSheetTexture(ShaderPropertySheet& sheet, int32_t nameId, void* texture)
{
    const float scale[2] = {1.0f, 1.0f};
    const float offset[2] = {0.0f, 0.0f};
    sheet.SetTextureWithScaleOffset(TexturePropertyNames{FastPropertyName(nameId), FastPropertyName(), FastPropertyName(), FastPropertyName()},
                                    AsRenderTexture(texture), scale, offset);
}

void BindGrabTexture(ShaderPassContext& context, int32_t nameId, void* texture)
{
    if (context.properties != nullptr)
        SetGrabSheetTexture(*context.properties, nameId, texture);
}

void* GrabColorSurface(void* texture)
{
    return AsRenderTexture(texture)->GetColorSurface();
}

// This player renders no single-pass stereo: the camera's render rectangle is what is copied.
GrabRect CommandBufferGrabRect(void* camera, void* texture)
{
    RectInt pixels = camera != nullptr ? RectToPixelRect(static_cast<Camera*>(camera)->GetRenderRectangle()) : RectInt();
    RenderTexture::ClipGrabRect(*AsRenderTexture(texture), pixels.x, pixels.y, pixels.width, pixels.height);
    return ToGrabRect(pixels);
}

void CopyTargetToGrabSurface(void* surface, const GrabRect& rect)
{
    if (rect.width > 0 && rect.height > 0)
        GetGfxDevice().GrabIntoRenderTexture(static_cast<RenderSurfaceHandle>(surface), nullptr, rect.x, rect.y, rect.width, rect.height);
}

ShaderPropertySheet* GrabGlobalSheet()
{
    ShaderPassContext* context = GetDefaultPassContextPtr();
    return context != nullptr ? context->properties : nullptr;
}
}

void InstallGrabPasses()
{
    GrabPassHooks hooks = {};
    hooks.getCurrentCamera = &GrabCurrentCamera;
    hooks.getActiveTargetSize = &GrabActiveTargetSize;
    hooks.getCameraPixelViewport = &GrabCameraPixelViewport;
    hooks.getCameraColorFormat = &GrabCameraColorFormat;
    hooks.getTempBuffer = &GrabTempBuffer;
    hooks.releaseTempBuffer = &ReleaseGrabTempBuffer;
    hooks.prepareGrabTexture = &PrepareGrabTexture;
    hooks.bindTexture = &BindGrabTexture;
    hooks.setSheetTexture = &SetGrabSheetTexture;
    hooks.getColorSurface = &GrabColorSurface;
    hooks.getCommandBufferGrabRect = &CommandBufferGrabRect;
    hooks.copyTargetToSurface = &CopyTargetToGrabSurface;
    hooks.getGlobalSheet = &GrabGlobalSheet;
    SetGrabPassHooks(hooks);
}

void RemoveGrabPasses()
{
    // The pool has destroyed its textures by now: the cache only forgets them.
    GrabPass::ResetTextureCache();
    SetGrabPassHooks(GrabPassHooks{});
}
