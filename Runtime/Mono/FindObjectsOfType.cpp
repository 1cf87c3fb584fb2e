// Every live object of a managed type for scripts: the object model collects the objects of the
// mapped engine type, the query's mode filters them, and those whose managed object is of the
// requested class (or derives from or implements it) make the answer.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache/MonoScriptCache.h"
#include "Runtime/Mono/ScriptObjectServices.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"

namespace find_objects_of_type
{
// Bit 4 of an object's hide flags; ModeAdmits tests it before anything else.
const uint32_t kHideFlagDontSave = 4;
const int32_t kModeIncludingAssets = 0;
const int32_t kModeSceneObjects = 1;
const int32_t kModeAll = 2;

// Runs from the strictest rule to the loosest. An object with hide flag bit 4 passes only in mode
// 2. Without that bit, modes 0 and 2 admit it at once, and mode 1 goes on to the persistence and
// activity tests.
bool ModeAdmits(Object& object, int32_t mode)
{
    if ((object.GetHideFlags() & kHideFlagDontSave) != 0)
        return mode == kModeAll;
    if (mode != kModeSceneObjects)
        return true;
    if (object.IsPersistent())
        return false;
    if (GameObject* go = ObjectAs<GameObject>(&object))
        return go->IsActive();
    // Must come before the component test, which would refuse a scriptable object for having no
    // game object.
    if (MonoBehaviour* behaviour = ObjectAs<MonoBehaviour>(&object); behaviour != nullptr && behaviour->GetScriptType() == kScriptTypeScriptableObjectDerived)
        return true;
    if (Component* component = ObjectAs<Component>(&object))
        return component->GetGameObjectPtr() != nullptr && component->GetGameObjectPtr()->IsActive();
    return true;
}
}

ScriptingArrayPtr FindObjectsOfTypeForScript(ScriptingSystemTypeObjectPtr type, int32_t mode)
{
    ScriptingClassPtr klass = type != nullptr ? GetScriptingClassFromSystemType(type) : nullptr;
    if (klass == nullptr)
    {
        ErrorString("FindAllObjectsOfType: Invalid Type");
        return nullptr;
    }
    const RTTI* engineType = GetEngineTypeForScriptingClass(klass);
    if (engineType == nullptr)
    {
        core::string message = core::string("FindAllObjectsOfType: The type has to be derived from TovanEngine.Object. Type is ")
            + GetScriptingClassName(klass) + ".";
        ErrorString(message.c_str());
        return nullptr;
    }
    dynamic_array<Object*, 16> objects(kMemTempAlloc);
    // The engine type can be broader than the requested class, since many script classes may map
    // to one engine type; the subclass test in the loop narrows the result.
    Object::FindObjectsOfType(engineType, objects, true);
    dynamic_array<ScriptingObjectPtr> kept(kMemTempAlloc);
    kept.reserve(objects.size());
    for (Object* object : objects)
    {
        if (!find_objects_of_type::ModeAdmits(*object, mode))
            continue;
        // Objects without a managed counterpart are left out.
        ScriptingObjectPtr managed = GetScriptingWrapper(object);
        if (managed != nullptr && IsScriptingSubclassOf(GetScriptingObjectClass(managed), klass))
            kept.push_back(managed);
    }
    // The array is sized after filtering, so it has no empty slots. No match gives an array of
    // length zero; null is returned for an invalid type.
    ScriptingArrayPtr answer = CreateScriptingArray(klass, sizeof(void*), int32_t(kept.size()));
    for (size_t i = 0; i < kept.size(); ++i)
        SetScriptingArrayObjectElement(answer, int32_t(i), kept[i]);
    return answer;
}
