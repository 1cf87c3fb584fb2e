/*
 * Keeps one installer pointer and passes it the frame naming function, or nulls to take that back.
 * The installer must be set before the install call, which otherwise does nothing.
 */
#include "Runtime/Mono/ScriptingManagedFrames.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"

namespace
{
ManagedFrameFunctionsInstaller s_Installer = nullptr;
}

void SetManagedFrameFunctionsInstaller(ManagedFrameFunctionsInstaller installer)
{
    s_Installer = installer;
}

void InstallScriptingManagedFrameFunctions()
{
    if (s_Installer != nullptr)
        s_Installer(GetScriptingManagedFrameName, nullptr);
}

void RemoveScriptingManagedFrameFunctions()
{
    if (s_Installer != nullptr)
        s_Installer(nullptr, nullptr);
}

bool GetScriptingManagedFrameName(void* address, core::string& out)
{
    if (g_ScriptingRuntime.mono_pmip == nullptr)
        return false;
    char* description = g_ScriptingRuntime.mono_pmip(address);
    if (description == nullptr)
        return false;
    out = description;
    // The runtime allocated the text, so its own free releases it, once out holds a copy.
    g_ScriptingRuntime.mono_tovan_g_free(description);
    return true;
}
