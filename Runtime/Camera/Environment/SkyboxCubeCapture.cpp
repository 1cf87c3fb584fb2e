/*
 * Draws a skybox material into one temporary target six times, once per cube face, and hands each
 * image to a callback. CaptureSkyboxCubeFaces owns the sequence: it notes the caller's targets,
 * opens a frame if none is open, takes a target, saves viewport and matrices, lets
 * RenderCaptureFaces draw, and then puts things back. One image serves the six faces, so a
 * callback must finish with its contents before it returns.
 */
#include "Runtime/Camera/Environment/SkyboxCubeCapture.h"
#include <algorithm>
#include "Runtime/Camera/Environment/Internal/BuiltinVectorByName.h"
#include "Runtime/Camera/Environment/RenderSettings.h"
#include "Runtime/Camera/Environment/SkyboxAmbientProbe.h"
#include "Runtime/Camera/Environment/SkyboxDrawing.h"
#include "Runtime/Camera/Light/Light.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/GraphicsHooks.h"

namespace
{
const int kCaptureHalfFloatFormat = 2;
const int kCaptureDefaultFormat = 0;
const int kCaptureDepth16 = 1;
const int kCaptureFaceCount = 6;
const uint32_t kCaptureClearAll = 7;  // colour, depth and stencil

} // namespace

Vector3f GetSkyboxSunDirection()
{
    // Any link of this chain may be missing, and then −Z is the answer. The light's local −Z is
    // turned into world space, so a sun without rotation gives the same vector as no sun.
    RenderSettings* settings = GetRenderSettingsPtr();
    Light* sun = settings != nullptr ? settings->GetSun() : nullptr;
    GameObject* go = sun != nullptr ? sun->GetGameObjectPtr() : nullptr;
    Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    return transform != nullptr ? transform->TransformDirection(Vector3f(0, 0, -1)) : Vector3f(0, 0, -1);
}

namespace
{
// A half-float target where the device renders them, otherwise the default 8-bit one.
RenderTexture* TakeCaptureFaceTarget(TempRenderTexturePool& pool, int size, bool& floatFace)
{
    floatFace = GetGraphicsCaps().renderTextureFormatSupport[kCaptureHalfFloatFormat];
    RenderTexture* target = floatFace ? pool.GetTempBuffer(size, size, kCaptureDepth16, kCaptureHalfFloatFormat, 0, 0, 1, 0) : nullptr;
    if (target == nullptr)
    {
        // The flag must follow the target really taken, because it picks the image's format and
        // tells the callback how to read the texels. This second request may fail too, and the
        // caller then gets null.
        floatFace = false;
        target = pool.GetTempBuffer(size, size, kCaptureDepth16, kCaptureDefaultFormat, 0, 0, 1, 0);
    }
    return target;
}

// The render targets active when the capture was asked for, taken before a frame is begun (which
// may set the back buffer active) and put back by their surfaces: the caller's target, its other
// colour targets, its depth and its cube face.
struct SavedTargets
{
    explicit SavedTargets(GfxDevice& device)
    {
        // Kept within the arrays' length, and at least 1 so that the first colour surface is
        // recorded even when the device reports no targets.
        colorCount = std::clamp(device.GetActiveRenderTargetCount(), 1, int(kMaxColorRenderTargets));
        for (int i = 0; i < colorCount; ++i)
        {
            colors[i] = device.GetActiveRenderColorSurface(i);
            owners[i] = RenderTexture::GetActive(i);
        }
        depth = device.GetActiveRenderDepthSurface();
        cubeFace = device.GetActiveCubeFace();
    }
    void Restore() { (void)RenderTexture::SetActiveSurfaces(colorCount, colors, depth, owners, 0, cubeFace, 0, 0); }

