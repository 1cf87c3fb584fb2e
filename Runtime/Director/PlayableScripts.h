#pragma once
// What the playables need of the scripting runtime above them: raising a managed exception for a
// call that came from a script, and the callbacks of script behaviours. The director module's
// script side implements it (its module-interface row); while that does not run, the base class
// answers: nothing is raised (the engine call still refuses), no behaviour runs and every class
// stays unresolved.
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

class PlayableScriptsInterface
{
public:
    virtual ~PlayableScriptsInterface() = default;
    virtual void RaiseException(PlayableScriptException kind, const char* message) { (void)kind, (void)message; }
    // Runs the callback on the playable's behaviour; playables without one are skipped there.
    virtual void InvokeBehaviour(Playable& playable, PlayableBehaviourCallback callback, const PlayableFrameVisit& visit)
    {
        (void)playable, (void)callback, (void)visit;
    }
    // The method-table index of the managed object's class (Playable::SetScriptInstance); 0 leaves
    // the behaviour unresolved.
    virtual int16_t RegisterScriptClass(void* managedObject) { (void)managedObject; return 0; }
};
// The director module's implementation, or the base class's answers while it does not run.
PlayableScriptsInterface& GetPlayableScripts();

void RaisePlayableScriptException(PlayableScriptException kind, const char* message);
void InvokePlayableBehaviour(Playable& playable, PlayableBehaviourCallback callback, const PlayableFrameVisit& visit);
