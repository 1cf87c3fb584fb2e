#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/DynamicLibrary.h"
#include "Runtime/Core/Strings/StringCompare.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingRuntimeSetup.h"

ScriptingRuntimeFunctions g_ScriptingRuntime;

namespace
{
int32_t s_ScriptingRuntimeVersion = kScriptingRuntimeVersionLegacy;
ScriptingBootConfigReader s_BootConfigReader = nullptr;
void* s_RuntimeLibrary = nullptr;

struct RuntimeEntry
{
    const char* name;
    void** slot;
};

// One row per export, in lookup order, pointing into the table.
const RuntimeEntry kRuntimeEntries[] = {
#define TOVAN_RUNTIME_ENTRY_ROW(returnType, name, parameters) { #name, reinterpret_cast<void**>(&g_ScriptingRuntime.name) },
    TOVAN_SCRIPTING_RUNTIME_FUNCTIONS(TOVAN_RUNTIME_ENTRY_ROW)
#undef TOVAN_RUNTIME_ENTRY_ROW
};
}

size_t GetScriptingRuntimeFunctionCount()
{
    return sizeof(kRuntimeEntries) / sizeof(kRuntimeEntries[0]);
}

void SetScriptingRuntimeVersion(int32_t version)
{
    s_ScriptingRuntimeVersion = version;
}

int32_t GetScriptingRuntimeVersion()
{
    return s_ScriptingRuntimeVersion;
}

void SetScriptingBootConfigReader(ScriptingBootConfigReader reader)
{
    s_BootConfigReader = reader;
}

void ScriptingRuntimeVersionFromBootConfig()
{
    const char* value = s_BootConfigReader != nullptr ? s_BootConfigReader("scripting-runtime-version") : nullptr;
    if (value == nullptr)
        return;
    if (StrICmp(value, "legacy") == 0)
        SetScriptingRuntimeVersion(kScriptingRuntimeVersionLegacy);
    else if (StrICmp(value, "latest") == 0)
        SetScriptingRuntimeVersion(kScriptingRuntimeVersionLatest);
    else
        PrintConsole("Invalid argument '%s' specified for boot config option 'scripting-runtime-version'\n", value);
}

bool ResolveScriptingRuntimeSymbols(const core::string& libraryPath)
{
    // Global: the class library's native libraries (number formatting, files, sockets) call back
    // into the runtime by name and find it only in the global scope.
    s_RuntimeLibrary = LoadDynamicLibrary(libraryPath.c_str(), true);
    if (s_RuntimeLibrary == nullptr)
    {
        PrintConsole("Unable to load mono library from %s\n", libraryPath.c_str());
        return false;
    }

    // Every export is attempted so that one start lists every missing name.
    bool allFound = true;
    for (const RuntimeEntry& entry : kRuntimeEntries)
    {
        *entry.slot = LoadDynamicLibrarySymbol(s_RuntimeLibrary, entry.name);
        if (*entry.slot == nullptr)
        {
            PrintConsole("mono: function %s not found\n", entry.name);
            allFound = false;
        }
    }
    if (allFound)
        return true;

    PrintConsole("mono: function lookup failed\n");
    UnloadDynamicLibrary(s_RuntimeLibrary);
    s_RuntimeLibrary = nullptr;
    return false;
}

bool LoadScriptingRuntime(const dynamic_array<core::string>& assemblyDirectories, const core::string& configDirectory,
    const core::string& libraryPath, int argc, const char** argv, ScriptingRuntimeLoadCheck check)
{
    if (!ResolveScriptingRuntimeSymbols(libraryPath))
        return false;
    if (check != nullptr && !check())
        return false;
    if (!InitializeScriptingRuntime(assemblyDirectories, configDirectory, argc, argv))
    {
        PrintConsole("mono: initialization failed\n");
        return false;
    }
    return true;
}

void UnloadScriptingRuntime()
{
    for (const RuntimeEntry& entry : kRuntimeEntries)
        *entry.slot = nullptr;
    if (s_RuntimeLibrary != nullptr)
    {
        UnloadDynamicLibrary(s_RuntimeLibrary);
        s_RuntimeLibrary = nullptr;
    }
}
