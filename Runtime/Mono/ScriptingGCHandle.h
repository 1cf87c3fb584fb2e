#pragma once
// The holder through which native records keep a managed object: the runtime's GC handle, its
// kind and, for strong handles, the object itself so that reading it needs no runtime call.
#include <cstdint>
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

enum ScriptingGCHandleKind : int32_t
{
    kGCHandleNone = 0,
    kGCHandleWeak = 1,
    kGCHandleStrong = 2,
};

struct ScriptingGCHandle
{
    static const uint64_t kNoHandle = ~uint64_t(0);

    uint64_t handle = kNoHandle;
    int32_t kind = kGCHandleNone;
    ScriptingObjectPtr object = nullptr;

    // Acquiring over a held handle does not free it: release first.
    void AcquireStrong(ScriptingObjectPtr target) { Acquire(target, kGCHandleStrong); }
    // Weak for kind 1, strong (pinned) for any other kind.
    void Acquire(ScriptingObjectPtr target, int32_t handleKind);
    void Release();
    bool HasHandle() const { return handle != kNoHandle; }
};

ScriptingObjectPtr GetGCHandleTarget(uint32_t handle);

// Gives the object model the handle release, strong handle and handle target of the runtime.
void InstallScriptingGCHandleHooks();
