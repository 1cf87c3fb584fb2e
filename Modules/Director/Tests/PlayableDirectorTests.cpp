// The director with a managed asset whose script builds a script playable of duration 2: building
// and playing on activation, the end of play in each wrap mode, evaluation, enabling and
// disabling, a null playable, destruction, bindings into outputs, and its script calls.
#include <gtest/gtest.h>
#include <string>
#include "Modules/Director/DirectorScriptBindings.h"
#include "Modules/Director/PlayableDirector.h"
#include "Modules/Director/PlayableOutputKinds.h"
#include "Runtime/Animation/AnimationInterface.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Testing/Player/FakeAudio.h"
#include "Runtime/Testing/Director/DirectorTestSupport.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableOutput.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"

using namespace directortest;

namespace
{
// The cast is unchecked, so call this just while the director has a graph; after an end of play or
// a change of asset it has none.
PlayableGraph* GraphOf(const PlayableDirector& director)
{
    return static_cast<PlayableGraph*>(director.GetGraphHandle().Target());
}

// An output of a fixed kind that records nothing itself: the module stand-ins record its targets.
class KindOutput : public PlayableOutput
{
public:
    KindOutput(PlayableGraph* graph, int32_t kind) : PlayableOutput(0, graph), m_Kind(kind) {}
    // The kind decides where a rebinding sends the bound object, so one class can play both the
    // audio and the animation output.
    int32_t GetOutputKind() const override { return m_Kind; }
    // Adds no callback, so this output brings no processing of its own into a frame.
    void GetProcessCallbacks(dynamic_array<OutputProcessCallback>&) const override {}
    void OnConnectionsChanged() override {}

private:
    int32_t m_Kind;
};

int32_t s_AudioTarget = -1;
// A non-null marker that is not dereferenced: the test expects null, and a null start value could
// not show that the module was called.
Object* s_AnimationTarget = reinterpret_cast<Object*>(1);
// Counts the calls, so the test can tell that setting a binding does not reach the module before a
// rebinding does.
int32_t s_AnimationCalls = 0;

// Any component class stands in for the animator: the bound game object has none.
class RecordingAnimation final : public AnimationInterface
{
public:
    const RTTI* GetAnimatorType() const override { return PlayableDirector::GetTypeStatic(); }
    void SetAnimationOutputTarget(PlayableOutput&, Object* animator) override
    {
        s_AnimationTarget = animator;
        ++s_AnimationCalls;
    }
};

// An audio module without an AudioSource class.
class RecordingAudio final : public playertests::FakeAudio
{
public:
    void SetPlayableOutputTarget(PlayableOutput&, int32_t instanceId) override { s_AudioTarget = instanceId; }
};

// Adds an output of the given kind to the director's graph, which must already be built. The
// reference object is the key's instance id, and a rebinding looks up the director's bindings by
// it. The output is handed to the graph and is not deleted here.
PlayableOutput* AddKindOutput(PlayableDirector& director, int32_t kind, Object* key)
{
    PlayableGraph* graph = GraphOf(director);
    KindOutput* output = TOVAN_NEW(KindOutput, kMemDirector)(graph, kind);
    graph->AddOutput(*output);
    output->SetReferenceObject(key->GetInstanceID());
    return output;
}
}

