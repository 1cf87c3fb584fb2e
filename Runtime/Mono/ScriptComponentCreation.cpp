// What the game-object natives need of the scripting bridge to add components by managed type:
// the class of a System.Type, whether it is (or derives from) the script behaviour base class,
// and a behaviour running a game class, whose script is made on first use.
#include "Runtime/Mono/ScriptComponentCreation.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectNatives.h"

namespace script_component_creation
{
ScriptingClassPtr BehaviourBaseClass()
{
    return GetCoreScriptingClasses().Class(kCoreMonoBehaviour);
}

void* ClassFromSystemType(void* systemType)
{
    return systemType != nullptr ? GetScriptingClassFromSystemType(static_cast<ScriptingSystemTypeObjectPtr>(systemType)) : nullptr;
}

bool IsScriptBehaviourBase(void* klass)
{
    return klass != nullptr && klass == BehaviourBaseClass();
}

bool DerivesFromScriptBehaviour(void* klass)
{
    ScriptingClassPtr base = BehaviourBaseClass();
    if (klass == nullptr || base == nullptr || klass == base)
        return false;
    return g_ScriptingRuntime.mono_class_is_subclass_of(static_cast<MonoClass*>(klass), reinterpret_cast<MonoClass*>(base), 0) != 0;
}

const char* ClassName(void* klass)
{
    return GetScriptingClassName(static_cast<ScriptingClassPtr>(klass));
}

// The behaviour joins the game object before its script is set, as a loaded one does, and then
// awakes like any component added from code.
Component* AddScriptBehaviour(GameObject& go, void* klass, core::string* error)
{
    ScriptingClassPtr scriptClass = static_cast<ScriptingClassPtr>(klass);
    MonoScript* script = GetMonoManager().FindScriptByClass(scriptClass);
    if (script == nullptr)
        script = CreateMonoScriptForClass(scriptClass);
    if (script == nullptr)
    {
        if (error != nullptr)
            *error = "The script of the class could not be made";
        return nullptr;
    }
    MonoBehaviour* behaviour = NewObject<MonoBehaviour>();
    go.AppendComponentBare(behaviour);
    behaviour->SetScript(script->GetInstanceID());
    go.CompleteAddComponent(behaviour);
    return behaviour;
}

void* WrapperOf(Object* object)
{
    return GetScriptingWrapper(object);
}
}

void InstallScriptComponentCreation()
{
    GameObjectNativeHooks& hooks = GetGameObjectNativeHooks();
    InstallHook(hooks.classFromSystemType, &script_component_creation::ClassFromSystemType);
    InstallHook(hooks.isScriptBehaviourBase, &script_component_creation::IsScriptBehaviourBase);
    InstallHook(hooks.derivesFromScriptBehaviour, &script_component_creation::DerivesFromScriptBehaviour);
    InstallHook(hooks.className, &script_component_creation::ClassName);
    InstallHook(hooks.addScriptBehaviour, &script_component_creation::AddScriptBehaviour);
    InstallHook(hooks.getWrapper, &script_component_creation::WrapperOf);
}
