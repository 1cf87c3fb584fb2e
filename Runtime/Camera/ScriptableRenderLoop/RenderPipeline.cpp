/*
 * Passes a list of cameras to the pipeline asset named by the graphics settings, and asks that
 * asset for default materials. No pointer to the asset is kept: the functions that need it resolve
 * its instance id again, so a changed setting takes effect on the next call. A render call builds
 * its context on the stack, lends it to the native function or the managed loop, and lets it go on
 * return. The material path calls a getter by name on the asset's script object.
 */
#include "Runtime/Camera/ScriptableRenderLoop/RenderPipeline.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/PerCameraRendererScenes.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/ShaderRuntime/Material.h"

namespace
{
NativeRenderPipelineFunction s_NativeRenderPipeline = nullptr;

// Indexed by RenderPipelineDefaultMaterial, so the order must follow the enum: kind 4 picks
// GetDefaultUIMaterial. A kind added to the enum without a name here would leave a null entry at
// the end.
const char* const kDefaultMaterialGetters[kPipelineDefaultMaterialCount] = {
    "GetDefaultMaterial",        "GetDefaultParticleMaterial", "GetDefaultLineMaterial",           "GetDefaultTerrainMaterial",
    "GetDefaultUIMaterial",      "GetDefaultUIOverdrawMaterial", "GetDefaultUIETC1SupportedMaterial", "GetDefault2DMaterial",
};

InstanceID PipelineAssetID()
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings != nullptr ? settings->GetCustomRenderPipeline() : kInstanceIDNone;
}

ScriptingArrayPtr CreateManagedCameraArray(Camera* const* cameras, uint32_t count)
{
    ScriptingClassPtr cameraClass = GetCoreScriptingClasses().Class(kCoreCamera);
    dynamic_array<ScriptingObjectPtr> wrappers(kMemTempAlloc);
    // The slots start without a value; the loop below writes each one before the array is built
    // from them.
    wrappers.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
        wrappers[i] = GetScriptingWrapper(cameras[i]);
    return CreateScriptingObjectArray(wrappers.data(), int32_t(count), cameraClass);
}
}

void SetNativeRenderPipelineForTests(NativeRenderPipelineFunction render)
{
    s_NativeRenderPipeline = render;
}

bool IsScriptableRenderPipelineActive()
{
    const bool runtime = GetMonoManagerPtr() != nullptr || s_NativeRenderPipeline != nullptr;
    return runtime && DereferenceInstanceID(PipelineAssetID()) != nullptr;
}

void RenderCamerasWithPipeline(Camera* const* cameras, uint32_t count, void* cullCallback, void* cullCallbackData)
{
    // Lives on the stack, so its destructor runs after the scenes are cleared at the end of this
    // function.
    ScriptableRenderContext context;
    context.SetCullCallback(cullCallback, cullCallbackData);
    // The native function wins when a script runtime is present too. With neither, no camera is
    // rendered, but the scenes below are still cleared.
    if (s_NativeRenderPipeline != nullptr)
        s_NativeRenderPipeline(cameras, count, context);
    else if (GetMonoManagerPtr() != nullptr)
    {
        Object* asset = DereferenceInstanceID(PipelineAssetID());
        ScriptingObjectPtr managedAsset = asset != nullptr ? GetScriptingWrapper(asset) : nullptr;
        ScriptingArrayPtr managedCameras = CreateManagedCameraArray(cameras, count);
        // Scripts get the context's handle, never its address.
        (void)CoreDoRenderLoop::Invoke(managedAsset, managedCameras, reinterpret_cast<void*>(uintptr_t(context.GetScriptHandle())));
    }
    if (PerCameraRendererScenes* scenes = GetPerCameraRendererScenes())
        scenes->ClearAllScenes();
}

Object* CallRenderPipelineMaterialGetter(const char* methodName)
{
    Object* asset = DereferenceInstanceID(PipelineAssetID());
    // The type test must stay ahead of the static_cast below, which checks nothing itself.
    if (asset == nullptr || GetMonoManagerPtr() == nullptr || !asset->Is<MonoBehaviour>())
        return nullptr;
    MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(*asset);
    ScriptingClassPtr klass = behaviour.GetClass();
    ScriptingMethodPtr method = klass != nullptr ? FindScriptingMethodByName(klass, methodName, 0) : nullptr;
    ScriptingObjectPtr instance = behaviour.GetInstance();
    if (method == nullptr || instance == nullptr)
        return nullptr;
    ScriptingInvocation invocation = ScriptingInvocation::ConstructForObject(instance, method);
    invocation.logExceptions = true;
    // A managed exception is logged by the call and answers null.
    ScriptingObjectPtr result = invocation.Invoke();
    return result != nullptr ? GetEngineObjectFromScriptingObject(result) : nullptr;
}

Material* GetPipelineDefaultMaterial(int32_t kind)
{
    // Keeps the table index in range; the count itself, 8, is refused as well.
    if (kind < 0 || kind >= kPipelineDefaultMaterialCount)
        return nullptr;
    Object* object = CallRenderPipelineMaterialGetter(kDefaultMaterialGetters[kind]);
    // The getter is script code and may return another type of engine object, so the type is
    // tested before the cast.
    return object != nullptr && object->Is<Material>() ? static_cast<Material*>(object) : nullptr;
}

void CleanupRenderPipeline()
{
    if (GetMonoManagerPtr() != nullptr)
        (void)CoreCleanupRenderPipeline::Invoke();
}
