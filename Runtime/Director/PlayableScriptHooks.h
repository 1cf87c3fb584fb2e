#pragma once
// What the playables need of the scripting runtime above them: raising a managed exception for a
// call that came from a script, and the callbacks of script behaviours. Filled by the director's
// script side; empty, nothing is raised (the engine call still refuses) and no behaviour runs.
#include <cstdint>

enum PlayableScriptException : int32_t
{
    kPlayableArgumentException = 0,
    kPlayableInvalidOperationException = 1,
    kPlayableNullReferenceException = 2,
    // The message is the exception's parameter name.
    kPlayableArgumentNullException = 3,
};

// The calls a playable's script behaviour receives during a prepare pass.
enum PlayableBehaviourCallback : int32_t
{
    kBehaviourGraphStart = 0,
    kBehaviourGraphStop = 1,
    kBehaviourPlay = 2,
    kBehaviourPause = 3,
    // From Playable::PrepareFrame and Playable::ProcessFrame; the visit's frame is the pass's.
    kBehaviourPrepareFrame = 4,
    kBehaviourProcessFrame = 5,
    // From SetScriptInstance and BeforeDestroy; the visit has no frame.
    kBehaviourPlayableCreate = 6,
    kBehaviourPlayableDestroy = 7,
};

class Playable;
struct PlayableFrameVisit;

struct PlayableScriptHooks
{
    void (*raiseException)(PlayableScriptException kind, const char* message) = nullptr;
    // Runs the callback on the playable's behaviour; playables without one are skipped there.
    void (*behaviourCallback)(Playable& playable, PlayableBehaviourCallback callback, const PlayableFrameVisit& visit) = nullptr;
    // The method-table index of the managed object's class (Playable::SetScriptInstance); empty,
    // every behaviour stays unresolved.
    int16_t (*registerScriptClass)(void* managedObject) = nullptr;
};
PlayableScriptHooks& GetPlayableScriptHooks();

void RaisePlayableScriptException(PlayableScriptException kind, const char* message);
void InvokePlayableBehaviour(Playable& playable, PlayableBehaviourCallback callback, const PlayableFrameVisit& visit);
