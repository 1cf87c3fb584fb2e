/*
 * Connects native playables with the managed behaviours and assets behind them.
 * StartDirectorPlayableScripts installs the interface object through which callbacks arrive;
 * InvokeScriptPlayableCallback takes the method from the class's table and runs it with as many
 * arguments as it declares. RegisterScriptPlayableClass builds that table once and leaves it with
 * the DirectorManager, and the playable remembers the index. The asset calls run core script
 * methods that write their result through a pointer, and the field path code turns names into the
 * byte offsets animated values need.
 */
#include "Modules/Director/ScriptPlayables.h"
#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/Animation/AnimationInterface.h"
#include "Modules/Director/DirectorScriptBindings.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableFrame.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectLayout.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/IdMap.h"

namespace
{
// In method-table order.
const char* const kScriptPlayableMethodNames[kScriptPlayableMethodCount] = {
    "PrepareFrame", "ProcessFrame", "OnPlayableDestroy", "OnPlayableCreate", "OnBehaviourPlay", "OnBehaviourPause", "OnGraphStart", "OnGraphStop",
};

// Returned by reference when there is no manager, so it must outlive the call; its method pointers
// are all null.
const ScriptPlayableMethods kNoScriptMethods = {};

// Says which slot of the method table a callback uses and whether it needs a frame.
struct CallbackShape
{
    ScriptPlayableMethod method;
    bool passesFrame;
};

CallbackShape ShapeOf(PlayableBehaviourCallback callback)
{
    switch (callback)
    {
    case kBehaviourGraphStart: return {kScriptOnGraphStart, false};
    case kBehaviourGraphStop: return {kScriptOnGraphStop, false};
    case kBehaviourPlay: return {kScriptOnBehaviourPlay, true};
    case kBehaviourPause: return {kScriptOnBehaviourPause, true};
    case kBehaviourPrepareFrame: return {kScriptPrepareFrame, true};
    case kBehaviourProcessFrame: return {kScriptProcessFrame, true};
    case kBehaviourPlayableCreate: return {kScriptOnPlayableCreate, false};
    case kBehaviourPlayableDestroy: return {kScriptOnPlayableDestroy, false};
    }
    // The count is one past the last slot and here means "no method", so a caller must test for it
    // before using it as an index.
    return {kScriptPlayableMethodCount, false};
}

int16_t RegisterClassOfObject(void* managedObject)
{
    return RegisterScriptPlayableClass(GetScriptingObjectClass(static_cast<ScriptingObjectPtr>(managedObject)));
}

// The class from which upwards nothing is the behaviour's own: PlayableBehaviour, or the root
// (null) for a class that does not derive from it.
ScriptingClassPtr StopClassOf(ScriptingClassPtr klass)
{
    ScriptingClassPtr behaviourBase = GetCoreScriptingClasses().Class(kCorePlayableBehaviour);
    // For A : B : PlayableBehaviour the walk passes A and B and stops at PlayableBehaviour. For
    // PlayableBehaviour itself it stops at once.
    ScriptingClassPtr stop = klass;
    while (stop != nullptr && stop != behaviourBase)
        stop = GetScriptingClassParent(stop);
    return stop;
}

MonoBehaviour* PlayableAssetObject(InstanceID id)
{
    // IsPlayableAsset has confirmed that the object is a MonoBehaviour, which the unchecked cast
    // below relies on.
    if (id == kInstanceIDNone || !IsPlayableAsset(id))
        return nullptr;
    return static_cast<MonoBehaviour*>(DereferenceInstanceID(id));
}
}

ScriptFrameInfo MakeScriptFrameInfo(const PlayableFrameInfo& frame, const Playable& playable)
{
    ScriptFrameInfo info;
    info.frameId = frame.frameId;
    info.deltaTime = frame.deltaTime;
    info.weight = frame.weight;
    info.effectiveWeight = frame.effectiveWeight;
    info.effectiveSpeed = frame.effectiveSpeed;
    // A manual evaluation of a playable whose time was not advanced but has looped gives 1 | 2 | 4
    // = 7.
    info.flags = 0;
    if (frame.kind == kFrameManualEvaluation)
        info.flags |= kScriptFrameEvaluate;
    // The sense is inverted: the playable's bit says that time advanced, the script's that it was
    // held, so the missing bit sets the flag.
    if ((playable.GetFlags() & kPlayableTimeAdvanced) == 0)
        info.flags |= kScriptFrameTimeHeld;
    if ((playable.GetTimeFlags() & kPlayableTimeLooped) != 0)
        info.flags |= kScriptFrameTimeLooped;
    if ((playable.GetTimeFlags() & kPlayableTimeReachedEnd) != 0)
        info.flags |= kScriptFrameTimeReachedEnd;
    return info;
}