TEST(PlayableDirector, PlaysOnActivationAndEndsPerWrapMode)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    // The body runs in a child process, so the script domain and static state it sets up do not
    // reach other tests. The closing return 0 is the exit code the parent expects, and the parent
    // shows the child's output when it differs.
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartDirectorTestDomain());
        Object* asset = NewAsset("TwoSecondAsset");
        PlayableDirector* none = AddDirector(asset);
        CHILD_CHECK(none->GetGraphHandle().IsValid() && none->GetState() == kPlayStatePlaying);
        CHILD_CHECK(none->GetRootPlayable().IsValid());
        CHILD_CHECK(static_cast<Playable*>(none->GetRootPlayable().Target())->GetDuration() == 2.0);
        // Set after the graph was built, so it does not move the running play. It shows later,
        // when the end of play puts the time back to 0.25 instead of 0.
        none->SetInitialTime(0.25);
        // The first step keeps the time the director gave the root playable; then 1.05 and 2.1,
        // held at 2.0 and done in the pass, and the late update that follows ends the play.
        RunDirectorFrame(1.05f);
        RunDirectorFrame(1.05f);
        // Compared with 1.05f and not 1.05: the step is a float widened to double, and the two
        // constants are different doubles.
        CHILD_CHECK(none->GetGraphHandle().IsValid() && none->GetTime() == 1.05f);
        RunDirectorFrame(1.05f);
        CHILD_CHECK(!none->GetGraphHandle().IsValid());
        CHILD_CHECK(none->GetTime() == 0.25 && none->GetState() == kPlayStatePaused);
        // The end of play pauses the state but leaves the pending state at playing, unlike a
        // deactivation for destruction, which sets it to paused.
        CHILD_CHECK(none->GetPendingPlayState() == kPlayStatePlaying);

        PlayableDirector* hold = AddDirector(asset);
        hold->SetWrapMode(kDirectorWrapHold);
        // The four frames give 0, 1.05, 2.1 held at 2.0, and 2.0 again, so the last one shows that
        // a held director stays at the end with its graph.
        for (int i = 0; i < 4; ++i)
            RunDirectorFrame(1.05f);
        CHILD_CHECK(hold->GetGraphHandle().IsValid() && hold->GetState() == kPlayStatePlaying);
        CHILD_CHECK(hold->GetTime() == 2.0);

        // A paused initial state builds nothing until asked.
        PlayableDirector* paused = AddDirector(asset, true, true, kPlayStatePaused);
        CHILD_CHECK(!paused->GetGraphHandle().IsValid());
        (void)TakeLog();
        // The log is emptied just before, so a PrepareFrame found afterwards belongs to this
        // evaluation. Evaluating also builds the graph and moves the pending state to playing.
        paused->Evaluate();
        CHILD_CHECK(paused->GetGraphHandle().IsValid() && paused->GetPendingPlayState() == kPlayStatePlaying);
        CHILD_CHECK(CallText("LastEvaluation", nullptr) == "Evaluate");
        CHILD_CHECK(TakeLog().find("PrepareFrame") != std::string::npos);
        // Evaluated with delta 0.
        CHILD_CHECK(paused->GetTime() == 0.0);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(PlayableDirector, EnablingStartsAndDisablingRemembersTheTime)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartDirectorTestDomain());
        Object* asset = NewAsset("TwoSecondAsset");
        // The third argument is the enabled flag: the director starts disabled and is enabled
        // further down.
        PlayableDirector* director = AddDirector(asset, true, false, kPlayStatePaused);
        // While the director is disabled, Play builds the graph but does not start it; enabling
        // does that.
        director->Play();
        CHILD_CHECK(director->GetGraphHandle().IsValid());
        CHILD_CHECK(!GraphOf(*director)->IsPlaying() && director->GetState() == kPlayStatePaused);
        director->SetEnabled(true);
        CHILD_CHECK(GraphOf(*director)->IsPlaying() && director->GetState() == kPlayStatePlaying);
        RunDirectorFrame(0.5f);
        // Two frames are needed to reach 0.5, since the first step after the start keeps time 0.
        // 0.5 is exact in binary, so the check can use equality.
        RunDirectorFrame(0.5f);
        CHILD_CHECK(director->GetTime() == 0.5);
        director->SetEnabled(false);
        CHILD_CHECK(director->GetGraphHandle().IsValid() && !GraphOf(*director)->IsPlaying());
        // A frame while disabled must not count: the time is still 0.5 after enabling again.
        RunDirectorFrame(0.5f);
        director->SetEnabled(true);
        CHILD_CHECK(GraphOf(*director)->IsPlaying() && director->GetTime() == 0.5);

        // Deactivating for destruction resets time and state before the graph goes.
        director->SetInitialTime(0.125);
        RunDirectorFrame(0.5f);
        director->Deactivate(kWillDestroyGameObjectDeactivate);
        CHILD_CHECK(!director->GetGraphHandle().IsValid());
        CHILD_CHECK(director->GetTime() == 0.125 && director->GetPendingPlayState() == kPlayStatePaused);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(PlayableDirector, NullPlayablesAndAssetChangesLeaveNoGraph)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartDirectorTestDomain());
        {
            // The inner block ends the capture before the next director is made, so the count
            // covers this activation alone.
            LogCapture log;
            PlayableDirector* director = AddDirector(NewAsset("NullAsset"));
            CHILD_CHECK(!director->GetGraphHandle().IsValid());
            CHILD_CHECK(log.Count("PlayableAsset returned a null Playable on Instantiate") == 1);
            // A build that fails does not withdraw the request to play.
            CHILD_CHECK(director->GetPendingPlayState() == kPlayStatePlaying);
        }
        Object* asset = NewAsset("TwoSecondAsset");
        PlayableDirector* director = AddDirector(asset);
        CHILD_CHECK(director->GetGraphHandle().IsValid());
        // The same asset is set again on purpose: even without a change the graph is dropped,
        // while the asset id stays.
        director->SetPlayableAsset(asset);
        CHILD_CHECK(!director->GetGraphHandle().IsValid());
        CHILD_CHECK(director->GetPlayableAssetID() == asset->GetInstanceID());
        // Stop is called with no graph left and must still give the paused state and time 0.
        director->Stop();
        CHILD_CHECK(director->GetState() == kPlayStatePaused && director->GetTime() == 0.0);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(PlayableDirector, BindingsReachOutputsByKind)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartDirectorTestDomain());
        // The modules are registered by pointer. As statics they do not end with the lambda's
        // scope while the interfaces still point at them.
        static RecordingAnimation animationModule;
        static RecordingAudio audioModule;
        SetAnimationInterface(&animationModule);
        SetAudioInterface(&audioModule);

        Object* asset = NewAsset("TwoSecondAsset");
        PlayableDirector* director = AddDirector(asset);
        GameObject* bound = CreateGameObjectWithHideFlags("Bound", true, 0, "Transform", nullptr);
        GameObject* audioKey = CreateGameObjectWithHideFlags("AudioKey", true, 0, "Transform", nullptr);
        GameObject* animationKey = CreateGameObjectWithHideFlags("AnimationKey", true, 0, "Transform", nullptr);

        PlayableOutput* audio = AddKindOutput(*director, kDirectorAudioOutputKind, audioKey);
        PlayableOutput* animation = AddKindOutput(*director, kDirectorAnimationOutputKind, animationKey);
        (void)audio;
        (void)animation;
        // Any value other than 0 works here, as 0 is the result expected from the rebinding.
        s_AudioTarget = 7;
        director->SetGenericBinding(audioKey, bound);
        director->SetGenericBinding(animationKey, bound);
        director->RebindOutputs();
        // A game object is no audio source: no component search.
        CHILD_CHECK(s_AudioTarget == 0);
        // The animation side does search for a component, finds none on the bound object and
        // passes null. One call in total shows that the two SetGenericBinding calls alone did not
        // reach the module.
        CHILD_CHECK(s_AnimationCalls == 1 && s_AnimationTarget == nullptr);

        // Overwritten in place; a null value keeps the binding.
        director->SetGenericBinding(audioKey, nullptr);
        // A second binding for the same key keeps the count at 2 and the entry at index 0, so no
        // entry is appended or moved.
        CHILD_CHECK(director->GetBindings().size() == 2 && director->GetBindings()[0].key.GetInstanceID() == audioKey->GetInstanceID());
        // The two queries part here: the key is still bound, though its value is null. Callers
        // that need to know whether a key is bound must ask HasGenericBinding.
        CHILD_CHECK(director->HasGenericBinding(audioKey) && director->GetGenericBinding(audioKey) == nullptr);
        CHILD_CHECK(!director->HasGenericBinding(nullptr));

        // The default output is keyed by the asset and only bound at the next rebinding.
        PlayableOutput* root = GraphOf(*director)->GetOutput(0);
        CHILD_CHECK(root->GetOutputKind() == kPlayableOutputKindAny && root->GetReferenceObject() == asset->GetInstanceID());
        CHILD_CHECK(root->GetUserData() == nullptr);
        director->SetGenericBinding(asset, bound);
        CHILD_CHECK(root->GetUserData() == nullptr);
        director->RebindOutputs();
        CHILD_CHECK(root->GetUserData() == GetScriptingWrapper(bound));
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(PlayableDirector, ScriptCallsCheckTheirReceiver)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartDirectorTestDomain());
        Object* asset = NewAsset("TwoSecondAsset");
        PlayableDirector* director = AddDirector(asset);
        ScriptingObjectPtr managed = GetScriptingWrapper(director);
        // Holds the managed object itself, and the same array is used again after the native
        // director is destroyed.
        void* timeArgs[] = {managed};
        CHILD_CHECK(CallText("TimeOf", timeArgs) == "0");

        // The asset as scripts read it, and null once it is gone.
        typedef ScriptingObjectPtr (*GetAsset)(ScriptingObjectPtr);
        // The lookup goes by full name and the result is cast to the typedef, so the typedef must
        // match the registered function's signature; the compiler cannot check that.
        GetAsset getAsset = FindInternalCallInBlockAs<GetAsset>(kPlayableDirectorCalls, "TovanEngine.Playables.PlayableDirector::GetPlayableAssetInternal");
        CHILD_CHECK(getAsset(managed) == GetScriptingWrapper(asset));
        // A director that has built no graph answers the null graph handle.
        typedef void (*GetGraph)(ScriptingObjectPtr, PlayableGraphHandle*);
        GetGraph getGraph = FindInternalCallInBlockAs<GetGraph>(kPlayableDirectorCalls, "TovanEngine.Playables.PlayableDirector::INTERNAL_CALL_InternalGetCurrentGraph");
        PlayableDirector* idle = AddDirector(nullptr, true, true, 0);
        PlayableGraphHandle noGraph;
        // A version other than the null one, so a call that left the handle untouched would be
        // seen.
        noGraph.version = 7;
        getGraph(GetScriptingWrapper(idle), &noGraph);
        CHILD_CHECK(!idle->GetGraphHandle().IsValid());
        CHILD_CHECK(noGraph.node == nullptr && noGraph.version == kNullPlayableGraphHandleVersion);
        DestroyObjectChecked(asset);
        CHILD_CHECK(getAsset(managed) == nullptr);
        // Destroying the game object takes the director with it, while its managed wrapper is
        // still in timeArgs; the next call must raise an exception, not reach the dead object.
        DestroyObjectChecked(director->GetGameObjectPtr());
        std::string text = CallText("TimeOf", timeArgs);
        printf("%s\n", text.c_str());
        // A result of 0 means the text begins with the exception's name.
        CHILD_CHECK(text.find("NullReferenceException") == 0);

        PlayableGraphHandle seed;
        // An arbitrary non-null pointer. Together with version 7 it shows that both parts of the
        // handle are overwritten.
        seed.node = reinterpret_cast<PlayableHandleNode*>(uintptr_t(64));
        seed.version = 7;
        void* graphArgs[] = {&seed};
        text = CallText("GraphOfNullDirector", graphArgs);
        printf("%s\n", text.c_str());
        // The null graph handle is {null, 69}, written before the receiver is checked.
        CHILD_CHECK(text.find("NullReferenceException") == 0 && text.find(" graph 0 version 69") != std::string::npos);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// Needs no child process: it reads the static table without starting a script domain.
