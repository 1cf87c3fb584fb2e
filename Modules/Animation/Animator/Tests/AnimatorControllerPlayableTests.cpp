// The controller playable over stored controllers: binding and refusing constants, the layer
// subtree and its weights, triggers, the first evaluation, recorded memories.
#include <gtest/gtest.h>
#include <limits>
#include "Modules/Animation/Animator/AnimationEvaluation.h"
#include "Modules/Animation/Animator/AnimationClipPlayable.h"
#include "Modules/Animation/Animator/AnimationLayerMixerPlayable.h"
#include "Modules/Animation/Animator/AnimationPlayableOutput.h"
#include "Modules/Animation/Animator/AnimatorController.h"
#include "Modules/Animation/Animator/AnimatorControllerPlayable.h"
#include "Modules/Animation/Animator/StateMachineMixerPlayable.h"
#include "Modules/Animation/Animator/Tests/ControllerTestSupport.h"
#include "Modules/Animation/Animator/Tests/StateMachineTestSupport.h"
#include "Modules/Animation/Bindings/AnimatorClipSet.h"
#include "Modules/Animation/Bindings/PropertyBindingCache.h"
#include "Runtime/Animation/AnimationClipCurves.h"
#include "Runtime/Animation/AvatarRecords.h"
#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Director/PlayableFrame.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/Transfer.h"
#include "Runtime/Testing/Objects/TestManagers.h"

using namespace controller_test;
using namespace controllertest;
using namespace statemachinetest;

namespace
{
// Differs from zero and from the 2 and 5 that the tests write into x, so reading 7 back shows that
// the controller's stored default was used.
const float kDefaultX = 7.0f;

// Tests shape `road`, turn it into a loaded controller with Controller(), bind that with Play(),
// then step it through UpdateStateMachines(), Prepare() or the graph and read the controller
// memory directly. Edits to `road` have to come before Controller(), which stores the constants as
// bytes.
class AnimatorControllerPlayableTest : public ::testing::Test
{
protected:
    // The environment and managers come first because tests create engine objects right after
    // this. Each test starts from a fresh two-state road machine, so edits to its states and
    // transitions do not leak into the next test.
    void SetUp() override
    {
        rendertest::EnsureRendererEnvironment();
        testmanagers::EnsureManagerContext();
        road = MakeRoadMachine(pool);
    }
    // Destroys the controllers and clips while the graph still holds its playables, since fixture
    // members go only after TearDown. The list is not emptied here, so a test that calls this by
    // hand must clear it or the same pointers are destroyed twice.
    void TearDown() override
    {
        for (Object* o : objects)
            DestroySingleObject(o);
    }
    // Layer 0 plays the road machine; `synced` adds layer 1 on the same machine's second motion
    // set, otherwise layer 1 plays a machine of its own.
    AnimatorController* Controller(bool withSecondLayer, bool synced = false, float layer1Weight = 0.5f, int32_t layer1Mode = 0)
    {
        // The second slot is filled only when layer 1 has a machine of its own. A synced layer
        // leaves it null and the count at 1, so the null entry is not counted.
        StateMachineConstant* machines[2] = {road.machine, nullptr};
        uint32_t machineCount = 1;
        // The arguments are the state machine index and the motion set index. Layer 0 is machine 0
        // with set 0, a synced layer 1 is machine 0 with set 1, and an independent layer 1 is
        // machine 1 with set 0.
        LayerConstant* layers[2] = {CreateLayerConstant(0, 0, pool), nullptr};
        // Any value other than 1 would do: it lets the layer test see that the stored weight of
        // layer 0 is not what the mixer gets.
        layers[0]->m_DefaultWeight = 0.3f;
        if (withSecondLayer)
        {
            if (synced)
            {
                // This edits the shared road machine in place, so a later Controller() call on the
                // same `road` still sees two motion sets. Tests that need a plain machine
                // afterwards assign a new one from MakeRoadMachine().
                road.machine->m_MotionSetCount = 2;
                for (StateConstant* state : {road.idle, road.walk})
                {
                    // Each state carries one blend tree index per motion set, so the count has to
                    // match m_MotionSetCount. Both entries are 0, which makes both sets play the
                    // same tree.
                    state->m_BlendTreeConstantIndexCount = 2;
                    int32_t* indices = AnimationNewArray<int32_t>(pool, 2);
                    indices[0] = indices[1] = 0;
                    state->m_BlendTreeConstantIndexArray.Set(indices);
                }
                layers[1] = CreateLayerConstant(0, 1, pool);
            }
            else
            {
                // A separate machine with its own states: changes a test makes to `road` reach
                // layer 0 alone, which the search over layers in the play test relies on.
                machines[1] = MakeRoadMachine(pool).machine;
                machineCount = 2;
                layers[1] = CreateLayerConstant(1, 0, pool);
            }
            layers[1]->m_DefaultWeight = layer1Weight;
            layers[1]->m_LayerBlendingMode = layer1Mode;
        }
        ValueArrayConstant* layout = MakeLayout(pool);
        ValueArray* defaults = CreateValueArray(*layout, pool);
        SetFloat(*layout, *defaults, kX, kDefaultX);
        StoredController stored;
        stored.m_Name = "Locomotion";
        stored.constant = CreateControllerConstant(withSecondLayer ? 2 : 1, layers, machineCount, machines, layout, defaults, pool);
        // Both clips are added in order because their positions matter: the clip info test expects
        // Idle to play the clip at index 0.
        for (int i = 0; i < 2; ++i)
        {
            AnimationClip* clip = NewObject<AnimationClip>();
            objects.push_back(clip);
            stored.m_AnimationClips.push_back(PPtr<AnimationClip>(clip));
        }
        // The controller is read back from bytes instead of pointing at the pool's constants.
        // Changing `road` afterwards therefore affects later controllers, not this one.
        const dynamic_array<uint8_t> bytes = WriteStored(stored, pool);
        AnimatorController* controller = NewObject<AnimatorController>();
        objects.push_back(controller);
        // Holds even for a constant that is refused later: a bad destination state does not fail
        // the read, it shows when the controller constant is asked for.
        EXPECT_TRUE(ReadObjectFromByteArray(*controller, bytes));
        controller->AwakeFromLoad(kDefaultAwakeFromLoad);
        return controller;
    }
    // The playable joins the graph before SetController, which builds mixers and clips beneath it
    // that the graph counts as well. A null controller is allowed and leaves the playable unbound.
    AnimatorControllerPlayable* Play(RuntimeAnimatorController* controller)
    {
        AnimatorControllerPlayable* playable = TOVAN_NEW(AnimatorControllerPlayable, kMemDirector)();
        graph.AddPlayable(*playable);
        playable->SetController(controller);
        return playable;
    }
    // Finds the value by id in the layout, then follows its m_Index into the bool array, where
    // triggers live too. The returned reference bypasses the setters, so tests can see whether a
    // trigger was consumed. The playable must be bound and the id must name a bool or trigger.
    bool& Parameter(AnimatorControllerPlayable& playable, uint32_t id)
    {
        const ValueArrayConstant& layout = *playable.GetControllerConstant()->m_Values;
        return playable.GetControllerMemory()->m_Values->m_BoolValues[layout.m_ValueArray[FindValueIndex(&layout, id)].m_Index];
    }
    // The index counts state machines, not layers. The two agree when each layer has its own
    // machine, but synced layers share machine 0.
    StateMachineMemory& Machine(AnimatorControllerPlayable& playable, uint32_t s = 0)
    {
        return *playable.GetControllerMemory()->m_StateMachineMemory[s];
    }
    // Calls PrepareFrame directly with a hand-made visit, so no graph traversal takes part and the
    // given delta is the whole step. The frame and visit are locals and last only for the call.
    void Prepare(AnimatorControllerPlayable& playable, double deltaTime)
    {
        PlayableFrameInfo frame;
        frame.deltaTime = deltaTime;
        PlayableFrameVisit visit{&frame, &playable, nullptr, 0, nullptr, 1.0f, false};
        playable.PrepareFrame(visit);
    }

