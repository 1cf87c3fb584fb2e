// Script playables with managed behaviours: the callbacks a graph's life delivers, shared and
// empty method tables, classes made from generic ones, clearing the tables, exceptions in a
// callback, field paths, asset durations, and the handle checks as scripts see them.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include "Runtime/Testing/Director/DirectorTestSupport.h"
#include "Modules/Director/ScriptPlayables.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableOutput.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"

using namespace directortest;

namespace
{
// A graph with a script playable of the class behind a script output.
Playable* ScriptPlayableOnOutput(PlayableGraph& graph, const char* className)
{
    // Builds the chain in a fixed order: the playable joins the graph, then receives its
    // behaviour, then becomes the source of a new output. Setting the instance resolves the
    // class's callbacks and sends OnPlayableCreate at once, so a test's log starts with it. The
    // playable is handed to the graph and not deleted here.
    Playable* playable = TOVAN_NEW(Playable, kMemDirector)();
    graph.AddPlayable(*playable);
    playable->SetScriptInstance(NewTestObject(className));
    // Each call makes its own output named "out", so one graph may hold several of that name.
    PlayableOutput* output = static_cast<PlayableOutput*>(graph.CreateScriptOutput("out").Target());
    output->SetSourcePlayable(playable);
    return playable;
}
}

