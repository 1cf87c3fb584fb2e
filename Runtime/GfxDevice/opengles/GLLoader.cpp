/*
 * Keeps the two installed loader functions in process-wide pointers and calls through them, with a
 * null check on each call. Installing again replaces both.
 */
#include "Runtime/GfxDevice/opengles/GLLoader.h"

namespace
{
GLProcAddressFunction s_GetProcAddress;
GLCurrentContextFunction s_GetCurrentContext;
}

void SetGLLoader(GLProcAddressFunction getProcAddress, GLCurrentContextFunction getCurrentContext)
{
    s_GetProcAddress = getProcAddress;
    s_GetCurrentContext = getCurrentContext;
}

void* GetGLProcAddress(const char* name)
{
    return s_GetProcAddress != nullptr ? s_GetProcAddress(name) : nullptr;
}

void* GetCurrentGLContext()
{
    return s_GetCurrentContext != nullptr ? s_GetCurrentContext() : nullptr;
}

uint64_t GetCurrentContextGLES()
{
    void* context = GetCurrentGLContext();
    // The handle is the pointer's own value, widened to 64 bits.
    return context != nullptr ? uint64_t(reinterpret_cast<uintptr_t>(context)) : NoContextMarker;
}
