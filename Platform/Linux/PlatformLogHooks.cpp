/*
 * Registers platform functions with the log, which calls them later through the stored hooks.
 * Small adapters bridge differing signatures, turning a C string into a core::string and a
 * returned trace into an out parameter.
 */
#include "Platform/Linux/PlatformLogHooks.h"
#include "Platform/Linux/NativeStackTrace.h"
#include "Platform/Linux/PlayerPrefs.h"
#include "Platform/Linux/ProcessServices.h"
#include "Runtime/Core/Logging/LogHooks.h"

namespace
{
bool OpenLogWithDefaultProgram(const char* path)
{
    return OpenWithDefaultProgram(core::string(path));
}

void NativeStackTraceForLog(core::string& out, int framesToSkip)
{
    out = GetNativeStackTrace(framesToSkip);
}
} // namespace

void InstallPlatformLogHooks()
{
    SetNativeStackTraceFunction(&NativeStackTraceForLog);
    SetOpenWithDesktopFunction(&OpenLogWithDefaultProgram);
    SetPlayerLogFolderFunction(&GetPrefsFolder);
}
