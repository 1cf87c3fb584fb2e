#pragma once
// Receivers of the object-model calls. A raise unwinds past native frames without running their
// destructors, so every resolver raises at once, before the call has converted or allocated
// anything; calls that convert a string do so in an inner scope and raise only after it.
#include "Runtime/Mono/Bindings/BindingReceivers.h"

// The engine object behind an old-style receiver; a null wrapper or a wrapper without its object
// raises a NullReferenceException with an empty message. The managed class guarantees T.
template<class T>
T& BoundSelf(ScriptingObjectPtr self)
{
    PendingScriptingException pending;
    T* object = static_cast<T*>(ResolveReceiver(self, pending));
    RaisePending(pending);
    return *object;
}
