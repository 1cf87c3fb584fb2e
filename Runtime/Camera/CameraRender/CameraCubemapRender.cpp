// A camera rendered into the faces of a cubemap: one square render per face with a 90-degree view
// from the camera's position, each copied into its face. The camera's own settings are overridden
// for the duration of the call and put back at its end.
#include "Runtime/Camera/CameraRender/CameraStandaloneRender.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CameraMessages.h"
#include "Runtime/Camera/CameraRender/CameraStacks.h"
#include "Runtime/Camera/CameraRender/ImageEffectBlits.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/CameraRenderOldState.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/ScriptableRenderLoop/RenderPipeline.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"

namespace
{
const char* const kTemporaryError = "Error while rendering to cubemap - failed to get temporary render texture";
const int32_t kRTFormatARGBHalf = 2;
const int32_t kRTFormatARGBFloat = 11;

// Rows of each face's view rotation; the view is this rotation after the translation by
// -position.
const float kFaceRows[6][3][3] = {
    {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}},
    {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
    {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
    {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
    {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
};

// The render-texture format a Cubemap's faces are rendered in; -1 when there is none.
int32_t RenderFormatForCubemap(TextureFormat format)
{
    switch (format)
    {
    // The 8-bit layouts share one render format: channel order and a missing alpha do not change
    // what the face is rendered in.
    case TextureFormat::RGBA32:
    case TextureFormat::ARGB32:
    case TextureFormat::RGB24: return kRTFormatARGB32;
    case TextureFormat::RGBAHalf: return kRTFormatARGBHalf;
    case TextureFormat::RGBAFloat: return kRTFormatARGBFloat;
    default: return -1;
    }
}

// After a successful ResolveCubemapTarget exactly one of the two pointers is set, and later steps
// branch on it: a Cubemap has its faces read back, a render texture has them blitted.
struct CubemapTarget
{
    Cubemap* cubemap = nullptr;
    RenderTexture* renderTexture = nullptr;
    int32_t size = 0;
    int32_t format = kRTFormatARGB32;
    int32_t antiAliasing = 1;
};

// A false return has already logged its reason, and out must not be used then: an unsupported
// format, for instance, leaves -1 in out.format.
bool ResolveCubemapTarget(Texture* target, CubemapTarget& out)
{
    if (target != nullptr && target->Is<Cubemap>())
    {
        Cubemap& cubemap = static_cast<Cubemap&>(*target);
        if (!cubemap.IsReadable())
        {
            ErrorString("Unable to render to cubemap, make sure it's marked as'Readable'");
            return false;
        }
        out.format = RenderFormatForCubemap(cubemap.GetTextureFormat());
        if (out.format < 0)
        {
            ErrorString("Unsupported texture format to render to cubemap - needs to be RGBA32, ARGB32, RGB24, RGBAFloat or RGBAHalf");
            return false;
        }
        out.cubemap = &cubemap;
        out.size = cubemap.GetDataWidth();
        return true;
    }
    if (target == nullptr || !target->Is<RenderTexture>())
    {
        ErrorString("A valid Cubemap texture or render texture must be provided");
        return false;
    }
    RenderTexture& texture = static_cast<RenderTexture&>(*target);
    if (texture.GetDimension() != kTexDimCUBE)
    {
        ErrorString("Render texture must be a cubemap");
        return false;
    }
    out.renderTexture = &texture;
    out.size = texture.GetWidth();
    out.format = texture.GetColorFormat();
    out.antiAliasing = texture.GetAntiAliasing();
    return true;
}

// Each entry of the last column is minus the dot product of a rotation row and the position, which
// brings the camera to the origin. Face 4 at position (2, 3, 5) gets (-2, 3, 5) there; its second
// row then maps the position to -3 + 3 = 0.
Matrix4x4f FaceViewMatrix(int face, const Vector3f& position)
{
    Matrix4x4f view;
    view.SetIdentity();
    for (int row = 0; row < 3; ++row)
    {
        const float* r = kFaceRows[face][row];
        for (int column = 0; column < 3; ++column)
            view.Get(row, column) = r[column];
        view.Get(row, 3) = -(r[0] * position.x + r[1] * position.y + r[2] * position.z);
    }
    return view;
}

// Renders one face, relying on the caller to have set the view matrix and target on the camera.
// With a pipeline function the whole face goes through it and no cull results are made here;
// otherwise the camera is culled and rendered by the built-in path.
void RenderFace(Camera& camera, CameraPipelineRenderFunction pipelineRender, void* pipelineData)
{
    const uint32_t flags = kCameraRenderSetupViewport | kCameraRenderStandalone;
    // While a scriptable pipeline is active it renders the faces (a reflection probe's capture,
    // a script's cubemap render), through its own render function when the caller gives none.
    if (pipelineRender == nullptr && IsScriptableRenderPipelineActive())
        pipelineRender = &RenderCamerasWithActivePipeline;
    if (pipelineRender != nullptr)
    {
        UpdateCameraVelocity(camera);
        GuardedCustomRenderWithPipeline(camera, GetDefaultPassContext(), flags, pipelineRender, pipelineData);
        return;
    }
    CullResults* results = CreateCullResults();
    StandaloneCullCamera(camera, nullptr, "", *results);
    UpdateCameraVelocity(camera);
    // Asked after culling, so a camera that is no longer valid by then, or results that were not
    // culled, render nothing.
    if (IsCameraValidToRender(camera) && results->isCulled)
    {
        if (camera.GetIsRendering())
            WarnCameraRenderingAlready(camera);
        else
            RenderCamera(camera, *results, GetDefaultPassContext(), flags, GetDefaultRenderLoopCallback());
    }
    // Reached whether or not the face was rendered, since the cull results created above belong to
    // this function and must be destroyed.
    ClearPerCameraRendererScene(camera);
    DestroyCullResults(results);
}

void CopyFaceIntoTarget(const CubemapTarget& target, RenderTexture& rendered, int face, int32_t renderSize)
{
    static const float kUnitScale[2] = {1.0f, 1.0f};
    static const float kNoOffset[2] = {0.0f, 0.0f};
    if (target.renderTexture != nullptr)
    {
        // Unit scale and no offset spread the whole source over the face, so an enlarged render is
        // scaled by this same blit and needs no buffer in between.
        if (Material* copy = GetBlitMaterial(kBlitMaterialCopy))
            BlitTextureWithMaterial(GetDefaultPassContext(), &rendered, target.renderTexture, 0, *copy, -1,
                                    kBlitSetRenderTarget | kBlitSetMainTexture, face, kUnitScale, kNoOffset);
        return;
    }
    RenderTexture* source = &rendered;
    RenderTexture* reduced = nullptr;
    // The read below takes target.size pixels a side without scaling. With faces of 128 and a size
    // factor of 2 the render is 256 wide and first goes through a 128 wide buffer; equal sizes are
    // read directly.
    if (renderSize != target.size)
    {
        reduced = GetTempRenderTexturePool()->GetTempBuffer(target.size, target.size, kDepthFormatNone, target.format, 0, 0, 1, 0);
        if (reduced == nullptr)
        {
            ErrorString(kTemporaryError);
            return;
        }
        BlitTexture(GetDefaultPassContext(), &rendered, reduced, 0, kUnitScale, kNoOffset, false);
        source = reduced;
    }
    // ReadPixels is given no source, so the texture to read has to be made the active one first.
    RenderTexture::SetActive(source);
    target.cubemap->ReadPixels(face, 0, 0, target.size, target.size, 0, 0, false, false);
    if (reduced != nullptr)
        GetTempRenderTexturePool()->ReleaseTempBuffer(reduced);
}

// The camera settings a cubemap render overrides.
struct CubemapCameraOverride
{
    CameraProjectionState projection;
    RenderTexture* targetTexture;
};

void BeginCameraOverride(Camera& camera, RenderTexture& temporary, CubemapCameraOverride& saved)
{
    camera.GetProjectionState(saved.projection);
    saved.targetTexture = camera.GetTargetTexture();
    camera.SetTargetTexture(&temporary);
    camera.ClearSavedFieldOfView();
    // Works on a copy: saved.projection stays as it was read for EndCameraOverride, and fields not
    // set here keep the camera's values.
    CameraProjectionState faces = saved.projection;
    // Half of 90 degrees is 45, whose tangent is 1, so a square view covers exactly one cube face
    // and neighbouring faces meet without gap or overlap.
    faces.fieldOfView = 90.0f;
    faces.aspect = 1.0f;
    faces.implicitAspect = 0;
    // Faces render forward or with deferred shading; the light-buffer path has no cube form.
    const int32_t path = camera.CalculateRenderingPath();
    // Tests the calculated path, not the stored setting, and writes only when it is neither of the
    // two, so a forward or deferred camera keeps its own setting.
    if (path != kRenderingPathDeferred && path != kRenderingPathForward)
        faces.renderingPath = kRenderingPathForward;
    camera.SetProjectionState(faces);
}

// The camera still carries the last face's view matrix here; without the reset, later renders
// would go on looking along that face.
void EndCameraOverride(Camera& camera, const CubemapCameraOverride& saved)
{
    camera.SetProjectionState(saved.projection);
    camera.ResetWorldToCameraMatrix();
    camera.SetTargetTexture(saved.targetTexture);
}
}

// Gives the rotation alone, without the translation. The face indexes the table directly and must
// be 0 to 5.
void GetCubemapFaceViewRotation(int face, float rows[3][3])
{
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            rows[row][column] = kFaceRows[face][row][column];
}

// All faces share one temporary texture, so each is copied into the target before the next is
// rendered over it. The checks come before any camera setting is touched, which lets the early
// returns undo no more than the frame they began.
bool RenderCameraToCubemap(Camera& camera, Texture* target, uint32_t faceMask, CameraPipelineRenderFunction pipelineRender,
                           void* pipelineData, int32_t sizeFactor)
{
    CubemapTarget cube;
    if (!ResolveCubemapTarget(target, cube))
        return false;
    if (!GetGraphicsCaps().hasRenderToCubemap)
        return false;
    GfxDevice& device = GetGfxDevice();
    // A call from inside a running frame must leave that frame open for its owner; only a frame
    // begun here is ended here, on failure as well as at the end.
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
    {
        device.BeginFrame();
        if (!device.IsValidState())
        {
            device.EndFrame();
            return false;
        }
    }
    UpdateRenderersAndLightsForFrame();
    // A factor of 1 or less counts as 1: faces of 256 render at 512 with factor 2, and at 256 with
    // factor 0.
    const int32_t renderSize = cube.size * (sizeFactor > 1 ? sizeFactor : 1);
    RenderTexture* temporary =
        GetTempRenderTexturePool()->GetTempBuffer(renderSize, renderSize, kDepthFormat24Stencil, cube.format, 0, 0, cube.antiAliasing, 0);
    if (temporary == nullptr)
    {
        ErrorString(kTemporaryError);
        if (beganFrame)
            device.EndFrame();
        return false;
    }

    ShaderPassContext& context = GetDefaultPassContext();
    CameraRenderOldState oldState;
    CameraRenderOldState::SaveOldState(oldState, *context.properties);
    CubemapCameraOverride saved;
    BeginCameraOverride(camera, *temporary, saved);
    {
        // The inner block ends this stack scope before the frame is ended below.
        CameraStackScope stack(camera);
        // A face view is a mirror of the camera's handedness.
        const bool invertCulling = device.GetInvertCulling();
        // Negates the current value instead of setting true, so a caller already drawing with
        // inverted culling is handled too; the old value is put back after the loop.
        device.SetInvertCulling(!invertCulling);
        if (cube.renderTexture != nullptr)
            cube.renderTexture->DiscardContents();
        // Read once before the loop, so the faces share one centre even if something moves the
        // camera between them.
        const Vector3f position = camera.GetPosition();
        for (int face = 0; face < 6; ++face)
        {
            // Bit n selects face n: a mask of 5 renders faces 0 and 2. Higher bits are ignored,
            // and a mask of 0 renders nothing yet still returns true.
            if ((faceMask & (1u << face)) == 0)
                continue;
            // Set again for each face, because rendering can move the camera to another current
            // target, as the opaque image effects do.
            camera.SetCurrentTargetTexture(temporary);
            camera.SetWorldToCameraMatrix(FaceViewMatrix(face, position));
            RenderFace(camera, pipelineRender, pipelineData);
            CopyFaceIntoTarget(cube, *temporary, face, renderSize);
        }
        // The camera gets its own target back before the temporary texture returns to the pool, so
        // it does not keep a texture that others may be given.
        EndCameraOverride(camera, saved);
        RestoreCameraRenderOldState(oldState, context);
        device.SetInvertCulling(invertCulling);
        GetTempRenderTexturePool()->ReleaseTempBuffer(temporary);
        // One Apply after the loop serves all the faces read back. A render texture was drawn into
        // directly and needs none.
        if (cube.cubemap != nullptr)
        {
            cube.cubemap->SetColorSpaceNoApply(1);
            cube.cubemap->Apply(false, false);
        }
    }
    if (beganFrame)
        device.EndFrame();
    return true;
}
