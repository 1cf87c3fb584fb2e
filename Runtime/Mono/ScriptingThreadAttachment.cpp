/*
 * Keeps one table entry per attached thread, with the runtime's thread pointer and a nesting
 * count, so that nested attach and detach pairs cost one real attachment. Attach and detach find
 * the calling thread's entry under one mutex. The main thread never gets an entry, and neither
 * does any thread under the legacy runtime.
 */
#include "Runtime/Mono/ScriptingThreadAttachment.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/ThreadId.h"

namespace
{
struct AttachedThread
{
    ThreadID thread;
    ScriptingThreadPtr runtimeThread;
    int32_t count;
};

Mutex& AttachedThreadsMutex()
{
    static Mutex s_Mutex;
    return s_Mutex;
}

// Touched only under the mutex.
dynamic_array<AttachedThread>& AttachedThreads()
{
    static dynamic_array<AttachedThread> s_Threads(kMemDynamicArray);
    return s_Threads;
}

AttachedThread* FindCurrentThread()
{
    ThreadID self = GetCurrentThreadID();
    for (AttachedThread& entry : AttachedThreads())
        if (IsSameThread(entry.thread, self))
            return &entry;
    return nullptr;
}
}

void AttachCurrentThreadToScripting(ScriptingDomainPtr domain)
{
    if (IsMainThread())
        return;
    if (GetScriptingRuntimeVersion() != kScriptingRuntimeVersionLatest)
    {
        // No count is kept here; an existing current domain is taken as the sign that the thread
        // is already attached.
        if (!HasCurrentScriptingDomain())
            AttachScriptingThread(domain);
        return;
    }
    Mutex::AutoLock lock(AttachedThreadsMutex());
    if (AttachedThread* entry = FindCurrentThread())
    {
        ++entry->count;
        return;
    }
    AttachedThreads().push_back(AttachedThread { GetCurrentThreadID(), AttachScriptingThread(domain), 1 });
}

void DetachCurrentThreadFromScripting()
{
    if (IsMainThread() || GetScriptingRuntimeVersion() != kScriptingRuntimeVersionLatest)
        return;
    Mutex::AutoLock lock(AttachedThreadsMutex());
    AttachedThread* entry = FindCurrentThread();
    if (entry == nullptr)
        return;
    // After two attaches the count is 2: the first detach leaves 1 and returns, the second reaches
    // 0 and goes on to detach.
    if (--entry->count > 0)
        return;
    DetachScriptingThread(entry->runtimeThread);
    dynamic_array<AttachedThread>& threads = AttachedThreads();
    // Erasing comes last because entry points into the array and is read just above.
    threads.erase(threads.begin() + (entry - threads.begin()));
}

int GetScriptingThreadAttachCount()
{
    Mutex::AutoLock lock(AttachedThreadsMutex());
    AttachedThread* entry = FindCurrentThread();
    return entry != nullptr ? entry->count : 0;
}
