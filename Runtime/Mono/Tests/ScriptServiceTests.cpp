/*
 * Checks the engine services that scripts call or are called through: delayed invokes, object
 * destruction, messages, component queries, object searches and scriptable objects. Each test runs
 * its script work in a child process with a fresh game script domain, builds a small tree of game
 * objects, and triggers the service from a script method or straight from C++. Results are read
 * from return values, from the state of the objects, and from the captured log. Joined log lines
 * are compared whole, so a test that checks several steps clears the log between them.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
#include <xxhash.h>
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptObjectServices.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/Mono/ScriptTestSupport.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/PhysicsModuleInterface.h"

namespace
{
// Hands the body a started domain inside a child process, so process-wide state such as the
// message tables, the method cache or the physics interface does not carry over to the next test.
// The body's return value is the child's exit code, 0 for success.
template<class Body>
void RunWithServiceScripts(Body body)
{
    ChildResult result = RunInChild([&body] {
        CHILD_CHECK(StartGameScriptDomain() != nullptr);
        return body();
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// Returns null if the new object could not be attached to the parent. The active flag is the
// child's own: a child made active under an inactive parent still counts as inactive in the
// hierarchy.
GameObject* MakeChild(const char* name, GameObject& parent, bool active = true)
{
    GameObject* child = MakeGameObject(name, active);
    bool parented = child->QueryTransform()->SetParent(parent.QueryTransform());
    return parented ? child : nullptr;
}

// Calls a parameterless method of the behaviour's script by name.
bool CallScript(MonoBehaviour* behaviour, const char* method)
{
    // A null behaviour gives false, so a script that could not be attached fails the caller's
    // check instead of crashing the child.
    return behaviour != nullptr && behaviour->CallMethodByName(method);
}

ScriptingSystemTypeObjectPtr TypeOf(const char* className)
{
    return GetScriptingSystemType(FindGameClass("", className));
}
}

TEST(ScriptInvokes, RepeatRatesAreCheckedAndCancelsMatchNamesOnly)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithServiceScripts([] {
        LogCapture log;
        MonoBehaviour* invoker = AddScriptBehaviour(*MakeGameObject("Invoker", true), MakeGameScript("Invoker"));
        CHILD_CHECK(CallScript(invoker, "BadRate"));
        CHILD_CHECK(JoinedLogLines(log) == "TovanException Invoke repeat rate has to be larger than 0.00001F)");
        // The bad rate is refused before anything is queued, so no call is left to run later.
        CHILD_CHECK(GetDelayedCallManager()->GetCallCount() == 0);
        log.Clear();
        // A rate of 0 runs once.
        CHILD_CHECK(CallScript(invoker, "Once"));
        // Three frames of 0.5 seconds give 1.5 seconds of game time, room for a repeat to show up
        // if a rate of 0 were taken as a very fast one.
        for (int frame = 0; frame < 3; ++frame)
            RunTimedScriptFrame(0.5);
        CHILD_CHECK(JoinedLogLines(log) == "Ping");
        log.Clear();
        CHILD_CHECK(CallScript(invoker, "CancelPing"));
        CHILD_CHECK(JoinedLogLines(log) == "invoking True True|null False True|cancelled False False");
        return 0;
    });
}

TEST(ScriptInvokes, DestroyWithoutDelayDisablesTheObjectAndItsChildrenButNotGrandchildren)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithServiceScripts([] {
        LogCapture log;
        GameObject* root = MakeGameObject("Root", true);
        MonoBehaviour* destroyer = AddScriptBehaviour(*root, MakeGameScript("SelfDestroyerAtZero"));
        GameObject* child = MakeChild("Child", *root);
        GameObject* grandchild = MakeChild("Grandchild", *child);
        CHILD_CHECK(child != nullptr && grandchild != nullptr);
        MonoBehaviour* childQuiet = AddScriptBehaviour(*child, MakeGameScript("Quiet"));
        MonoBehaviour* grandchildQuiet = AddScriptBehaviour(*grandchild, MakeGameScript("Quiet"));
        // Taken before the destruction: once the frame below has run, the root pointer can no
        // longer be used, and only the ID can tell whether the object is gone.
        InstanceID rootID = root->GetInstanceID();
        CHILD_CHECK(CallScript(destroyer, "DestroyOwnObject"));
        // The call itself already disables the behaviours on the root and on its direct child, but
        // goes no deeper.
        CHILD_CHECK(!destroyer->GetEnabled() && !childQuiet->GetEnabled() && grandchildQuiet->GetEnabled());
        // The object outlives the call and leaves the ID map only during the next frame.
        CHILD_CHECK(FindObjectInIdMap(rootID) != nullptr);
        RunTimedScriptFrame(0.02);
        CHILD_CHECK(FindObjectInIdMap(rootID) == nullptr);

        // Needs a new game object, because the destroyer's own one is gone by now.
        MonoBehaviour* unloader = AddScriptBehaviour(*MakeGameObject("Unloader", true), MakeGameScript("SelfDestroyerAtZero"));
        CHILD_CHECK(CallScript(unloader, "UnloadRuntimeAsset"));
        CHILD_CHECK(log.Count("UnloadAsset can only be used on assets;") == 1);
        return 0;
    });
}

TEST(ScriptMessages, SendMessageConvertsNumbersAndReportsWrongParameterCounts)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithServiceScripts([] {
        LogCapture log;
        MonoBehaviour* target = AddScriptBehaviour(*MakeGameObject("Target", true), MakeGameScript("MessageTarget"));
        CHILD_CHECK(CallScript(target, "Send"));
        // The same value reaches both a float and a double parameter as 3.0, and a method without
        // parameters is called as well.
        CHILD_CHECK(JoinedLogLines(log) == "SetF 3.0|SetD 3.0|SetS text|NoArguments");
        CHILD_CHECK(log.Count("Failed to call function Two of class MessageTarget\nCalling function Two with 1 parameter but the function requires 2.") == 1);
        log.Clear();
        // An int for a string parameter goes to the managed reflection call, which refuses it.
        CHILD_CHECK(CallScript(target, "SendStringByReflection"));
        // The send still counts as a successful call of the script method: the refusal arrives as
        // one logged exception, and the target method never runs, so it logs nothing.
        CHILD_CHECK(log.CountOfType(kLogTypeException) == 1 && JoinedLogLines(log).empty());
        return 0;
    });
}

TEST(ScriptMessages, NamesWithCollidingHashesReachTheirOwnMethods)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    // The first collision among the names "Ping<n>" under the method cache's hash and seed.
    std::unordered_map<uint32_t, std::string> seen;
    std::string first;
    std::string second;
    // Ends when a hash turns up for the second time. With 32-bit hashes a first collision is
    // expected after roughly 80,000 names, so the search stays short; here it stops at i = 131861.
    for (unsigned i = 0; first.empty(); ++i)
    {
        std::string name = "Ping" + std::to_string(i);
        // The length leaves out the terminating zero. Length and seed must both agree with the
        // method cache, or the pair found here would not collide there.
        uint32_t hash = XXH32(name.data(), name.size(), 0x8f37154b);
        auto found = seen.find(hash);
        if (found != seen.end())
        {
            // The map keeps the name that claimed the hash first, so first is the earlier of the
            // two.
            first = found->second;
            second = name;
        }
        seen.emplace(hash, name);
    }
    // The names are pinned because the script has to declare methods with exactly these names and
    // the child's checks spell them out. If the hash changes, the test stops here, before a child
    // is started.
    ASSERT_EQ("Ping40450", first);
    ASSERT_EQ("Ping131861", second);
    RunWithServiceScripts([] {
        LogCapture log;
        MonoBehaviour* target = AddScriptBehaviour(*MakeGameObject("Target", true), MakeGameScript("MessageTarget"));
        CHILD_CHECK(CallScript(target, "SendColliding"));
        // Going back to the first name after the second matters: a cache that compared hashes
        // alone, or let one entry replace the other, would reach the wrong method in one of the
        // three calls.
        CHILD_CHECK(JoinedLogLines(log) == "Ping40450|Ping131861|Ping40450");
        ScriptingClassPtr klass = FindGameClass("", "MessageTarget");
        CHILD_CHECK(FindScriptMethodCached(klass, "Ping131861") != FindScriptMethodCached(klass, "Ping40450"));
        // Misses are cached too, each under its own name.
        CHILD_CHECK(FindScriptMethodCached(klass, "Ping1") == nullptr);
        // Looked up again after the miss, which must not have disturbed the entry of another name.
        CHILD_CHECK(FindScriptMethodCached(klass, "Ping131861") != nullptr);
        return 0;
    });
}

// Covers how a boxed number is turned into a 32-bit integer: fractions are cut off towards zero,
// values out of range stop at the nearest limit and NaN becomes 0. A plain C++ cast would be
// undefined for the last two groups, so the conversion has to test for them itself.
TEST(ScriptMessages, BoxedNumbersConvertWithSaturation)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithServiceScripts([] {
        CommonScriptingClasses& common = GetCommonScriptingClasses();
        struct Case
        {
            double value;
            int32_t expected;
        };
        // -3.9 gives -3 and not -4, which tells truncation from rounding down. 2147483648.0 is
        // INT32_MAX + 1, the smallest whole number that no longer fits, and a double holds it
        // exactly.
        const Case cases[] = {
            { 3.9, 3 }, { -3.9, -3 }, { 1e300, INT32_MAX }, { -1e300, INT32_MIN }, { std::nan(""), 0 }, { 2147483648.0, INT32_MAX },
        };
        for (const Case& c : cases)
        {
            double value = c.value;
            ScriptingObjectPtr boxed = BoxScriptingValue(common.Class(kCommonDouble), &value);
            ScriptingObjectPtr converted = ConvertBoxedNumber(boxed, 8);
            CHILD_CHECK(converted != nullptr && UnboxScriptingInt(converted) == c.expected);
        }
        // Single precision takes the same limits: positive infinity ends at INT32_MAX.
        float single = std::numeric_limits<float>::infinity();
        ScriptingObjectPtr fromSingle = ConvertBoxedNumber(BoxScriptingValue(common.Class(kCommonSingle), &single), 8);
        CHILD_CHECK(fromSingle != nullptr && UnboxScriptingInt(fromSingle) == INT32_MAX);
        int32_t integer = 5;
        ScriptingObjectPtr boxedInt = BoxScriptingValue(common.Class(kCommonInt32), &integer);
        // A value that already has the wanted type comes back as the same object, without a new
        // box.
        CHILD_CHECK(ConvertBoxedNumber(boxedInt, 8) == boxedInt);
        // A conversion that is not offered gives null, so a caller must test the result before
        // unboxing it.
        CHILD_CHECK(ConvertBoxedNumber(boxedInt, 14) == nullptr);
        return 0;
    });
}

TEST(ScriptComponentQueries, ParentsInterfacesAndNullTypes)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithServiceScripts([] {
        LogCapture log;
        GameObject* root = MakeGameObject("Root", true);
        AddScriptBehaviour(*root, MakeGameScript("DerivedFoo"));
        // Inactive on purpose: the queries below differ in whether they look at this level.
        GameObject* child = MakeChild("Child", *root, false);
        AddScriptBehaviour(*child, MakeGameScript("FooBehaviour"));
        MonoBehaviour* querier = AddScriptBehaviour(*child, MakeGameScript("Querier"));
        // The child's own level is inactive: skipped, and the parent's derived class is found.
        CHILD_CHECK(CallScript(querier, "Parent"));
        CHILD_CHECK(CallScript(querier, "NullType"));
        CHILD_CHECK(JoinedLogLines(log) == "parent other|ArgumentException Type cannot be null.");
        log.Clear();

        GameObject* holder = MakeGameObject("Holder", true);
        AddScriptBehaviour(*holder, MakeGameScript("EnumerableBehaviour"));
        MonoBehaviour* asker = AddScriptBehaviour(*holder, MakeGameScript("Querier"));
        CHILD_CHECK(CallScript(asker, "Enumerables"));
        CHILD_CHECK(CallScript(asker, "FillList"));
        // Only the transform and EnumerableBehaviour match the enumerable query, while the list
        // receives all three components of the holder, the asking Querier included.
        CHILD_CHECK(JoinedLogLines(log) == "enumerables Transform;EnumerableBehaviour;|list 3");

        // In children without inactive ones: the inactive child's behaviour is not reached.
        ComponentQuery query;
        query.gameObject = root;
        query.type = TypeOf("FooBehaviour");
        query.recursive = true;
        query.typedResultArray = true;
        ScriptingArrayPtr all = reinterpret_cast<ScriptingArrayPtr>(QueryComponents(query));
        // Just the DerivedFoo on the root, found as a subclass of FooBehaviour.
        CHILD_CHECK(GetScriptingArrayLength(all) == 1);
        // The same query object is reused with one field changed at a time. Now the FooBehaviour
        // on the inactive child is reached too, which makes two.
        query.includeInactive = true;
        all = reinterpret_cast<ScriptingArrayPtr>(QueryComponents(query));
        CHILD_CHECK(GetScriptingArrayLength(all) == 2);
        query.searchParents = 2;
        all = reinterpret_cast<ScriptingArrayPtr>(QueryComponents(query));
        // With searchParents at 2 nothing matches, although recursive and includeInactive are
        // still set. The result is read as an array of length 0.
        CHILD_CHECK(GetScriptingArrayLength(all) == 0);
        // The lookup by name takes script classes and built-in components alike.
        CHILD_CHECK(FindComponentByName(*root, "DerivedFoo") != nullptr && FindComponentByName(*root, "Transform") != nullptr);
        // The Querier sits on the child: the lookup by name stays on the given object and does not
        // descend.
        CHILD_CHECK(FindComponentByName(*root, "Querier") == nullptr);
        // The generic query's path: a script class finds its subclass's behaviour, another script's
        // never, and the game object's own behaviour after others of other classes.
        CHILD_CHECK(FindComponentFastPath(*root, TypeOf("FooBehaviour")) == GetScriptingWrapper(root->GetComponentPtrAtIndex(1)));
        CHILD_CHECK(FindComponentFastPath(*root, TypeOf("DerivedFoo")) == GetScriptingWrapper(root->GetComponentPtrAtIndex(1)));
        CHILD_CHECK(FindComponentFastPath(*holder, TypeOf("FooBehaviour")) == nullptr);
        CHILD_CHECK(FindComponentFastPath(*holder, TypeOf("Querier")) == GetScriptingWrapper(asker));
        // The child is inactive and its FooBehaviour comes before the Querier; neither keeps the
        // fast path from finding it.
        CHILD_CHECK(FindComponentFastPath(*child, TypeOf("Querier")) == GetScriptingWrapper(querier));
        return 0;
    });
}

TEST(ScriptObjectSearches, InterfacesAreRefusedAndSceneObjectsFollowActivity)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithServiceScripts([] {
        LogCapture log;
        GameObject* active = MakeGameObject("Active", true);
        MonoBehaviour* querier = AddScriptBehaviour(*active, MakeGameScript("Querier"));
        AddScriptBehaviour(*active, MakeGameScript("DerivedFoo"));
        AddScriptBehaviour(*MakeGameObject("Inactive", false), MakeGameScript("FooBehaviour"));
        CHILD_CHECK(CallScript(querier, "FindInterface"));
        CHILD_CHECK(CallScript(querier, "FindFoos"));
        // One match, not two: the subclass on the active object counts, the FooBehaviour on the
        // inactive object does not.
        CHILD_CHECK(JoinedLogLines(log) == "found null|foos 1");
        CHILD_CHECK(log.Count("FindAllObjectsOfType: The type has to be derived from TovanEngine.Object. Type is IFoo.") == 1);
        // Passing 2 as the second argument widens the search, so the behaviour on the inactive
        // object is returned as well.
        ScriptingArrayPtr everything = FindObjectsOfTypeForScript(TypeOf("FooBehaviour"), 2);
        CHILD_CHECK(everything != nullptr && GetScriptingArrayLength(everything) == 2);
        return 0;
    });
}

TEST(ScriptableObjects, NewWarnsAndStillBindsAWorkingObject)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithServiceScripts([] {
        LogCapture log;
        ScriptingClassPtr klass = FindGameClass("", "MySO");
        // This way of making the object gives a warning, yet Awake runs and the object is usable,
        // as the checks below show.
        InvokeStaticMethod(klass, "Keep", nullptr);
        CHILD_CHECK(log.Count("MySO must be instantiated using the ScriptableObject.CreateInstance method instead of new MySO.") == 1);
        CHILD_CHECK(JoinedLogLines(log) == "MySO Awake");
        ScriptingFieldPtr madeField = FindScriptingField(klass, "Made");
        ScriptingObjectPtr made = nullptr;
        // Reads the static field through the class's vtable in the current domain, since Mono
        // keeps static data per domain. For a field of reference type the call writes the object
        // pointer itself into made.
        g_ScriptingRuntime.mono_field_static_get_value(g_ScriptingRuntime.mono_class_vtable(g_ScriptingRuntime.mono_domain_get(), klass),
            madeField, &made);
        MonoBehaviour* behaviour = ObjectAs<MonoBehaviour>(GetEngineObjectFromScriptingObject(made));
        // The object is backed by a MonoBehaviour that belongs to no game object and carries a
        // negative instance ID.
        CHILD_CHECK(behaviour != nullptr && behaviour->GetInstanceID() < 0 && behaviour->GetGameObjectPtr() == nullptr);
        // The link must hold both ways: the managed object led to the behaviour, and the behaviour
        // leads back to the same managed object.
        CHILD_CHECK(behaviour->GetInstance() == made);

        log.Clear();
        // Makes the script known by name, so that the failure below comes from its base class and
        // not from an unknown name. The result itself is not needed.
        MakeGameScript("Querier");
        CHILD_CHECK(CreateScriptableObjectByName(core::string("Querier")) == nullptr);
        CHILD_CHECK(log.Count("Instance of Querier couldn't be created. The the script class needs to derive from ScriptableObject.") == 1);
        CHILD_CHECK(CreateScriptableObjectByName(core::string("NoSuchScript")) == nullptr);
        CHILD_CHECK(log.Count("Instance of NoSuchScript couldn't be created because there is no script with that name.") == 1);
        ScriptingObjectPtr byType = CreateScriptableObjectFromType(TypeOf("MySO"), true);
        CHILD_CHECK(byType != nullptr && JoinedLogLines(log) == "MySO Awake");
        // Created through the proper call, the object gets its Awake without the warning that new
        // causes.
        CHILD_CHECK(log.Count("must be instantiated") == 0);
        return 0;
    });
}

TEST(ScriptMessages, EngineMessagesReachTheScriptsMethodWithItsArgument)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithServiceScripts([] {
        LogCapture log;
        GetMessageHandler().ResolveCallbacks();
        // The physics modules name their collision parameter types for the message tables.
        SetScriptingCollisionParameterType(GetCollisionMessageParameterType());
        // Comes after the collision type is named and before the receiver is added, so the tables
        // already know that type when the script's message methods are looked up.
        GetMonoManager().RebuildClassTables();
        GameObject* go = MakeGameObject("Receiver", true);
        MonoBehaviour* receiver = AddScriptBehaviour(*go, MakeGameScript("EngineMessageReceiver"));
        MessageData paused(GetBoolMessageParameterType(), true);
        go->SendMessageAny(kOnApplicationPause, paused);
        // Disabled: a message that skips disabled scripts is not delivered, another one is.
        receiver->SetEnabled(false);
        MessageData none;
        // Sent while the receiver is disabled and again once it is enabled. The expected log has a
        // single OnPostRender, the second one, while "pause False" arrives in between despite the
        // disabled state.
        go->SendMessageAny(kOnPostRender, none);
        MessageData resumed(GetBoolMessageParameterType(), false);
        go->SendMessageAny(kOnApplicationPause, resumed);
        receiver->SetEnabled(true);
        go->SendMessageAny(kOnPostRender, none);
        // A message method that returns an enumerator runs as a coroutine.
        go->SendMessageAny(kOnBecameVisible, none);
        // The coroutine's first part runs when the message is sent; "still visible" needs a frame
        // to resume it.
        RunTimedScriptFrame(0.02);
        CHILD_CHECK(JoinedLogLines(log) == "pause True|pause False|OnPostRender|visible|still visible");
        log.Clear();

        // The physics module makes the managed collision from its native one.
        static int s_NativeCollision = 0;
        struct CollisionMaker final : PhysicsModuleInterface
        {
            void* CreateCollisionScriptObject(const void* collision) override
            {
                // Makes a managed collision only for the address sent below. For another pointer
                // it returns null, so the expected "collision True" also shows that the native
                // pointer arrived unchanged.
                return collision == &s_NativeCollision ? CreateScriptingObject(FindEngineScriptingClass("Collision")) : nullptr;
            }
        };
        static CollisionMaker s_Physics;
        SetPhysicsInterface(&s_Physics);
        MessageData collision(GetCollisionMessageParameterType(), static_cast<void*>(&s_NativeCollision));
        go->SendMessageAny(kOnCollisionEnter, collision);
        // The message is handled during the send, so the interface can be taken away again before
        // the log is checked.
        SetPhysicsInterface(nullptr);
        CHILD_CHECK(JoinedLogLines(log) == "collision True");
        return 0;
    });
}

TEST(ScriptMessages, AHandlerWithoutAParameterRunsForAMessageThatCarriesOne)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithServiceScripts([] {
        LogCapture log;
        GetMessageHandler().ResolveCallbacks();
        SetScriptingCollisionParameterType(GetCollisionMessageParameterType());
        GetMonoManager().RebuildClassTables();
        GameObject* go = MakeGameObject("Receiver", true);
        AddScriptBehaviour(*go, MakeGameScript("ParameterlessMessageReceiver"));
        MessageData paused(GetBoolMessageParameterType(), true);
        go->SendMessageAny(kOnApplicationPause, paused);
        static int s_NativeCollision = 0;
        MessageData collision(GetCollisionMessageParameterType(), static_cast<void*>(&s_NativeCollision));
        // No physics interface is set in this test, so nothing here supplies a managed collision;
        // the handler takes no parameter and must run all the same.
        go->SendMessageAny(kOnCollisionEnter, collision);
        CHILD_CHECK(JoinedLogLines(log) == "pause|collision");
        return 0;
    });
}

TEST(ScriptMessages, BroadcastsSkipInactiveSubtreesAndUpwardSendsClimbToTheRoot)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithServiceScripts([] {
        LogCapture log;
        MonoScript* script = MakeGameScript("MessageTarget");
        GameObject* root = MakeGameObject("Root", true);
        GameObject* awake = MakeChild("Awake", *root);
        GameObject* asleep = MakeChild("Asleep", *root, false);
        // Active by its own flag, but inactive in the hierarchy because its parent is.
        GameObject* below = MakeChild("Below", *asleep);
        for (GameObject* go : { root, awake, asleep, below })
            AddScriptBehaviour(*go, script);
        CHILD_CHECK(BroadcastMessage(*root, "NoArguments", nullptr));
        // Two entries, for the root and Awake. The broadcast stops at Asleep, so Below is not
        // reached either.
        CHILD_CHECK(JoinedLogLines(log) == "NoArguments|NoArguments");
        log.Clear();
        // Each level tests its own activity: the inactive start is skipped, its ancestors are not.
        CHILD_CHECK(SendMessageUpwards(*below, "NoArguments", nullptr));
        // One entry, from the root: Below and Asleep are passed over on the way up, yet the climb
        // goes on beyond them.
        CHILD_CHECK(JoinedLogLines(log) == "NoArguments");
        // The result tells whether the message was received: it is false for an inactive target,
        // for a method the script lacks and for a null name.
        CHILD_CHECK(!SendMessageToGameObject(*asleep, "NoArguments", nullptr));
        CHILD_CHECK(!SendMessageToGameObject(*root, "Missing", nullptr));
        CHILD_CHECK(!SendMessageToGameObject(*root, nullptr, nullptr));
        return 0;
    });
}

// Class and method handles change with the domain: a reload leaves the method cache as it starts,
// 32 empty buckets, however far it had grown.
TEST(ScriptMessages, AScriptReloadEmptiesTheMethodCacheToItsFirstSize)
{
    RunWithServiceScripts([] {
        ScriptingClassPtr klass = FindGameClass("", "MessageTarget");
        // Misses take entries as well, so 40 different missing names are enough to push the cache
        // beyond its first 32 buckets.
        for (int i = 0; i < 40; ++i)
            FindScriptMethodCached(klass, ("Missing" + std::to_string(i)).c_str());
        const ScriptMethodCacheSize grown = GetScriptMethodCacheSize();
        // The entry count is a lower bound, as other lookups may have filled the cache too. The
        // codes 2, 3 and 4 differ so that the child's exit code tells which check failed.
        CHILD_CHECK_CODE(grown.buckets > 32 && grown.entries >= 40, 2);
        MonoManager* manager = GetMonoManagerPtr();
        CHILD_CHECK_CODE(manager != nullptr && ReloadGameScripts(*manager), 3);
        // Read directly after the reload, without another lookup in between, because a lookup
        // would add an entry. klass belongs to the old domain by now and must not be used again.
        const ScriptMethodCacheSize reloaded = GetScriptMethodCacheSize();
        CHILD_CHECK_CODE(reloaded.buckets == 32 && reloaded.entries == 0, 4);
        return 0;
    });
}
