// A stand-in runtime library that exports every runtime function as an empty stub; the build
// renames three of them away so that the loader meets missing exports.
#define TOVAN_STUB_EXPORT(returnType, name, parameters) extern "C" __attribute__((visibility("default"))) void name() {}
#include "Runtime/Mono/ScriptingRuntimeFunctionList.h"
TOVAN_SCRIPTING_RUNTIME_FUNCTIONS(TOVAN_STUB_EXPORT)
