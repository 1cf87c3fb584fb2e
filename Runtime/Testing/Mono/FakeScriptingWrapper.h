#pragma once
// A managed wrapper as the runtime lays it out (header, then the native-pointer field), for tests
// of bindings that run without a runtime.
#include "Runtime/Mono/ScriptingObjectLayout.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

struct FakeScriptingWrapper
{
    void* header[kScriptingCachedPtrOffset / sizeof(void*)] = {};
    void* native = nullptr;

    ScriptingObjectPtr Get() { return reinterpret_cast<ScriptingObjectPtr>(this); }
};
