// Script entries of the render manager and of culling parameters: the current camera, the listed
// cameras, and a camera's culling parameters. The receivers are resolved before anything is
// allocated, since raising unwinds past native frames.
#include "Runtime/Camera/CameraBindingBlocks.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
// Both lists, on-screen first; ids that no longer resolve are skipped.
void CollectListedCameras(dynamic_array<Camera*>& out)
{
    RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr)
        return;
    for (const dynamic_array<InstanceID>* list : {&manager->GetOnscreenCameras(), &manager->GetOffscreenCameras()})
    {
        for (InstanceID id : *list)
        {
            if (Camera* camera = DerefCameraPPtr(id))
                out.push_back(camera);
        }
    }
}

ScriptingObjectPtr Camera_get_current()
{
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? DerefCameraPPtr(manager->GetCurrentCameraID()) : nullptr;
    return camera != nullptr ? GetScriptingWrapper(camera) : nullptr;
}

int32_t Camera_get_allCamerasCount()
{
    dynamic_array<Camera*> cameras(kMemTempAlloc);
    CollectListedCameras(cameras);
    return int32_t(cameras.size());
}

ScriptingArrayPtr Camera_get_allCameras()
{
    dynamic_array<Camera*> cameras(kMemTempAlloc);
    CollectListedCameras(cameras);
    dynamic_array<ScriptingObjectPtr> wrappers(kMemTempAlloc);
    for (Camera* camera : cameras)
        wrappers.push_back(GetScriptingWrapper(camera));
    return CreateScriptingObjectArray(wrappers.data(), int32_t(wrappers.size()), GetScriptingClassForType(Camera::GetTypeStatic()));
}

// Fills the script's array from its start, leaving elements past the cameras as they were;
// answers how many were written. An array too short for every camera is refused whole.
int32_t Camera_GetAllCameras(ScriptingArrayPtr array)
{
    if (array == nullptr)
        RaiseNullReferenceException("(null)");
    const int32_t length = GetScriptingArrayLength(array);
    if (length < Camera_get_allCamerasCount())
        RaiseArgumentException("Passed in array to fill with cameras is to small to hold the number of cameras. Use Camera.allCamerasCount to get the needed size.");
    dynamic_array<Camera*> cameras(kMemTempAlloc);
    CollectListedCameras(cameras);
    const int32_t count = int32_t(cameras.size());
    for (int32_t i = 0; i < count; ++i)
        SetScriptingArrayObjectElement(array, i, GetScriptingWrapper(cameras[size_t(i)]));
    return count;
}

uint8_t CullResults_GetCullingParameters_Internal(ScriptingObjectPtr cameraObject, ScriptableCullingParameters* out)
{
    Object* object = GetEngineObjectFromScriptingObject(cameraObject);
    if (object == nullptr || !object->Is<Camera>() || out == nullptr)
        RaiseNullException();
    return GetCullingParameters(static_cast<Camera&>(*object), *out) ? 1 : 0;
}

const InternalCallEntry kCameraRenderingCalls[] = {
    {"TovanEngine.Camera::get_current", reinterpret_cast<const void*>(Camera_get_current)},
    {"TovanEngine.Camera::get_allCamerasCount", reinterpret_cast<const void*>(Camera_get_allCamerasCount)},
    {"TovanEngine.Camera::get_allCameras", reinterpret_cast<const void*>(Camera_get_allCameras)},
    {"TovanEngine.Camera::GetAllCameras", reinterpret_cast<const void*>(Camera_GetAllCameras)},
    {"TovanEngine.Experimental.Rendering.CullResults::GetCullingParameters_Internal",
     reinterpret_cast<const void*>(CullResults_GetCullingParameters_Internal)},
    {nullptr, nullptr},
};

}

void RegisterCameraRenderingBindings()
{
    RegisterInternalCallBlock(kCameraRenderingCalls);
}
