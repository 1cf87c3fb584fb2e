#pragma once
// The script calls of the core module's playable value types: the playable handle, the graph and
// the output handle. Each call takes its handle by reference and checks it first (the
// never-created, null and deleted messages of its kind); the graph, playable and output objects
// of the playables framework do the work. Main thread only, like every script call.
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"

extern const InternalCallEntry kPlayableHandleCalls[];
extern const InternalCallEntry kPlayableGraphCalls[];
extern const InternalCallEntry kPlayableOutputHandleCalls[];

void RegisterPlayableBindings();
