// Script services that act on engine objects by name or by time: messages to a game object's
// script behaviours, invokes, the script's destroy calls and unloading one asset. Main thread.
#include "Runtime/Mono/ScriptObjectServices.h"
#include <cmath>
#include <cstring>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/TypeManager.h"

namespace script_object_services
{
// Passed with each scheduled invoke; it joins the fixed-clock and frame-clock bits into one mask.
const int32_t kInvokeMode = DelayedCallFixedClock | DelayedCallFrameClock;

// Compares the exact type, so a type derived from MonoBehaviour does not count. A behaviour
// without a managed instance has nothing to call and is passed over.
bool IsScriptReceiver(Component* component)
{
    return component != nullptr && component->GetType() == MonoBehaviour::GetTypeStatic()
        && static_cast<MonoBehaviour*>(component)->GetInstance() != nullptr;
}

// Null for a root, for an object without a transform and for a parent transform without a game
// object; each of these ends the upward walk in SendMessageUpwards.
GameObject* ParentGameObject(GameObject& go)
{
    Transform* transform = go.QueryTransform();
    Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
    return parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
}

// The cast is unchecked because InvokeDelayed schedules this function only with a MonoBehaviour's
// id. Its address also serves as the key by which the cancel and query functions pick invokes out
// of the delayed calls.
int32_t InvokeCallback(Object* object, void* name)
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
    // The managed instance may have gone between scheduling and firing.
    if (behaviour->GetInstance() != nullptr)
        behaviour->CallMethodByName(static_cast<const char*>(name));
    return 1;
}

// The name came from mono_string_to_utf8, so it has to go back to the runtime's own allocator.
void InvokeCleanup(void* name)
{
    g_ScriptingRuntime.mono_tovan_g_free(name);
}

// A null name matches no entry.
bool InvokeNameEquals(void* callName, void* wanted)
{
    return callName != nullptr && wanted != nullptr && strcmp(static_cast<const char*>(callName), static_cast<const char*>(wanted)) == 0;
}

// Covers this game object's own components only; the caller walks the children.
void DisableBehaviours(GameObject& go)
{
    for (size_t i = 0; i < go.GetComponentCount(); ++i)
    {
        Component* component = go.GetComponentPtrAtIndex(i);
        if (component->Is<Behaviour>())
            static_cast<Behaviour*>(component)->SetEnabled(false);
    }
}
}

// Calls each matching behaviour in component order, not just the first, and passes the same value
// to all. An inactive object or a null name gives false without a call.
bool SendMessageToGameObject(GameObject& go, const char* name, ScriptingObjectPtr value)
{
    if (!go.IsActive() || name == nullptr)
        return false;
    // This only warns; the message is still delivered.
    if ((GetDestroyGuardFlags() & kDestroyGuardAwakeFromLoad) != 0)
        WarningStringObject("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate.", go.GetInstanceID());
    // Taken before the first call, because after a receiver has run the reference may point to a
    // destroyed object and only the id can be looked up.
    InstanceID goID = go.GetInstanceID();
    bool found = false;
    for (size_t i = 0; i < go.GetComponentCount(); ++i)
    {
        Component* component = go.GetComponentPtrAtIndex(i);
        if (!script_object_services::IsScriptReceiver(component))
            continue;
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(component);
        ScriptingMethodPtr method = FindScriptMethodCached(behaviour->GetClass(), name);
        if (method == nullptr)
            continue;
        behaviour->CallMethodOrStartCoroutine(method, value);
        found = true;
        // A receiver may have destroyed the game object.
        if (FindObjectInIdMap(goID) == nullptr)
            return true;
    }
    return found;
}

// Inactive objects contribute false but do not end the walk, so an active grandparent above an
// inactive parent still gets the message.
bool SendMessageUpwards(GameObject& go, const char* name, ScriptingObjectPtr value)
{
    bool found = false;
    for (GameObject* current = &go; current != nullptr;)
    {
        // The object is looked up again after its receivers have run. If they destroyed it, its
        // parent can't be reached and the walk ends with the result so far. The parent is read
        // after the call, so a receiver that moves the object changes the path.
        InstanceID id = current->GetInstanceID();
        found |= SendMessageToGameObject(*current, name, value);
        current = ObjectAs<GameObject>(FindObjectInIdMap(id));
        if (current != nullptr)
            current = script_object_services::ParentGameObject(*current);
    }
    return found;
}

// Depth first, parent before children. The child ids are collected before any receiver runs, so a
// child added by a receiver of this object is not visited, and the list outlives the object
// itself. An inactive object does not stop the descent; each child makes its own active test.
bool BroadcastMessage(GameObject& go, const char* name, ScriptingObjectPtr value)
{
    dynamic_array<InstanceID> children(kMemTempAlloc);
    if (Transform* transform = go.QueryTransform())
    {
        for (size_t i = 0; i < transform->GetChildrenCount(); ++i)
        {
            GameObject* child = transform->GetChild(i).GetGameObjectPtr();
            children.push_back(child != nullptr ? child->GetInstanceID() : kInstanceIDNone);
        }
    }
    bool found = SendMessageToGameObject(go, name, value);
    for (InstanceID id : children)
    {
        if (id == kInstanceIDNone)
            continue;
        // Looked up just before use, since this object's receivers or an earlier sibling's may
        // have destroyed the child.
        if (GameObject* child = ObjectAs<GameObject>(FindObjectInIdMap(id)))
            found |= BroadcastMessage(*child, name, value);
    }
    return found;
}

// ---- Invokes -------------------------------------------------------------------------------------

