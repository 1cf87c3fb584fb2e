// Script entries of Behaviour (enabled state), MonoBehaviour (GUI layout flag, script class name)
// and ScriptableObject.SetDirty.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Mono/Bindings/CoreInternalCalls.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ObjectModelBindingSupport.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Behaviour.h"

namespace behaviour_bindings
{
// BoundSelf yields a reference to the native object, so these wrappers make no null test of their
// own.
bool Behaviour_get_enabled(ScriptingObjectPtr self) { return BoundSelf<Behaviour>(self).GetEnabled(); }
// The setter adds the behaviour to its manager or takes it out.
void Behaviour_set_enabled(ScriptingObjectPtr self, bool enabled) { BoundSelf<Behaviour>(self).SetEnabled(enabled); }
// Answers from membership in the manager and not from the enabled flag, so a behaviour that is
// enabled but not added to its manager reports false.
bool Behaviour_get_isActiveAndEnabled(ScriptingObjectPtr self) { return BoundSelf<Behaviour>(self).IsAddedToManager(); }

bool MonoBehaviour_get_useGUILayout(ScriptingObjectPtr self) { return BoundSelf<MonoBehaviour>(self).GetUseGUILayout(); }
void MonoBehaviour_set_useGUILayout(ScriptingObjectPtr self, bool use) { BoundSelf<MonoBehaviour>(self).SetUseGUILayout(use); }

ScriptingStringPtr MonoBehaviour_GetScriptClassName(ScriptingObjectPtr self)
{
    MonoBehaviour& behaviour = BoundSelf<MonoBehaviour>(self);
    // The characters are turned into a managed string within this one statement, so the native
    // name need not outlive the call. Each call builds the string anew.
    return CreateScriptingString(behaviour.GetScriptClassName().c_str());
}

// Scriptable objects are never saved by the player: marking one dirty only checks it.
void ScriptableObject_INTERNAL_CALL_SetDirty(ScriptingObjectPtr self) { BoundSelf<Object>(self); }

// Name and function are written separately and the cast hides the signature, so the compiler
// catches neither a wrong pairing nor a parameter that differs from the script's declaration.
#define BEHAVIOUR_CALL(name, function) { name, reinterpret_cast<const void*>(function) }
// Ends with a null pair, since the table is passed on without a length; new entries go above it.
const InternalCallEntry kBehaviourCalls[] = {
    BEHAVIOUR_CALL("TovanEngine.Behaviour::get_enabled", Behaviour_get_enabled),
    BEHAVIOUR_CALL("TovanEngine.Behaviour::set_enabled", Behaviour_set_enabled),
    BEHAVIOUR_CALL("TovanEngine.Behaviour::get_isActiveAndEnabled", Behaviour_get_isActiveAndEnabled),
    BEHAVIOUR_CALL("TovanEngine.MonoBehaviour::get_useGUILayout", MonoBehaviour_get_useGUILayout),
    BEHAVIOUR_CALL("TovanEngine.MonoBehaviour::set_useGUILayout", MonoBehaviour_set_useGUILayout),
    BEHAVIOUR_CALL("TovanEngine.MonoBehaviour::GetScriptClassName", MonoBehaviour_GetScriptClassName),
    BEHAVIOUR_CALL("TovanEngine.ScriptableObject::INTERNAL_CALL_SetDirty", ScriptableObject_INTERNAL_CALL_SetDirty),
    { nullptr, nullptr },
};
#undef BEHAVIOUR_CALL
}

void RegisterBehaviourBindings()
{
    // The table sits in a named namespace, hence the qualified name.
    RegisterInternalCallBlock(behaviour_bindings::kBehaviourCalls);
}
