// The render set-up of a camera: the temporary pool's stereo mode around it, the HDR state, the
// viewport and target surfaces, the device matrices and the built-in camera values shaders read.
#include "Runtime/Camera/CameraRender/CameraRenderRoad.h"
#include "Runtime/Camera/CameraRender/CameraShaderValues.h"
#include "Runtime/Camera/CameraRender/CameraStacks.h"
#include "Runtime/Camera/CameraRender/CameraTargetBuffers.h"
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/RenderingHelpers.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/RenderTextureHooks.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Graphics/Billboards/BillboardShaderInputs.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTimeParams.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"

namespace
{
// The built-in slots the camera writes, found by name once.
struct CameraBuiltinSlots
{
    // -1 stands for a name that was not found. WriteVector and WriteMatrix skip such a slot, so a
    // missing value does no harm to the others.
    int worldSpaceCameraPos = -1;
    int projectionParams = -1;
    int screenParams = -1;
    int zBufferParams = -1;
    int orthoParams = -1;
    int worldToCamera = -1;
    int cameraToWorld = -1;
    int cameraProjection = -1;
    int cameraInvProjection = -1;

    CameraBuiltinSlots()
    {
        (void)FindBuiltinVector("_WorldSpaceCameraPos", &worldSpaceCameraPos);
        (void)FindBuiltinVector("_ProjectionParams", &projectionParams);
        (void)FindBuiltinVector("_ScreenParams", &screenParams);
        (void)FindBuiltinVector("_ZBufferParams", &zBufferParams);
        (void)FindBuiltinVector("tovan_OrthoParams", &orthoParams);
        (void)FindBuiltinMatrix("tovan_WorldToCamera", &worldToCamera);
        (void)FindBuiltinMatrix("tovan_CameraToWorld", &cameraToWorld);
        (void)FindBuiltinMatrix("tovan_CameraProjection", &cameraProjection);
        (void)FindBuiltinMatrix("tovan_CameraInvProjection", &cameraInvProjection);
    }
};

// The slots are looked up on the first call and kept, so the built-in names have to be known by
// then: a slot missed at that moment stays at -1.
const CameraBuiltinSlots& GetCameraBuiltinSlots()
{
    static const CameraBuiltinSlots s_Slots;
    return s_Slots;
}

void WriteVector(BuiltinShaderParamValues& builtins, int slot, float x, float y, float z, float w)
{
    if (slot < 0)
        return;
    float* v = builtins.GetVector(slot);
    v[0] = x;
    v[1] = y;
    v[2] = z;
    v[3] = w;
}

void WriteMatrix(BuiltinShaderParamValues& builtins, int slot, const Matrix4x4f& value)
{
    if (slot >= 0)
        builtins.GetMatrix(slot) = value;
}

// 1/v, taken as 1 for 0 so that a degenerate camera writes finite values.
float SafeReciprocal(float value)
{
    return value == 0.0f ? 1.0f : 1.0f / value;
}

// An orthographic matrix has the last row (0, 0, 0, 1) and leaves w at 1, while a perspective one
// puts depth into w. Testing the matrix also covers custom projections, which the camera's
// orthographic setting need not describe.
bool IsAffineProjection(const Matrix4x4f& p)
{
    return p.Get(3, 0) == 0.0f && p.Get(3, 1) == 0.0f && p.Get(3, 2) == 0.0f && p.Get(3, 3) == 1.0f;
}

// The stereo mode of the temporary pool while the camera sets up: 0 outside stereo, 2 for a
// single-pass device, else 1.
void ApplyStereoModeToTempRenderTextures(Camera& camera)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr)
        return;
    int32_t mode = 0;
    if (camera.GetStereoEnabled())
        mode = GetGfxDevice().GetSinglePassStereoMode() != 0 ? 2 : 1;
    pool->SetActiveVRUsage(mode);
}

void SetReflectionMatrix(ShaderPassContext& context, const Matrix4x4f& worldToCamera)
{
    if (context.properties == nullptr)
        return;
    Matrix4x4f reflection = worldToCamera;
    // The matrix is meant for directions, which have no position, so the translation column is
    // dropped.
    reflection.Get(0, 3) = reflection.Get(1, 3) = reflection.Get(2, 3) = 0.0f;
    // Negates the second column, which mirrors the world's y: the direction (0, 1, 0) now gives
    // what (0, -1, 0) gave before.
    for (int row = 0; row < 4; ++row)
        reflection.Get(row, 1) = -reflection.Get(row, 1);
    // Found by name once: the lookup compares strings, and every camera render sets it.
    static const FastPropertyName s_Reflection = FastPropertyName::FromName("_Reflection");
    context.properties->SetMatrix(s_Reflection, &reflection, 0);
}
}

// The camera's current target must be chosen beforehand, since the HDR state and the viewport
// follow from it. The device matrices are set before SetCameraShaderProps, because that function
// ends by having the device update its combined matrix.
void SetupCameraRender(Camera& camera, ShaderPassContext& context, const CameraRenderingParams& params, uint32_t renderFlags)
{
    ApplyStereoModeToTempRenderTextures(camera);
    const bool hdr = camera.IsCurrentTargetHDR();
    camera.SetUsingHDRTarget(hdr);
    // The keyword is switched in both directions because the context outlives this camera: an HDR
    // camera would otherwise leave it on for the next one.
    if (hdr)
        context.keywords.Enable(kKeywordHDROn);
    else
        context.keywords.Disable(kKeywordHDROn);
    // Without this bit, the surfaces and viewport already set on the device stay as they are.
    if ((renderFlags & kCameraRenderSetupViewport) != 0)
        SetupCameraViewport(camera);
    GfxDevice& device = GetGfxDevice();
    device.SetProjectionMatrix(params.matProj);
    device.SetViewMatrix(params.matView);
    // The clocks' shader values are refreshed for every camera, before its own.
    SetTimeShaderParams(-1.0f);
    SetCameraShaderProps(camera, context, params);
    const QualitySettings* quality = GetQualitySettingsPtr();
    // Without quality settings, billboards do not face the camera's position.
    const bool faceCameraPosition = quality != nullptr && quality->GetCurrent().billboardsFaceCameraPosition;
    BillboardRendering::SetupBillboardsForCamera(context.keywords, device.GetBuiltinParamValues(), faceCameraPosition, camera.GetWorldToCameraMatrix(),
                                                 camera.GetPosition());
    // Back to the mode outside stereo, so that pool requests made after the set-up do not inherit
    // the camera's stereo mode.
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->SetActiveVRUsage(0);
}

