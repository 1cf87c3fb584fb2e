/*
 * Manages the life of an operation and tells its observers that it has completed. The native
 * callback is set beforehand and runs from InvokeCompletion, followed by its clean-up and then by
 * the event on the managed wrapper. The wrapper is reached through a scripting handle, which is
 * released after the event or at the latest in the destructor.
 */
#include "Runtime/Settings/AsyncOperation.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/ObjectModelHooks.h"

namespace
{
const int32_t kStrongHandle = 2;
AsyncOperationCompletionEventInvoker s_CompletionEventInvoker = nullptr;
}

void SetAsyncOperationCompletionEventInvoker(AsyncOperationCompletionEventInvoker invoker)
{
    s_CompletionEventInvoker = invoker;
}

AsyncOperation::AsyncOperation(MemLabelIdentifier label) : m_Label(label) {}

AsyncOperation::~AsyncOperation()
{
    ReleaseScriptingObject();
}

void AsyncOperation::Release()
{
    if (DropReference())
        Destroy();
}

void AsyncOperation::Destroy()
{
    // Copied first, because the member ends with the object.
    MemLabelIdentifier label = m_Label;
    TOVAN_DELETE(this, label);
}

void AsyncOperation::SetCompletionCallback(CompletionCallback completion, Object* target, void* userData, CleanupCallback cleanup)
{
    m_Completion = completion;
    // Keeping the id instead of the pointer lets InvokeCompletion find out that the target is
    // gone.
    m_TargetInstanceID = target != nullptr ? target->GetInstanceID() : kInstanceIDNone;
    m_UserData = userData;
    m_Cleanup = cleanup;
}

void AsyncOperation::InvokeCompletion()
{
    if (m_Completion != nullptr)
    {
        // Taken out first: the completion may set a callback of its own (a coroutine resumed here
        // that waits for its next operation lets go of this one), and this callback's clean-up
        // must still run. The target may have been destroyed (or unloaded) since the callback was
        // set; the clean-up runs either way so that the waiter's resources are released.
        const CompletionCallback completion = m_Completion;
        const CleanupCallback cleanup = m_Cleanup;
        void* userData = m_UserData;
        const InstanceID targetID = m_TargetInstanceID;
        SetCompletionCallback(nullptr, nullptr, nullptr, nullptr);
        if (targetID != kInstanceIDNone)
            if (Object* target = DereferenceInstanceID(targetID))
                completion(target, userData);
        if (cleanup != nullptr)
            cleanup(userData);
    }

    if (m_ManagedObject.handle == -1)
        return;
    // A strong handle keeps its object cached; for another kind the scripting side is asked, and
    // the result may be null.
    void* managed = m_ManagedObject.kind == kStrongHandle ? m_ManagedObject.cachedObject : nullptr;
    if (m_ManagedObject.kind != kStrongHandle && GetScriptingHooks().getHandleTarget != nullptr)
        managed = GetScriptingHooks().getHandleTarget(m_ManagedObject.handle);
    if (managed == nullptr)
        return;
    if (s_CompletionEventInvoker != nullptr)
        s_CompletionEventInvoker(managed);
    // Releasing sets the handle back, so a second InvokeCompletion raises no further event.
    ReleaseScriptingObject();
}

void AsyncOperation::ClearCompletionCallback()
{
    if (m_Completion == nullptr)
        return;
    if (m_Cleanup != nullptr)
        m_Cleanup(m_UserData);
    // The clean-up and user data keep their values, but both places that use them test
    // m_Completion first.
    m_Completion = nullptr;
}

void AsyncOperation::SetScriptingObject(void* managedObject)
{
    ReleaseScriptingObject();
    ScriptingHooks& hooks = GetScriptingHooks();
    // Without the hook the handle is -1, which the other methods treat as no wrapper, so no event
    // is raised.
    m_ManagedObject.handle = hooks.acquireStrongHandle != nullptr ? hooks.acquireStrongHandle(managedObject) : -1;
    m_ManagedObject.kind = m_ManagedObject.handle != -1 ? kStrongHandle : 0;
    m_ManagedObject.cachedObject = m_ManagedObject.handle != -1 ? managedObject : nullptr;
}

void AsyncOperation::ReleaseScriptingObject()
{
    if (m_ManagedObject.handle == -1)
        return;
    if (GetScriptingHooks().releaseHandle != nullptr)
        GetScriptingHooks().releaseHandle(m_ManagedObject.handle);
    // The default handle has to read as -1, or a later call would release the same handle twice.
    m_ManagedObject = ScriptingGCHandle();
}
