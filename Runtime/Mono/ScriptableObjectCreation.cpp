// The native side of the three ways a script creates a scriptable object: by class name, by a
// managed type, and by the managed constructor of a script that wrote `new`. The engine object is
// a script behaviour without a game object, with a new negative instance id.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache/MonoScriptCache.h"
#include "Runtime/Mono/ScriptObjectServices.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"

namespace scriptable_object_creation
{
// The new object has no script or class yet. Each caller binds one first and only then resets and
// awakes it.
MonoBehaviour* CreateEngineObject()
{
    return NewObject<MonoBehaviour>(kMemBaseObject);
}
}

// Three checks run in order, each with its own message and a null result: no such script, a wrong
// base class, no compiled class.
ScriptingObjectPtr CreateScriptableObjectByName(const core::string& className)
{
    MonoScript* script = GetMonoManager().FindScriptByClassName(className);
    if (script == nullptr)
    {
        ErrorStringFormat("Instance of %s couldn't be created because there is no script with that name.", className.c_str());
        return nullptr;
    }
    if (script->GetScriptType() != kScriptTypeScriptableObjectDerived)
    {
        ErrorStringFormat("Instance of %s couldn't be created. The the script class needs to derive from ScriptableObject.", className.c_str());
        return nullptr;
    }
    if (script->GetClass() == nullptr)
    {
        ErrorStringFormat("Instance of %s couldn't be created. All script needs to successfully compile first!", className.c_str());
        return nullptr;
    }
    MonoBehaviour* behaviour = scriptable_object_creation::CreateEngineObject();
    // Binds through the script's id, where the other two ways bind a class directly. The managed
    // instance is read only after this and the awake step.
    behaviour->SetScript(script->GetInstanceID());
    ResetAndAwakeCreatedObject(*behaviour, true);
    return behaviour->GetInstance();
}

// A null type, or one without a class, gives null without a message.
ScriptingObjectPtr CreateScriptableObjectFromType(ScriptingSystemTypeObjectPtr type, bool resetAndAwake)
{
    ScriptingClassPtr klass = type != nullptr ? GetScriptingClassFromSystemType(type) : nullptr;
    if (klass == nullptr)
        return nullptr;
    MonoBehaviour* behaviour = scriptable_object_creation::CreateEngineObject();
    // No managed object exists yet, hence the null instance. When resetAndAwake is false, the
    // reset and awake step is left to the caller.
    behaviour->SetClassAndInstance(klass, nullptr);
    if (resetAndAwake)
        ResetAndAwakeCreatedObject(*behaviour, true);
    return behaviour->GetInstance();
}

void CreateScriptableObjectForManagedInstance(ScriptingObjectPtr self)
{
    // A cached pointer means the managed object already has its engine object; going on would
    // create a second one.
    if (self == nullptr || GetScriptingObjectCachedPtr(self) != nullptr)
        return;
    ScriptingClassPtr klass = GetScriptingObjectClass(self);
    const char* nameSpace = GetScriptingClassNamespace(klass);
    const char* name = GetScriptingClassName(klass);
    // Only a warning: creation goes on. A class Stats in namespace Game prints as "Game.Stats",
    // and without a namespace as "Stats", with no leading dot.
    WarningStringFormat("%s%s%s must be instantiated using the ScriptableObject.CreateInstance method instead of new %s.", nameSpace,
        nameSpace[0] != '\0' ? "." : "", name, name);
    MonoBehaviour* behaviour = scriptable_object_creation::CreateEngineObject();
    // Passing self makes the object under construction the instance, so the script's own reference
    // is the one that gets bound.
    behaviour->SetClassAndInstance(klass, self);
    ResetAndAwakeCreatedObject(*behaviour, true);
}
