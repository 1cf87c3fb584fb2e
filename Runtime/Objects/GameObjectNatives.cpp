/*
 * Creates game objects and adds components on behalf of scripts, naming the component by class
 * name or by managed type. Managed classes are reached through one shared hook table, which the
 * scripting layer has to fill before components are added by type or wrapped. A managed type is
 * first resolved to its class, which then goes to the scripting hook if it is a script behaviour,
 * or to the engine's type lookup by name if it is not. Either way the new component is handed back
 * as its managed object, and null means that nothing was added.
 */
#include "Runtime/Objects/GameObjectNatives.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/TypeManager.h"

namespace
{
// The scripting layer fills every slot.
GameObjectNativeHooks s_Hooks = {};
const HookSlotName kGameObjectNativeHooksSlots[] = {
    HOOK_SLOT(GameObjectNativeHooks, classFromSystemType),
    HOOK_SLOT(GameObjectNativeHooks, isScriptBehaviourBase),
    HOOK_SLOT(GameObjectNativeHooks, derivesFromScriptBehaviour),
    HOOK_SLOT(GameObjectNativeHooks, className),
    HOOK_SLOT(GameObjectNativeHooks, addScriptBehaviour),
    HOOK_SLOT(GameObjectNativeHooks, getWrapper),
};
// Runs during static initialization; the table and the slot list stand above it in the same file,
// so they are ready by then.
RegisterHookTable s_GameObjectNativeHooksRegistration("GameObjectNativeHooks", s_Hooks, kGameObjectNativeHooksSlots);

void* WrapperOf(Component* component)
{
    if (component == nullptr)
        return nullptr;
    return s_Hooks.getWrapper(component);
}

// The game object may have gone while the component was added (its awake code can destroy it):
// then the message names no object.
InstanceID LiveTargetId(InstanceID id)
{
    return DereferenceInstanceID(id) != nullptr ? id : kInstanceIDNone;
}

// Fails in two ways: an unknown class name is logged here and leaves error empty, while a refusal
// by AddComponentWithRequirements is left in error for the caller to log.
Component* AddEngineType(GameObject& go, void* klass, core::string& error)
{
    const char* name = s_Hooks.className(klass);
    if (name == nullptr)
        name = "";
    const RTTI* type = FindTypeByName(name);
    if (type == nullptr)
    {
        core::string message = FormatString("AddComponent asking for \"%s\" which is not a Tovan engine type.", name);
        LogMessage(message.c_str(), 0, "", __LINE__, kLogScriptingWarning, go.GetInstanceID());
        return nullptr;
    }
    return AddComponentWithRequirements(go, type, &error);
}
}

GameObjectNativeHooks& GetGameObjectNativeHooks()
{
    return s_Hooks;
}

GameObject* CreateGameObjectNative(const char* name)
{
    return CreateGameObject(name != nullptr ? name : "New Game Object", "Transform", nullptr);
}

void* AddComponentByNameNative(GameObject& go, const char* className)
{
    core::string error;
    // A null name from a script is refused like any unknown class.
    Component* component = AddComponentByName(go, className != nullptr ? className : "", &error);
    if (component == nullptr)
    {
        LogMessage(error.c_str(), 0, "", __LINE__, kLogLog, go.GetInstanceID());
        return nullptr;
    }
    return WrapperOf(component);
}

void* AddComponentWithTypeNative(GameObject& go, void* systemType)
{
    void* klass = s_Hooks.classFromSystemType(systemType);
    if (klass == nullptr)
    {
        LogMessage("AddComponent asking for invalid type", 0, "", __LINE__, kLogScriptingWarning, go.GetInstanceID());
        return nullptr;
    }
    // The base class itself is turned away before the derivation test, so it cannot reach
    // addScriptBehaviour.
    if (s_Hooks.isScriptBehaviourBase(klass))
    {
        LogMessage("AddComponent with MonoBehaviour is not allowed. Create a class that derives from MonoBehaviour and add it instead.",
                   0, "", __LINE__, kLogError);
        return nullptr;
    }

    // Taken before the add, because go may no longer exist when a failure is logged below.
    InstanceID goId = go.GetInstanceID();
    core::string error;
    Component* component = nullptr;
    if (s_Hooks.derivesFromScriptBehaviour(klass))
        component = s_Hooks.addScriptBehaviour(go, klass, &error);
    else
    {
        component = AddEngineType(go, klass, error);
        if (component == nullptr && error.empty())
            return nullptr;
    }
    if (component == nullptr)
    {
        // A hook that returns null without a text makes the call fail silently.
        if (!error.empty())
            LogMessage(error.c_str(), 0, "", __LINE__, kLogLog, LiveTargetId(goId));
        return nullptr;
    }
    return WrapperOf(component);
}
