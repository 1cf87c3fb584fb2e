/*
 * Finds one built-in compute shader on demand, keeps it in a file static and runs skinning kernels
 * with it when the graphics device calls the installed hook. Dispatching and the getter share one
 * loader, so either may trigger the first load. The cached pointer is not owning, so a shader
 * being destroyed must be reported here before anyone asks again.
 */
#include "Runtime/ShaderRuntime/BuiltinSkinningShader.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/ComputeSkinning.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/ShaderRuntime/ComputeShader.h"

namespace
{
ComputeShader* s_Shader = nullptr;
// The resource manager reports a resource it cannot load each time it is asked; skinning asks for
// every mesh of every frame, so a missing shader is asked for once until one is loaded.
bool s_LoadFailed = false;

ComputeShader* LoadShader()
{
    if (s_Shader != nullptr || s_LoadFailed)
        return s_Shader;
    BuiltinResourceManager* manager = GetBuiltinResourceManagerPtr();
    // Returns before the failure flag is touched, so a call made too early is simply retried by
    // the next one.
    if (manager == nullptr || !manager->AreResourcesAvailable())
        return nullptr;
    Object* object = manager->GetResource(ComputeShader::GetTypeStatic(), core::string(kSkinningComputeShaderName));
    s_Shader = static_cast<ComputeShader*>(object);
    s_LoadFailed = s_Shader == nullptr;
    return s_Shader;
}
}

ComputeShader* GetBuiltinSkinningShader()
{
    return LoadShader();
}

void ForgetBuiltinSkinningShader(const ComputeShader* shader)
{
    // With nothing loaded the cached pointer is null too; without the null test a null argument
    // would match it and clear the failure flag.
    if (shader == s_Shader && shader != nullptr)
    {
        s_Shader = nullptr;
        s_LoadFailed = false;
    }
}

bool DispatchBuiltinSkinningKernel(const SkinningKernelDispatch& dispatch)
{
    ComputeShader* shader = LoadShader();
    if (shader == nullptr || dispatch.kernel < 0 || dispatch.kernel >= shader->GetKernelStateCount())
        return false;
    shader->SetValueParam(FastPropertyName(dispatch.vertexCountNameId), int32_t(sizeof(dispatch.vertexCount)), &dispatch.vertexCount);
    // A refused buffer stops before the dispatch, but the vertex count and earlier buffers stay
    // set on the shader.
    for (const SkinningKernelBuffer& buffer : dispatch.buffers)
        if (!shader->SetBufferParam(dispatch.kernel, FastPropertyName(buffer.nameId), buffer.buffer))
            return false;
    return shader->DispatchComputeShader(dispatch.kernel, int32_t(dispatch.threadGroups), 1, 1);
}

void InstallBuiltinSkinningShaderHooks()
{
    InstallHook(GetGfxDeviceHooks().dispatchSkinningKernel, &DispatchBuiltinSkinningKernel);
}
