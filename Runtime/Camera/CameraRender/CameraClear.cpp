// The camera's clear and its skybox: which buffers a clear mode clears, the background colour in
// the project's colour space, and the skybox drawing between its two camera events.
#include <cmath>
#include "Runtime/Camera/CameraRender/CameraRenderRoad.h"
#include "Runtime/Camera/Environment/SkyboxDrawing.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/RenderingHelpers.h"
#include "Runtime/Shaders/GraphicsHooks.h"

namespace
{
const uint32_t kClearDepthAndStencil = kClearDepth | kClearStencil;

// No device here asks for a colour clear under a skybox that covers the whole view.
bool DeviceWantsColorClearUnderSkybox()
{
    return false;
}

void ClearRenderRectangle(Camera& camera, uint32_t bits, const ColorRGBAf& color)
{
    if (bits != 0)
        ClearWithScissor(bits, color, camera.GetRenderRectangle(), StereoEyeDrawsFromTargetOrigin(camera));
}
}

float GammaToLinearSpace(float value)
{
    if (value <= 0.04045f)
        return value / 12.92f;
    if (value < 1.0f)
        return std::pow((value + 0.055f) / 1.055f, 2.4f);
    if (value == 1.0f)
        return 1.0f;
    return std::pow(value, 2.2f);
}

ColorRGBAf GetCameraClearColor(Camera& camera, bool hasSkyboxMaterial)
{
    if (camera.GetClearFlags() == kCameraClearSkybox && hasSkyboxMaterial)
        return ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    ColorRGBAf color = camera.GetBackgroundColor();
    if (GetActiveColorSpace() == kLinearColorSpace)
    {
        color.r = GammaToLinearSpace(color.r);
        color.g = GammaToLinearSpace(color.g);
        color.b = GammaToLinearSpace(color.b);
    }
    return color;
}

uint32_t GetCameraClearBits(const Camera& camera, bool hasSkyboxMaterial)
{
    switch (camera.GetClearFlags())
    {
    case kCameraClearDepth:
        return kClearDepthAndStencil;
    case kCameraClearNothing:
        return 0;
    case kCameraClearSkybox:
        // The skybox covers every pixel: only depth and stencil need clearing under it.
        return hasSkyboxMaterial && !DeviceWantsColorClearUnderSkybox() ? kClearDepthAndStencil : kClearAll;
    default:
        return kClearAll;
    }
}

void ClearCamera(Camera& camera, bool colorOnly)
{
    const bool hasSkybox = GetCameraClearSkyboxMaterial(camera) != nullptr;
    uint32_t bits = GetCameraClearBits(camera, hasSkybox);
    if (colorOnly)
        bits &= ~kClearDepthAndStencil;
    ClearRenderRectangle(camera, bits, GetCameraClearColor(camera, hasSkybox));
}

Material* GetCameraClearSkyboxMaterial(Camera& camera)
{
    return GetCameraSkyboxMaterial(camera);
}

void RenderSkyboxWithEvents(Camera& camera)
{
    if (camera.GetClearFlags() != kCameraClearSkybox)
        return;
    Material* material = GetCameraClearSkyboxMaterial(camera);
    if (material == nullptr)
        return;
    FireCameraEvent(camera, kCameraEventBeforeSkybox);
    DrawSkybox(material, camera);
    FireCameraEvent(camera, kCameraEventAfterSkybox);
}

void ClearAndRenderSkybox(Camera& camera)
{
    const bool hasSkybox = GetCameraClearSkyboxMaterial(camera) != nullptr;
    ClearRenderRectangle(camera, GetCameraClearBits(camera, hasSkybox), camera.GetBackgroundColor());
    RenderSkyboxWithEvents(camera);
}