    // Declared first and so destroyed last: the machines, layouts and value arrays allocated from
    // it outlive the graph and the other members.
    ChainedBlockAllocator pool{kMemAnimation};
    RoadMachine road;
    std::vector<Object*> objects;
    PlayableGraph graph;
};

TEST_F(AnimatorControllerPlayableTest, WithoutAControllerThePlayableStaysUnbound)
{
    AnimatorControllerPlayable* playable = Play(nullptr);
    EXPECT_FALSE(playable->IsInitialized());
    EXPECT_FALSE(playable->CanRunMultithreaded());
    EXPECT_EQ(playable->GetLayerMixer(), nullptr);
    // With no controller there is no memory to advance, so preparing a frame has to pass quietly,
    // as does collecting clips below.
    Prepare(*playable, 0.1);
    AnimationClipList clips;
    playable->CollectAnimationClips(clips);
    EXPECT_TRUE(clips.empty());
}

TEST_F(AnimatorControllerPlayableTest, ARefusedConstantLogsOnceAndLeavesThePlayableUnbound)
{
    // Valid destinations are 0 and 1. The edit comes before Controller() so that the bad index
    // ends up in the stored bytes.
    road.toWalk->m_DestinationState = 7;  // beyond the two states
    // Opened before the controller is built, so the count of one covers loading, the direct
    // request for the constant and the binding together.
    LogCapture log;
    AnimatorController* controller = Controller(false);
    EXPECT_EQ(controller->GetControllerConstant(true), nullptr);
    AnimatorControllerPlayable* playable = Play(controller);
    EXPECT_EQ(log.Count("The Animator Controller (Locomotion) you have used is not valid. Animations will not play"), 1u) << log.All();
    EXPECT_FALSE(playable->IsInitialized());
    EXPECT_EQ(playable->GetLayerMixer(), nullptr);
    // Binding the same refused controller again and preparing a frame must not repeat the message,
    // hence the count is still 1 below.
    playable->SetController(controller);
    Prepare(*playable, 0.1);
    EXPECT_EQ(log.Count("you have used is not valid"), 1u);
}

// A new controller rebuilds the private subtree and the state; the old subtree leaves the graph
// whole, and no controller leaves no state of the former one.
TEST_F(AnimatorControllerPlayableTest, ANewControllerLeavesNothingOfTheFormerOneBehind)
{
    AnimatorControllerPlayable* playable = Play(Controller(true));
    ASSERT_TRUE(playable->IsInitialized());
    // Playables that were removed stay in the graph until this runs, so each count is taken after
    // it. Otherwise a replaced subtree could still be included.
    graph.DestroyPendingPlayables();
    const int32_t built = graph.GetPlayableCount();
    for (int rebuild = 0; rebuild < 3; ++rebuild)
    {
        // Goes through a two-layer, a one-layer and again a two-layer controller, then each time
        // back to two layers. The count can be compared with `built` because every round ends in
        // the same shape.
        playable->SetController(Controller(rebuild % 2 == 0));
        graph.DestroyPendingPlayables();
        playable->SetController(Controller(true));
        graph.DestroyPendingPlayables();
        EXPECT_EQ(graph.GetPlayableCount(), built) << rebuild;
    }
    playable->SetController(nullptr);
    graph.DestroyPendingPlayables();
    // The one left is the controller playable itself, so the mixers and clips beneath it are all
    // gone.
    EXPECT_EQ(graph.GetPlayableCount(), 1);
    EXPECT_FALSE(playable->IsInitialized());
    EXPECT_EQ(playable->GetControllerConstant(), nullptr);
}

TEST_F(AnimatorControllerPlayableTest, LayersGetTheirMixersWeightsAndBlendingMode)
{
    struct Case
    {
        const char* name;
        bool synced;
        int32_t mode;
    };
    // The two ways a second layer can exist, each with the other blending mode, so that additive
    // is expected for mode 1 and not for mode 0.
    const Case cases[] = {{"own state machine, additive", false, 1}, {"synced to layer 0, override", true, 0}};
    for (const Case& c : cases)
    {
        // Each case needs an unmodified road machine, because the synced setup edits it in place.
        // The list is cleared between the two calls since TearDown leaves destroyed pointers in
        // it. The graph is kept, so the first case's playables remain there.
        TearDown();
        objects.clear();
        SetUp();
        AnimatorControllerPlayable* playable = Play(Controller(true, c.synced, 0.5f, c.mode));
        ASSERT_TRUE(playable->IsInitialized()) << c.name;
        AnimationLayerMixerPlayable* layers = playable->GetLayerMixer();
        ASSERT_NE(layers, nullptr) << c.name;
        EXPECT_EQ(playable->GetInput(0), layers) << c.name;
        ASSERT_EQ(layers->GetInputCount(), 2) << c.name;
        // Layer 0 plays at full weight whatever its stored weight.
        EXPECT_EQ(layers->GetInputWeight(0), 1.0f) << c.name;
        EXPECT_EQ(layers->GetInputWeight(1), 0.5f) << c.name;
        EXPECT_EQ(layers->IsLayerAdditive(1), c.mode == 1) << c.name;
        // The mixer is looked up by state machine and motion set. The synced layer is set 1 of
        // machine 0, the independent one is set 0 of machine 1.
        const StateMachineMixerPlayable* second = c.synced ? playable->GetStateMachineMixer(0, 1) : playable->GetStateMachineMixer(1, 0);
        ASSERT_NE(second, nullptr) << c.name;
        EXPECT_EQ(layers->GetInput(0), playable->GetStateMachineMixer(0, 0)) << c.name;
        EXPECT_EQ(layers->GetInput(1), second) << c.name;
        // The subtree's own connections ask for no new bindings.
        EXPECT_FALSE(playable->NeedsBindingRebuild()) << c.name;
    }
}

TEST_F(AnimatorControllerPlayableTest, TheRoadThroughTheControllerAndItsTriggers)
{
    TransitionConstant* onTrigger = Transition(1, Condition(kConditionIf, kTriggerA, 0.0f, pool), pool);
    // A duration above zero keeps the transition running at the end of the 0.1 step, so it can
    // still be observed.
    onTrigger->m_TransitionDuration = 0.25f;
    SetTransitions(*road.idle, {road.toWalk, onTrigger}, pool);
    // Both transitions now lead from Idle on a trigger alone. With only A set, the first in the
    // list fails on B and the second is taken, which is why the expected transition index is 1 and
    // A is cleared.
    road.toWalk->m_ConditionConstantArray[0].Set(Condition(kConditionIf, kTriggerB, 0.0f, pool));
    road.toWalk->m_HasExitTime = false;
    AnimatorControllerPlayable* playable = Play(Controller(false));
    ASSERT_TRUE(playable->IsInitialized());
    Parameter(*playable, kTriggerA) = true;
    playable->UpdateStateMachines(0.1f);
    EXPECT_TRUE(Machine(*playable).m_InTransition);
    EXPECT_EQ(Machine(*playable).m_TransitionIndex, 1);
    EXPECT_FALSE(Parameter(*playable, kTriggerA));

    // A trigger that only an untaken transition tests stays set.
    road.toWalk->m_HasExitTime = true;
    // After a 0.1 step Idle is at normalized time 0.1, short of 0.9, so toWalk is not taken
    // although B is set. The second transition fires and consumes A, and B must survive. The edit
    // reaches only the controller built next.
    road.toWalk->m_ExitTime = 0.9f;
    AnimatorControllerPlayable* other = Play(Controller(false));
    Parameter(*other, kTriggerA) = true;
    Parameter(*other, kTriggerB) = true;
    other->UpdateStateMachines(0.1f);
    EXPECT_FALSE(Parameter(*other, kTriggerA));
    EXPECT_TRUE(Parameter(*other, kTriggerB));
}

TEST_F(AnimatorControllerPlayableTest, TheFirstEvaluationWaitsForTimeToPass)
{
    AnimatorControllerPlayable* playable = Play(Controller(false));
    // A zero step leaves the counter at 0. The 0.1 step moves it to 1, and AdvanceFirstEval moves
    // it on to 2.
    Prepare(*playable, 0.0);
    EXPECT_EQ(playable->GetControllerMemory()->m_FirstEval, 0);
    Prepare(*playable, 0.1);
    EXPECT_EQ(playable->GetControllerMemory()->m_FirstEval, 1);
    playable->AdvanceFirstEval();
    EXPECT_EQ(playable->GetControllerMemory()->m_FirstEval, 2);
    // The zero step added nothing and the 0.1 step was applied once. A double application would
    // show as 0.2.
    EXPECT_NEAR(Machine(*playable).m_CurrentStatePreviousTime, 0.1f, 1e-5f);
}

TEST_F(AnimatorControllerPlayableTest, ARecordedInterruptedMemoryTakesTheInterruptedLayoutAndFreezes)
{
    // Synced, so machine 0 has two motion sets and therefore two mixers. Both have to be
    // rearranged when the record says the transition was interrupted.
    AnimatorControllerPlayable* playable = Play(Controller(true, true));
    Prepare(*playable, 0.1);
    ChainedBlockAllocator recordPool(kMemAnimation);
    ControllerMemory* record = CreateControllerMemory(*playable->GetControllerConstant(), recordPool);
    // This flag alone makes SetMemory give the mixers the layout with a snapshot, placed at input
    // 0 in both motion sets.
    record->m_StateMachineMemory[0]->m_InInterruptedTransition = true;
    record->m_StateMachineMemory[0]->m_CurrentStatePreviousTime = 0.4f;
    ASSERT_TRUE(playable->SetMemory(*record));
    EXPECT_TRUE(playable->GetControllerMemory()->m_InPlayback);
    EXPECT_EQ(playable->GetStateMachineMixer(0, 0)->GetSnapshotInput(), 0);
    EXPECT_EQ(playable->GetStateMachineMixer(0, 1)->GetSnapshotInput(), 0);
    // During playback the recorded time wins: a 0.1 step would otherwise move 0.4 to about 0.5.
    Prepare(*playable, 0.1);
    EXPECT_EQ(Machine(*playable).m_CurrentStatePreviousTime, 0.4f);

    // A record of another shape is refused.
    road = MakeRoadMachine(pool);
    // The memory comes from a one-layer controller and is then given a layer count of 5, which the
    // bound two-layer controller does not have. The log capture starts after this so that only the
    // error from SetMemory is counted.
    ControllerMemory* foreign = CreateControllerMemory(*Play(Controller(false))->GetControllerConstant(), recordPool);
    foreign->m_LayerCount = 5;
    LogCapture log;
    EXPECT_FALSE(playable->SetMemory(*foreign));
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
}
// A float curve on the Animator named like the parameter x drives it: where no clip animates the
// curve, the pass leaves the parameter at the controller's default.
TEST_F(AnimatorControllerPlayableTest, ACurveDrivenParameterTakesTheDefaultWhereNoClipAnimatesIt)
{
    AnimatorControllerPlayable* playable = Play(Controller(false));
    ASSERT_TRUE(playable->IsInitialized());
    const ValueArrayConstant& parameters = *playable->GetControllerConstant()->m_Values;
    // A reference into the controller memory, kept across the calls below, so the final check
    // reads the very slot the pass wrote.
    float& x = playable->GetControllerMemory()->m_Values->m_FloatValues[parameters.m_ValueArray[FindValueIndex(&parameters, kX)].m_Index];
    // A value that is neither 0 nor the default, so an untouched parameter would be noticed.
    x = 2.0f;

    GenericBinding bindings[2];
    // Not a parameter id. It pushes x to curve slot 1, while x is parameter 0, so mixing up the
    // two index spaces would fail the test.
    bindings[0].attribute = 999;  // a float curve of something else
    bindings[0].typeID = kAnimatorPersistentTypeID;
    bindings[1].attribute = kX;
    bindings[1].typeID = kAnimatorPersistentTypeID;
    AnimatorClipSet clipSet;
    clipSet.floatBindingCount = 2;
    clipSet.floatBindings = bindings;
    const uint32_t types[] = {kFloatType, kFloatType};
    ValueArrayConstant* curves = CreateValueArrayConstantFromTypes(types, 2, pool);
    ValueArray* curveDefaults = CreateValueArray(*curves, pool);
    // Holds plain pointers to the clip set and, through it, to the local bindings. They have to
    // stay alive until DeallocateBindings at the end.
    AnimationEvaluationConstant constant;
    constant.valueConstant = curves;
    constant.defaultValues = curveDefaults;
    constant.clipSet = &clipSet;
    // Matches the Animator float bindings with parameter ids. Here binding 1 is tied to x and
    // binding 0 finds no partner.
    playable->AllocateBindings(constant, nullptr);

    AnimationNodeOutput* pose = CreateAnimationNodeOutput(*curves, false, false, false, pool);
    AnimationEvaluationInput input;
    AnimationEvaluationOutput output;
    output.pose = pose;
    // This pass is where curve values reach their parameters. No clip has written to the new pose,
    // so the default 7 goes both to the parameter and to pose slot 1.
    playable->ProcessRootMotion(constant, input, output);
    EXPECT_EQ(x, kDefaultX);
    EXPECT_EQ(pose->m_ValueArray->m_FloatValues[1], kDefaultX);
    playable->DeallocateBindings();
}

// The graph's own step runs the state machines; the clips stay on their states' time lines and
// keep the codes the state machines gave them.
TEST_F(AnimatorControllerPlayableTest, TheGraphStepLeavesTheSubtreeToTheStateMachines)
{
    AnimatorControllerPlayable* playable = Play(Controller(false));
    AnimationPlayableOutput* output = CreateAnimationPlayableOutput(graph, "Controller");
    // Connecting the playable to an output is what makes graph.Evaluate reach it, in contrast to
    // the tests that call PrepareFrame themselves.
    output->SetSourcePlayable(playable);
    graph.Evaluate(0.1);
    playable->AdvanceFirstEval();  // what the Animator does after its first evaluation
    graph.Evaluate(0.1);
    AnimationClipPlayable* idle = GetStateClip(*playable->GetStateMachineMixer(0, 0)->GetStateMixer(true), 0);
    const float length = idle->GetAnimationClip()->GetLength();
    // Two graph steps of 0.1 give 0.2, so each step ran the state machine once.
    EXPECT_NEAR(Machine(*playable).m_CurrentStatePreviousTime, 0.2f, 1e-5f);
    // The clip's time is the state's normalized time multiplied by the clip length. If the graph
    // also advanced the clip by its own delta, the time would drift away from that product.
    EXPECT_NEAR(float(idle->GetTime()), length * 0.2f, 1e-5f);
    EXPECT_EQ(idle->GetStateEventCode(), 28);
}
} // namespace

