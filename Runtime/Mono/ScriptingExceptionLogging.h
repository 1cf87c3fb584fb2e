#pragma once
// Logging a managed exception caught at the native boundary, and the attribute queries the
// engine's managed helper answers about script classes.
#include <cstdint>
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

// One exception-type entry carrying the script's message, stack traces, file and line; a prefix
// goes straight before the message. instanceId 0 logs without an object context.
void LogScriptingException(ScriptingExceptionPtr exception, int32_t instanceId, const char* prefix, bool notifyObservers);
void LogScriptingExceptionWithoutContext(ScriptingExceptionPtr exception);

// An empty object whose address is the context of the attribute queries; it lives between the
// engine's initialisation and its clean-up.
void CreateManagedAttributeManager();
void DestroyManagedAttributeManager();
void* GetManagedAttributeManager();
ScriptingClassPtr QueryParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass);
ScriptingArrayPtr QueryRequiredComponents(ScriptingClassPtr klass);
int32_t QueryDefaultExecutionOrder(ScriptingClassPtr klass);
