// Script calls of Graphics, GL and RenderBufferHelper that reach the calling thread's device
// directly: the active buffers and tier, the back buffer and random-write targets, procedural
// draws, the viewport, skybox clears, device projections and a render buffer's actions. Render
// buffers that scripts keep are resolved through their render texture before they are touched.
#include "Runtime/Camera/CameraBindingBlocks.h"
#include "Runtime/Camera/CameraRender/CameraRenderRoad.h"
#include "Runtime/Camera/CameraRender/RandomWriteTargetIndex.h"
#include "Runtime/Camera/CameraRender/ScriptRenderTargets.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Environment/SkyboxDrawing.h"
#include "Runtime/Camera/MeshRendering/ImmediateDraws.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/ImmediateMode.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/RenderTextureHooks.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ScriptingListFilling.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
int32_t Graphics_Internal_GetMaxDrawMeshInstanceCount() { return kMaxDrawMeshInstanceCount; }
int32_t Graphics_get_activeTier() { return GetGraphicsCaps().activeTier; }
// The setter goes to the device while the getter above reads the graphics caps, so a new tier
// shows in the getter only once the caps' activeTier has changed.
void Graphics_set_activeTier(int32_t tier) { GetGfxDevice().SetActiveTier(tier); }
void Graphics_ClearRandomWriteTargets() { GetGfxDevice().ClearRandomWriteTargets(); }
void Graphics_DrawProcedural(int32_t topology, int32_t vertexCount, int32_t instanceCount) { DrawProcedural(topology, vertexCount, instanceCount); }
void Graphics_Internal_SetNullRT() { (void)RenderTexture::SetActive(nullptr, 0, -1, 0, 0); }

// Instance ID of the render texture active in slot 0, or 0 when none is active. Both buffer
// getters below use it, so the colour and depth handles they return name the same texture.
int32_t ActiveInstanceID()
{
    RenderTexture* active = RenderTexture::GetActive(0);
    return active != nullptr ? active->GetInstanceID() : 0;
}

// Pairs the device's surface with the ID of its render texture. A script may keep the struct
// longer than the texture lives, and the ID is what lets a later use go through the texture again.
void Graphics_GetActiveColorBuffer(ScriptRenderBuffer* out)
{
    RaiseNullReferenceIfNull(out);
    *out = ScriptRenderBuffer{ActiveInstanceID(), GetGfxDevice().GetActiveRenderColorSurface(0)};
}

// Carries the same texture ID as the colour getter; only the surface differs.
void Graphics_GetActiveDepthBuffer(ScriptRenderBuffer* out)
{
    RaiseNullReferenceIfNull(out);
    *out = ScriptRenderBuffer{ActiveInstanceID(), GetGfxDevice().GetActiveRenderDepthSurface()};
}

void Graphics_Internal_SetRandomWriteTargetRT(int32_t index, ScriptingObjectPtr texture)
{
    // The index is checked before the texture is looked at, so with both wrong the index error is
    // the one raised.
    RaiseUnlessRandomWriteIndex(index);
    RenderTexture* native = EngineObjectAs<RenderTexture>(texture);
    // Null skips the flag test on purpose: it is a valid argument and reaches the device as a
    // default TextureID. Only a real render texture created without random write raises.
    if (native != nullptr && (native->GetFlags() & kRTFlagRandomWrite) == 0)
        RaiseArgumentException("uav RenderTexture must have random write enabled");
    GetGfxDevice().SetRandomWriteTargetTexture(index, native != nullptr ? native->GetTextureID() : TextureID());
}

// ---- GL ------------------------------------------------------------------------------------------

void GL_INTERNAL_CALL_Viewport(const Rectf* rect)
{
    RaiseNullReferenceIfNull(rect);
    // The script's rectangle is in floats and the device takes whole pixels, so the conversion has
    // to come first.
    GetGfxDevice().SetViewport(RectToPixelRect(*rect));
}

// Depth (and stencil) first when asked, then the camera's skybox over the bound target; without a
// camera or a skybox only the depth clear happens.
void GL_ClearWithSkybox(uint8_t clearDepth, ScriptingObjectPtr cameraObject)
{
    if (clearDepth != 0)
    {
        // Only fills the colour argument; this clear is there for depth and stencil.
        const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        ClearRenderTarget(6u, black, 0, 1.0f);
    }
    // Resolved only after the clear, so that a missing camera ends the call with the depth clear
    // already done.
    Camera* camera = EngineObjectAs<Camera>(cameraObject);
    if (camera == nullptr)
        return;
    if (Material* skybox = GetCameraClearSkyboxMaterial(*camera))
        DrawSkybox(skybox, *camera);
}