// ---- Parameters ---------------------------------------------------------------------------------

TEST_F(AnimatorControllerPlayableTest, ParameterAccessorsAnswerOneCodeAndAlwaysWriteTheirOutput)
{
    AnimatorControllerPlayable* unbound = Play(nullptr);
    // The three outputs start with non-zero values, so the zeros checked below prove that a
    // failing getter still writes its output.
    float f = 3.0f;
    int32_t i = 3;
    bool b = true;
    EXPECT_EQ(unbound->GetFloat(kX, f), kParameterNotInitialized);
    EXPECT_EQ(unbound->GetInteger(kCount, i), kParameterNotInitialized);
    EXPECT_EQ(unbound->GetBool(kFlag, b), kParameterNotInitialized);
    EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(i, 0);
    EXPECT_FALSE(b);
    EXPECT_EQ(unbound->SetTrigger(kTriggerA), kParameterNotInitialized);
    EXPECT_EQ(unbound->IsParameterControlledByCurve(kX), kParameterNotInitialized);
    EXPECT_TRUE(unbound->GetParameters().empty());

    AnimatorControllerPlayable* playable = Play(Controller(false));
    struct Case
    {
        const char* what;
        // The lambdas below capture nothing, so they convert to this plain function pointer.
        uint32_t (*call)(AnimatorControllerPlayable&);
        uint32_t code;
    };
    // The calls run in order on one playable, and the checks after the loop read what they left
    // behind. Bools and triggers accept each other's setters, while a float setter on an int is a
    // mismatch. Without bindings the curve query answers with success, meaning that no curve
    // controls the parameter.
    const Case cases[] = {
        {"SetBool on a trigger", [](AnimatorControllerPlayable& p) { return p.SetBool(kTriggerA, true); }, kParameterSucceeded},
        {"SetTrigger on a bool", [](AnimatorControllerPlayable& p) { return p.SetTrigger(kFlag); }, kParameterSucceeded},
        {"SetFloat on an int", [](AnimatorControllerPlayable& p) { return p.SetFloat(kCount, 1.0f); }, kParameterMismatchType},
        {"SetInteger", [](AnimatorControllerPlayable& p) { return p.SetInteger(kCount, 4); }, kParameterSucceeded},
        {"SetFloat of an unknown id", [](AnimatorControllerPlayable& p) { return p.SetFloat(12345, 1.0f); }, kParameterDoesNotExist},
        {"curve control without bindings", [](AnimatorControllerPlayable& p) { return p.IsParameterControlledByCurve(kX); }, kParameterSucceeded},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.call(*playable), c.code) << c.what;
    EXPECT_TRUE(Parameter(*playable, kTriggerA));
    EXPECT_TRUE(Parameter(*playable, kFlag));
    EXPECT_EQ(playable->GetInteger(kCount, i), kParameterSucceeded);
    EXPECT_EQ(i, 4);
    f = 9.0f;
    // A mismatch also clears the output: 9 becomes 0, as in the unbound case.
    EXPECT_EQ(playable->GetFloat(kFlag, f), kParameterMismatchType);
    EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(playable->ResetTrigger(kTriggerA), kParameterSucceeded);
    EXPECT_FALSE(Parameter(*playable, kTriggerA));
    EXPECT_TRUE(playable->HasParameter(kY));
    EXPECT_FALSE(playable->HasParameter(12345));
}