int16_t RegisterScriptPlayableClass(ScriptingClassPtr klass)
{
    DirectorManager* manager = GetDirectorManagerPtr();
    if (manager == nullptr || klass == nullptr)
        return -1;
    int16_t index = 0;
    // Quick path for a class that is its own key. Only the key is added below, so a class that
    // shares the table of one above it misses here and is found by the second lookup.
    if (manager->FindScriptClass(klass, index))
        return index;
    ScriptingClassPtr stop = StopClassOf(klass);
    // Classes made from one with type parameters share the methods of the first plain class above.
    ScriptingClassPtr key = GetFirstNonGenericScriptingClass(klass, stop);
    // Without a plain class to share, the class gets a table of its own.
    if (key == nullptr)
        key = klass;
    if (manager->FindScriptClass(key, index))
        return index;
    ScriptPlayableMethods methods = {};
    // When the key is the stop class, as for PlayableBehaviour itself, nothing below the base is
    // left to search. The class is still added, with an empty table, so its callbacks find no
    // method and end early.
    if (key != stop)
    {
        for (int32_t i = 0; i < kScriptPlayableMethodCount; ++i)
        {
            ScriptingMethodPtr method = FindScriptingMethodInHierarchy(kScriptPlayableMethodNames[i], key, stop);
            methods.methods[i] = method;
            // The count is kept beside the method so that a callback need not ask the scripting
            // runtime for it again.
            methods.parameterCounts[i] = method != nullptr ? int8_t(GetScriptingMethodParamCount(method)) : 0;
        }
    }
    return manager->AddScriptClass(key, methods);
}

const ScriptPlayableMethods& GetScriptPlayableMethods(int16_t index)
{
    DirectorManager* manager = GetDirectorManagerPtr();
    return manager != nullptr ? manager->GetScriptMethods(index) : kNoScriptMethods;
}

void InvokeScriptPlayableCallback(Playable& playable, PlayableBehaviourCallback callback, const PlayableFrameVisit& visit)
{
    ScriptingObjectPtr behaviour = static_cast<ScriptingObjectPtr>(playable.GetScriptInstance());
    if (behaviour == nullptr)
        return;
    int16_t index = playable.GetScriptMethodIndex();
    // Index 0 means not resolved yet. The result is stored even when it is -1, so a failed lookup
    // is not repeated on the next callback, which gets the empty table instead.
    if (index == 0)
    {
        index = RegisterScriptPlayableClass(GetScriptingObjectClass(behaviour));
        playable.SetScriptMethodIndex(index);
    }
    const CallbackShape shape = ShapeOf(callback);
    // This test comes before the table is indexed, because the "no method" slot lies past its end.
    // A callback that needs a frame is dropped without one, even if the script's method takes no
    // parameters.
    if (shape.method == kScriptPlayableMethodCount || (shape.passesFrame && visit.frame == nullptr))
        return;
    // Animated values are written before the method is looked up, so they reach the fields even
    // when the behaviour has no PrepareFrame, and one that exists already sees the values for the
    // current time.
    if (callback == kBehaviourPrepareFrame && index > 0 && playable.GetAnimatedProperties() != nullptr)
        GetAnimationModule().ApplyScriptPlayableBinding(playable.GetAnimatedProperties(), behaviour, float(playable.GetTime()));
    const ScriptPlayableMethods& table = GetScriptPlayableMethods(index);
    ScriptingMethodPtr method = static_cast<ScriptingMethodPtr>(table.methods[shape.method]);
    if (method == nullptr)
        return;
    // Behaviours may declare fewer parameters than the engine offers: pass only those.
    const int32_t parameters = table.parameterCounts[shape.method];
    ScriptingInvocation invocation(method);
    invocation.target = behaviour;
    PlayableHandle handle = playable.GetHandle();
    // Arguments go in by position: handle, frame record, player object. An OnBehaviourPlay with
    // one parameter gets the handle alone; a ProcessFrame with three gets them all.
    if (parameters >= 1)
        invocation.Arguments().AddStruct(&handle);
    // Declared outside the block so that the record whose address AddStruct receives still exists
    // when Invoke runs.
    ScriptFrameInfo info;
    if (shape.passesFrame && parameters >= 2)
    {
        info = MakeScriptFrameInfo(*visit.frame, playable);
        invocation.Arguments().AddStruct(&info);
        if (callback == kBehaviourProcessFrame && parameters >= 3)
            invocation.Arguments().AddObject(static_cast<ScriptingObjectPtr>(visit.frame->playerObject));
    }
    invocation.Invoke();
}