TEST(PlayableDirector, TheScriptCallsAreRegisteredInTableOrder)
{
    const char* const expected[] = {"get_state", "get_extrapolationMode", "set_extrapolationMode", "get_timeUpdateMode", "set_timeUpdateMode",
        "get_time", "set_time", "get_initialTime", "set_initialTime", "get_duration", "Evaluate", "DeferredEvaluate",
        "SetPlayableAssetInternal", "GetPlayableAssetInternal", "Play", "Stop", "StopImmediately", "Pause", "Resume",
        "INTERNAL_CALL_SetReferenceValue", "INTERNAL_CALL_GetReferenceValue", "INTERNAL_CALL_ClearReferenceValue",
        "INTERNAL_CALL_InternalGetCurrentGraph", "SetGenericBinding", "GetGenericBinding", "HasGenericBinding"};
    size_t count = 0;
    // The table ends with an entry whose name is null; without that entry the count would run past
    // the end.
    while (kPlayableDirectorCalls[count].name != nullptr)
        ++count;
    // Fatal, because the loop below indexes expected with count. There are 26 names, and a new
    // call must be added here at its place in the table.
    ASSERT_EQ(count, std::size(expected));
    for (size_t i = 0; i < count; ++i)
    {
        EXPECT_EQ(std::string(kPlayableDirectorCalls[i].name), std::string("TovanEngine.Playables.PlayableDirector::") + expected[i]) << i;
        EXPECT_NE(kPlayableDirectorCalls[i].function, nullptr) << i;
    }
}
