#pragma once
// A playables' script side made of plain functions, for tests: each one left null answers as no
// script side would. UsePlayableScriptFunctions sets it as the interface and clears its functions;
// StopPlayableScriptFunctions takes it away again.
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Director/PlayableScripts.h"

class PlayableScriptFunctions final : public PlayableScriptsInterface
{
public:
    void (*raise)(PlayableScriptException kind, const char* message) = nullptr;
    void (*behaviour)(Playable& playable, PlayableBehaviourCallback callback, const PlayableFrameVisit& visit) = nullptr;

    void RaiseException(PlayableScriptException kind, const char* message) override
    {
        if (raise != nullptr)
            raise(kind, message);
    }
    void InvokeBehaviour(Playable& playable, PlayableBehaviourCallback callback, const PlayableFrameVisit& visit) override
    {
        if (behaviour != nullptr)
            behaviour(playable, callback, visit);
    }
};

inline PlayableScriptFunctions& UsePlayableScriptFunctions()
{
    static PlayableScriptFunctions s_Functions;
    s_Functions.raise = nullptr;
    s_Functions.behaviour = nullptr;
    SetPlayableScriptsInterface(&s_Functions);
    return s_Functions;
}

inline void StopPlayableScriptFunctions()
{
    SetPlayableScriptsInterface(nullptr);
}