TEST(ScriptPlayables, CallbacksFollowTheGraphsLife)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartDirectorTestDomain());
        PlayableGraph& graph = *GetDirectorManagerPtr()->CreateGraph();
        graph.SetTimeUpdateMode(1);
        Playable* playable = ScriptPlayableOnOutput(graph, "LoggingBehaviour");
        graph.Play();
        RunDirectorFrame(0.1f);
        RunDirectorFrame(0.1f);
        std::string log = TakeLog();
        printf("%s\n", log.c_str());
        // OnPlayableCreate comes from the helper and the start and play callbacks follow once; the
        // two frames then give one PrepareFrame and ProcessFrame pair each.
        CHILD_CHECK(log == "OnPlayableCreate,OnGraphStart,OnBehaviourPlay,PrepareFrame,ProcessFrame,PrepareFrame,ProcessFrame");
        graph.Stop();
        // This frame runs after the stop and adds nothing, so the log holds just the pause and the
        // stop, in that order.
        RunDirectorFrame(0.1f);
        log = TakeLog();
        printf("%s\n", log.c_str());
        CHILD_CHECK(log == "OnBehaviourPause,OnGraphStop");
        // A manual evaluation marks its frame record.
        graph.Evaluate(0.0);
        CHILD_CHECK(CallText("LastEvaluation", nullptr) == "Evaluate");
        (void)TakeLog();
        graph.DestroyPlayable(playable->GetHandle());
        // DestroyPlayable is followed by a pass over the pending playables, and the log is read
        // after both. The playable pointer must not be used from here on.
        graph.DestroyPendingPlayables();
        log = TakeLog();
        printf("%s\n", log.c_str());
        CHILD_CHECK(log == "OnPlayableDestroy");
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(ScriptPlayables, MethodTablesArePerClassAndClearedTablesSendNothing)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartDirectorTestDomain());
        DirectorManager& manager = *GetDirectorManagerPtr();
        PlayableGraph& graph = *manager.CreateGraph();
        Playable* first = ScriptPlayableOnOutput(graph, "LoggingBehaviour");
        Playable* second = ScriptPlayableOnOutput(graph, "LoggingBehaviour");
        // Three kinds of index appear in this test: above 0 for a class with callbacks, -1 for a
        // class without any, and 0 for a playable without a behaviour.
        CHILD_CHECK(first->GetScriptMethodIndex() > 0 && first->GetScriptMethodIndex() == second->GetScriptMethodIndex());
        CHILD_CHECK(manager.GetScriptMethodTableCount() == 1);
        // A playable with managed callbacks reports itself as single-threaded, which keeps a graph
        // holding it from being run on several threads.
        CHILD_CHECK(!first->CanRunMultithreaded());

        Playable* none = ScriptPlayableOnOutput(graph, "NoCallbacks");
        CHILD_CHECK(none->GetScriptMethodIndex() == -1);
        // The count stays at 1: a class without callbacks gets the -1 mark and takes up no table.
        CHILD_CHECK(manager.GetScriptMethodTableCount() == 1);

        // Gen<int> is made from a class with a type parameter: its methods are its base's.
        ScriptingClassPtr generic = GetScriptingClassFromSystemType(reinterpret_cast<ScriptingSystemTypeObjectPtr>(
            InvokeStaticMethod(TestClass("Calls"), "IntGenType", nullptr)));
        CHILD_CHECK(generic != nullptr);
        const int16_t genericIndex = RegisterScriptPlayableClass(generic);
        // The made class and its base share one index, so registering either gives the same table.
        CHILD_CHECK(genericIndex == RegisterScriptPlayableClass(TestClass("GenericBase")));
        CHILD_CHECK(GetScriptPlayableMethods(genericIndex).methods[kScriptPrepareFrame] != nullptr);
        // A callback the class does not have is a null entry, so a reader of the table must test
        // the entry before using it.
        CHILD_CHECK(GetScriptPlayableMethods(genericIndex).methods[kScriptProcessFrame] == nullptr);

        (void)TakeLog();
        // The behaviours are still attached when the tables go. They are not resolved again by
        // playing, which is why the whole frame leaves the log empty.
        manager.ClearScriptClasses();
        graph.Play();
        RunDirectorFrame(0.1f);
        CHILD_CHECK(TakeLog().empty());
        // A new instance resolves again.
        first->SetScriptInstance(NewTestObject("LoggingBehaviour"));
        // Just the new instance's creation is logged; the instance it replaces sends nothing, as
        // its table was cleared.
        CHILD_CHECK(TakeLog() == "OnPlayableCreate");
        // Released: no index stays behind without a behaviour.
        first->SetScriptInstance(nullptr);
        CHILD_CHECK(first->GetScriptMethodIndex() == 0 && first->GetScriptInstance() == nullptr);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(ScriptPlayables, AnExceptionInPrepareFrameIsLoggedAndThePassGoesOn)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartDirectorTestDomain());
        PlayableGraph& graph = *GetDirectorManagerPtr()->CreateGraph();
        graph.SetTimeUpdateMode(1);
        ScriptPlayableOnOutput(graph, "Thrower");
        graph.Play();
        // Captures the engine's log, where the exception text must arrive. TakeLog below reads the
        // separate log that the test scripts write.
        LogCapture log;
        RunDirectorFrame(0.1f);
        CHILD_CHECK(log.Contains("thrown in PrepareFrame"));
        // ProcessFrame still reaches the behaviour whose PrepareFrame threw, so the exception ends
        // neither the pass nor the calls to that playable.
        CHILD_CHECK(TakeLog() == "ProcessAfterThrow");
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(ScriptPlayables, FieldPathsAndDoubleFieldsWrittenWhole)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartDirectorTestDomain());
        ScriptingObjectPtr fields = NewTestObject("Fields");
        ScriptingClassPtr klass = TestClass("Fields");
        // Gives the offset from the start of a managed object, header included, even for a field
        // of a value type.
        auto offsetOf = [&](ScriptingClassPtr owner, const char* name) { return GetScriptingFieldOffset(FindScriptingField(owner, name)); };

        ScriptingFieldBinding accessor;
        CHILD_CHECK(ResolveScriptFieldPath("f", fields, accessor));
        CHILD_CHECK(accessor.elementType == 12 && accessor.offset == offsetOf(klass, "f") && IsFloatKind(accessor));
        // Each nested step counts from a value, not an object: the header is subtracted once.
        CHILD_CHECK(ResolveScriptFieldPath("nested.value", fields, accessor));
        // 16 is the header size. With nested at 24 and value reported at 16, the path would end at
        // 24 + 16 - 16 = 24; without the subtraction it would point 16 bytes too far.
        const int32_t nestedValue = offsetOf(TestClass("Nested"), "value") - 16;
        CHILD_CHECK(accessor.offset == offsetOf(klass, "nested") + nestedValue);
        // A field that exists under the name can be refused as well as a name that does not
        // resolve; accessor is not read after either call.
        CHILD_CHECK(!ResolveScriptFieldPath("i", fields, accessor));
        CHILD_CHECK(!ResolveScriptFieldPath("missing", fields, accessor));
        CHILD_CHECK(ResolveScriptFieldPath("b", fields, accessor) && IsBoolKind(accessor));

        // All 64 bits of a double change, not the low half.
        CHILD_CHECK(ResolveScriptFieldPath("d", fields, accessor) && accessor.elementType == 13);
        // The setter takes a float even for a double field. 2.5 is exact in both types, so the
        // check below can use equality.
        accessor.SetFloatValue(fields, 2.5f);
        double stored = 0.0;
        // The offset counts from the object's start. As a double 2.5 is 0x4004000000000000, whose
        // set bits all lie in the high half, so a write of just the low four bytes could not give
        // this value.
        memcpy(&stored, reinterpret_cast<uint8_t*>(fields) + accessor.offset, sizeof(stored));
        CHILD_CHECK(stored == 2.5);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(ScriptPlayables, AssetDurationIsInfiniteUnlessTheScriptGivesOne)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartDirectorTestDomain());
        Object* endless = NewAsset("EndlessAsset");
        Object* twoSeconds = NewAsset("TwoSecondAsset");
        // Id 0, the null reference, must be answered with false and not looked up as an object.
        CHILD_CHECK(IsPlayableAsset(endless->GetInstanceID()) && !IsPlayableAsset(0));
        double duration = 0.0;
        // isinf is also true for negative infinity, so the sign is checked as well. The call
        // returns true although the asset gives no duration of its own.
        CHILD_CHECK(GetPlayableAssetDuration(endless->GetInstanceID(), duration) && std::isinf(duration) && duration > 0);
        // duration still holds infinity from the call above, so 2.0 shows that the value was
        // really written.
        CHILD_CHECK(GetPlayableAssetDuration(twoSeconds->GetInstanceID(), duration) && duration == 2.0);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(ScriptPlayables, HandleChecksRaiseTheirExceptionsInScripts)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartDirectorTestDomain());
        DirectorManager& manager = *GetDirectorManagerPtr();
        PlayableGraphHandle defaultGraph;
        // Value arguments are passed as pointers to the variables. A later change to a variable,
        // such as allow below, reaches the next call without building the array again.
        void* defaultArgs[] = {&defaultGraph};
        std::string text = CallText("CheckGraph", defaultArgs);
        printf("%s\n", text.c_str());
        CHILD_CHECK(text == "InvalidOperationException: This PlayableGraph is invalid. To create a valid PlayableGraph, please use the CreateGraph method.");

        PlayableGraphHandle kept = manager.CreateGraphHandle();
        // The destroyed graph's handle is kept, as a script might keep it. It must give a
        // different message from a default handle, so the two cases are told apart.
        manager.DestroyGraph(kept);
        void* keptArgs[] = {&kept};
        CHILD_CHECK(CallText("CheckGraph", keptArgs) == "InvalidOperationException: This PlayableGraph is invalid. It may have been deleted.");

        PlayableHandle nullHandle;
        // The version is set while the node stays at its default: a version alone does not keep
        // the handle from counting as null.
        nullHandle.version = 5;
        uint8_t allow = 1;
        void* allowArgs[] = {&nullHandle, &allow};
        CHILD_CHECK(CallText("CheckPlayable", allowArgs) == "true");
        // The same handle passed while null was allowed; now it must raise the exception.
        allow = 0;
        text = CallText("CheckPlayable", allowArgs);
        CHILD_CHECK(text == "ArgumentNullException: The playable passed as an argument is null. Call IsValid() on playables to verify that they "
                            "are valid before you use them.");

        PlayableGraph& graph = *manager.CreateGraph();
        Playable* behaviourPlayable = ScriptPlayableOnOutput(graph, "LoggingBehaviour");
        PlayableHandle handle = behaviourPlayable->GetHandle();
        int32_t negative = -1;
        void* countArgs[] = {&handle, &negative};
        CHILD_CHECK(CallText("SetInputCount", countArgs) == "ArgumentException: Playable Input Count cannot be a negative number.");

        // A graph of plain playables plays multi-threaded; a behaviour playable may not join it.
        PlayableGraph& running = *manager.CreateGraph();
        // No behaviour is attached, so nothing ties this graph to one thread, and Play can choose
        // the multi-threaded mode checked below.
        Playable* plain = TOVAN_NEW(Playable, kMemDirector)();
        running.AddPlayable(*plain);
        static_cast<PlayableOutput*>(running.CreateScriptOutput("out").Target())->SetSourcePlayable(plain);
        running.Play();
        CHILD_CHECK(running.IsMultithreaded());
        Playable* joining = TOVAN_NEW(Playable, kMemDirector)();
        // Adding a playable to the running graph and giving it a behaviour raise nothing; the
        // refusal comes at the connection.
        running.AddPlayable(*joining);
        joining->SetScriptInstance(NewTestObject("LoggingBehaviour"));
        PlayableGraphHandle runningHandle = running.GetHandle();
        PlayableHandle source = joining->GetHandle();
        PlayableHandle destination = plain->GetHandle();
        // The order is graph, source, destination: the behaviour playable would become an input of
        // the plain one.
        void* connectArgs[] = {&runningHandle, &source, &destination};
        text = CallText("Connect", connectArgs);
        printf("%s\n", text.c_str());
        CHILD_CHECK(text == "InvalidOperationException: Connecting a single-threaded Playable to a running multi-threaded PlayableGraph is not "
                            "supported.  Stop the PlayableGraph first, then connect the Playable.");

        // Another graph's playable through this graph's API: nothing happens, nothing is raised.
        PlayableGraphHandle graphHandle = graph.GetHandle();
        PlayableHandle foreign = plain->GetHandle();
        // Here the source belongs to the running graph, while the graph handle and the destination
        // belong to the other one.
        void* foreignArgs[] = {&graphHandle, &foreign, &handle};
        CHILD_CHECK(CallText("Connect", foreignArgs) == "ok");
        // "ok" tells just that nothing was raised, so the input count is what shows that no
        // connection was made.
        CHILD_CHECK(behaviourPlayable->GetInputCount() == 0);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
