#pragma once
// Opening the scripting runtime library shipped in the data folder and resolving every runtime
// function the engine calls (ScriptingRuntimeFunctions.h). Start-up runs all of this on the main
// thread before any other thread touches scripting.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

enum ScriptingRuntimeVersionValue : int32_t
{
    kScriptingRuntimeVersionLegacy = 0,
    kScriptingRuntimeVersionLatest = 1,
};

// The process-wide version, legacy until set. Written once at start-up.
void SetScriptingRuntimeVersion(int32_t version);
int32_t GetScriptingRuntimeVersion();

// The boot configuration belongs to the player's start-up, which installs this reader (tests
// install their own). It answers a key's value or null when the key is absent.
typedef const char* (*ScriptingBootConfigReader)(const char* key);
void SetScriptingBootConfigReader(ScriptingBootConfigReader reader);

// Sets the version from the boot option "scripting-runtime-version" ("legacy" or "latest",
// ignoring ASCII case); any other text is reported and leaves the version as it was.
void ScriptingRuntimeVersionFromBootConfig();

// Opens the library and resolves all functions; on any missing export every missing name is
// reported, the library is closed and the answer is false.
[[nodiscard]] bool ResolveScriptingRuntimeSymbols(const core::string& libraryPath);

typedef bool (*ScriptingRuntimeLoadCheck)();
// Resolves the functions, runs the check when given, then starts the runtime and creates the
// root domain (InitializeScriptingRuntime).
[[nodiscard]] bool LoadScriptingRuntime(const dynamic_array<core::string>& assemblyDirectories, const core::string& configDirectory,
    const core::string& libraryPath, int argc, const char** argv, ScriptingRuntimeLoadCheck check);

// Clears the table and closes the library. Nothing may call the runtime afterwards.
void UnloadScriptingRuntime();