TEST_F(AnimatorControllerPlayableTest, ACurveDrivenParameterRefusesItsSetterAndStillReads)
{
    AnimatorControllerPlayable* playable = Play(Controller(false));
    GenericBinding binding;
    binding.attribute = kX;
    binding.typeID = kAnimatorPersistentTypeID;
    AnimatorClipSet clipSet;
    clipSet.floatBindingCount = 1;
    clipSet.floatBindings = &binding;
    const uint32_t types[] = {kFloatType};
    ValueArrayConstant* curves = CreateValueArrayConstantFromTypes(types, 1, pool);
    AnimationEvaluationConstant constant;
    constant.valueConstant = curves;
    constant.defaultValues = CreateValueArray(*curves, pool);
    constant.clipSet = &clipSet;
    // Has to happen before the bindings are allocated, since the setter is refused from then on.
    // The value 2 is what the getter must still return.
    ASSERT_EQ(playable->SetFloat(kX, 2.0f), kParameterSucceeded);
    playable->AllocateBindings(constant, nullptr);
    EXPECT_EQ(playable->SetFloat(kX, 5.0f), kParameterControlledByCurve);
    EXPECT_EQ(playable->IsParameterControlledByCurve(kX), kParameterControlledByCurve);
    float x = 0.0f;
    EXPECT_EQ(playable->GetFloat(kX, x), kParameterSucceeded);
    // The refused 5 was not stored. No evaluation has run since binding, so the curve default has
    // not replaced the 2 either.
    EXPECT_EQ(x, 2.0f);
    // Only x is bound to a curve, so another float of the same controller still accepts its
    // setter.
    EXPECT_EQ(playable->SetFloat(kY, 5.0f), kParameterSucceeded);
    playable->DeallocateBindings();
}

