// Script entries of Object and Component beyond searches, destruction and messages: names, hide
// flags, descriptions, copies, the main-thread check and the component's own game object and
// transform.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Mono/Bindings/CoreInternalCalls.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ObjectModelBindingSupport.h"
#include "Runtime/Mono/Bindings/ScriptingStringArgument.h"
#include "Runtime/Mono/ScriptObjectServices.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/ObjectInstantiation.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Threads/ThreadId.h"

namespace object_bindings
{
// ---- Object ------------------------------------------------------------------------------------------

ScriptingStringPtr Object_get_name(ScriptingObjectPtr self)
{
    // The receiver is resolved first, so an unbound wrapper raises before any managed string is
    // created.
    return CreateScriptingString(BoundSelf<Object>(self).GetName());
}

void Object_set_name(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // The order matters: were the receiver resolved after the conversion, a raise would skip the
    // destructor of text.
    Object& object = BoundSelf<Object>(self);
    ScriptingStringArgumentText text(name);
    object.SetName(text.c_str());
}

int32_t Object_get_hideFlags(ScriptingObjectPtr self)
{
    return int32_t(BoundSelf<Object>(self).GetHideFlags());
}

void Object_set_hideFlags(ScriptingObjectPtr self, int32_t flags)
{
    // The casts here and in the getter keep the bit pattern, so a flag in the top bit survives a
    // set and a get.
    BoundSelf<Object>(self).SetHideFlags(uint32_t(flags));
}

// "null" for an unbound wrapper: the call is static and reads no receiver.
ScriptingStringPtr Object_ToString(ScriptingObjectPtr object)
{
    // Declared outside the inner scope so that the native text is already destroyed when the
    // managed string is returned.
    ScriptingStringPtr result = nullptr;
    {
        // Uses the plain lookup instead of BoundSelf, so an unbound wrapper is passed on as null
        // rather than raising.
        core::string text = GetObjectDescription(GetEngineObjectFromScriptingObject(object));
        result = CreateScriptingString(text.c_str());
    }
    return result;
}

ScriptingObjectPtr Object_Internal_CloneSingle(ScriptingObjectPtr data)
{
    // A missing source raises inside BoundSelf, before anything has been copied.
    return GetScriptingWrapper(CloneSingle(BoundSelf<Object>(data)));
}

ScriptingObjectPtr Object_Internal_CloneSingleWithParent(ScriptingObjectPtr data, ScriptingObjectPtr parent, bool worldPositionStays)
{
    // Resolving source and parent in separate statements fixes which one raises first, as C++
    // leaves the order of function arguments open. Both are checked before the copy is made, so a
    // bad parent leaves no stray clone.
    Object& source = BoundSelf<Object>(data);
    Transform& father = BoundSelf<Transform>(parent);
    return GetScriptingWrapper(CloneSingleWithParent(source, father, worldPositionStays));
}

ScriptingObjectPtr Object_INTERNAL_CALL_Internal_InstantiateSingle(ScriptingObjectPtr data, const Vector3f* position, const Quaternionf* rotation)
{
    return GetScriptingWrapper(InstantiateSingle(BoundSelf<Object>(data), *position, *rotation));
}

ScriptingObjectPtr Object_INTERNAL_CALL_Internal_InstantiateSingleWithParent(ScriptingObjectPtr data, ScriptingObjectPtr parent,
    const Vector3f* position, const Quaternionf* rotation)
{
    // Source first, then parent, as in Internal_CloneSingleWithParent, and both before the new
    // object exists.
    Object& source = BoundSelf<Object>(data);
    Transform& father = BoundSelf<Transform>(parent);
    return GetScriptingWrapper(InstantiateSingleWithParent(source, father, *position, *rotation));
}

void Object_EnsureRunningOnMainThread()
{
    // On the main thread the call returns without effect; elsewhere it raises into the script.
    if (!IsMainThread())
        RaiseInvalidOperationException("EnsureRunningOnMainThread can only be called from the main thread");
}

// Scripts read instance ids straight out of the native object at this offset.
int32_t Object_GetOffsetOfInstanceIDInCPlusPlusObject()
{
    // A literal that is not derived from the class: a change to the native layout ahead of the
    // instance id has to be matched here by hand.
    return 8;
}

// The only object call that runs off the main thread: the map is read under the object lock.
bool Object_DoesObjectWithInstanceIDExist(int32_t id)
{
    // The id for "none" names no object, so it is answered without taking the lock.
    if (id == kInstanceIDNone)
        return false;
    LockObjectCreation();
    // Just the null test is kept, not the pointer, because the object may be destroyed as soon as
    // the lock is released.
    bool live = FindObjectInIdMap(id) != nullptr;
    UnlockObjectCreation();
    // An object that is not in memory still counts as existing when the persistent manager can
    // supply it. It is asked after the unlock, and only if the map had no entry.
    return live || GetPersistentManager().IsObjectAvailable(id);
}

void Object_DestroyObject(ScriptingObjectPtr object, float delay)
{
    // Passes on the instance id instead of a resolved pointer and skips BoundSelf, so this wrapper
    // raises nothing for an unbound object.
    DestroyObjectFromScript(GetInstanceIDFromScriptingObject(object), delay);
}

// ---- Component --------------------------------------------------------------------------------------

ScriptingObjectPtr Component_get_gameObject(ScriptingObjectPtr self)
{
    // A component without a game object is not an error here: the null pointer goes on to
    // GetScriptingWrapper, whereas get_transform raises.
    return GetScriptingWrapper(BoundSelf<Component>(self).GetGameObjectPtr());
}

ScriptingObjectPtr Component_get_transform(ScriptingObjectPtr self)
{
    GameObject* go = BoundSelf<Component>(self).GetGameObjectPtr();
    if (go == nullptr)
        RaiseTovanException("The component is not attached to any game object!");
    // The transform is taken to be the component at index 0, so this relies on the game object
    // keeping it first. The count is tested before indexing; an empty object passes null on.
    return GetScriptingWrapper(go->GetComponentCount() != 0 ? go->GetComponentPtrAtIndex(0) : nullptr);
}

// The cast drops the function type, so parameters and return type must be matched to the managed
// declaration by hand.
#define OBJECT_CALL(name, function) { name, reinterpret_cast<const void*>(function) }
// BoundSelf<T> casts without checking, so each function must be listed under a script class whose
// native object really is a T. The null pair ends the table, which is passed without a count.
const InternalCallEntry kObjectCalls[] = {
    OBJECT_CALL("TovanEngine.Object::get_name", Object_get_name),
    OBJECT_CALL("TovanEngine.Object::set_name", Object_set_name),
    OBJECT_CALL("TovanEngine.Object::get_hideFlags", Object_get_hideFlags),
    OBJECT_CALL("TovanEngine.Object::set_hideFlags", Object_set_hideFlags),
    OBJECT_CALL("TovanEngine.Object::ToString", Object_ToString),
    OBJECT_CALL("TovanEngine.Object::Internal_CloneSingle", Object_Internal_CloneSingle),
    OBJECT_CALL("TovanEngine.Object::Internal_CloneSingleWithParent", Object_Internal_CloneSingleWithParent),
    OBJECT_CALL("TovanEngine.Object::INTERNAL_CALL_Internal_InstantiateSingle", Object_INTERNAL_CALL_Internal_InstantiateSingle),
    OBJECT_CALL("TovanEngine.Object::INTERNAL_CALL_Internal_InstantiateSingleWithParent", Object_INTERNAL_CALL_Internal_InstantiateSingleWithParent),
    OBJECT_CALL("TovanEngine.Object::EnsureRunningOnMainThread", Object_EnsureRunningOnMainThread),
    OBJECT_CALL("TovanEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject", Object_GetOffsetOfInstanceIDInCPlusPlusObject),
    OBJECT_CALL("TovanEngine.Object::DoesObjectWithInstanceIDExist", Object_DoesObjectWithInstanceIDExist),
    OBJECT_CALL("TovanEngine.Object::DestroyObject", Object_DestroyObject),
    OBJECT_CALL("TovanEngine.Component::get_gameObject", Component_get_gameObject),
    OBJECT_CALL("TovanEngine.Component::get_transform", Component_get_transform),
    { nullptr, nullptr },
};
#undef OBJECT_CALL
}

void RegisterObjectBindings()
{
    RegisterInternalCallBlock(object_bindings::kObjectCalls);
}
