// The state machine step over a built subtree: Idle (looping 1 s clip A) moves to Walk (1 s clip
// B; clips without curves count one second) on the bool "walk" at exit time 0.75, steps of 0.1 s.
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include "Modules/Animation/Animator/AnimationCachedPosePlayable.h"
#include "Modules/Animation/Animator/AnimationClipPlayable.h"
#include "Modules/Animation/Animator/ControllerSubtree.h"
#include "Modules/Animation/Animator/StateMachineBehaviourDispatcher.h"
#include "Modules/Animation/Animator/StateMachineMixerPlayable.h"
#include "Modules/Animation/Animator/StateMachineStep.h"
#include "Modules/Animation/Animator/Tests/StateMachineTestSupport.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Animation/StateMachineRecords.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Objects/TestManagers.h"

using namespace controller_test;
using namespace statemachinetest;

namespace
{
class InitializedPlayer final : public StateMachineBehaviourPlayer
{
public:
    bool IsInitialized() const override { return true; }
    bool HasStateMachineBehaviours() const override { return false; }
    const dynamic_array<InstanceID>& GetStateMachineBehaviours() const override { return none; }
    const StateMachineBehaviourVectorDescription* GetBehaviourVectorDescription() const override { return nullptr; }
    dynamic_array<InstanceID> none;
};

// Holds one machine with all the records a step reads or writes. Tests set parameters or edit the
// constants, call Start once to enter Idle, then Run a number of steps and read memory and the
// mixers.
class StateMachineStepTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rendertest::EnsureRendererEnvironment();
        testmanagers::EnsureManagerContext();
        clips[0] = EmptyClip();
        clips[1] = EmptyClip();
        const RoadMachine road = MakeRoadMachine(allocator);
        machine = road.machine;
        idle = road.idle;
        walk = road.walk;
        toWalk = road.toWalk;
        // The values are sized from the parameter layout, while memory, workspace and output are
        // sized from the machine, so the machine has to be complete by now.
        values = CreateValueArray(*layout, allocator);
        memory = CreateStateMachineMemory(*machine, allocator);
        workspace = CreateStateMachineWorkspace(*machine, GetStateMachineMaxNodeCount(*machine), allocator);
        output = CreateStateMachineOutput(*machine, GetStateMachineMaxNodeCount(*machine), allocator);
        // The workspace borrows the layout and the reset flags. A step marks a consumed trigger in
        // triggerResets at that parameter's bool index, and the interruption test reads it there.
        workspace->m_Values = layout;
        workspace->m_TriggerResets = triggerResets;
        // One motion set, in agreement with motionSetCount below and with the machine's own
        // m_MotionSetCount.
        mixer = CreateStateMachineSubtree(graph, 1);
        playables.mixers = &mixer;
        playables.motionSetCount = 1;
        output->m_MotionSetPlayables = &playables;
        // Table positions are the clip numbers in the blend trees: 0 is played by Idle, 1 by Walk.
        input.clips = BlendTreeClipTable{clips, 2};
        input.values = values;
        input.request = &request;
        input.motionSetWeights = &motionSetWeight;
        input.host = &host;
    }
    AnimationClip* EmptyClip()
    {
        // A clip without curves counts one second in a state's duration.
        return NewObject<AnimationClip>();
    }
    // Destroys just the clips. The other pointers are simply overwritten by the next SetUp, which
    // is what lets a test call both functions itself to start over.
    void TearDown() override
    {
        for (AnimationClip* clip : clips)
            DestroySingleObject(clip);
    }
    // Built anew for every call, so changes made to input between two steps reach the next one.
    StateMachineStep Step() { return StateMachineStep{*machine, input, *output, *memory, *workspace}; }
    void Start()
    {
        // Entering with a zero delta leaves Idle at time 0, so a later Run(n) puts the state at n
        // times 0.1 s. The entering flag must be cleared again, otherwise the steps that follow
        // would also count as entries.
        input.deltaTime = 0.0f;
        input.entering = 1;
        StartStateMachine(Step());
        input.deltaTime = 0.1f;
        input.entering = 0;
    }
    void Run(int steps)
    {
        for (int i = 0; i < steps; ++i)
            EvaluateStateMachine(Step());
    }
    // The argument picks a role, not a fixed mixer: after a finished transition the two mixers
    // swap roles. A test that wants to follow one mixer or clip across that point has to keep its
    // pointer.
    AnimationMixerPlayable* StateMixer(bool current) { return mixer->GetStateMixer(current); }
    AnimationClipPlayable* Clip(bool current) { return GetStateClip(*StateMixer(current), 0); }
    bool& Walking() { return values->m_BoolValues[layout->m_ValueArray[FindValueIndex(layout, kFlag)].m_Index]; }

    // Members are initialized in the order they are declared: the allocator has to precede the
    // layout made from it, and further down the player has to precede the host.
    ChainedBlockAllocator allocator{kMemAnimation};
    ValueArrayConstant* layout = MakeLayout(allocator);
    AnimationClip* clips[2] = {};
    StateConstant* idle = nullptr;
    StateConstant* walk = nullptr;
    TransitionConstant* toWalk = nullptr;
    StateMachineConstant* machine = nullptr;
    ValueArray* values = nullptr;
    StateMachineMemory* memory = nullptr;
    StateMachineWorkspace* workspace = nullptr;
    StateMachineOutput* output = nullptr;
    uint8_t triggerResets[8] = {};
    GotoStateRequest request;
    float motionSetWeight = 1.0f;
    InitializedPlayer player;
    StateMachineBehaviourDispatcher host{player};
    StateMachineInput input;
    PlayableGraph graph;
    StateMachineMixerPlayable* mixer = nullptr;
    StateMachinePlayables playables;
};

