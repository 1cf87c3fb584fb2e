// Script calls of Graphics that ask for a mesh to be drawn by the cameras this frame, draw one at
// once with the pass of the last Material.SetPass, or draw a texture at once in GUI pixels.
#include "Runtime/Camera/CameraBindingBlocks.h"
#include "Runtime/Camera/CameraRender/ScriptMeshDraws.h"
#include "Runtime/Camera/CameraRender/ScriptTextureDraws.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/RenderManagerCameras.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Mono/Bindings/BindingReceivers.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptObjectServices.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/ShaderRuntime/Material.h"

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
    const Camera* nativeCamera = ObjectAs<Camera>(GetEngineObjectFromScriptingObject(camera));
    ShaderPropertySheet* block = properties != nullptr ? static_cast<ShaderPropertySheet*>(GetWrapperNativePtr(properties)) : nullptr;
    (void)SubmitScriptMeshDraw(*arguments, block, GetInstanceIDFromScriptingObject(material), *nativeMesh, nativeCamera);
}

// The mesh is required: a missing one, or an object of another class, raises before anything is
// drawn.
Mesh* ResolveImmediateMesh(ScriptingObjectPtr mesh)
{
    Object* object = mesh != nullptr ? GetEngineObjectFromScriptingObject(mesh) : nullptr;
    if (object == nullptr || !object->Is<Mesh>())
        RaiseNullException();
    return static_cast<Mesh*>(object);
}

void Graphics_Internal_DrawMeshNow1(ScriptingObjectPtr mesh, int32_t subMesh, const Vector3f* position, const Quaternionf* rotation)
{
    Mesh* nativeMesh = ResolveImmediateMesh(mesh);
    RaiseNullReferenceIfNull(position);
    RaiseNullReferenceIfNull(rotation);
    Matrix4x4f matrix;
    matrix.SetTR(*position, *rotation);
    (void)DrawScriptMeshNow(*nativeMesh, subMesh, matrix, 0, RenderManagerGetCurrentCamera());
}

void Graphics_Internal_DrawMeshNow2(ScriptingObjectPtr mesh, int32_t subMesh, const Matrix4x4f* matrix)
{
    Mesh* nativeMesh = ResolveImmediateMesh(mesh);
    RaiseNullReferenceIfNull(matrix);
    (void)DrawScriptMeshNow(*nativeMesh, subMesh, *matrix, 1, RenderManagerGetCurrentCamera());
}

// Texture and material may be null: the draw reports a missing texture and falls back on its
// default material.
void Graphics_Internal_DrawTexture(const ScriptDrawTextureArguments* arguments)
{
    RaiseNullReferenceIfNull(arguments);
    // Null, destroyed and other-class objects all become null.
    DrawScriptTexture(*arguments, ObjectAs<Texture>(GetEngineObjectFromScriptingObject(arguments->texture)),
                      ObjectAs<Material>(GetEngineObjectFromScriptingObject(arguments->material)));
}

const InternalCallEntry kGraphicsDrawCalls[] = {
    {"TovanEngine.Graphics::INTERNAL_CALL_Internal_DrawMeshNow1", reinterpret_cast<const void*>(Graphics_Internal_DrawMeshNow1)},
    {"TovanEngine.Graphics::INTERNAL_CALL_Internal_DrawMeshNow2", reinterpret_cast<const void*>(Graphics_Internal_DrawMeshNow2)},
    {"TovanEngine.Graphics::Internal_DrawMeshMatrix", reinterpret_cast<const void*>(Graphics_Internal_DrawMeshMatrix)},
    {"TovanEngine.Graphics::Internal_DrawTexture", reinterpret_cast<const void*>(Graphics_Internal_DrawTexture)},
    {nullptr, nullptr},
};
}

void RegisterGraphicsDrawBindings()
{
    RegisterInternalCallBlock(kGraphicsDrawCalls);
}
