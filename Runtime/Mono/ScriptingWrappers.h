#pragma once
// The binding between engine objects and the managed objects scripts see: the managed object is
// made on demand the first time a script needs it and kept by a strong handle in the engine
// object, and its first field points back to the engine object (null once it is destroyed). A
// script behaviour is the exception: its managed object is its script instance, made when the
// behaviour is bound to its script, never on demand.
#include <cstdint>
#include "Runtime/Mono/ScriptingRuntimeTypes.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectDefines.h"

struct RTTI;
struct ScriptingGCHandle;

// The rest of GetScriptingWrapper: objects without a strong binding yet.
ScriptingObjectPtr GetScriptingWrapperUnbound(Object* object);

// The bound managed object, made and bound on demand; null for null, for classes that refuse
// objects on demand and when no managed class stands for the type or a base. The common case, a
// strong binding, is inline: two loads, no lock and no runtime call. The cached pointer is set
// only for strong handles, and written atomically.
inline ScriptingObjectPtr GetScriptingWrapper(Object* object)
{
    if (object == nullptr) [[unlikely]]
        return nullptr;
    void* bound = __atomic_load_n(&object->GetScriptingHandle().cachedObject, __ATOMIC_ACQUIRE);
    if (bound != nullptr) [[likely]]
        return static_cast<ScriptingObjectPtr>(bound);
    return GetScriptingWrapperUnbound(object);
}
// Loads the object on demand; 0 and unresolved ids answer null.
ScriptingObjectPtr InstanceIDToScriptingObject(InstanceID id);
// Binds under the object mutex unless the object already has a managed object, which then wins.
ScriptingObjectPtr CreateScriptingWrapperLocked(ScriptingObjectPtr managed, Object* object);
// 0 for null and for managed objects whose engine object is gone.
InstanceID GetInstanceIDFromScriptingObject(ScriptingObjectPtr managed);
// The engine object a managed object stands for, null once destroyed.
Object* GetEngineObjectFromScriptingObject(ScriptingObjectPtr managed);
// The same as a T: null for null, once destroyed, and for an object of another type.
template<class T>
T* EngineObjectAs(ScriptingObjectPtr managed)
{
    Object* object = GetEngineObjectFromScriptingObject(managed);
    return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr;
}

// The managed class that stands for the type itself; null without one.
ScriptingClassPtr GetScriptingClassForType(const RTTI* type);
// The type's own class, else its nearest base's (never Object's).
ScriptingClassPtr GetScriptingClassForTypeOrBase(const RTTI* type);
// The engine type a managed class of the engine's object hierarchy stands for; script classes and
// ScriptableObject map to MonoBehaviour.
const RTTI* GetEngineTypeForScriptingClass(ScriptingClassPtr klass);

// An unbound object whose parameterless constructor ran; a throwing constructor is logged and the
// object answered all the same.
ScriptingObjectPtr CreateAndConstructScriptingObjectLogged(ScriptingClassPtr klass);
ScriptingArrayPtr CreateScriptingObjectArray(const ScriptingObjectPtr* values, int32_t count, ScriptingClassPtr elementClass);
// For native records that are not engine objects but start with a handle holder.
ScriptingObjectPtr GetOrCreateTrackedReference(ScriptingGCHandle* holder, ScriptingClassPtr klass);

// Gives the object model the call that clears a managed object's link to its engine object.
void InstallScriptingWrapperHooks();
