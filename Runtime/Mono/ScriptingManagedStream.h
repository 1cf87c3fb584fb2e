#pragma once
// The runtime's side of a script Stream read as a file: the core module's ManagedStreamHelpers
// over the stream object, with a managed byte array as the read buffer. Both are held by strong
// GC handles; the buffer's address is fetched anew after each call because the collector may
// move it.
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

class ManagedStream;

// Allocated under the label; the caller (a ManagedStreamFile) owns it.
ManagedStream* CreateScriptingManagedStream(MemLabelIdentifier label, ScriptingObjectPtr stream);
