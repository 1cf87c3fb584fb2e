#pragma once
// The director's script calls: the 26 internal calls of the managed PlayableDirector, the calls
// of the core module's playable handles and graphs (PlayableBindings.h), and the managed
// exceptions the playables raise for script calls. Registered in table order.
#include "Runtime/Director/PlayableScripts.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"

extern const InternalCallEntry kPlayableDirectorCalls[];

void RegisterDirectorScriptBindings();
// Turns a playable's script exception into a managed one.
void RaisePlayableException(PlayableScriptException kind, const char* message);
