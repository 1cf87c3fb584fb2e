#pragma once
// The process-wide table of runtime functions, one typed pointer per export, named after it.
// Filled all or nothing by ResolveScriptingRuntimeSymbols; null before and after. Every other
// part of the bridge calls the runtime only through it:
//   g_ScriptingRuntime.mono_domain_get()
#include "Runtime/Mono/ScriptingRuntimeFunctionList.h"

struct ScriptingRuntimeFunctions
{
#define TOVAN_DECLARE_RUNTIME_ENTRY(returnType, name, parameters) returnType (*name) parameters;
    TOVAN_SCRIPTING_RUNTIME_FUNCTIONS(TOVAN_DECLARE_RUNTIME_ENTRY)
#undef TOVAN_DECLARE_RUNTIME_ENTRY
};

extern ScriptingRuntimeFunctions g_ScriptingRuntime;

// The number of entries, 214.
size_t GetScriptingRuntimeFunctionCount();
