#pragma once
// How an internal call reaches the native object behind a managed argument. None of these raises:
// a raise unwinds straight past native frames without running their destructors, so a call that
// raised mid-way would leak its converted strings and temporary arrays or keep a lock for good.
// Instead each routine puts the exception to throw into the call's slot and returns null; the call
// stops, lets its temporaries and locks go, and raises the slot as its last act (RaisePending).
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

// The exception a call will raise once its frame holds nothing more; null while all is well.
struct PendingScriptingException
{
    ScriptingExceptionPtr exception = nullptr;
    bool IsSet() const { return exception != nullptr; }
};

// The native pointer of a wrapper, null when the wrapper itself or its pointer is null.
void* GetWrapperNativePtr(ScriptingObjectPtr wrapper);

// Receiver of an old-style call: a null wrapper or a wrapper without its native object sets a
// NullReferenceException with an empty message.
void* ResolveReceiver(ScriptingObjectPtr wrapper, PendingScriptingException& pending);
// Receiver of a handle class (a wrapper over a native record that is no engine object): the same
// exception, with the message "GetRef".
void* ResolveHandleReceiver(ScriptingObjectPtr wrapper, PendingScriptingException& pending);
// Receiver of a generated call: an ArgumentNullException for the parameter "_tovan_self".
void* ResolveSelfReceiver(ScriptingObjectPtr wrapper, PendingScriptingException& pending);
// An object argument is null when unbound; the engine routine decides what that means.
inline void* ResolveObjectArgument(ScriptingObjectPtr wrapper) { return GetWrapperNativePtr(wrapper); }
// An object argument the call cannot do without fails like an old-style receiver.
inline void* ResolveRequiredObjectArgument(ScriptingObjectPtr wrapper, PendingScriptingException& pending)
{
    return ResolveReceiver(wrapper, pending);
}

// Raises the pending exception, if any; returns when there is none. Call it only from the call's
// outermost frame with no destructor left to run.
void RaisePending(const PendingScriptingException& pending);

template<class T>
T* ResolveReceiverAs(ScriptingObjectPtr wrapper, PendingScriptingException& pending)
{
    return static_cast<T*>(ResolveReceiver(wrapper, pending));
}
