#pragma once
// What the media and bundle handler modules share with the request bindings: the handle table of
// download handlers behind their wrappers, binding a new handler to its wrapper, and byte arrays.
#include <cstdint>
#include "Modules/TovanWebRequest/DownloadHandler.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

// The handler behind a wrapper's handle; null for a destroyed, forged or null wrapper.
DownloadHandler* ResolveDownloadHandler(ScriptingObjectPtr wrapper);
// Registers the handler under a new handle in the wrapper and binds the two (a strong handle on
// the wrapper, then OnBindScriptingObject).
void BindDownloadHandler(ScriptingObjectPtr self, DownloadHandler* handler);
ScriptingArrayPtr CopyBytesToScriptingArray(const uint8_t* data, uint64_t length);

// The handler of the expected kind, or the null-reference exception "<className> has already been
// destroyed" (which does not return).
template<class Handler>
Handler& DownloadHandlerOrRaise(ScriptingObjectPtr self, const char* className)
{
    Handler* handler = dynamic_cast<Handler*>(ResolveDownloadHandler(self));
    if (handler == nullptr)
        RaiseNullReferenceException("%s has already been destroyed", className);
    return *handler;
}
