/*
 * Checks how RemapPPtrTransfer walks the object references of a managed object: each reference
 * becomes an instance ID, the functor answers an ID, and the field is assigned the wrapper found
 * for the result. RemapScriptFields runs one such pass, with or without write-back. The first test
 * replaces the wrapper factory so that it controls which managed object comes back, while the
 * second leaves the factory alone and uses real GameObjects. Both run in a child process.
 */
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Serialization/ScriptDataAccess.h"
#include "Runtime/Testing/Mono/ScriptSerializationTestSupport.h"
#include "Runtime/Mono/Serialization/TransferScriptInstance.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transfer/RemapPPtrTransfer.h"

namespace
{
// Answers `answer` (or the id itself when 0) and records every id and the flags it came with.
class RecordingRemapFunctor : public ReferenceRemapFunctor
{
public:
    // The incoming ID is recorded before the answer is chosen, so ids shows what the fields held,
    // in visiting order, across all passes that share the functor. Since kInstanceIDNone stands
    // for identity, this functor cannot turn a live reference into null.
    InstanceID operator()(InstanceID id, TransferMetaFlags metaFlags) override
    {
        ids.push_back(id);
        return answer != kInstanceIDNone ? answer : id;
    }
    std::vector<InstanceID> ids;
    InstanceID answer = kInstanceIDNone;
};

// The factory is a plain function pointer and cannot capture, so its answer is kept here. Set it
// before a remap that has to resolve a reference, or the factory returns null.
ScriptingObjectPtr s_RemapWrapper = nullptr;
ScriptingObjectPtr RemapWrapper(Object*)
{
    return s_RemapWrapper;
}

// The transfer keeps a pointer to the functor, which therefore has to outlive the pass. The class
// is taken from the object itself, so any test class can be passed.
void RemapScriptFields(ScriptingObjectPtr object, RecordingRemapFunctor& functor, bool writeBack)
{
    RemapPPtrTransfer remap(0, writeBack);
    remap.SetGenerateIDFunctor(&functor);
    TransferScriptInstance(remap, object, GetScriptingObjectClassForTest(object), nullptr);
}

// Builds a list of the field's own declared class, so that it can be stored in that field, and
// fills it with the same element count times.
ScriptingObjectPtr RemapTestList(ScriptingObjectPtr owner, ScriptingObjectPtr element, int32_t count)
{
    ScriptingFieldPtr field = FindScriptingField(GetScriptingObjectClassForTest(owner), "list");
    ScriptingObjectPtr list = CreateScriptingObject(GetScriptingFieldClass(field));
    RunScriptingDefaultConstructor(list);
    ScriptingClassPtr elementClass = ScriptArrayAccessor::GetFieldElementClass(field, GetScriptingFieldClass(field));
    ScriptingArrayPtr items = CreateScriptingArray(elementClass, 8, 4);
    for (int32_t i = 0; i < count; ++i)
        SetScriptingArrayObjectElement(items, i, element);
    // The constructor has already run, so these two assignments replace the storage it set up. The
    // remap goes by _size and not by the array's length: with a count of 2 the test sees two list
    // IDs.
    FieldRef<ScriptingArrayPtr>(list, "_items") = items;
    FieldRef<int32_t>(list, "_size") = count;
    return list;
}
}