namespace
{
// Holds no state and only forwards, so one static instance serves all playables.
class DirectorPlayableScripts final : public PlayableScriptsInterface
{
public:
    void RaiseException(PlayableScriptException kind, const char* message) override { RaisePlayableException(kind, message); }
    void InvokeBehaviour(Playable& playable, PlayableBehaviourCallback callback, const PlayableFrameVisit& visit) override
    {
        InvokeScriptPlayableCallback(playable, callback, visit);
    }
    int16_t RegisterScriptClass(void* managedObject) override { return RegisterClassOfObject(managedObject); }
};
DirectorPlayableScripts s_PlayableScripts;
} // namespace

void StartDirectorPlayableScripts()
{
    SetPlayableScriptsInterface(&s_PlayableScripts);
}

void StopDirectorPlayableScripts()
{
    // Cleared only while this module's object is the installed one, so an interface set by other
    // code in the meantime stays.
    if (GetPlayableScriptsInterface() == &s_PlayableScripts)
        SetPlayableScriptsInterface(nullptr);
}

void SetAnimatedProperties(Playable& playable, ScriptingObjectPtr clip)
{
    AnimationInterface& animation = GetAnimationModule();
    // The old binding is released and its pointer cleared first. If the playable has no behaviour,
    // no new binding is made and the pointer must not be left on the released one.
    if (playable.GetAnimatedProperties() != nullptr)
    {
        animation.ReleaseScriptPlayableBinding(playable.GetAnimatedProperties());
        playable.SetAnimatedProperties(nullptr);
    }
    ScriptingObjectPtr behaviour = static_cast<ScriptingObjectPtr>(playable.GetScriptInstance());
    if (behaviour != nullptr)
        playable.SetAnimatedProperties(animation.CreateScriptPlayableBinding(clip, behaviour));
}

bool IsPlayableAsset(InstanceID id)
{
    if (id == kInstanceIDNone)
        return false;
    Object* object = DereferenceInstanceID(id);
    if (object == nullptr || !object->Is<MonoBehaviour>())
        return false;
    ScriptingClassPtr klass = static_cast<MonoBehaviour*>(object)->GetClass();
    ScriptingClassPtr assetBase = GetCoreScriptingClasses().Class(kCorePlayableAsset);
    // Either class can be null, the script's own or the core base; both count as no playable
    // asset.
    return klass != nullptr && assetBase != nullptr && IsScriptingSubclassOf(klass, assetBase);
}

bool GetPlayableAssetDuration(InstanceID id, double& duration)
{
    MonoBehaviour* asset = PlayableAssetObject(id);
    if (asset == nullptr)
        return false;
    ScriptingMethodPtr method = GetCoreScriptingClasses().Method(kCorePlayableAssetGetDuration);
    if (method == nullptr)
    {
        ErrorString("Could not find GetPlayableAssetDuration method");
        return false;
    }
    // The script writes through the pointer to this local. If it writes nothing, infinity remains
    // and the call still returns true. On each false return the caller's duration is left as it
    // was.
    double value = std::numeric_limits<double>::infinity();
    ScriptingInvocation invocation(method);
    invocation.Arguments().AddObject(asset->GetInstance());
    invocation.Arguments().AddIntPtr(&value);
    invocation.Invoke();
    duration = value;
    return true;
}

