/*
 * Refuses main-thread program binding with a logged error and false, while prepared values are
 * silently ignored unless a back end overrides that.
 */
#include "Runtime/GfxDevice/Interface/ThreadableGfxDevice.h"
#include "Runtime/Core/Logging/LogAssert.h"

bool ThreadableGfxDevice::SetShadersMainThread(const GpuProgramShaderPass&, const ShaderPropertySheet*, const ShaderPropertySheet*)
{
    ErrorString("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead");
    return false;
}

void ThreadableGfxDevice::SetShadersPrepared(const PassProgramValues&) {}
