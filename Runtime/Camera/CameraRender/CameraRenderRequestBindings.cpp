// Script entries that render a camera on request, render it into a cubemap, give it a replacement
// shader or copy another camera onto it. The receiver is resolved first, since a raise unwinds
// past native frames; null arguments are refused with an error and nothing done.
#include "Runtime/Camera/CameraBindingBlocks.h"
#include "Runtime/Camera/CameraRender/CameraStandaloneRender.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ScriptingStringArgument.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ShaderRuntime/Shader.h"

namespace
{
// Returns a reference, so the entries need no null test of their own. The raise does not come
// back, which is why the dereference after it is reached only with a camera.
Camera& RequestReceiver(ScriptingObjectPtr self)
{
    Camera* camera = EngineObjectAs<Camera>(self);
    if (camera == nullptr)
        RaiseNullException();
    return *camera;
}

void Camera_Render(ScriptingObjectPtr self)
{
    StandaloneRenderCameraDefault(RequestReceiver(self), kStandaloneRenderFlags, nullptr, "");
}

// Differs from Camera_Render only in the flags; both pass a null shader and an empty tag.
void Camera_RenderDontRestore(ScriptingObjectPtr self)
{
    StandaloneRenderCameraDefault(RequestReceiver(self), kStandaloneRenderDontRestoreFlags, nullptr, "");
}

void Camera_RenderWithShader(ScriptingObjectPtr self, ScriptingObjectPtr shader, ScriptingStringPtr tag)
{
    Camera& camera = RequestReceiver(self);
    // Built after the receiver is resolved: a raise skips destructors, so a text object made
    // earlier would not be cleaned up. It also has to live until the render returns, as only its
    // character pointer is passed on.
    ScriptingStringArgumentText text(tag);
    StandaloneRenderCameraDefault(camera, kStandaloneRenderFlags, EngineObjectAs<Shader>(shader), text.c_str());
}

uint8_t RenderToCubemapFromScript(ScriptingObjectPtr self, Texture* target, int32_t faceMask)
{
    Camera& camera = RequestReceiver(self);
    if (target == nullptr)
    {
        ErrorString("Cubemap must not be null");
        return 0;
    }
    // The cast keeps the bits of a signed script mask, so -1 becomes all ones and selects all six
    // faces. Null pipeline arguments leave the choice of pipeline to RenderFace, and a size factor
    // of 1 renders at the face's own size.
    return RenderCameraToCubemap(camera, target, uint32_t(faceMask), nullptr, nullptr, 1) ? 1 : 0;
}

uint8_t Camera_Internal_RenderToCubemapTexture(ScriptingObjectPtr self, ScriptingObjectPtr cubemap, int32_t faceMask)
{
    return RenderToCubemapFromScript(self, EngineObjectAs<Cubemap>(cubemap), faceMask);
}

uint8_t Camera_Internal_RenderToCubemapRT(ScriptingObjectPtr self, ScriptingObjectPtr texture, int32_t faceMask)
{
    return RenderToCubemapFromScript(self, EngineObjectAs<RenderTexture>(texture), faceMask);
}

void Camera_SetReplacementShader(ScriptingObjectPtr self, ScriptingObjectPtr shader, ScriptingStringPtr tag)
{
    Camera& camera = RequestReceiver(self);
    ScriptingStringArgumentText text(tag);
    // The tag is copied with its explicit size into a string, so what the camera is given does not
    // point into the argument text, which ends with this call.
    camera.SetReplacementShader(PPtr<Shader>(EngineObjectAs<Shader>(shader)), core::string(text.c_str(), text.size()));
}

void Camera_ResetReplacementShader(ScriptingObjectPtr self)
{
    RequestReceiver(self).SetReplacementShader(PPtr<Shader>(), core::string());
}

void Camera_CopyFrom(ScriptingObjectPtr self, ScriptingObjectPtr other)
{
    Camera& camera = RequestReceiver(self);
    Camera* source = EngineObjectAs<Camera>(other);
    // A null source is only logged, while a null receiver raises an exception in the script.
    if (source == nullptr)
    {
        ErrorString("Camera to copy from must not be null");
        return;
    }
    camera.CopyFrom(*source);
}

// The name must be a string literal, since it is joined to the class prefix at compile time. The
// cast to a plain pointer drops the function's type, so a signature that differs from the script
// declaration goes unnoticed by the compiler.
#define REQUEST_CALL(name, function) {"TovanEngine.Camera::" name, reinterpret_cast<const void*>(function)}
const InternalCallEntry kCameraRenderRequestCalls[] = {
    REQUEST_CALL("Render", Camera_Render),
    REQUEST_CALL("RenderWithShader", Camera_RenderWithShader),
    REQUEST_CALL("RenderDontRestore", Camera_RenderDontRestore),
    REQUEST_CALL("Internal_RenderToCubemapTexture", Camera_Internal_RenderToCubemapTexture),
    REQUEST_CALL("Internal_RenderToCubemapRT", Camera_Internal_RenderToCubemapRT),
    REQUEST_CALL("SetReplacementShader", Camera_SetReplacementShader),
    REQUEST_CALL("INTERNAL_CALL_ResetReplacementShader", Camera_ResetReplacementShader),
    REQUEST_CALL("CopyFrom", Camera_CopyFrom),
    {nullptr, nullptr},
};
#undef REQUEST_CALL
}

void RegisterCameraRenderRequestBindings()
{
    // The array is passed without a length, so its null entry must stay last and new calls go
    // above it.
    RegisterInternalCallBlock(kCameraRenderRequestCalls);
}
