#pragma once
// Lets a thread other than the main thread call managed code. Under the latest runtime the
// attachments of a thread nest and the last detach detaches it; under the legacy runtime a
// thread stays attached once attached. The main thread is always attached: nothing happens.
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

void AttachCurrentThreadToScripting(ScriptingDomainPtr domain);
void DetachCurrentThreadFromScripting();
// The nesting count of the calling thread (0 when it has no entry).
int GetScriptingThreadAttachCount();
