#pragma once
// The registries are process-wide: the in-process tests share one set, created on first use
// by the same runtime initialisers the player runs.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"

inline void EnsureShaderRuntime()
{
    static const bool s_Started = [] {
        RegisterRuntimeInitializeAndCleanup::RunInitializers();
        CreateLogMessageOnceSet();
        return true;
    }();
    (void)s_Started;
}