void SetupCameraRenderDefault(Camera& camera, ShaderPassContext& context, uint32_t renderFlags)
{
    CameraRenderingParams params;
    camera.GetCameraRenderingParams(params);
    SetupCameraRender(camera, context, params, renderFlags);
}

void SetCameraShaderProps(Camera& camera, ShaderPassContext& context, const CameraRenderingParams& params)
{
    GfxDevice& device = GetGfxDevice();
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    const CameraBuiltinSlots& slots = GetCameraBuiltinSlots();
    const float n = camera.GetProjectionNear();
    const float f = camera.GetProjectionFar();
    const float invFar = SafeReciprocal(f);
    const Rectf viewport = camera.GetScreenViewportRect();
    const float w = viewport.width, h = viewport.height;

    const Vector3f& p = params.worldPosition;
    WriteVector(builtins, slots.worldSpaceCameraPos, p.x, p.y, p.z, 0.0f);
    // In the device's view matrix, points in front of the camera have a negative z. Shaders get
    // the third row negated, so a point at view z -5 reads as 5; the inverse below takes the same
    // flip into account.
    Matrix4x4f worldToCamera = params.matView;
    for (int column = 0; column < 4; ++column)
        worldToCamera.Get(2, column) = -worldToCamera.Get(2, column);
    WriteMatrix(builtins, slots.worldToCamera, worldToCamera);
    WriteMatrix(builtins, slots.cameraToWorld, InvertWithZFlip(params.matView));
    SetReflectionMatrix(context, worldToCamera);

    // x tells shaders whether the device flips the projection; the rest are near, far and 1/far.
    WriteVector(builtins, slots.projectionParams, device.GetInvertProjectionMatrix() ? -1.0f : 1.0f, n, f, invFar);
    // z and w are one plus the size of a pixel: a width of 1000 gives 1.001. An empty viewport
    // gives 2 instead of infinity.
    WriteVector(builtins, slots.screenParams, w, h, 1.0f + SafeReciprocal(w), 1.0f + SafeReciprocal(h));
    const Vector4f zBuffer = CalculateZBufferParams(n, f, GetGraphicsCaps().usesReversedZBuffer);
    WriteVector(builtins, slots.zBufferParams, zBuffer.x, zBuffer.y, zBuffer.z, zBuffer.w);
    const float size = camera.GetOrthographicSize();
    // x and y are the half extents of an orthographic view: aspect 2 and size 5 give 10 and 5.
    // They are written for perspective cameras too, and w says which kind it is.
    WriteVector(builtins, slots.orthoParams, camera.GetAspect() * size, size, 0.0f, IsAffineProjection(params.matProj) ? 1.0f : 0.0f);
    WriteMatrix(builtins, slots.cameraProjection, params.matProj);
    bool invertible = false;
    const Matrix4x4f& inverseProjection = camera.InverseOfProjection(params.matProj, &invertible);
    // A custom projection may have no inverse. Identity is written then, so that shaders do not go
    // on reading the previous camera's matrix.
    if (invertible)
        WriteMatrix(builtins, slots.cameraInvProjection, inverseProjection);
    else
        WriteMatrix(builtins, slots.cameraInvProjection, Matrix4x4f().SetIdentity());
    // The values were written straight into the block, so it has to be marked as changed by hand.
    builtins.changed = 1;
    device.UpdateViewProjectionMatrix();
}

void SetupCameraViewport(Camera& camera)
{
    RenderTexture* target = camera.GetCurrentTargetTexture();
    // A target that was only described so far needs its surfaces before they can be bound.
    if (target != nullptr && !target->IsCreated())
        (void)target->Create();
    (void)BindCameraTargetSurfaces(camera);
    GfxDevice& device = GetGfxDevice();
    // Has to follow the binding, since it asks for the colour surface that is active now. A null
    // target counts as the back buffer whatever is bound.
    const bool toBackBuffer = device.GetActiveRenderColorSurface(0) == device.GetBackBufferColorSurface() || target == nullptr;
    Rectf rect = toBackBuffer ? camera.GetScreenViewportRect() : camera.GetRenderRectangle();
    // The camera goes on drawing in the eye texture after its picture was copied there (its GUI
    // layer, the buffers after the image effects): within its eye's half of a double-wide one.
    Rectf eyeHalf;
    // The eye's half already takes in the camera's viewport rect, so it replaces the rectangle
    // outright; the move to the origin applies only where no such half was found.
    if (!toBackBuffer && GetEyeHalfOfDoubleWideTarget(target, eyeHalf))
        rect = eyeHalf;
    else if (StereoEyeDrawsFromTargetOrigin(camera))
        rect.x = rect.y = 0.0f;
    device.SetViewport(RectToPixelRect(rect));
}
