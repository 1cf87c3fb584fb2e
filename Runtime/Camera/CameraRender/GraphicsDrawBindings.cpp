// Script call of Graphics that asks for a mesh to be drawn by the cameras this frame.
#include "Runtime/Camera/CameraBindingBlocks.h"
#include "Runtime/Camera/CameraRender/ScriptMeshDraws.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Mono/Bindings/BindingReceivers.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// A null mesh or material raises before any renderer is made; the block and camera may be null.
void Graphics_Internal_DrawMeshMatrix(const ScriptDrawMeshArguments* arguments, ScriptingObjectPtr properties, ScriptingObjectPtr material,
                                      ScriptingObjectPtr mesh, ScriptingObjectPtr camera)
{
    RaiseNullReferenceIfNull(arguments);
    PendingScriptingException pending;
    Mesh* nativeMesh = static_cast<Mesh*>(ResolveReceiver(mesh, pending));
    if (!pending.IsSet())
        (void)ResolveReceiver(material, pending);
    RaisePending(pending);
    Object* cameraObject = camera != nullptr ? GetEngineObjectFromScriptingObject(camera) : nullptr;
    const Camera* nativeCamera = cameraObject != nullptr && cameraObject->Is<Camera>() ? static_cast<const Camera*>(cameraObject) : nullptr;
    ShaderPropertySheet* block = properties != nullptr ? static_cast<ShaderPropertySheet*>(GetWrapperNativePtr(properties)) : nullptr;
    (void)SubmitScriptMeshDraw(*arguments, block, GetInstanceIDFromScriptingObject(material), *nativeMesh, nativeCamera);
}

const InternalCallEntry kGraphicsDrawCalls[] = {
    {"TovanEngine.Graphics::Internal_DrawMeshMatrix", reinterpret_cast<const void*>(Graphics_Internal_DrawMeshMatrix)},
    {nullptr, nullptr},
};
}

void RegisterGraphicsDrawBindings()
{
    RegisterInternalCallBlock(kGraphicsDrawCalls);
}