// Turns a script's projection into the one the current device expects. The result is always
// written once both pointers have passed their checks.
void GL_INTERNAL_CALL_GetGPUProjectionMatrix(const Matrix4x4f* projection, uint8_t renderIntoTexture, Matrix4x4f* out)
{
    RaiseNullReferenceIfNull(projection);
    RaiseNullReferenceIfNull(out);
    // The device changes the matrix in place, so it works on a copy: the caller's projection stays
    // as it was, even if the device has nothing to change.
    Matrix4x4f result = *projection;
    // Rendering into a texture matters only without OpenGL clip depth. With renderIntoTexture 1
    // the last argument is true when openGLClip is false, and false when openGLClip is true.
    const bool openGLClip = GetGraphicsCaps().usesOpenGLClipDepth;
    // There may be no real device; the projection is then returned unchanged.
    if (GfxDevice* device = GetRealGfxDeviceUnchecked())
        device->CalculateDeviceProjectionMatrix(result, openGLClip, !openGLClip && renderIntoTexture != 0);
    *out = result;
}

// ---- RenderBufferHelper --------------------------------------------------------------------------

// An empty buffer, or one whose render texture was released or destroyed, resolves to no surface:
// its actions read 0 and writes go nowhere.
RenderSurfaceBase* SurfaceOf(const ScriptRenderBuffer* buffer)
{
    // Each helper call resolves the buffer afresh instead of using the surface pointer kept in the
    // script's struct, which may be stale. A null buffer pointer counts as an empty buffer.
    return buffer != nullptr ? ResolveRenderBuffer(*buffer, GetGfxDevice()).surface : nullptr;
}

int32_t RenderBufferHelper_GetLoadAction(const ScriptRenderBuffer* buffer)
{
    const RenderSurfaceBase* surface = SurfaceOf(buffer);
    return surface != nullptr ? surface->loadAction : 0;
}

void RenderBufferHelper_SetLoadAction(const ScriptRenderBuffer* buffer, int32_t action)
{
    // The action goes into the surface, not into the script's struct, which is why the buffer can
    // be const. Other handles that resolve to the same surface see the change. It is kept in one
    // byte, so values have to lie within 0 to 255.
    if (RenderSurfaceBase* surface = SurfaceOf(buffer))
        surface->loadAction = uint8_t(action);
}

int32_t RenderBufferHelper_GetStoreAction(const ScriptRenderBuffer* buffer)
{
    const RenderSurfaceBase* surface = SurfaceOf(buffer);
    return surface != nullptr ? surface->storeAction : 0;
}

void RenderBufferHelper_SetStoreAction(const ScriptRenderBuffer* buffer, int32_t action)
{
    // Stored in the surface as one byte, under the same rules as the load action.
    if (RenderSurfaceBase* surface = SurfaceOf(buffer))
        surface->storeAction = uint8_t(action);
}

void RenderBufferHelper_INTERNAL_CALL_GetNativeRenderBufferPtr(const ScriptRenderBuffer* buffer, void** out)
{
    RaiseNullReferenceIfNull(out);
    // A buffer without a surface writes null to the script rather than leaving the out value
    // untouched.
    RenderSurfaceBase* surface = SurfaceOf(buffer);
    *out = surface != nullptr ? GetGfxDevice().GetNativeRenderBufferPointer(surface) : nullptr;
}

// The name is pasted into both the script name and the function name, so the two must agree:
// GL_CALL(ClearWithSkybox) registers GL_ClearWithSkybox as "TovanEngine.GL::ClearWithSkybox".
// Renaming a function here therefore also renames its script entry.
#define GRAPHICS_CALL(name) {"TovanEngine.Graphics::" #name, reinterpret_cast<const void*>(Graphics_##name)}
#define GL_CALL(name) {"TovanEngine.GL::" #name, reinterpret_cast<const void*>(GL_##name)}
#define HELPER_CALL(name) {"TovanEngine.Rendering.RenderBufferHelper::" #name, reinterpret_cast<const void*>(RenderBufferHelper_##name)}
// ExtractArrayFromList is written out because its function lacks the Graphics_ prefix the macro
// adds. The null pair has to stay last.
const InternalCallEntry kGraphicsDeviceCalls[] = {
    GRAPHICS_CALL(Internal_GetMaxDrawMeshInstanceCount),
    {"TovanEngine.Graphics::ExtractArrayFromList", reinterpret_cast<const void*>(ExtractArrayFromScriptingList)},
    GRAPHICS_CALL(get_activeTier),
    GRAPHICS_CALL(set_activeTier),
    GRAPHICS_CALL(ClearRandomWriteTargets),
    GRAPHICS_CALL(DrawProcedural),
    GRAPHICS_CALL(Internal_SetNullRT),
    GRAPHICS_CALL(GetActiveColorBuffer),
    GRAPHICS_CALL(GetActiveDepthBuffer),
    GRAPHICS_CALL(Internal_SetRandomWriteTargetRT),
    GL_CALL(INTERNAL_CALL_Viewport),
    GL_CALL(ClearWithSkybox),
    GL_CALL(INTERNAL_CALL_GetGPUProjectionMatrix),
    HELPER_CALL(GetLoadAction),
    HELPER_CALL(SetLoadAction),
    HELPER_CALL(GetStoreAction),
    HELPER_CALL(SetStoreAction),
    HELPER_CALL(INTERNAL_CALL_GetNativeRenderBufferPtr),
    {nullptr, nullptr},
};
#undef HELPER_CALL
#undef GL_CALL
#undef GRAPHICS_CALL
}

void RegisterGraphicsDeviceBindings()
{
    RegisterInternalCallBlock(kGraphicsDeviceCalls);
}
