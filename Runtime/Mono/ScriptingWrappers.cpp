/*
 * Links engine objects with their managed counterparts in both directions and maps engine types to
 * managed classes and back. An engine object holds its managed object through a GC handle, and the
 * managed object holds a raw pointer back. A wrapper is made on first demand: look for a bound
 * one, find the class, create the object, then bind it under the object mutex, where the first
 * binding wins. The clear hook cuts the managed side's pointer.
 */
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include <cstring>
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingExceptionLogging.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectModelHooks.h"
#include "Runtime/Objects/TypeManager.h"

namespace
{
// The managed object of a holder: the cached pointer of a strong handle, else the handle's target.
ScriptingObjectPtr HeldScriptingObject(const ScriptingGCHandle& holder)
{
    // A strong handle needs no target lookup, so this path reads the cached pointer alone; it may
    // be null when nothing is bound.
    if (holder.kind == kGCHandleStrong)
        return static_cast<ScriptingObjectPtr>(holder.cachedObject);
    if (!holder.HasHandle())
        return nullptr;
    return static_cast<ScriptingObjectPtr>(holder.GetTarget());
}

// The object's managed object when another binding than a strong one holds it, read under the
// object mutex (bindings are written under it).
ScriptingObjectPtr HeldScriptingObjectLocked(const Object& object)
{
    LockObjectCreation();
    ScriptingObjectPtr held = HeldScriptingObject(object.GetScriptingHandle());
    UnlockObjectCreation();
    return held;
}

ScriptingObjectPtr CreateWrapperOnDemand(Object* object)
{
    // The mutex is released again before the creation below, so this check only saves work; the
    // one that decides is repeated in CreateScriptingWrapperLocked.
    if (ScriptingObjectPtr held = HeldScriptingObjectLocked(*object))
        return held;
    if (object->ShouldNotCreateWrapperOnDemand())
        return nullptr;
    const RTTI* type = object->GetCachedType();
    if (type == nullptr)
        type = object->GetType();
    ScriptingClassPtr klass = GetScriptingClassForTypeOrBase(type);
    if (klass == nullptr)
        return nullptr;
    // Created outside the object mutex, so two threads may both get this far for one engine
    // object. The second to bind receives the first one's managed object, and its own stays
    // unlinked.
    ScriptingObjectPtr managed = CreateScriptingObject(klass);
    if (managed == nullptr)
        return nullptr;
    return CreateScriptingWrapperLocked(managed, object);
}

void ClearWrapperLink(void* managed)
{
    // From here on GetEngineObjectFromScriptingObject answers null for this managed object.
    SetScriptingObjectCachedPtr(static_cast<ScriptingObjectPtr>(managed), nullptr);
}
}

ScriptingObjectPtr GetScriptingWrapperUnbound(Object* object)
{
    return CreateWrapperOnDemand(object);
}

ScriptingObjectPtr InstanceIDToScriptingObject(InstanceID id)
{
    if (id == kInstanceIDNone)
        return nullptr;
    return GetScriptingWrapper(DereferenceInstanceID(id));
}

ScriptingObjectPtr CreateScriptingWrapperLocked(ScriptingObjectPtr managed, Object* object)
{
    // The object mutex also guards creation and destruction, so an engine object never gets two
    // managed objects and never gets one while it is being destroyed.
    LockObjectCreation();
    ScriptingObjectPtr bound = HeldScriptingObject(object->GetScriptingHandle());
    if (bound == nullptr)
    {
        // Both directions are set within the same locked section, so another thread taking the
        // mutex sees either no binding or a complete one. When something is already bound, the
        // managed object passed in is left untouched; callers must use the returned one.
        SetScriptingObjectCachedPtr(managed, object);
        object->SetCachedScriptingObject(managed);
        bound = managed;
    }
    UnlockObjectCreation();
    return bound;
}

Object* GetEngineObjectFromScriptingObject(ScriptingObjectPtr managed)
{
    if (managed == nullptr)
        return nullptr;
    // The cast is unchecked. Objects from GetOrCreateTrackedReference keep a ScriptingGCHandle
    // pointer in the same slot and must not be passed here.
    return static_cast<Object*>(GetScriptingObjectCachedPtr(managed));
}

InstanceID GetInstanceIDFromScriptingObject(ScriptingObjectPtr managed)
{
    Object* object = GetEngineObjectFromScriptingObject(managed);
    return object != nullptr ? object->GetInstanceID() : kInstanceIDNone;
}

