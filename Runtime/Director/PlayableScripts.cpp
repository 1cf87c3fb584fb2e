/*
 * Passes script exceptions and behaviour callbacks to the object GetPlayableScripts looks up anew
 * on each call; it always yields one, so the forwarders need no null test.
 */
#include "Runtime/Director/PlayableScripts.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"

PlayableScriptsInterface& GetPlayableScripts()
{
    return ModuleOrNullObject(GetPlayableScriptsInterface());
}

void RaisePlayableScriptException(PlayableScriptException kind, const char* message)
{
    GetPlayableScripts().RaiseException(kind, message);
}

void InvokePlayableBehaviour(Playable& playable, PlayableBehaviourCallback callback, const PlayableFrameVisit& visit)
{
    GetPlayableScripts().InvokeBehaviour(playable, callback, visit);
}
