#pragma once
// Guards of native buffers that scripts hand to jobs. A handle is a pointer to a version word in
// a pooled node plus the version its holder expects; releasing the buffer advances the word by 8,
// so every copy of the old handle fails its next check. Only versions are compared: no per-job
// access is tracked.
//
// Create and Release may run on any thread (the node pool is lock-free). The version words are
// read and written with relaxed atomics: a check racing with a release on another thread may see
// either value, but it never reads a torn word. Nodes are never freed while the engine runs, so a
// stale handle always points at readable memory.
#include <cstdint>

// Bits of a handle's version. The words themselves only grow in steps of 8, so their own low
// three bits stay 0.
enum AtomicSafetyVersionFlags : uint32_t
{
    kSafetyReadCheckExempt = 1u << 0,
    kSafetyWriteCheckExempt = 1u << 1,
    kSafetyDisposeForbidden = 1u << 2,
    kSafetyVersionStep = 8u,
};

// Shared with scripts by value: keep the two fields and their order.
struct AtomicSafetyHandle
{
    uint32_t* versionNode;
    uint32_t version;

    // A popped node (a new one when the pool is empty), pointing at its primary word.
    static AtomicSafetyHandle Create();
    // Advances both words of the node and pools it. An invalid handle logs "The Handle has
    // already been released." and changes nothing.
    static void Release(AtomicSafetyHandle handle);
    // Makes the handle refuse disposal (Release and the deallocation check).
    static void PrepareUndisposable(AtomicSafetyHandle& handle);
    // Re-points a valid handle at its node's secondary word; an invalid one is logged and kept.
    static void UseSecondaryVersion(AtomicSafetyHandle& handle);
    // Invalidates every handle on the secondary word. A handle on a secondary word or a null one
    // is refused with an error: the word after a secondary one is not a version.
    static void BumpSecondaryVersion(AtomicSafetyHandle handle);

    // Each raises "The Buffer has been deallocated." as an invalid-operation script exception.
    static void CheckReadAndThrowNoEarlyOut(AtomicSafetyHandle handle);
    static void CheckWriteAndThrowNoEarlyOut(AtomicSafetyHandle handle);
    static void CheckDeallocateAndThrow(AtomicSafetyHandle handle);

    // Not null and equal to the word in every bit but the two exemption bits.
    static bool IsValid(AtomicSafetyHandle handle);
};

// The scripting bridge raises the managed exception; the call may not return. Without a hook the
// message is logged as an error instead.
typedef void (*RaiseInvalidOperationFunction)(const char* message);
void SetAtomicSafetyRaiseHook(RaiseInvalidOperationFunction raise);

// The pool of 256 nodes. A runtime initialiser creates it and the matching clean-up frees every
// pooled node; both are safe to call again.
void CreateSafetyHandleNodePool();
void DestroySafetyHandleNodePool();