TEST(ScriptRemapPPtr, EveryReferenceGoesThroughTheFunctorAndIsReassigned)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        MonoManager* manager = StartSerializationTestDomain();
        CHILD_CHECK(manager != nullptr);
        // The expected IDs are the manager's, and without a real one they could not be told apart
        // from those of a null reference.
        if (manager->GetInstanceID() == kInstanceIDNone)
            Object::AllocateAndRegisterInstanceID(manager);
        SetScriptingWrapperFactory(&RemapWrapper);
        // A texture bound to the manager as its engine object.
        ScriptingObjectPtr texture = CreateScriptingObject(TestScriptClass("DerivedTexture"));
        // The remap gets from the wrapper to an ID through this pointer, so every reference to
        // texture is reported as the manager's ID.
        SetScriptingObjectCachedPtr(texture, manager);
        s_RemapWrapper = texture;

        ScriptingObjectPtr holder = NewTestObject("References");
        FieldRef<ScriptingObjectPtr>(holder, "single") = texture;
        FieldRef<ScriptingObjectPtr>(holder, "list") = RemapTestList(holder, texture, 2);

        // Without write-back: called once per reference, fields reassigned from their own ids,
        // the null array stays null, no after-deserialize callback.
        RecordingRemapFunctor functor;
        functor.answer = 12345;
        RemapScriptFields(holder, functor, false);
        InstanceID id = manager->GetInstanceID();
        // One ID comes from single and two from the list, while the null array adds none.
        CHILD_CHECK(functor.ids == std::vector<InstanceID>({ id, id, id }));
        CHILD_CHECK(FieldRef<ScriptingObjectPtr>(holder, "single") == texture);
        CHILD_CHECK(FieldRef<ScriptingObjectPtr>(holder, "nullArray") == nullptr);
        CHILD_CHECK(FieldRef<int32_t>(holder, "afterCount") == 0);

        // Identity with write-back: the same objects, the null array now empty, the callback once.
        RecordingRemapFunctor identity;
        RemapScriptFields(holder, identity, true);
        // A fresh functor makes this count cover one pass only. It is reused below, where its IDs
        // pile up and are no longer counted.
        CHILD_CHECK(identity.ids.size() == 3);
        CHILD_CHECK(FieldRef<ScriptingObjectPtr>(holder, "single") == texture);
        ScriptingObjectPtr list = FieldRef<ScriptingObjectPtr>(holder, "list");
        CHILD_CHECK(GetScriptingArrayObjectElement(FieldRef<ScriptingArrayPtr>(list, "_items"), 1) == texture);
        ScriptingArrayPtr empty = FieldRef<ScriptingArrayPtr>(holder, "nullArray");
        CHILD_CHECK(empty != nullptr && GetScriptingArrayLength(empty) == 0);
        // The pass without write-back left the counter at 0, so this 1 belongs to the second pass
        // alone.
        CHILD_CHECK(FieldRef<int32_t>(holder, "afterCount") == 1);

        // A null list becomes an empty list only with write-back.
        ScriptingObjectPtr nulls = NewTestObject("References");
        RecordingRemapFunctor none;
        RemapScriptFields(nulls, none, false);
        // The single ID comes from the null single field: a null reference still goes through the
        // functor, a null list does not.
        CHILD_CHECK(FieldRef<ScriptingObjectPtr>(nulls, "list") == nullptr && none.ids.size() == 1);
        RemapScriptFields(nulls, none, true);
        ScriptingObjectPtr made = FieldRef<ScriptingObjectPtr>(nulls, "list");
        CHILD_CHECK(made != nullptr && FieldRef<int32_t>(made, "_size") == 0);

        // A reference to a destroyed object (no engine object any more) becomes null.
        ScriptingObjectPtr destroyed = CreateScriptingObject(TestScriptClass("DerivedTexture"));
        FieldRef<ScriptingObjectPtr>(holder, "single") = destroyed;
        RemapScriptFields(holder, identity, true);
        // RemapWrapper would still answer texture here, so the null shows that the reference was
        // dropped for want of an engine object.
        CHILD_CHECK(FieldRef<ScriptingObjectPtr>(holder, "single") == nullptr);

        // A functor answering an object of another class leaves null, one warning per field.
        FieldRef<ScriptingObjectPtr>(holder, "single") = texture;
        // The IDs stay valid and only the managed object found for them has the wrong class, which
        // isolates the class check.
        s_RemapWrapper = CreateScriptingObject(TestScriptClass("Unrelated"));
        {
            LogCapture log;
            RemapScriptFields(holder, identity, true);
            CHILD_CHECK(FieldRef<ScriptingObjectPtr>(holder, "single") == nullptr);
            // Three references fail, but the two list elements share one warning: one for single,
            // one for list.
            CHILD_CHECK(log.Count("names an object that is not a 'Texture'") == 2);
        }
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// Remapping onto a copy names objects that no script has touched yet: the field gets the copy's
// wrapper, not null.
TEST(ScriptRemapPPtr, AReferenceRemappedToAnObjectWithoutManagedObjectGetsItsWrapper)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartSerializationTestDomain() != nullptr);
        GameObject* original = CreateGameObjectWithHideFlags("Original", true, 0, "Transform", nullptr);
        GameObject* copy = CreateGameObjectWithHideFlags("Copy", true, 0, "Transform", nullptr);
        ScriptingObjectPtr holder = NewTestObject("SceneReferences");
        FieldRef<ScriptingObjectPtr>(holder, "target") = GetScriptingWrapper(original);
        // The case depends on the copy having no managed object yet, so nothing before the remap
        // may ask for its wrapper.
        CHILD_CHECK(copy->GetScriptingHandle().GetTarget() == nullptr);

        RecordingRemapFunctor functor;
        // The field holds the original, and the functor answers the copy for whatever ID it is
        // given.
        functor.answer = copy->GetInstanceID();
        RemapScriptFields(holder, functor, true);
        ScriptingObjectPtr target = FieldRef<ScriptingObjectPtr>(holder, "target");
        // Asking for the wrapper afterwards must give the same object, which proves that the remap
        // bound it to the copy instead of making a loose one.
        CHILD_CHECK(target != nullptr && target == GetScriptingWrapper(copy));
        CHILD_CHECK(GetScriptingObjectClass(target) == GetScriptingClassForType(GameObject::GetTypeStatic()));
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