void InvokeDelayed(MonoBehaviour& behaviour, ScriptingStringPtr name, float delay, float repeatRate)
{
    // Written as a negation so that NaN, which fails both comparisons, raises too. A rate of 0
    // passes as a single call, while 0.000005 and -1 raise. The test precedes the null check, so a
    // bad rate raises even without a name.
    if (!(repeatRate > 0.00001f || repeatRate == 0.0f))
        RaiseTovanException("Invoke repeat rate has to be larger than 0.00001F)");
    if (name == nullptr)
        return;
    // Ownership of the copy passes to the delayed call, which gets InvokeCleanup to free it;
    // freeing it here would leave the callback with a dangling name.
    char* copy = g_ScriptingRuntime.mono_string_to_utf8(reinterpret_cast<MonoString*>(name));
    CallDelayed(script_object_services::InvokeCallback, behaviour.GetInstanceID(), copy, script_object_services::InvokeCleanup,
        script_object_services::kInvokeMode, delay, repeatRate);
}

void CancelInvoke(MonoBehaviour& behaviour, ScriptingStringPtr name)
{
    DelayedCallManager* calls = GetDelayedCallManager();
    if (name == nullptr || calls == nullptr)
        return;
    // Only a search key, freed below. Each scheduled call holds a copy of its own, so names are
    // matched by text and not by address.
    char* copy = g_ScriptingRuntime.mono_string_to_utf8(reinterpret_cast<MonoString*>(name));
    calls->CancelCallDelayed(behaviour.GetInstanceID(), script_object_services::InvokeCallback, script_object_services::InvokeNameEquals, copy);
    g_ScriptingRuntime.mono_tovan_g_free(copy);
}

void CancelAllInvokes(MonoBehaviour& behaviour)
{
    // With neither a name nor a comparer, only the instance id and the callback select the calls,
    // whatever method they name.
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->CancelCallDelayed(behaviour.GetInstanceID(), script_object_services::InvokeCallback, nullptr, nullptr);
}

bool IsInvoking(MonoBehaviour& behaviour, ScriptingStringPtr name)
{
    DelayedCallManager* calls = GetDelayedCallManager();
    if (name == nullptr || calls == nullptr)
        return false;
    char* copy = g_ScriptingRuntime.mono_string_to_utf8(reinterpret_cast<MonoString*>(name));
    bool invoking = calls->HasDelayedCall(behaviour.GetInstanceID(), script_object_services::InvokeCallback,
        script_object_services::InvokeNameEquals, copy);
    // Freed only after the search, which reads it through InvokeNameEquals.
    g_ScriptingRuntime.mono_tovan_g_free(copy);
    return invoking;
}

bool IsInvokingAny(MonoBehaviour& behaviour)
{
    DelayedCallManager* calls = GetDelayedCallManager();
    return calls != nullptr && calls->HasDelayedCall(behaviour.GetInstanceID(), script_object_services::InvokeCallback, nullptr, nullptr);
}

// ---- Destroy and unload --------------------------------------------------------------------------

void DestroyObjectFromScript(InstanceID id, float delay)
{
    if (id == kInstanceIDNone)
        return;
    Object* object = FindObjectInIdMap(id);
    if (object == nullptr)
        return;
    // A delay of 0 or -1 disables at once, ahead of the destruction; with a delay of 2 the
    // behaviours stay enabled in the meantime. A component that is no Behaviour has nothing to
    // disable.
    if (delay <= 0.0f)
    {
        if (object->Is<Behaviour>())
            static_cast<Behaviour*>(object)->SetEnabled(false);
        else if (GameObject* go = ObjectAs<GameObject>(object))
        {
            script_object_services::DisableBehaviours(*go);
            if (Transform* transform = go->QueryTransform())
            {
                for (size_t i = 0; i < transform->GetChildrenCount(); ++i)
                    if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                        script_object_services::DisableBehaviours(*child);
            }
        }
    }
    // A script disabled above may have destroyed the object already.
    object = FindObjectInIdMap(id);
    if (object == nullptr || !CheckObjectDestroyable(object))
        return;
    DestroyObjectDelayed(object, delay);
}

void DestroyImmediateFromScript(Object* object, bool)
{
    // Goes straight to the destruction, without the disabling step or the delayed call of
    // DestroyObjectFromScript.
    if (object != nullptr && CheckObjectDestroyable(object))
        DestroyObjectChecked(object, false);
}

void UnloadAssetFromScript(Object* object)
{
    if (object == nullptr)
        return;
    if (!object->IsPersistent())
    {
        ErrorStringObject("UnloadAsset can only be used on assets;", object->GetInstanceID());
        return;
    }
    const char* kNotAnAsset = "UnloadAsset may only be used on individual assets and can not be used on GameObject's / Components or AssetBundles";
    // Looked up by name; when no such type is registered, the asset bundle test below is left out.
    const RTTI* assetBundle = FindTypeByName("AssetBundle");
    bool refused = object->Is<GameObject>() || (assetBundle != nullptr && object->IsDerivedFrom(assetBundle));
    MonoBehaviour* behaviour = ObjectAs<MonoBehaviour>(object);
    // A MonoBehaviour is a Component too, so it is exempt here and judged by the next test. A
    // Transform is refused here and a script on a prefab there, while a scriptable object passes
    // both.
    if (behaviour == nullptr && object->Is<Component>())
        refused = true;
    if (behaviour != nullptr && !behaviour->IsScriptableObjectType())
        refused = true;
    if (refused)
    {
        ErrorStringObject(kNotAnAsset, object->GetInstanceID());
        return;
    }
    // Read before the disable step, so that nothing after that step needs the pointer. A false
    // answer from it ends the call with nothing unloaded.
    InstanceID id = object->GetInstanceID();
    if (behaviour != nullptr && !behaviour->DisableScriptableObject())
        return;
    UnloadObject(id);
}
