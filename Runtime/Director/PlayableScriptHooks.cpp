/*
 * Forwards script exceptions and behaviour callbacks through a registered table of function
 * pointers. All its slots may stay empty, so both forwarders test theirs first and do nothing when
 * it is null.
 */
#include "Runtime/Director/PlayableScriptHooks.h"
#include "Runtime/Core/Hooks/HookTables.h"

namespace
{
PlayableScriptHooks s_PlayableScriptHooks;
const HookSlotName kPlayableScriptHooksSlots[] = {
    // Without the director's script side no script can make the calls that raise.
    HOOK_SLOT_MAY_STAY_EMPTY(PlayableScriptHooks, raiseException),
    HOOK_SLOT_MAY_STAY_EMPTY(PlayableScriptHooks, behaviourCallback),
    HOOK_SLOT_MAY_STAY_EMPTY(PlayableScriptHooks, registerScriptClass),
};
RegisterHookTable s_PlayableScriptHooksRegistration("PlayableScriptHooks", s_PlayableScriptHooks, kPlayableScriptHooksSlots);
}

// The table is returned writable. registerScriptClass has no forwarder here, so whoever calls it
// through this reference must test it for null.
PlayableScriptHooks& GetPlayableScriptHooks() { return s_PlayableScriptHooks; }

void RaisePlayableScriptException(PlayableScriptException kind, const char* message)
{
    if (GetPlayableScriptHooks().raiseException != nullptr)
        GetPlayableScriptHooks().raiseException(kind, message);
}

void InvokePlayableBehaviour(Playable& playable, PlayableBehaviourCallback callback, const PlayableFrameVisit& visit)
{
    if (GetPlayableScriptHooks().behaviourCallback != nullptr)
        GetPlayableScriptHooks().behaviourCallback(playable, callback, visit);
}
