/*
 * Charges new registry entries to the object whose scope is open on the calling thread and refuses
 * those past the cap. A scope points t_Growth at that object's record, AllowShaderRegistryGrowth
 * updates its counters, and ReportShaderRegistryGrowthCapped turns counted refusals into one
 * error. The counters are plain integers, so two threads must not have the same record open at
 * once.
 */
#include "Runtime/Shaders/ShaderRegistryGrowth.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
thread_local ShaderRegistryGrowth* t_Growth = nullptr;
}

bool ShaderRegistryGrowth::WasCapped() const
{
    for (int32_t count : refused)
        if (count != 0)
            return true;
    return false;
}

ShaderRegistryGrowthScope::ShaderRegistryGrowthScope(ShaderRegistryGrowth& growth)
    : m_Outer(t_Growth)
{
    t_Growth = &growth;
}

ShaderRegistryGrowthScope::~ShaderRegistryGrowthScope()
{
    // Scopes form a stack through this pointer, so they must close in reverse order on the thread
    // that opened them.
    t_Growth = m_Outer;
}

bool AllowShaderRegistryGrowth(ShaderRegistry registry)
{
    ShaderRegistryGrowth* growth = t_Growth;
    if (growth == nullptr)
        return true;
    const int32_t which = int32_t(registry);
    // With a tag cap of 256, the 256th new tag sees 255 and passes; the 257th sees 256 and is
    // refused.
    if (growth->added[which] >= kMaxNewShaderRegistryEntries[which])
    {
        ++growth->refused[which];
        return false;
    }
    ++growth->added[which];
    return true;
}

void ReportShaderRegistryGrowthCapped(ShaderRegistryGrowth& growth, const char* objectKind, const char* objectName, const char* path, int32_t instanceId)
{
    if (growth.reported || !growth.WasCapped())
        return;
    growth.reported = true;
    const int32_t tags = int32_t(ShaderRegistry::kTags);
    const int32_t names = int32_t(ShaderRegistry::kPropertyNames);
    const int32_t keywords = int32_t(ShaderRegistry::kKeywords);
    ErrorStringObjectFormat(instanceId,
        "%s '%s' in '%s' adds more new names than one object may (at most %d tags, %d property names and %d keywords); "
        "ignored past that: %d tags, %d property names, %d keywords.",
        objectKind, objectName, path[0] != '\0' ? path : "(no file)",
        kMaxNewShaderRegistryEntries[tags], kMaxNewShaderRegistryEntries[names], kMaxNewShaderRegistryEntries[keywords],
        growth.refused[tags], growth.refused[names], growth.refused[keywords]);
}
