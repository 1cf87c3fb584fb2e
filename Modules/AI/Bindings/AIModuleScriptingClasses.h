#pragma once
// The managed classes and the method of the navigation assembly the native side uses, looked up on
// first use and again after every domain load (the handles belong to one domain).
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

namespace Tovan
{
struct AIModuleScriptingClasses
{
    ScriptingMethodPtr preUpdateMethod;  // NavMesh.Internal_CallOnNavMeshPreUpdate
    ScriptingClassPtr buildSourceClass;
    ScriptingClassPtr triangulationClass;
};

// Built on first use; all null without a scripting runtime or without the navigation assembly.
// An assembly whose NavMesh lacks the pre-update method logs that once per build.
AIModuleScriptingClasses& GetAIModuleScriptingClasses();
void RebuildAIModuleScriptingClasses();
void FreeAIModuleScriptingClasses();

// Compares the navigation assembly's records with the engine's sizes and the list layout the
// source lists are read through with the runtime's List`1; logs each mismatch. Runs with every
// build of the classes.
bool CheckAIModuleRecordLayouts();

// Runs the managed pre-update of the navigation frame; an exception is handed back when asked
// for, else logged. Nothing without the method.
void InvokeNavMeshPreUpdate(ScriptingExceptionPtr* exception = nullptr);
} // namespace Tovan
