#pragma once
// Naming frames of code the scripting runtime compiled, for the platform's stack traces. The
// platform layer sits above the bridge: start-up hands over the platform's installer, which the
// runtime's start calls with the bridge's functions and its clean-up with nulls.
#include "Runtime/Core/Containers/String.h"

struct ManagedFrameInfo;
typedef bool (*ScriptingFrameNameFunction)(void* address, core::string& out);
typedef bool (*ScriptingFrameInfoFunction)(void* address, ManagedFrameInfo& out);
typedef void (*ManagedFrameFunctionsInstaller)(ScriptingFrameNameFunction name, ScriptingFrameInfoFunction info);

void SetManagedFrameFunctionsInstaller(ManagedFrameFunctionsInstaller installer);
void InstallScriptingManagedFrameFunctions();
void RemoveScriptingManagedFrameFunctions();

// The runtime's description of the method that contains the address; false outside its code.
bool GetScriptingManagedFrameName(void* address, core::string& out);
