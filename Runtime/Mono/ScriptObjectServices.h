#pragma once
// The native side of the script services that act on engine objects by name or by time:
// messages, invokes, destroy and unload (ScriptObjectServices.cpp); component queries by managed
// type (ComponentQueries.cpp); every live object of a managed type (FindObjectsOfType.cpp); and
// scriptable object creation (ScriptableObjectCreation.cpp). Main thread only: these are internal
// calls of scripts and callbacks of the delayed-call manager.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"
#include "Runtime/Objects/Object.h"

class GameObject;
class MonoBehaviour;
class Object;

// The object as a T, or null when it is null or of another type.
template<class T>
T* ObjectAs(Object* object)
{
    return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr;
}

// Messages: every script behaviour with a method of that name is called; answer whether one had it.
bool SendMessageToGameObject(GameObject& go, const char* name, ScriptingObjectPtr value);
bool SendMessageUpwards(GameObject& go, const char* name, ScriptingObjectPtr value);
bool BroadcastMessage(GameObject& go, const char* name, ScriptingObjectPtr value);

// Invokes: the behaviour's parameterless method of that name after `delay` seconds, once (rate 0)
// or every `repeatRate` seconds. A bad rate raises into the calling script. A null name schedules,
// cancels and matches nothing.
void InvokeDelayed(MonoBehaviour& behaviour, ScriptingStringPtr name, float delay, float repeatRate);
void CancelInvoke(MonoBehaviour& behaviour, ScriptingStringPtr name);
void CancelAllInvokes(MonoBehaviour& behaviour);
bool IsInvoking(MonoBehaviour& behaviour, ScriptingStringPtr name);
bool IsInvokingAny(MonoBehaviour& behaviour);

// Destroy: with a delay of 0 or less the behaviours of the object (and of a game object's direct
// children) are disabled at once; the destruction itself is always a delayed call.
void DestroyObjectFromScript(InstanceID id, float delay);
void DestroyImmediateFromScript(Object* object, bool allowDestroyingAssets);
void UnloadAssetFromScript(Object* object);

// Component queries by managed type.
struct ComponentQuery
{
    GameObject* gameObject = nullptr;
    ScriptingSystemTypeObjectPtr type = nullptr;
    ScriptingObjectPtr resultList = nullptr;
    bool recursive = false;
    bool returnFirst = false;
    bool includeInactive = false;
    int32_t searchParents = 0;
    bool typedResultArray = false;
};
// Raises "Type cannot be null." into the script for a null type. First: the managed object or
// null; collect: a new array, or null after filling the given list.
ScriptingObjectPtr QueryComponents(const ComponentQuery& query);
ScriptingObjectPtr FindComponentFastPath(GameObject& go, ScriptingSystemTypeObjectPtr type);
ScriptingObjectPtr FindComponentByName(GameObject& go, const char* name);

// Modes: 0 objects including assets, 1 scene objects, 2 all objects (hidden ones too).
ScriptingArrayPtr FindObjectsOfTypeForScript(ScriptingSystemTypeObjectPtr type, int32_t mode);

// Scriptable objects.
ScriptingObjectPtr CreateScriptableObjectByName(const core::string& className);
ScriptingObjectPtr CreateScriptableObjectFromType(ScriptingSystemTypeObjectPtr type, bool resetAndAwake);
void CreateScriptableObjectForManagedInstance(ScriptingObjectPtr self);
