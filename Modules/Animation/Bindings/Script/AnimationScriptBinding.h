#pragma once
// What the animation module's script calls share: the receiver check, string arguments and the
// name hash of the String forms. A receiver check raises, and raising unwinds past native frames
// without running destructors, so every call checks its receiver while it holds nothing that
// needs freeing (converted strings live in scopes that have closed by then).
#include "Modules/Animation/Animator/AnimatorControllerParameter.h"
#include "Runtime/Animation/AnimatorClipInfo.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableArgumentChecks.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace animationscript
{
// The engine object behind a receiver; a null receiver, one without engine object or one of
// another kind raises a NullReferenceException with an empty message.
template<class T>
T& Receiver(ScriptingObjectPtr self)
{
    Object* object = GetEngineObjectFromScriptingObject(self);
    if (object == nullptr || !object->Is<T>())
        RaiseNullException();
    return static_cast<T&>(*object);
}

// The engine object of an argument when it is a T; null for null, unbound or other kinds.
template<class T>
T* ObjectArgument(ScriptingObjectPtr value)
{
    Object* object = GetEngineObjectFromScriptingObject(value);
    return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr;
}

// The engine object of an argument that must be a T; anything else raises a NullReferenceException
// with an empty message. Arguments are checked before the receiver where a call says so.
template<class T>
T& RequiredObjectArgument(ScriptingObjectPtr value)
{
    T* object = ObjectArgument<T>(value);
    if (object == nullptr)
        RaiseNullException();
    return *object;
}

inline ScriptingStringPtr EngineStringToScripting(const core::string& text)
{
    return CreateScriptingStringWithLength(text.c_str(), int32_t(text.size()));
}

// The Animator's name hash of a managed string; 0 for null.
int32_t HashOfScriptingString(ScriptingStringPtr name);

// The playable behind a script's handle when it is a T. A dead or null handle raises the
// playables' exception; a live handle of another class raises InvalidCastException, so no call
// ever works on a playable through the wrong class. Null when a raise returned (no script caller).
template<class T>
T* PlayableArgument(const PlayableHandle* handle)
{
    if (handle == nullptr)
        RaiseNullException();
    if (!ValidatePlayableHandleArgument(*handle, false))
        return nullptr;
    T* typed = dynamic_cast<T*>(static_cast<Playable*>(handle->Target()));
    if (typed == nullptr)
        RaiseInvalidCastException("The playable is not of the type the call expects.");
    return typed;
}

// The graph behind a script's graph record; null (after the raise) for a dead or null one.
PlayableGraph* GraphArgument(const PlayableGraphHandle* graph);

// Adds a new playable to the graph and writes its handle for the script.
void AddScriptPlayable(PlayableGraph& graph, Playable& playable, PlayableHandle* handle);

// The clip-information list of a query into a new managed array, or into a managed list in place.
// A clip that can no longer be found or loaded reads as instance id 0, keeping its weight.
ScriptingArrayPtr ClipInfoToScriptingArray(dynamic_array<AnimatorClipInfo>& clips);
void ClipInfoToScriptingList(dynamic_array<AnimatorClipInfo>& clips, ScriptingObjectPtr list);

// New managed controller parameter objects, one per parameter, in order.
ScriptingArrayPtr ParametersToScripting(const dynamic_array<AnimatorControllerParameterRecord>& parameters);
// One parameter into a managed object of the parameter class (the controller is not passed), and
// back (the record's controller is kept). False when the object or the class's fields are missing.
bool ParameterToScripting(const AnimatorControllerParameterRecord& parameter, ScriptingObjectPtr object);
bool ParameterFromScripting(ScriptingObjectPtr object, AnimatorControllerParameterRecord& parameter);
}
