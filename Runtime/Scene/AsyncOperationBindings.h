#pragma once
// Operations handed to scripts: the managed "AsyncOperation" (or subclass) object is made without
// running a constructor and holds the caller's reference of the operation in its first field; its
// finalizer gives that reference back on the main thread.
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

class AsyncOperation;

// Takes over the caller's reference; null (the reference released) when there is no operation or
// the class is missing.
ScriptingObjectPtr WrapOperationForScript(AsyncOperation* operation, CoreScriptingClassIndex managedClass);

void RegisterAsyncOperationBindings();

// The finalizer's half of a managed operation, exposed for tests: queues the drop of the
// wrapper's reference for the main thread.
void ReleaseOperationFromFinalizer(ScriptingObjectPtr wrapper);
