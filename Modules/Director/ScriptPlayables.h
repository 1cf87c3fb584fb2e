#pragma once
// Playables that run a managed behaviour (a class derived from the core PlayableBehaviour): the
// per-class method tables, the callbacks with the frame record scripts receive, the calls into
// PlayableAsset scripts that build graphs and report durations, and the paths by which animated
// values reach behaviour fields. Main thread only: everything here runs managed code.
#include <cstdint>
#include "Runtime/Director/PlayableHandles.h"
#include "Runtime/Director/PlayableScripts.h"
#include "Runtime/Director/ScriptingFieldBinding.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"
#include "Runtime/Objects/ObjectDefines.h"

class Object;
class Playable;
struct PlayableFrameInfo;
struct PlayableFrameVisit;
struct ScriptPlayableMethods;

// The frame record passed by value to PrepareFrame, ProcessFrame, OnBehaviourPlay and
// OnBehaviourPause; its layout is the managed FrameData's.
struct ScriptFrameInfo
{
    uint64_t frameId;
    double deltaTime;
    float weight;
    float effectiveWeight;
    float effectiveSpeed;
    int32_t flags;
};

enum ScriptFrameFlags : int32_t
{
    kScriptFrameEvaluate = 1 << 0,
    // The playable's time was set rather than advanced in the last step.
    kScriptFrameTimeHeld = 1 << 1,
    kScriptFrameTimeLooped = 1 << 2,
    kScriptFrameTimeReachedEnd = 1 << 3,
};

ScriptFrameInfo MakeScriptFrameInfo(const PlayableFrameInfo& frame, const Playable& playable);

// The class's method-table index (see DirectorManager): classes made from a class with type
// parameters resolve through the first class above them that has none. -1 without a manager.
int16_t RegisterScriptPlayableClass(ScriptingClassPtr klass);
// The table of an index; the empty table for -1, 0, a stale index or without a manager.
const ScriptPlayableMethods& GetScriptPlayableMethods(int16_t index);

// Runs one callback on the playable's behaviour, resolving its index first when it has none yet.
// A managed exception is logged and the pass goes on.
void InvokeScriptPlayableCallback(Playable& playable, PlayableBehaviourCallback callback, const PlayableFrameVisit& visit);
// The playables' script side (behaviour callbacks, class resolution, managed exceptions) becomes
// this module's, and stops being it.
void StartDirectorPlayableScripts();
void StopDirectorPlayableScripts();

// Replaces the playable's animated-property binding with one of the clip for its behaviour.
void SetAnimatedProperties(Playable& playable, ScriptingObjectPtr clip);

// A script object (MonoBehaviour) whose class derives from PlayableAsset; loads it when needed.
bool IsPlayableAsset(InstanceID id);
// The asset script's duration; +infinity when the script writes none. False when the id names no
// playable asset or the core method is missing (logged).
bool GetPlayableAssetDuration(InstanceID id, double& duration);
// The root playable the asset's script builds in the graph, or the null handle.
PlayableHandle CreatePlayableFromAsset(InstanceID id, const PlayableGraphHandle& graph, Object* owner);

// Resolves a "."-separated field path from the behaviour's class into the accessor: boolean,
// float and double fields only. Offsets count from the start of the object; each step into a
// nested value drops the object header once.
bool ResolveScriptFieldPath(const char* path, ScriptingObjectPtr behaviour, ScriptingFieldBinding& accessor);
inline bool IsFloatKind(const ScriptingFieldBinding& accessor)
{
    return accessor.elementType == kScriptingElementTypeFloat || accessor.elementType == kScriptingElementTypeDouble;
}
inline bool IsBoolKind(const ScriptingFieldBinding& accessor) { return accessor.elementType == kScriptingElementTypeBoolean; }
