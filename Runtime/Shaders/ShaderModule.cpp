#include "Runtime/Shaders/ShaderModule.h"
#include "Runtime/Core/Modules/RuntimeStatic.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
// Static initialisation order inside this file is declaration order: the name's holder registers
// first, then the module pair.
RuntimeStatic<core::string> s_GlobalRenderPipelineName(kMemShader, kRuntimeStaticCreateAtInitialization, 0);

int32_t s_GlobalMaximumLOD = kGlobalMaximumLODDefault;
bool s_GlobalMaximumLODWasReset = false;

void InitializeShaderModuleCallback(void*) { InitializeShaderModule(); }
void CleanupShaderModuleCallback(void*) { CleanupShaderModule(); }

// Order -1: the registries exist before the order-0 initialisers settle property names.
RegisterRuntimeInitializeAndCleanup s_ShaderModuleRegistration(InitializeShaderModuleCallback, CleanupShaderModuleCallback, -1);
}

void InitializeShaderModule()
{
    InitShaderKeywords();
    InitShaderTags();
}

void CleanupShaderModule()
{
    CleanupShaderKeywords();
    CleanupShaderTags();
}

core::string* GetGlobalRenderPipelineName()
{
    return s_GlobalRenderPipelineName.Get();
}

int32_t GetGlobalMaximumLOD()
{
    return s_GlobalMaximumLOD;
}

void SetGlobalMaximumLOD(int32_t lod)
{
    s_GlobalMaximumLOD = lod;
}

void ResetGlobalMaximumLODOnce()
{
    if (s_GlobalMaximumLODWasReset)
        return;
    s_GlobalMaximumLODWasReset = true;
    s_GlobalMaximumLOD = kGlobalMaximumLODDefault;
}

void AllowGlobalMaximumLODReset()
{
    s_GlobalMaximumLODWasReset = false;
}
