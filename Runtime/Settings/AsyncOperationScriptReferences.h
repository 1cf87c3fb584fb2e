#pragma once
// The references of operations that script wrappers hold: a wrapper's first field points at its
// operation and owns one reference, which its finalizer gives back. The wrappers still alive when
// the runtime shuts down are never finalized, so their references go then.
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

class AsyncOperation;

// The wrapper takes over the caller's reference and becomes the operation's managed object.
void AdoptOperationForScript(ScriptingObjectPtr wrapper, AsyncOperation* operation);
// The wrapper's finalizer lets go of its reference: it is dropped on the main thread, where the
// managers that read operations run, unless the runtime's shutdown dropped it already.
void GiveBackScriptOperationReference(AsyncOperation* operation);
// From the binding registration.
void ReleaseScriptOperationReferencesAtShutdown();