PlayableHandle CreatePlayableFromAsset(InstanceID id, const PlayableGraphHandle& graph, Object* owner)
{
    // Checked before the asset, so an invalid graph does not cause an asset to be loaded.
    if (!graph.IsValid())
        return PlayableHandle();
    MonoBehaviour* asset = PlayableAssetObject(id);
    if (asset == nullptr)
        return PlayableHandle();
    ScriptingMethodPtr method = GetCoreScriptingClasses().Method(kCorePlayableAssetCreatePlayable);
    if (method == nullptr)
    {
        ErrorString("Could not find Create Playable method");
        return PlayableHandle();
    }
    ScriptingObjectPtr assetObject = asset->GetInstance();
    if (assetObject == nullptr)
        return PlayableHandle();
    // A copy, so the script call is given the address of this local and not of the caller's const
    // handle.
    PlayableGraphHandle graphArgument = graph;
    PlayableHandle result;
    ScriptingInvocation invocation(method);
    invocation.Arguments().AddObject(assetObject);
    invocation.Arguments().AddStruct(&graphArgument);
    invocation.Arguments().AddObject(GetScriptingWrapper(owner));
    invocation.Arguments().AddIntPtr(&result);
    invocation.Invoke();
    // The script may have written nothing, or a handle that is not valid; both come back as the
    // null handle.
    return result.IsValid() ? result : PlayableHandle();
}

namespace
{
// The first field named `name` of the class or its bases, stopping before the engine's own
// script base classes.
ScriptingFieldPtr FindBehaviourField(ScriptingClassPtr klass, const char* name, size_t length)
{
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    ScriptingClassPtr behaviourBase = core.Class(kCorePlayableBehaviour);
    ScriptingClassPtr scriptableBase = core.Class(kCoreScriptableObject);
    dynamic_array<ScriptingFieldPtr> fields(kMemTempAlloc);
    // The walk starts at the most derived class, so a field there hides one of the same name in a
    // base.
    for (ScriptingClassPtr current = klass; current != nullptr && current != behaviourBase && current != scriptableBase;
         current = GetScriptingClassParent(current))
    {
        fields.clear();
        GetScriptingClassFields(current, fields);
        for (ScriptingFieldPtr field : fields)
        {
            const char* fieldName = GetScriptingFieldName(field);
            // The name is a slice of a longer path and does not end at its length. For "pos" out
            // of "pos.x" the length test keeps a field called "position" from matching on its
            // first three letters.
            if (strlen(fieldName) == length && strncmp(fieldName, name, length) == 0)
                return field;
        }
    }
    return nullptr;
}
}

bool ResolveScriptFieldPath(const char* path, ScriptingObjectPtr behaviour, ScriptingFieldBinding& accessor)
{
    if (path == nullptr || behaviour == nullptr)
        return false;
    ScriptingClassPtr container = GetScriptingObjectClass(behaviour);
    ScriptingFieldPtr field = nullptr;
    int64_t offset = 0;
    bool nested = false;
    for (const char* part = path; *part != '\0';)
    {
        const char* end = strchr(part, '.');
        const size_t length = end != nullptr ? size_t(end - part) : strlen(part);
        // Empty parts are skipped, so "a..b" resolves like "a.b".
        if (length != 0)
        {
            // From the second part on, the search moves into the type of the field just found; the
            // first part uses the behaviour's own class.
            if (field != nullptr)
            {
                container = GetScriptingClassFromType(GetScriptingFieldType(field));
                nested = true;
            }
            field = container != nullptr ? FindBehaviourField(container, part, length) : nullptr;
            if (field == nullptr)
                return false;
            // Offsets of a value's fields count from a boxed value: the header is in them once.
            offset += GetScriptingFieldOffset(field) - (nested ? int64_t(kScriptingObjectHeaderSize) : 0);
        }
        // Steps over the dot only if there was one, so the last part leaves the pointer on the
        // terminator and the loop ends. If, say, the header is 16 bytes, "a" lies at 32 and "b" at
        // 20 in its boxed value, then "a.b" gives 32 + (20 - 16) = 36.
        part += length + (end != nullptr ? 1 : 0);
    }
    // Reached with no field when the path is empty or holds only dots.
    if (field == nullptr)
        return false;
    const int32_t kind = GetScriptingTypeKind(GetScriptingFieldType(field));
    // The accessor is filled before the kind is judged, so after a false return its contents mean
    // nothing; callers must go by the result.
    accessor.elementType = uint32_t(kind);
    accessor.offset = int32_t(offset);
    accessor.reserved = 0;
    return kind == kScriptingElementTypeBoolean || kind == kScriptingElementTypeFloat || kind == kScriptingElementTypeDouble;
}