TEST_F(AnimatorControllerPlayableTest, FailedParameterCallsAreReportedBitByBit)
{
    AnimatorController* controller = Controller(false);
    AnimatorControllerPlayable* playable = Play(controller);
    LogCapture log;
    // Two bits are set in one result, so two messages follow, the type mismatch first. With only
    // an id at hand, the parameter is printed as its hash.
    playable->ReportParameterResult(kParameterMismatchType | kParameterDoesNotExist, 12345);
    ASSERT_EQ(log.Entries().size(), 2u);
    EXPECT_EQ(log.Entries()[0].message, "Parameter type 'Hash 12345' does not match.");
    EXPECT_EQ(log.Entries()[1].message, "Parameter 'Hash 12345' does not exist.");
    // The entry points to the controller asset, so that is the object a reader of the log is led
    // to.
    EXPECT_EQ(log.Entries()[0].instanceId, controller->GetInstanceID());
    log.Clear();
    // Success logs nothing, which leaves exactly one entry for the pair of calls. The second call
    // passes a name, and the message shows it in place of a hash.
    playable->ReportParameterResult(kParameterSucceeded, 12345);
    playable->ReportParameterResult(kParameterControlledByCurve, "Speed");
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "Parameter 'Speed' is controlled by a curve.");
}

TEST_F(AnimatorControllerPlayableTest, TheParameterListFollowsTheValuesWithTheirDefaults)
{
    AnimatorControllerPlayable* playable = Play(Controller(false));
    const dynamic_array<AnimatorControllerParameterRecord> parameters = playable->GetParameters();
    ASSERT_EQ(parameters.size(), 8u);
    EXPECT_EQ(playable->GetParameterCount(), 8);
    EXPECT_EQ(parameters[0].m_Type, kParameterTypeFloat);
    // The default comes from the controller's stored values, through the same layout as the live
    // parameters.
    EXPECT_EQ(parameters[0].m_DefaultFloat, kDefaultX);
    // Triggers have no default of their own, so all three default fields stay zero or false.
    const AnimatorControllerParameterRecord& trigger = parameters[5];
    EXPECT_EQ(trigger.m_Type, kParameterTypeTrigger);
    EXPECT_EQ(trigger.m_DefaultFloat, 0.0f);
    EXPECT_EQ(trigger.m_DefaultInt, 0);
    EXPECT_FALSE(trigger.m_DefaultBool);
}