    int colorCount = 1;
    RenderSurfaceHandle colors[kMaxColorRenderTargets] = {};
    RenderTexture* owners[kMaxColorRenderTargets] = {};
    RenderSurfaceHandle depth = nullptr;
    int cubeFace = -1;
};

// The device state the capture changes inside its frame, put back as it was.
struct SavedCaptureState
{
    explicit SavedCaptureState(GfxDevice& device)
        : viewport(device.GetViewport()), view(device.GetViewMatrix()), projection(device.GetProjectionMatrix()), world(device.GetWorldMatrix())
    {
    }
    void Restore(GfxDevice& device) const
    {
        device.SetInvertCulling(false);
        device.SetViewport(viewport);
        // Projection, view, world in that order: setting the view recomputes the view-projection
        // product and resets the world matrix, so a world set earlier would be lost.
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(view);
        device.SetWorldMatrix(world);
    }

    RectInt viewport;
    Matrix4x4f view;
    Matrix4x4f projection;
    Matrix4x4f world;
};

void RenderCaptureFaces(Material& skybox, GfxDevice& device, RenderTexture& target, Image& image, bool floatFace, SkyboxCubeFaceCallback callback,
    void* userData)
{
    (void)RenderTexture::SetActive(&target, 0, -1, 0);
    device.SetInvertCulling(true);
    Matrix4x4f projection;
    // Half of 90 degrees has a tangent of 1, so a square face spans exactly −1..1 on both axes,
    // the range over which AddCubeFaceToProbe places its texels.
    projection.SetPerspective(90.0f, 1.0f, 0.1f, 10.0f);
    device.SetProjectionMatrix(projection);
    const Vector3f sun = GetSkyboxSunDirection();
    SetBuiltinVectorByName(device, "_WorldSpaceLightPos0", Vector4f(sun.x, sun.y, sun.z, 0.0f));
    // The sky shader learns where the sun stands but gets black as its colour, which keeps the
    // sun's own light out of the captured sky.
    SetBuiltinVectorByName(device, "_LightColor0", Vector4f(0, 0, 0, 0));
    const bool gammaSource = target.IsSRGBConversionActive() || GetActiveColorSpace() == 0;
    const bool flip = GetGraphicsCaps().readbacksUpsideDown;
    const int size = image.GetWidth();
    const float black[4] = {0, 0, 0, 0};
    for (int face = 0; face < kCaptureFaceCount; ++face)
    {
        Vector3f a, b, c;
        GetCubeFaceBasis(face, a, b, c);
        Matrix4x4f view;
        view.SetBasisTransposed(a, b, c);
        device.SetViewMatrix(view);
        // The six faces share the target, so the previous face's colour and depth must go before
        // the next is drawn.
        device.Clear(kCaptureClearAll, black, 1.0f, 0);
        DrawSkyboxForCubeFace(skybox, face, device);
        const bool read = device.ReadbackImage(image, 0, 0, size, size, 0, 0);
        if (read && flip)
            image.FlipImageY();
        // Called after a failed read-back as well, so a callback has to look at the read flag
        // before it uses the image.
        callback(SkyboxCubeFace{face, image, floatFace, gammaSource, read}, userData);
    }
}
} // namespace

bool CaptureSkyboxCubeFaces(Material& skybox, int size, TextureFormat eightBitFormat, SkyboxCubeFaceCallback callback, void* userData)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (size < 1 || callback == nullptr || pool == nullptr || !IsGfxDevice())
        return false;
    GfxDevice& device = GetGfxDevice();
    SavedTargets callersTargets(device);
    // Only a frame begun here is ended here; a caller already inside one keeps it open.
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
        device.BeginFrame();
    bool captured = false;
    bool floatFace = false;
    RenderTexture* target = device.IsValidState() ? TakeCaptureFaceTarget(*pool, size, floatFace) : nullptr;
    if (target != nullptr)
    {
        const SavedCaptureState saved(device);
        // Float faces are read as RGBA: the GL device fills float images in that order whatever
        // their channel layout says.
        Image image(size, size, floatFace ? TextureFormat::RGBAFloat : eightBitFormat);
        RenderCaptureFaces(skybox, device, *target, image, floatFace, callback, userData);
        saved.Restore(device);
        // The caller's targets become active again before the temporary one goes back to the pool,
        // so that a released target isn't left active.
        callersTargets.Restore();
        pool->ReleaseTempBuffer(target);
        captured = true;
    }
    if (beganFrame)
        device.EndFrame();
    return captured;
}