ScriptingClassPtr GetScriptingClassForTypeOrBase(const RTTI* type)
{
    MonoManager* manager = GetMonoManagerPtr();
    if (manager == nullptr || type == nullptr)
        return nullptr;
    // The manager's table already falls back to the nearest base, stopping below Object.
    return manager->GetScriptingClassForType(type);
}

ScriptingClassPtr GetScriptingClassForType(const RTTI* type)
{
    MonoManager* manager = GetMonoManagerPtr();
    ScriptingClassPtr klass = GetScriptingClassForTypeOrBase(type);
    // Mapping the class back tells an exact match from a base's class: if a type has no class of
    // its own and the table answers with its base's, the way back gives the base and the result is
    // null. The manager is not null once klass is found, since the lookup returns null without
    // one.
    if (klass == nullptr || manager->GetTypeForScriptingClass(klass) != type)
        return nullptr;
    return klass;
}

const RTTI* GetEngineTypeForScriptingClass(ScriptingClassPtr klass)
{
    CoreScriptingClasses* core = GetCoreScriptingClassesIfBuilt();
    if (core == nullptr)
        return nullptr;
    ScriptingClassPtr objectClass = core->Class(kCoreObject);
    ScriptingClassPtr behaviourClass = core->Class(kCoreMonoBehaviour);
    ScriptingClassPtr scriptableClass = core->Class(kCoreScriptableObject);
    const RTTI* monoBehaviour = FindTypeByName("MonoBehaviour");
    // Climbs from the class towards its bases until a name matches a suitable engine type. Leaving
    // the engine's Object hierarchy ends the search with null.
    for (; klass != nullptr; klass = GetScriptingClassParent(klass))
    {
        if (objectClass == nullptr || !IsScriptingSubclassOf(klass, objectClass))
            return nullptr;
        const char* name = GetScriptingClassName(klass);
        const char* nameSpace = GetScriptingClassNamespace(klass);
        // On the engine side a scriptable object is a behaviour without a game object.
        if (strcmp(name, "ScriptableObject") == 0 && strcmp(nameSpace, "TovanEngine") == 0)
            name = "MonoBehaviour";
        const RTTI* type = FindTypeByName(name);
        bool isScript = (behaviourClass != nullptr && IsScriptingSubclassOf(klass, behaviourClass))
            || (scriptableClass != nullptr && IsScriptingSubclassOf(klass, scriptableClass));
        // A name alone can mislead: a game's script class may share its name with an engine type
        // that is no script. Both sides must agree on being a script; otherwise the walk goes on
        // to the parent class.
        bool typeIsScript = type != nullptr && monoBehaviour != nullptr && type->IsDerivedFrom(monoBehaviour);
        if (type != nullptr && typeIsScript == isScript)
            return type;
    }
    return nullptr;
}

ScriptingObjectPtr CreateAndConstructScriptingObjectLogged(ScriptingClassPtr klass)
{
    ScriptingExceptionPtr exception = nullptr;
    // The object is returned even when an exception was logged, so a result that is not null does
    // not prove that construction succeeded.
    ScriptingObjectPtr object = CreateAndConstructScriptingObject(klass, &exception);
    if (exception != nullptr)
        LogScriptingExceptionWithoutContext(exception);
    return object;
}

ScriptingArrayPtr CreateScriptingObjectArray(const ScriptingObjectPtr* values, int32_t count, ScriptingClassPtr elementClass)
{
    ScriptingArrayPtr array = CreateScriptingArray(elementClass, sizeof(void*), count);
    // A failed array creation skips the loop and null is returned. The values must hold at least
    // count entries.
    for (int32_t i = 0; array != nullptr && i < count; ++i)
        SetScriptingArrayObjectElement(array, i, values[i]);
    return array;
}

ScriptingObjectPtr GetOrCreateTrackedReference(ScriptingGCHandle* holder, ScriptingClassPtr klass)
{
    if (holder == nullptr)
        return nullptr;
    if (holder->HasHandle())
    {
        if (ScriptingObjectPtr held = HeldScriptingObject(*holder))
            return held;
        // The handle exists but its target is gone, so it is given up before the holder takes a
        // new one.
        holder->Release();
    }
    ScriptingObjectPtr managed = CreateScriptingObject(klass);
    if (managed == nullptr)
        return nullptr;
    holder->AcquireStrong(managed);
    // The slot stores the holder's address, not an Object, so the holder must stay in place as
    // long as the managed object may use it.
    SetScriptingObjectCachedPtr(managed, holder);
    return managed;
}

void InstallScriptingWrapperHooks()
{
    InstallHook(GetScriptingHooks().clearWrapperLink, ClearWrapperLink);
}