TEST(AnimatorControllerParameterRecordTest, TypedDefaultsRefuseOtherTypes)
{
    AnimatorControllerParameterRecord parameter;
    EXPECT_EQ(parameter.GetType(), kParameterTypeFloat);
    EXPECT_TRUE(parameter.GetName().empty());
    // Stored while the type is still float. Changing the type afterwards keeps the field, but the
    // typed getter then returns 0 and logs an error.
    parameter.SetDefaultFloat(2.5f);
    parameter.SetType(kParameterTypeTrigger);
    LogCapture log;
    EXPECT_EQ(parameter.GetDefaultFloat(), 0.0f);
    EXPECT_TRUE(log.Contains("Can't get DefaultFloat for a Parameter that is not of type AnimatorControllerParameterTypeFloat"));
    parameter.SetDefaultInt(3);
    EXPECT_TRUE(log.Contains("Can't set DefaultInt for a Parameter that is not of type AnimatorControllerParameterTypeInt"));
    EXPECT_EQ(log.CountOfType(kLogTypeError), 2u);
    // Without a controller values change and nobody is told.
    parameter.SetDefaultBool(true);
    EXPECT_TRUE(parameter.GetDefaultBool());
    // Neither the type change nor the refused calls touched the stored float. Only access through
    // the getter was blocked.
    EXPECT_EQ(parameter.m_DefaultFloat, 2.5f);
}

// Name, type, three defaults, the bool padded to 4 bytes, then the controller reference.
TEST(AnimatorControllerParameterRecordTest, StoredFormRoundTrips)
{
    AnimatorControllerParameterRecord parameter;
    parameter.m_Name = "Jump";
    parameter.m_Type = kParameterTypeBool;
    parameter.m_DefaultFloat = 0.5f;
    parameter.m_DefaultInt = 7;
    parameter.m_DefaultBool = true;
    parameter.m_Controller = InstanceID(42);
    dynamic_array<uint8_t> bytes;
    {
        // The scope ends the writer before the bytes are read back. CompleteWriting must succeed
        // first, because the cached writer may still hold data that is not yet in the array.
        ByteArrayCacheWriter target(bytes);
        StreamedBinaryWrite transfer(kIgnoreHierarchyLinks);
        transfer.GetCachedWriter().InitWrite(target);
        parameter.Transfer(transfer);
        ASSERT_TRUE(transfer.GetCachedWriter().CompleteWriting());
    }
    // The name takes 8 bytes, a 4-byte length and the four letters of Jump. Type, float, int and
    // padded bool take 4 each and the reference 12, which makes 36.
    EXPECT_EQ(bytes.size(), 8u + 4u + 4u + 4u + 4u + 12u);
    // The bool sits after name, type, float and int: 8 + 4 + 4 + 4 = 20.
    EXPECT_EQ(bytes[20], 1u);

    AnimatorControllerParameterRecord read;
    ByteArrayCacheReader source(bytes);
    StreamedBinaryRead transfer(kIgnoreHierarchyLinks, kMemTempAlloc, false);
    transfer.GetCachedReader().InitRead(source, 0, bytes.size());
    read.Transfer(transfer);
    EXPECT_FALSE(transfer.HasReadError());
    (void)transfer.GetCachedReader().End();
    EXPECT_EQ(read.m_Name, "Jump");
    EXPECT_EQ(read.m_Type, kParameterTypeBool);
    EXPECT_EQ(read.m_DefaultFloat, 0.5f);
    EXPECT_EQ(read.m_DefaultInt, 7);
    EXPECT_TRUE(read.m_DefaultBool);
    EXPECT_EQ(read.m_Controller, InstanceID(42));
}

