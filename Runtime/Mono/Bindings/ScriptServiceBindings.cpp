// Script entries of coroutines, invokes, messages, component queries, object searches, destroy,
// unload and scriptable object creation. Each resolves the script object to its engine object
// (raising a NullReferenceException into the script when it has none) and hands over to the
// bridge's operation.
#include "Runtime/Mono/Bindings/CoreInternalCalls.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptObjectServices.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectNatives.h"

namespace script_service_bindings
{
// Raising unwinds past native frames: the receivers are resolved before anything is allocated.
Object& Receiver(ScriptingObjectPtr self)
{
    // The base of the receiver helpers below: they call it first and then narrow the type.
    // RaiseNullException does not return, which is why the dereference after it needs no further
    // check.
    Object* object = GetEngineObjectFromScriptingObject(self);
    if (object == nullptr)
        RaiseNullException();
    return *object;
}

// An engine object of another type raises the same null reference as a missing one, so the script
// cannot tell the two apart.
MonoBehaviour& BehaviourReceiver(ScriptingObjectPtr self)
{
    MonoBehaviour* behaviour = ObjectAs<MonoBehaviour>(&Receiver(self));
    if (behaviour == nullptr)
        RaiseNullException();
    return *behaviour;
}

GameObject& GameObjectReceiver(ScriptingObjectPtr self)
{
    GameObject* go = ObjectAs<GameObject>(&Receiver(self));
    if (go == nullptr)
        RaiseNullException();
    return *go;
}

// Lets component calls work on the owning game object. A component that is attached to none is
// refused like a missing receiver, so callers get a usable reference.
GameObject& ComponentGameObject(ScriptingObjectPtr self)
{
    Component* component = ObjectAs<Component>(&Receiver(self));
    if (component == nullptr || component->GetGameObjectPtr() == nullptr)
        RaiseNullException();
    return *component->GetGameObjectPtr();
}

// A coroutine call's receiver must be a script behaviour with an instance id.
MonoBehaviour& CoroutineReceiver(ScriptingObjectPtr self, const char* refusal)
{
    // Bypasses Receiver, so that a failed lookup is reported as an argument exception with the
    // refusal text instead of a null reference.
    MonoBehaviour* behaviour = ObjectAs<MonoBehaviour>(GetEngineObjectFromScriptingObject(self));
    // The refusal goes in as an argument of "%s", so a percent sign in it would not be taken for a
    // format.
    if (behaviour == nullptr || behaviour->GetInstanceID() == kInstanceIDNone)
        RaiseArgumentException("%s", refusal);
    return *behaviour;
}

const char* const kStartRefusal = "Coroutines can only be started from a MonoBehaviour";
const char* const kStopRefusal = "Coroutines can only be stopped on a MonoBehaviour";

// Runtime text for a managed string argument, freed when the holder goes.
struct RuntimeUtf8
{
    // A null string gives null text rather than an empty one; users of `text` have to pass that
    // distinction on knowingly.
    explicit RuntimeUtf8(ScriptingStringPtr string)
        : text(string != nullptr ? g_ScriptingRuntime.mono_string_to_utf8(reinterpret_cast<MonoString*>(string)) : nullptr) {}
    // The text comes from the runtime's allocator and must go back through the runtime's own free
    // function, not through delete or free.
    ~RuntimeUtf8()
    {
        if (text != nullptr)
            g_ScriptingRuntime.mono_tovan_g_free(text);
    }
    // Copying is barred because two holders of one pointer would free it twice.
    RuntimeUtf8(const RuntimeUtf8&) = delete;
    RuntimeUtf8& operator=(const RuntimeUtf8&) = delete;
    char* text;
};

// ---- MonoBehaviour ------------------------------------------------------------------------------------

void MonoBehaviour_Invoke(ScriptingObjectPtr self, ScriptingStringPtr name, float time)
{
    // A one-shot invoke is a repeating one with a rate of 0, so Invoke(name, 2) and
    // InvokeRepeating(name, 2, 0) hand over identical arguments.
    InvokeDelayed(BehaviourReceiver(self), name, time, 0.0f);
}

void MonoBehaviour_InvokeRepeating(ScriptingObjectPtr self, ScriptingStringPtr name, float time, float repeatRate)
{
    InvokeDelayed(BehaviourReceiver(self), name, time, repeatRate);
}

// The managed string is passed on unconverted and unchecked, so a null name is left to the
// bridge's operation.
void MonoBehaviour_CancelInvoke(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    CancelInvoke(BehaviourReceiver(self), name);
}

void MonoBehaviour_Internal_CancelInvokeAll(ScriptingObjectPtr self)
{
    CancelAllInvokes(BehaviourReceiver(self));
}

bool MonoBehaviour_IsInvoking(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    return IsInvoking(BehaviourReceiver(self), name);
}

// Asks about the behaviour's invokes as a whole, whereas IsInvoking above asks about one method
// name.
bool MonoBehaviour_Internal_IsInvokingAll(ScriptingObjectPtr self)
{
    return IsInvokingAny(BehaviourReceiver(self));
}

// The enumerator is checked before the receiver: if both are bad, the script sees the null
// reference and not the argument exception.
ScriptingObjectPtr MonoBehaviour_StartCoroutine_Auto_Internal(ScriptingObjectPtr self, ScriptingObjectPtr enumerator)
{
    RaiseNullReferenceIfNull(enumerator);
    return CoroutineReceiver(self, kStartRefusal).StartCoroutineAuto(enumerator);
}

// The checks that may raise come before the name is converted. A raise skips destructors, so text
// allocated earlier would leak.
ScriptingObjectPtr MonoBehaviour_StartCoroutine(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr value)
{
    RaiseNullReferenceIfNull(name);
    MonoBehaviour& behaviour = CoroutineReceiver(self, kStartRefusal);
    ScriptingObjectPtr coroutine = nullptr;
    {
        RuntimeUtf8 text(name);
        coroutine = behaviour.StartCoroutineManaged(text.text, value);
    }
    return coroutine;
}

// Unlike the other stop calls, this one uses BehaviourReceiver, so a bad receiver raises a null
// reference and not the kStopRefusal text. A null name is not refused: it reaches
// StopCoroutineByName as null text.
void MonoBehaviour_StopCoroutine(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    MonoBehaviour& behaviour = BehaviourReceiver(self);
    RuntimeUtf8 text(name);
    behaviour.StopCoroutineByName(text.text);
}

// Finds the coroutine by the enumerator it was started with, so the script needs no Coroutine
// object to stop it.
void MonoBehaviour_StopCoroutineViaEnumerator_Auto(ScriptingObjectPtr self, ScriptingObjectPtr enumerator)
{
    RaiseNullReferenceIfNull(enumerator);
    CoroutineReceiver(self, kStopRefusal).StopCoroutineByEnumerator(enumerator);
}

void MonoBehaviour_StopCoroutine_Auto(ScriptingObjectPtr self, ScriptingObjectPtr coroutine)
{
    RaiseNullReferenceIfNull(coroutine);
    // The script's Coroutine object carries its native record in the cached pointer. It is checked
    // separately, because a non-null object may have no record, and that must not reach
    // StopCoroutine as null.
    Coroutine* record = static_cast<Coroutine*>(GetScriptingObjectCachedPtr(coroutine));
    RaiseNullReferenceIfNull(record);
    CoroutineReceiver(self, kStopRefusal).StopCoroutine(record);
}

void MonoBehaviour_StopAllCoroutines(ScriptingObjectPtr self)
{
    BehaviourReceiver(self).StopAllCoroutines();
}

// The argument is the raw record pointer and not a script object, so there is no receiver to
// resolve and no exception to raise.
void Coroutine_ReleaseCoroutine(void* record)
{
    Coroutine::ReleaseCoroutine(static_cast<Coroutine*>(record));
}

// ---- Messages --------------------------------------------------------------------------------------------

template<bool (*Send)(GameObject&, const char*, ScriptingObjectPtr)>
void SendFromGameObject(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr value, int32_t)
{
    // The send operation is a template argument, so one body serves the three kinds of message.
    // Its bool answer is dropped, and the unnamed integer is accepted to match the script call's
    // signature but has no effect. The receiver is resolved before the text is allocated, since a
    // raise would skip the holder's destructor.
    GameObject& go = GameObjectReceiver(self);
    RuntimeUtf8 text(name);
    Send(go, text.text, value);
}

// Same path as SendFromGameObject, except that the message goes to the game object owning the
// component.
template<bool (*Send)(GameObject&, const char*, ScriptingObjectPtr)>
void SendFromComponent(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr value, int32_t)
{
    GameObject& go = ComponentGameObject(self);
    RuntimeUtf8 text(name);
    Send(go, text.text, value);
}

// ---- Component queries --------------------------------------------------------------------------------

ScriptingObjectPtr GameObject_GetComponent(ScriptingObjectPtr self, ScriptingSystemTypeObjectPtr type)
{
    // Neither `recursive` nor `searchParents` is set, so the query is not asked to go beyond this
    // game object. Inactive ones are included without the script having a say.
    ComponentQuery query;
    query.gameObject = &GameObjectReceiver(self);
    query.type = type;
    query.returnFirst = true;
    query.includeInactive = true;
    query.typedResultArray = true;
    return QueryComponents(query);
}

// `recursive` without `searchParents` makes the search go down the hierarchy. Here the script
// decides whether inactive objects count.
ScriptingObjectPtr GameObject_GetComponentInChildren(ScriptingObjectPtr self, ScriptingSystemTypeObjectPtr type, bool includeInactive)
{
    ComponentQuery query;
    query.gameObject = &GameObjectReceiver(self);
    query.type = type;
    query.recursive = true;
    query.returnFirst = true;
    query.includeInactive = includeInactive;
    query.typedResultArray = true;
    return QueryComponents(query);
}

// The same `recursive` flag with `searchParents` set to 1 turns the walk upwards. Without that
// line this would be a search of the children.
ScriptingObjectPtr GameObject_GetComponentInParent(ScriptingObjectPtr self, ScriptingSystemTypeObjectPtr type)
{
    ComponentQuery query;
    query.gameObject = &GameObjectReceiver(self);
    query.type = type;
    query.recursive = true;
    query.returnFirst = true;
    query.searchParents = 1;
    query.typedResultArray = true;
    return QueryComponents(query);
}

// The general form: the script picks the flags, and `returnFirst` is not set because the caller
// wants the whole set. A result list, when given, is handed to the query along with them.
ScriptingObjectPtr GameObject_GetComponentsInternal(ScriptingObjectPtr self, ScriptingSystemTypeObjectPtr type, bool typed, bool recursive,
    bool includeInactive, bool parents, ScriptingObjectPtr resultList)
{
    ComponentQuery query;
    query.gameObject = &GameObjectReceiver(self);
    query.type = type;
    query.resultList = resultList;
    query.recursive = recursive;
    query.includeInactive = includeInactive;
    query.searchParents = parents ? 1 : 0;
    query.typedResultArray = typed;
    return QueryComponents(query);
}

// Results are delivered through `resultList`, so the return value of QueryComponents is dropped.
// The receiver is a component, and its owning game object is what gets searched.
void Component_GetComponentsForListInternal(ScriptingObjectPtr self, ScriptingSystemTypeObjectPtr type, ScriptingObjectPtr resultList)
{
    ComponentQuery query;
    query.gameObject = &ComponentGameObject(self);
    query.type = type;
    query.resultList = resultList;
    query.includeInactive = true;
    QueryComponents(query);
}

// The script passes the address just past its result slot: the slot is the typed first field of
// a helper struct, so the answer reaches the script without a cast. A call that raises leaves
// null in it.
void WriteResultSlot(ScriptingObjectPtr* onePastSlot, ScriptingObjectPtr value)
{
    // Index -1 steps back by one pointer: with 8-byte pointers and a slot at 0x1000, the script
    // passes 0x1008 and the write lands on 0x1000. A null address is skipped.
    if (onePastSlot != nullptr)
        onePastSlot[-1] = value;
}

void GameObject_GetComponentFastPath(ScriptingObjectPtr self, ScriptingSystemTypeObjectPtr type, ScriptingObjectPtr* onePastSlot)
{
    // Must come before the receiver is resolved: a raise does not return here, so clearing later
    // would leave the slot's old content for the script to see.
    WriteResultSlot(onePastSlot, nullptr);
    WriteResultSlot(onePastSlot, FindComponentFastPath(GameObjectReceiver(self), type));
}

// Clears and then fills the slot in the same order as the game object's version, for the same
// reason.
void Component_GetComponentFastPath(ScriptingObjectPtr self, ScriptingSystemTypeObjectPtr type, ScriptingObjectPtr* onePastSlot)
{
    WriteResultSlot(onePastSlot, nullptr);
    WriteResultSlot(onePastSlot, FindComponentFastPath(ComponentGameObject(self), type));
}

// The receiver is resolved first, so that no converted string exists when a raise unwinds. The
// temporary string lives until the call ends; its pointer must not be kept beyond that.
ScriptingObjectPtr GameObject_GetComponentByName(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    GameObject& go = GameObjectReceiver(self);
    return FindComponentByName(go, ScriptingStringToUtf8(name).c_str());
}

// "new GameObject(name)": the engine object is made for the managed object the script constructed.
void GameObject_Internal_CreateGameObject(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // A null name is passed on as null and not as empty text, which lets the creation tell the two
    // apart. The temporary string lasts to the end of this statement, so the pointer holds for the
    // call.
    GameObject* go = CreateGameObjectNative(name != nullptr ? ScriptingStringToUtf8(name).c_str() : nullptr);
    // Links the two halves only if both exist; until then the script's object has no engine object
    // behind it from this call.
    if (go != nullptr && self != nullptr)
        CreateScriptingWrapperLocked(self, go);
}

// The component's GetComponent takes a name, whereas the game object's call of that name takes a
// type; the game object's counterpart to this one is GetComponentByName.
ScriptingObjectPtr Component_GetComponent(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    GameObject& go = ComponentGameObject(self);
    return FindComponentByName(go, ScriptingStringToUtf8(name).c_str());
}

// ---- Objects ------------------------------------------------------------------------------------------------

template<int32_t Mode>
ScriptingArrayPtr Object_FindObjectsOfType(ScriptingSystemTypeObjectPtr type)
{
    // The mode is fixed per table row, because the script call itself passes only the type. The
    // rows use modes 0, 1 and 2, and FindObjectsOfType and FindSceneObjectsOfType share mode 1.
    return FindObjectsOfTypeForScript(type, Mode);
}

// Passes an instance id instead of a pointer, and resolves no receiver, so nothing is raised here
// for an object without an engine object.
void Object_Destroy(ScriptingObjectPtr object, float delay)
{
    DestroyObjectFromScript(GetInstanceIDFromScriptingObject(object), delay);
}

// Unlike Destroy this hands over the engine object itself. The lookup's result goes on unchecked,
// so DestroyImmediateFromScript has to deal with null.
void Object_DestroyImmediate(ScriptingObjectPtr object, bool allowDestroyingAssets)
{
    DestroyImmediateFromScript(GetEngineObjectFromScriptingObject(object), allowDestroyingAssets);
}

// The looked-up object is likewise passed on without a null check.
void Resources_UnloadAsset(ScriptingObjectPtr object)
{
    UnloadAssetFromScript(GetEngineObjectFromScriptingObject(object));
}

// Creates from a class name, and the bridge returns the new managed object; the type variant below
// skips the name.
ScriptingObjectPtr ScriptableObject_CreateInstance(ScriptingStringPtr className)
{
    return CreateScriptableObjectByName(ScriptingStringToUtf8(className));
}

ScriptingObjectPtr ScriptableObject_CreateInstanceFromType(ScriptingSystemTypeObjectPtr type)
{
    return CreateScriptableObjectFromType(type, true);
}

// Runs for a managed instance that already exists, so it returns nothing: the engine object is
// made for `self`, as with Internal_CreateGameObject.
void ScriptableObject_Internal_CreateScriptableObject(ScriptingObjectPtr self)
{
    CreateScriptableObjectForManagedInstance(self);
}

// Casting to a plain pointer discards the signature. A row that pairs a name with a function of
// other parameters still compiles, so check both sides when changing either.
#define SCRIPT_SERVICE_CALL(name, function) { name, reinterpret_cast<const void*>(function) }

// The script-side names are looked up as text and must match the managed declarations exactly. The
// null pair closes the table and has to stay last.
const InternalCallEntry kScriptServiceCalls[] = {
    SCRIPT_SERVICE_CALL("TovanEngine.MonoBehaviour::Invoke", MonoBehaviour_Invoke),
    SCRIPT_SERVICE_CALL("TovanEngine.MonoBehaviour::InvokeRepeating", MonoBehaviour_InvokeRepeating),
    SCRIPT_SERVICE_CALL("TovanEngine.MonoBehaviour::CancelInvoke", MonoBehaviour_CancelInvoke),
    SCRIPT_SERVICE_CALL("TovanEngine.MonoBehaviour::Internal_CancelInvokeAll", MonoBehaviour_Internal_CancelInvokeAll),
    SCRIPT_SERVICE_CALL("TovanEngine.MonoBehaviour::IsInvoking", MonoBehaviour_IsInvoking),
    SCRIPT_SERVICE_CALL("TovanEngine.MonoBehaviour::Internal_IsInvokingAll", MonoBehaviour_Internal_IsInvokingAll),
    SCRIPT_SERVICE_CALL("TovanEngine.MonoBehaviour::StartCoroutine_Auto_Internal", MonoBehaviour_StartCoroutine_Auto_Internal),
    SCRIPT_SERVICE_CALL("TovanEngine.MonoBehaviour::StartCoroutine", MonoBehaviour_StartCoroutine),
    SCRIPT_SERVICE_CALL("TovanEngine.MonoBehaviour::StopCoroutine", MonoBehaviour_StopCoroutine),
    SCRIPT_SERVICE_CALL("TovanEngine.MonoBehaviour::StopCoroutineViaEnumerator_Auto", MonoBehaviour_StopCoroutineViaEnumerator_Auto),
    SCRIPT_SERVICE_CALL("TovanEngine.MonoBehaviour::StopCoroutine_Auto", MonoBehaviour_StopCoroutine_Auto),
    SCRIPT_SERVICE_CALL("TovanEngine.MonoBehaviour::StopAllCoroutines", MonoBehaviour_StopAllCoroutines),
    SCRIPT_SERVICE_CALL("TovanEngine.Coroutine::ReleaseCoroutine", Coroutine_ReleaseCoroutine),
    SCRIPT_SERVICE_CALL("TovanEngine.GameObject::SendMessage", SendFromGameObject<SendMessageToGameObject>),
    SCRIPT_SERVICE_CALL("TovanEngine.GameObject::SendMessageUpwards", SendFromGameObject<SendMessageUpwards>),
    SCRIPT_SERVICE_CALL("TovanEngine.GameObject::BroadcastMessage", SendFromGameObject<BroadcastMessage>),
    SCRIPT_SERVICE_CALL("TovanEngine.Component::SendMessage", SendFromComponent<SendMessageToGameObject>),
    SCRIPT_SERVICE_CALL("TovanEngine.Component::SendMessageUpwards", SendFromComponent<SendMessageUpwards>),
    SCRIPT_SERVICE_CALL("TovanEngine.Component::BroadcastMessage", SendFromComponent<BroadcastMessage>),
    SCRIPT_SERVICE_CALL("TovanEngine.GameObject::GetComponent", GameObject_GetComponent),
    SCRIPT_SERVICE_CALL("TovanEngine.GameObject::GetComponentInChildren", GameObject_GetComponentInChildren),
    SCRIPT_SERVICE_CALL("TovanEngine.GameObject::GetComponentInParent", GameObject_GetComponentInParent),
    SCRIPT_SERVICE_CALL("TovanEngine.GameObject::GetComponentsInternal", GameObject_GetComponentsInternal),
    SCRIPT_SERVICE_CALL("TovanEngine.Component::GetComponentsForListInternal", Component_GetComponentsForListInternal),
    SCRIPT_SERVICE_CALL("TovanEngine.GameObject::GetComponentFastPath", GameObject_GetComponentFastPath),
    SCRIPT_SERVICE_CALL("TovanEngine.Component::GetComponentFastPath", Component_GetComponentFastPath),
    SCRIPT_SERVICE_CALL("TovanEngine.GameObject::GetComponentByName", GameObject_GetComponentByName),
    SCRIPT_SERVICE_CALL("TovanEngine.GameObject::Internal_CreateGameObject", GameObject_Internal_CreateGameObject),
    SCRIPT_SERVICE_CALL("TovanEngine.Component::GetComponent", Component_GetComponent),
    SCRIPT_SERVICE_CALL("TovanEngine.Object::FindObjectsOfTypeIncludingAssets", Object_FindObjectsOfType<0>),
    SCRIPT_SERVICE_CALL("TovanEngine.Object::FindObjectsOfType", Object_FindObjectsOfType<1>),
    SCRIPT_SERVICE_CALL("TovanEngine.Object::FindSceneObjectsOfType", Object_FindObjectsOfType<1>),
    SCRIPT_SERVICE_CALL("TovanEngine.Resources::FindObjectsOfTypeAll", Object_FindObjectsOfType<2>),
    SCRIPT_SERVICE_CALL("TovanEngine.Object::Destroy", Object_Destroy),
    SCRIPT_SERVICE_CALL("TovanEngine.Object::DestroyImmediate", Object_DestroyImmediate),
    SCRIPT_SERVICE_CALL("TovanEngine.Resources::UnloadAsset", Resources_UnloadAsset),
    SCRIPT_SERVICE_CALL("TovanEngine.ScriptableObject::CreateInstance", ScriptableObject_CreateInstance),
    SCRIPT_SERVICE_CALL("TovanEngine.ScriptableObject::CreateInstanceFromType", ScriptableObject_CreateInstanceFromType),
    SCRIPT_SERVICE_CALL("TovanEngine.ScriptableObject::Internal_CreateScriptableObject", ScriptableObject_Internal_CreateScriptableObject),
    { nullptr, nullptr },
};
#undef SCRIPT_SERVICE_CALL
}

// Besides publishing the table, this arranges for managed coroutines to be released when the
// runtime shuts down.
void RegisterScriptServiceBindings()
{
    RegisterInternalCallBlock(script_service_bindings::kScriptServiceCalls);
    ReleaseManagedCoroutinesAtShutdown();
}