TEST_F(StateMachineStepTest, ExitTimeTransitionBlendsIdleIntoWalk)
{
    Walking() = true;
    Start();
    EXPECT_EQ(Clip(true)->GetAnimationClip(), clips[0]);
    // Seven steps reach 0.7, still short of the exit time 0.75, so the bool alone must not start
    // the transition.
    Run(7);
    EXPECT_FALSE(memory->m_InTransition);
    EXPECT_NEAR(memory->m_CurrentStatePreviousTime, 0.7f, 1e-5f);

    struct Expected
    {
        float transitionTime, currentInput, nextInput, walkTime;
    };
    // The eighth step reaches 0.8, which is 0.05 past the exit time. The transition lasts 0.25 of
    // Idle's one second, so progress is 0.05 / 0.25 = 0.2 and Walk has already played 0.05 s. The
    // ninth step adds 0.1 / 0.25 = 0.4, giving 0.6 and a Walk time of 0.15.
    const Expected road[] = {{0.2f, 0.8f, 0.2f, 0.05f}, {0.6f, 0.4f, 0.6f, 0.15f}};
    for (const Expected& e : road)
    {
        Run(1);
        ASSERT_TRUE(memory->m_InTransition);
        EXPECT_NEAR(memory->m_TransitionTime, e.transitionTime, 1e-5f);
        EXPECT_NEAR(mixer->GetInputWeight(0), e.currentInput, 1e-5f);
        EXPECT_NEAR(mixer->GetInputWeight(1), e.nextInput, 1e-5f);
        EXPECT_NEAR(memory->m_NextStatePreviousTime, e.walkTime, 1e-5f);
        EXPECT_EQ(Clip(false)->GetAnimationClip(), clips[1]);
        // What each clip finally contributes is its state's weight times its weight inside that
        // state's mixer. The products must add up to 1, or the blended pose would be scaled.
        const float sum = mixer->GetInputWeight(0) * StateMixer(true)->GetInputWeight(0) + mixer->GetInputWeight(1) * StateMixer(false)->GetInputWeight(0);
        EXPECT_NEAR(sum, 1.0f, 1e-5f);
    }
    // Taken while the blend still runs. Once the roles have swapped, Clip(true) would return
    // Walk's clip instead.
    AnimationClipPlayable* idleClip = Clip(true);
    AnimationMixerPlayable* idleMixer = StateMixer(true);
    AnimationMixerPlayable* walkMixer = StateMixer(false);
    // Progress goes from 0.6 to 1.0, which completes the transition within this step.
    Run(1);
    EXPECT_FALSE(memory->m_InTransition);
    EXPECT_EQ(machine->m_StateConstantArray[memory->m_CurrentStateIndex]->m_NameID, 0x2DA3D56Bu);
    EXPECT_EQ(idleClip->GetStateEventCode(), 26);
    // The next step puts Walk's mixer in front and clears Idle's clips and weights.
    Run(1);
    EXPECT_EQ(StateMixer(true), walkMixer);
    EXPECT_EQ(StateMixer(false), idleMixer);
    EXPECT_EQ(idleMixer->GetInputWeight(0), 0.0f);
    EXPECT_EQ(Clip(true)->GetAnimationClip(), clips[1]);
    EXPECT_EQ(idleClip->GetAnimationClip(), nullptr);
}

