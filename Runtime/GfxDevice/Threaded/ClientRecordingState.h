#pragma once
// What the client notes per stream it writes: the live stream has one state and display-list
// recording the other. The patch records say where in the recorded bytes a value goes that must
// be fetched again at every replay.
#include <cstdint>
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"

class GfxCommandStream;

struct ClientRecordingState
{
    GfxCommandStream* stream = nullptr;
    ValuePatchSink patches;
    // A list holding a command that cannot be replayed (an upload, a destruction) is played once.
    bool notCacheable = false;
    bool shadersSet = false;
    bool stageBound[6] = {};
    int32_t stencilBits = 0;

    // Empties the patches and flags and rewinds the stream (a recording stream only).
    void Reset();
};
