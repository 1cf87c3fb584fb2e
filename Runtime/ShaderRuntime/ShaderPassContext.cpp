/*
 * Copies pass contexts and manages the single default one, which owns its property sheet from
 * creation until destruction.
 */
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
ShaderPassContext* s_DefaultPassContext = nullptr;
}

void ShaderPassContext::CopyFrom(const ShaderPassContext& other)
{
    leading = other.leading;
    keywords = other.keywords;
    // Values are copied from sheet to sheet and the pointers stay put, so two contexts never come
    // to share a sheet this way.
    if (other.properties != nullptr && properties != nullptr)
        properties->CopyFrom(*other.properties);
    passSetsStencil = other.passSetsStencil;
    graphicsJobs = other.graphicsJobs;
}

void CreateDefaultPassContext()
{
    if (s_DefaultPassContext != nullptr)
        return;
    ShaderPassContext* context = TOVAN_NEW(ShaderPassContext, kMemShader)();
    context->properties = TOVAN_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    context->passSetsStencil = true;
    // Read once, at creation; this context does not follow later changes by itself.
    context->graphicsJobs = GetGfxDeviceHooks().graphicsJobsEnabled();
    s_DefaultPassContext = context;
}

void DestroyDefaultPassContext()
{
    if (s_DefaultPassContext == nullptr)
        return;
    // The sheet goes first, as its only pointer here lies inside the context.
    s_DefaultPassContext->properties->Release();
    TOVAN_DELETE(s_DefaultPassContext, kMemShader);
    s_DefaultPassContext = nullptr;
}

ShaderPassContext* GetDefaultPassContextPtr()
{
    return s_DefaultPassContext;
}

ShaderPassContext& GetDefaultPassContext()
{
    // Callers that may run while no context exists need GetDefaultPassContextPtr instead.
    Assert(s_DefaultPassContext != nullptr);
    return *s_DefaultPassContext;
}