// ---- Layers and states --------------------------------------------------------------------------

TEST_F(AnimatorControllerPlayableTest, LayerQueriesCheckTheIndex)
{
    LogCapture log;
    AnimatorControllerPlayable* unbound = Play(nullptr);
    // Without a controller layer 0 counts as fully weighted and other layers as 0, and nothing is
    // logged, as the empty log below confirms.
    EXPECT_EQ(unbound->GetLayerWeight(0), 1.0f);
    EXPECT_EQ(unbound->GetLayerWeight(1), 0.0f);
    EXPECT_EQ(unbound->GetLayerCount(), 0);
    EXPECT_TRUE(log.Entries().empty());

    AnimatorControllerPlayable* playable = Play(Controller(true));
    EXPECT_EQ(playable->GetLayerCount(), 2);
    // Valid indices are 0 and 1. Once a controller is bound, an index outside them returns 0 and
    // logs the index.
    EXPECT_EQ(playable->GetLayerWeight(5), 0.0f);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "Invalid Layer Index '5'");
    playable->SetLayerWeight(1, 0.75f);
    EXPECT_EQ(playable->GetLayerWeight(1), 0.75f);
    EXPECT_EQ(playable->GetLayerIndex("Missing"), -1);
}

TEST_F(AnimatorControllerPlayableTest, StateInformationByKindAndStatesByAnyOfTheirHashes)
{
    // Together with the name hash set by the road machine this gives Walk three different hashes,
    // so each lookup below has to match a separate field.
    road.walk->m_PathID = Hash("Base.Walk");
    road.walk->m_FullPathID = Hash("Base Layer.Walk");
    AnimatorControllerPlayable* playable = Play(Controller(false));
    playable->UpdateStateMachines(0.1f);
    AnimatorStateInfo info;
    // Kind 0 is the current state and kind 1 the next, which does not exist outside a transition.
    // Kind 4 is refused as well.
    EXPECT_FALSE(playable->GetAnimatorStateInfo(0, 1, info));
    EXPECT_FALSE(playable->GetAnimatorStateInfo(0, 4, info));
    ASSERT_TRUE(playable->GetAnimatorStateInfo(0, 0, info));
    // The info holds the hash as a signed integer, so it is cast back before comparing with the
    // unsigned one.
    EXPECT_EQ(uint32_t(info.nameHash), Hash("Idle"));
    EXPECT_EQ(info.loop, 1);
    AnimatorTransitionInfo transition;
    EXPECT_FALSE(playable->GetAnimatorTransitionInfo(0, transition));
    for (const char* name : {"Walk", "Base.Walk", "Base Layer.Walk"})
        EXPECT_TRUE(playable->HasState(0, int32_t(Hash(name)))) << name;
    EXPECT_FALSE(playable->HasState(0, int32_t(Hash("Run"))));
}

TEST_F(AnimatorControllerPlayableTest, AnAnyStateTransitionReportsTheAnyStateFlag)
{
    TransitionConstant* any = Transition(1, Condition(kConditionIf, kTriggerA, 0.0f, pool), pool);
    any->m_TransitionDuration = 0.25f;
    any->m_ID = 77;
    road.machine->m_AnyStateTransitionConstantCount = 1;
    // The array of references has to exist before its first slot is set, and its length must agree
    // with the count above.
    road.machine->m_AnyStateTransitionConstantArray.Set(controller_test::References<TransitionConstant>(1, pool));
    road.machine->m_AnyStateTransitionConstantArray[0].Set(any);
    AnimatorControllerPlayable* playable = Play(Controller(false));
    playable->SetTrigger(kTriggerA);
    playable->UpdateStateMachines(0.1f);
    ASSERT_TRUE(playable->IsInTransition(0));
    AnimatorTransitionInfo transition;
    ASSERT_TRUE(playable->GetAnimatorTransitionInfo(0, transition));
    EXPECT_TRUE(transition.anyState);
    // The reported name hash is the transition's m_ID.
    EXPECT_EQ(transition.nameHash, 77);
    AnimatorStateInfo next;
    // During a transition kind 1 has a state to report: destination index 1, which is Walk.
    ASSERT_TRUE(playable->GetAnimatorStateInfo(0, 1, next));
    EXPECT_EQ(uint32_t(next.nameHash), Hash("Walk"));
}

// ---- Play and cross-fade ------------------------------------------------------------------------

