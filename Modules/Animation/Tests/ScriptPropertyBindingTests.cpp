// Script fields bound through the property binding cache: one table per script class, built from
// the behaviour's managed fields and dropped when the script domain reloads.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Modules/Animation/Bindings/CurveTarget.h"
#include "Modules/Animation/Bindings/PropertyBindingCache.h"
#include "Runtime/Testing/Animation/AnimationScriptDomain.h"
#include "Runtime/Animation/AnimationClipCurves.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/Mono/ScriptTestSupport.h"

namespace
{
using animationscripts::kScriptAssembly;

// GetClass is checked straight after this in the test, so the script has to have its names set and
// be awake before it is handed out.
MonoScript* MoverScript()
{
    MonoScript* script = NewObject<MonoScript>();
    script->Init(core::string(), core::string("Mover"), core::string("AnimationBindingTests"), core::string(kScriptAssembly), false);
    script->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return script;
}

// Every script field is bound with the same MonoBehaviour type, so the script's instance ID is the
// argument that says whose field the attribute names. The global cache is dereferenced without a
// check and must exist before this is called.
GenericBinding ScriptBinding(MonoScript* script, const char* attribute, bool objectReference)
{
    GenericBinding binding;
    GetPropertyBindingCache()->CreateGenericBinding("", MonoBehaviour::GetTypeStatic(), script->GetInstanceID(), attribute, objectReference, binding);
    return binding;
}
}

TEST(ScriptPropertyBinding, ScriptFieldsBindByKindThroughOneTablePerScriptClass)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    // Script domain, managed objects and global binding cache are built in a child process, so
    // none of that state reaches the other tests.
    ChildResult result = RunInChild([] {
        CHILD_CHECK(animationscripts::StartAnimationScriptDomain());
        // The reference on the next line and each ScriptBinding call go through the global
        // pointer, so the cache is created first and destroyed only after the last Bind.
        CreatePropertyBindingCache();
        PropertyBindingCache& cache = *GetPropertyBindingCache();
        MonoScript* script = MoverScript();
        CHILD_CHECK(script->GetClass() != nullptr);
        GameObject* first = MakeGameObject("First", true);
        GameObject* second = MakeGameObject("Second", true);
        MonoBehaviour* a = AddScriptBehaviour(*first, script);
        MonoBehaviour* b = AddScriptBehaviour(*second, script);
        // The fields belong to managed instances, so both behaviours need one before anything can
        // be bound to them.
        CHILD_CHECK(a->GetInstance() != nullptr && b->GetInstance() != nullptr);
        Transform& firstRoot = *first->QueryTransform();

        CurveTarget speed;
        // Bind answers in two ways: the return value is the token of the field's value type, and
        // the target is filled with the kind and the behaviour found on the given root.
        CHILD_CHECK(cache.Bind(ScriptBinding(script, "speed", false), firstRoot, speed) == GetFloatValueToken());
        CHILD_CHECK(speed.kind == kCurveTargetFloat && speed.targetObject == a);
        CHILD_CHECK(speed.SetFloatValue(4.0f));
        CurveTarget on;
        CHILD_CHECK(cache.Bind(ScriptBinding(script, "on", false), firstRoot, on) == GetBoolValueToken());
        CHILD_CHECK(on.kind == kCurveTargetBool);
        CurveTarget t;
        CHILD_CHECK(cache.BindObjectReference(ScriptBinding(script, "t", true), firstRoot, t) == Transform::GetTypeStatic());
        CHILD_CHECK(t.kind == kCurveTargetObjectReference);
        // The reference field takes the wrapper of the object written, and reads back its id.
        CHILD_CHECK(t.SetObjectReference(second->QueryTransform()->GetInstanceID()));
        CHILD_CHECK(t.GetObjectReference() == second->QueryTransform()->GetInstanceID());
        // Writing the ID the field already holds returns false, so the setter's result tells
        // whether the value changed, not whether the write was possible.
        CHILD_CHECK(!t.SetObjectReference(second->QueryTransform()->GetInstanceID()));

        CurveTarget wrong;
        // The field's kind has to suit the call in both directions. A reference field asked for as
        // a value and a float asked for as a reference both give null and an unbound target.
        CHILD_CHECK(cache.Bind(ScriptBinding(script, "t", false), firstRoot, wrong) == nullptr && wrong.kind == kCurveTargetUnbound);
        CHILD_CHECK(cache.BindObjectReference(ScriptBinding(script, "speed", true), firstRoot, wrong) == nullptr && wrong.kind == kCurveTargetUnbound);
        CHILD_CHECK(cache.Bind(ScriptBinding(script, "missing", false), firstRoot, wrong) == nullptr);

        CurveTarget other;
        CHILD_CHECK(cache.Bind(ScriptBinding(script, "speed", false), *second->QueryTransform(), other) == GetFloatValueToken());
        // The same field bound on the second object yields that object's behaviour and a different
        // address: what is shared per class is the table, while the pointer is worked out for each
        // instance.
        CHILD_CHECK(other.targetObject == b && other.targetPtr != speed.targetPtr);
        // Three different fields, two objects and three refused bindings have gone through the
        // cache by now, and they still account for a single table.
        CHILD_CHECK(cache.GetScriptTableCount() == 1);

        // A domain reload drops the script tables; the next binding builds one again.
        GetGlobalCallbacks().didReloadScriptDomain.Invoke();
        CHILD_CHECK(cache.GetScriptTableCount() == 0);
        // Only the reload callback ran, so the behaviours and their script are the same as before
        // and the field can be bound again at once.
        CHILD_CHECK(cache.Bind(ScriptBinding(script, "on", false), firstRoot, on) == GetBoolValueToken());
        CHILD_CHECK(cache.GetScriptTableCount() == 1);

        GameObject* bare = MakeGameObject("Bare", true);
        CHILD_CHECK(cache.Bind(ScriptBinding(script, "speed", false), *bare->QueryTransform(), wrong) == nullptr);  // no behaviour of the script
        DestroyPropertyBindingCache();
        return 0;
    });
    // The child's output is attached to the failure, because the exit code alone would not show
    // which check stopped it.
    EXPECT_EQ(0, result.exitCode) << result.output;
}