TEST_F(StateMachineStepTest, TransitionProgressByDurationKind)
{
    struct Case
    {
        const char* name;
        float duration;
        bool fixed;
        float progressAfterFirst;
    };
    // For the fixed duration a step of 0.1 s is 0.1 / 0.5 = 0.2 of the transition. The zero row's
    // progress is not read, because that case ends before the comparison.
    const Case cases[] = {{"zero duration completes at once", 0.0f, false, 0.0f}, {"fixed half second", 0.5f, true, 0.2f}};
    for (const Case& c : cases)
    {
        // The framework has already run SetUp once, so every case first releases those clips and
        // then builds a fresh machine. The last set is released by the framework's own TearDown.
        TearDown();
        SetUp();
        toWalk->m_TransitionDuration = c.duration;
        toWalk->m_HasFixedDuration = c.fixed;
        Walking() = true;
        Start();
        Run(7);
        // Kept from the seventh step, when Idle is still current. With zero duration the eighth
        // step both starts and completes the transition.
        AnimationClipPlayable* idleClip = Clip(true);
        Run(1);
        if (c.duration == 0.0f)
        {
            EXPECT_FALSE(memory->m_InTransition) << c.name;
            EXPECT_EQ(memory->m_CurrentStateIndex, 1u) << c.name;
            EXPECT_EQ(idleClip->GetStateEventCode(), 26) << c.name;
            continue;
        }
        // Progress is compared between two steps because the first counts just the part after the
        // exit time, while the second counts its whole 0.1 s.
        const float first = memory->m_TransitionTime;
        Run(1);
        EXPECT_NEAR(memory->m_TransitionTime - first, c.progressAfterFirst, 1e-5f) << c.name;
    }
}

TEST_F(StateMachineStepTest, StateWithoutMotionHoldsThePoseUnlessItWritesDefaults)
{
    for (bool writeDefaults : {false, true})
    {
        // An index of -1 leaves motion set 0 without a tree, so the state has no motion to play.
        idle->m_BlendTreeConstantIndexArray[0] = -1;
        idle->m_WriteDefaultValues = writeDefaults;
        Start();
        Run(1);
        AnimationCachedPosePlayable* hold = GetStateHold(*StateMixer(true));
        // The hold pose sits at the last input of the state's mixer. It gets full weight when the
        // state keeps the previous pose and none when the state writes defaults.
        EXPECT_EQ(StateMixer(true)->GetInputWeight(StateMixer(true)->GetInputCount() - 1), writeDefaults ? 0.0f : 1.0f) << writeDefaults;
        EXPECT_EQ(output->m_HoldingPose, !writeDefaults) << writeDefaults;
        EXPECT_EQ(hold->captureRequested, !writeDefaults) << writeDefaults;
        // Cleared by hand, so that a request left from the first round cannot be mistaken for one
        // made in the second.
        hold->captureRequested = false;
    }
}

TEST_F(StateMachineStepTest, NonFiniteSpeedParameterKeepsTheStateTimeFinite)
{
    idle->m_SpeedParamID = kX;
    // Start enters Idle again for each speed, so the second value does not depend on the time the
    // first one left behind.
    for (float speed : {NAN, INFINITY})
    {
        SetFloat(*layout, *values, kX, speed);
        Start();
        Run(3);
        EXPECT_TRUE(std::isfinite(memory->m_CurrentStatePreviousTime)) << speed;
        EXPECT_TRUE(std::isfinite(float(Clip(true)->GetTime()))) << speed;
    }
    // NaN counts as no multiplier: the state advances at its own speed.
    SetFloat(*layout, *values, kX, NAN);
    // The state is not restarted here: its time carries on from the infinity round and still has
    // to be usable. On a one second clip a normal step adds 0.1.
    const float before = memory->m_CurrentStatePreviousTime;
    Run(1);
    EXPECT_NEAR(memory->m_CurrentStatePreviousTime - before, 0.1f, 1e-5f);
}

TEST_F(StateMachineStepTest, InterruptionFreezesTheBlendInTheSnapshot)
{
    // Walk -> Idle interrupts Idle -> Walk once it has started.
    toWalk->m_InterruptionSource = kInterruptionDestination;
    // The way back leads to state 0, Idle, and waits for a trigger instead of the bool, so the
    // test can choose the step in which it fires.
    TransitionConstant* back = Transition(0, Condition(kConditionIf, kTriggerA, 0.0f, allocator), allocator);
    back->m_TransitionDuration = 0.5f;
    SetTransitions(*walk, {back}, allocator);
    Walking() = true;
    Start();
    // The eighth step passes 0.75 and starts the blend. The trigger is set after it, so the ninth
    // step finds a transition to interrupt.
    Run(8);
    ASSERT_TRUE(memory->m_InTransition);
    values->m_BoolValues[layout->m_ValueArray[FindValueIndex(layout, kTriggerA)].m_Index] = true;
    Run(1);
    EXPECT_TRUE(memory->m_InInterruptedTransition);
    // Input 0 carried Idle's weight before. The snapshot now stands there, so the new transition
    // fades from the captured blend towards Idle, which has become the next state.
    EXPECT_EQ(mixer->GetSnapshotInput(), 0);
    EXPECT_TRUE(mixer->GetSnapshot()->captureRequested);
    EXPECT_EQ(memory->m_NextStateIndex, 0u);
    EXPECT_EQ(triggerResets[layout->m_ValueArray[FindValueIndex(layout, kTriggerA)].m_Index], 1);
}
} // namespace