TEST_F(AnimatorControllerPlayableTest, PlayFindsTheLayerOrRefusesTheRequest)
{
    // Walk of layer 0 gets other hashes: "Walk" is then found only in layer 1.
    road.walk->m_NameID = road.walk->m_FullPathID = Hash("Stroll");
    AnimatorControllerPlayable* playable = Play(Controller(true));
    // Layer -1 searches the layers for the state. Layer 0 no longer knows Walk, so the request
    // lands in slot 1 and only machine 1 is marked as having one.
    playable->GotoStateNormalized(-1, int32_t(Hash("Walk")), 0.5f, 0.0f, 0.0f);
    const GotoStateRequest& request = playable->GetControllerInput()->m_GotoStateRequests[1];
    EXPECT_EQ(request.m_StateID, Hash("Walk"));
    EXPECT_EQ(request.m_NormalizedTime, 0.5f);
    EXPECT_TRUE(Machine(*playable, 1).m_ActiveGotoState);
    EXPECT_FALSE(Machine(*playable, 0).m_ActiveGotoState);

    LogCapture log;
    // The search finds no layer, so the index remains -1 and is then rejected too. That is why two
    // messages appear in this order.
    playable->GotoStateNormalized(-1, int32_t(Hash("Nowhere")), 0.0f, 0.0f, 0.0f);
    ASSERT_EQ(log.Entries().size(), 2u);
    EXPECT_EQ(log.Entries()[0].message, "Animator.GotoState: State could not be found");
    EXPECT_EQ(log.Entries()[1].message, "Invalid Layer Index '-1'");

    road = MakeRoadMachine(pool);
    AnimatorControllerPlayable* synced = Play(Controller(true, true));
    log.Clear();
    // A synced layer follows the machine of layer 0, so it cannot be sent to a state separately.
    // The call is logged and the request slot keeps its zero state id.
    synced->GotoStateNormalized(1, int32_t(Hash("Walk")), 0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(log.Contains("Calling Animator.GotoState on Synchronize layer"));
    EXPECT_EQ(synced->GetControllerInput()->m_GotoStateRequests[1].m_StateID, 0u);
}

TEST_F(AnimatorControllerPlayableTest, RequestsQueueTheLastCallAndKeepAPlayingStateWithoutATime)
{
    // Negative infinity means that the caller gave no time, which is different from asking for
    // time 0.
    const float kNoTime = -std::numeric_limits<float>::infinity();
    AnimatorControllerPlayable* playable = Play(Controller(false));
    playable->UpdateStateMachines(0.1f);
    // One request slot per layer, reused by each call, so this reference shows whichever request
    // came last.
    const GotoStateRequest& request = playable->GetControllerInput()->m_GotoStateRequests[0];

    // Idle is already playing and no time is given, so there is nothing to do and no request
    // becomes active.
    playable->GotoStateNormalized(0, int32_t(Hash("Idle")), kNoTime, 0.0f, 0.0f);
    EXPECT_FALSE(Machine(*playable).m_ActiveGotoState);

    playable->GotoStateNormalized(0, int32_t(Hash("Idle")), 0.2f, 0.0f, 0.0f);
    // Overwrites the pending request for Idle. The time is now in seconds, and the 0.2 of the
    // earlier call must not remain in the normalized field.
    playable->GotoStateFixed(0, int32_t(Hash("Walk")), 0.4f, 0.0f, 0.0f);
    EXPECT_EQ(request.m_StateID, Hash("Walk"));
    EXPECT_TRUE(request.m_IsTimeInSeconds);
    EXPECT_EQ(request.m_TimeInSeconds, 0.4f);
    EXPECT_EQ(request.m_NormalizedTime, 0.0f);
    // A step of zero length is enough to carry out a request. With no cross-fade duration the
    // machine is in Walk, index 1, at once.
    playable->UpdateStateMachines(0.0f);
    EXPECT_EQ(Machine(*playable).m_CurrentStateIndex, 1u);

    // A cross-fade starts a dynamic transition; the same state without a time then restarts it.
    playable->GotoStateNormalized(0, int32_t(Hash("Idle")), 0.0f, 0.25f, 0.0f);
    // The step of 0.05 is shorter than the 0.25 cross-fade, so the transition is still running
    // when it is inspected.
    playable->UpdateStateMachines(0.05f);
    ASSERT_TRUE(Machine(*playable).m_InTransition);
    EXPECT_TRUE(Machine(*playable).m_InDynamicTransition);
    AnimatorTransitionInfo transition;
    ASSERT_TRUE(playable->GetAnimatorTransitionInfo(0, transition));
    // A cross-fade comes from a request and has no stored transition behind it, so there is no id
    // to report.
    EXPECT_EQ(transition.nameHash, 0);
    // Walk is still the current state while it fades to Idle. During a transition the request is
    // accepted even without a time, and the missing time becomes 0, so infinity does not enter the
    // request.
    playable->GotoStateNormalized(0, int32_t(Hash("Walk")), kNoTime, 0.0f, 0.0f);
    EXPECT_TRUE(Machine(*playable).m_ActiveGotoState);
    EXPECT_EQ(request.m_NormalizedTime, 0.0f);
    EXPECT_EQ(request.m_StateID, Hash("Walk"));
}

TEST_F(AnimatorControllerPlayableTest, ClipInfoListsTheCurrentStatesWeightedClips)
{
    AnimatorController* controller = Controller(false);
    AnimatorControllerPlayable* playable = Play(controller);
    // One step puts the machine into Idle, whose single clip then carries the full weight of 1.
    playable->UpdateStateMachines(0.1f);
    dynamic_array<AnimatorClipInfo> clips(kMemTempAlloc);
    ASSERT_TRUE(playable->GetAnimatorClipInfo(0, true, clips));
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].clipInstanceID, controller->GetAnimationClips()[0].GetInstanceID());
    EXPECT_FLOAT_EQ(clips[0].weight, 1.0f);
    EXPECT_EQ(playable->GetAnimatorClipInfoCount(0, true), 1);
    // Nothing plays as the next state outside a transition.
    EXPECT_EQ(playable->GetAnimatorClipInfoCount(0, false), 0);
    // Layer 3 does not exist in this one-layer controller, so the query reports failure.
    EXPECT_FALSE(playable->GetAnimatorClipInfo(3, true, clips));
}
