#pragma once
// The director's script calls: the 26 internal calls of the managed PlayableDirector, the calls
// of the core module's playable handles and graphs (PlayableBindings.h), and the managed
// exceptions the playables raise for script calls. Registered in table order.
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"

extern const InternalCallEntry kPlayableDirectorCalls[];

void RegisterDirectorScriptBindings();
// Turns the playables' script exceptions into managed ones.
void InstallPlayableExceptionHook();
void RemovePlayableExceptionHook();
