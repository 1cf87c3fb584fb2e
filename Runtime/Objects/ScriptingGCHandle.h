#pragma once
// The holder through which engine objects and other native records keep a managed object: the
// runtime's GC handle (-1 when there is none), its kind and, for strong handles, the object itself
// so that reading it needs no runtime call. The runtime calls go through the scripting hooks the
// bridge installs; without them a holder takes no handle.
#include <cstdint>

enum ScriptingGCHandleKind : int32_t
{
    kGCHandleNone = 0,
    kGCHandleWeak = 1,
    kGCHandleStrong = 2,
};

struct ScriptingGCHandle
{
    static const int32_t kNoHandle = -1;

    int32_t handle = kNoHandle;
    int32_t kind = kGCHandleNone;
    void* cachedObject = nullptr;

    // Acquiring over a held handle does not free it: release first.
    void AcquireStrong(void* target) { Acquire(target, kGCHandleStrong); }
    // Weak for kind 1, strong (pinned) for any other kind.
    void Acquire(void* target, int32_t handleKind);
    void Release();
    bool HasHandle() const { return handle != kNoHandle; }
    // The managed object: the cached one of a strong handle, else the handle's target (null when
    // there is no handle or a weak target was collected).
    void* GetTarget() const;
};
