#pragma once
// The base of every operation that completes after the call that started it and that scripts
// can watch: a shared reference count, one native completion callback with its clean-up, the
// object the callback concerns, and a strong handle on the managed wrapper whose completion
// event is raised when the operation completes.
//
// Threads: the reference count may be changed from any thread (the release that reaches zero
// destroys); everything else runs on the main thread.
#include <atomic>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Objects/Object.h"

class AsyncOperation
{
public:
    typedef void (*CompletionCallback)(Object* target, void* userData);
    typedef void (*CleanupCallback)(void* userData);

    explicit AsyncOperation(MemLabelIdentifier label);
    virtual ~AsyncOperation();

    virtual bool IsDone() const = 0;
    virtual float GetProgress() const = 0;
    virtual int32_t GetPriority() const { return 0; }
    virtual void SetPriority(int32_t) {}
    virtual bool GetAllowSceneActivation() const { return true; }
    virtual void SetAllowSceneActivation(bool) {}

    void Retain() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    // The holder that drops the last reference destroys the operation and frees it under the
    // label it was made with.
    void Release();
    // Drops one reference without destroying: true when it was the last one, and the caller must
    // then Destroy the operation (on the main thread, where the managers that read it run).
    [[nodiscard]] bool DropReference() { return m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1; }
    void Destroy();
    int32_t GetReferenceCount() const { return m_ReferenceCount.load(std::memory_order_relaxed); }

    // Replaces whatever was set (callers that must not replace test first); all null clears the
    // callback without running the clean-up.
    void SetCompletionCallback(CompletionCallback completion, Object* target, void* userData, CleanupCallback cleanup);
    bool HasCompletionCallback() const { return m_Completion != nullptr; }
    // Completion towards the observers: the native continuation (when its target is alive), its
    // clean-up, then the managed event, each at most once.
    void InvokeCompletion();
    // For owners shutting down: runs the clean-up of a pending callback without completing it.
    void ClearCompletionCallback();

    void SetScriptingObject(void* managedObject);
    void ReleaseScriptingObject();
    const ScriptingGCHandle& GetScriptingHandle() const { return m_ManagedObject; }
    MemLabelIdentifier GetMemoryLabel() const { return m_Label; }

private:
    MemLabelIdentifier m_Label;
    std::atomic<int32_t> m_ReferenceCount{1};
    CompletionCallback m_Completion = nullptr;
    CleanupCallback m_Cleanup = nullptr;
    void* m_UserData = nullptr;
    InstanceID m_TargetInstanceID = kInstanceIDNone;
    ScriptingGCHandle m_ManagedObject;
};

// Raises "InvokeCompletionEvent" on a managed "AsyncOperation" object; installed by the
// scripting bridge. Without it no managed event is raised.
typedef void (*AsyncOperationCompletionEventInvoker)(void* managedObject);
void SetAsyncOperationCompletionEventInvoker(AsyncOperationCompletionEventInvoker invoker);
