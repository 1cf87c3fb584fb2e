#pragma once
// What the playables need of the scripting runtime above them: raising a managed exception for a
// call that came from a script. Filled by the director's script side; empty, nothing is raised
// (the engine call still refuses).
#include <cstdint>

enum PlayableScriptException : int32_t
{
    kPlayableArgumentException = 0,
    kPlayableInvalidOperationException = 1,
};

struct PlayableScriptHooks
{
    void (*raiseException)(PlayableScriptException kind, const char* message) = nullptr;
};
PlayableScriptHooks& GetPlayableScriptHooks();

void RaisePlayableScriptException(PlayableScriptException kind, const char* message);
