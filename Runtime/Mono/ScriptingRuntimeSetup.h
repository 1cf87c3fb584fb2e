#pragma once
// Starting the scripting runtime once the functions are resolved: configuration, the engine's
// callbacks into the runtime, the crash handlers and the root domain "Tovan Root Domain"; and
// the clean-up of the quit sequence.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

// assemblyDirectories holds at least one folder (the data folder's "Managed").
[[nodiscard]] bool InitializeScriptingRuntime(const dynamic_array<core::string>& assemblyDirectories, const core::string& configDirectory,
    int argc, const char** argv);
void CleanupScriptingRuntime();
bool IsScriptingRuntimeInitialized();
// Writes the runtime's settings into the environment (the thread-suspend policy, the collector's
// marker count), keeping any the environment names already. The player calls it while it has one
// thread: writing the environment is not safe against another thread reading it, as the graphics
// driver does on the window system's preload thread. The runtime's start calls it again, which then
// changes nothing.
void PrepareScriptingRuntimeEnvironment();
// The runtime's offset of a class's user data, or -1 when it must be read through the runtime.
int32_t GetScriptingClassUserDataOffset();

// The data folder's "Mono/x86_64" when that folder exists, else its "Mono".
core::string GetRuntimeNativeFolder();

// The player's native plug-in table answers which file to open for a plug-in name; until it is
// installed every name is answered unchanged.
typedef const char* (*NativePluginPathResolver)(const char* name, void** libraryOut);
void SetNativePluginPathResolver(NativePluginPathResolver resolver);

// The runtime's callbacks, reachable for tests.
const char* FindNativePluginForRuntime(const char* name);
void* RuntimeLibraryFallbackOpen(const char* name, int flags, char** error, void* userData);
void* RuntimeLibraryFallbackSymbol(void* handle, const char* name, char** error, void* userData);
void* RuntimeLibraryFallbackClose(void* handle, void* userData);
int IsPlatformAssembly(const char* assemblyPath);
bool IsPlatformAssemblyFolder(const core::string& folder);
void ConfigureRuntimeSecurity();

// The path list the runtime receives: folders separated by one NUL, two NULs after the last.
void BuildNullSeparatedAssemblyPaths(const dynamic_array<core::string>& folders, core::string& out);
