// The controller playable over stored controllers: binding and refusing constants, the layer
// subtree and its weights, triggers, the first evaluation, recorded memories.
#include <gtest/gtest.h>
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
#include "Runtime/Testing/Objects/TestManagers.h"

using namespace controller_test;
using namespace controllertest;
using namespace statemachinetest;

namespace
{
const float kDefaultX = 7.0f;

class AnimatorControllerPlayableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rendertest::EnsureRendererEnvironment();
        testmanagers::EnsureManagerContext();
        road = MakeRoadMachine(pool);
    }
    void TearDown() override
    {
        for (Object* o : objects)
            DestroySingleObject(o);
    }
    // Layer 0 plays the road machine; `synced` adds layer 1 on the same machine's second motion
    // set, otherwise layer 1 plays a machine of its own.
    AnimatorController* Controller(bool withSecondLayer, bool synced = false, float layer1Weight = 0.5f, int32_t layer1Mode = 0)
    {
        StateMachineConstant* machines[2] = {road.machine, nullptr};
        uint32_t machineCount = 1;
        LayerConstant* layers[2] = {CreateLayerConstant(0, 0, pool), nullptr};
        layers[0]->m_DefaultWeight = 0.3f;
        if (withSecondLayer)
        {
            if (synced)
            {
                road.machine->m_MotionSetCount = 2;
                for (StateConstant* state : {road.idle, road.walk})
                {
                    state->m_BlendTreeConstantIndexCount = 2;
                    int32_t* indices = AnimationNewArray<int32_t>(pool, 2);
                    indices[0] = indices[1] = 0;
                    state->m_BlendTreeConstantIndexArray.Set(indices);
                }
                layers[1] = CreateLayerConstant(0, 1, pool);
            }
            else
            {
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
        for (int i = 0; i < 2; ++i)
        {
            AnimationClip* clip = NewObject<AnimationClip>();
            objects.push_back(clip);
            stored.m_AnimationClips.push_back(PPtr<AnimationClip>(clip));
        }
        const dynamic_array<uint8_t> bytes = WriteStored(stored, pool);
        AnimatorController* controller = NewObject<AnimatorController>();
        objects.push_back(controller);
        EXPECT_TRUE(ReadObjectFromByteArray(*controller, bytes));
        controller->AwakeFromLoad(kDefaultAwakeFromLoad);
        return controller;
    }
    AnimatorControllerPlayable* Play(RuntimeAnimatorController* controller)
    {
        AnimatorControllerPlayable* playable = TOVAN_NEW(AnimatorControllerPlayable, kMemDirector)();
        graph.AddPlayable(*playable);
        playable->SetController(controller);
        return playable;
    }
    bool& Parameter(AnimatorControllerPlayable& playable, uint32_t id)
    {
        const ValueArrayConstant& layout = *playable.GetControllerConstant()->m_Values;
        return playable.GetControllerMemory()->m_Values->m_BoolValues[layout.m_ValueArray[FindValueIndex(&layout, id)].m_Index];
    }
    StateMachineMemory& Machine(AnimatorControllerPlayable& playable, uint32_t s = 0)
    {
        return *playable.GetControllerMemory()->m_StateMachineMemory[s];
    }
    void Prepare(AnimatorControllerPlayable& playable, double deltaTime)
    {
        PlayableFrameInfo frame;
        frame.deltaTime = deltaTime;
        PlayableFrameVisit visit{&frame, &playable, nullptr, 0, nullptr, 1.0f, false};
        playable.PrepareFrame(visit);
    }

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
    Prepare(*playable, 0.1);
    AnimationClipList clips;
    playable->CollectAnimationClips(clips);
    EXPECT_TRUE(clips.empty());
}

TEST_F(AnimatorControllerPlayableTest, ARefusedConstantLogsOnceAndLeavesThePlayableUnbound)
{
    road.toWalk->m_DestinationState = 7;  // beyond the two states
    LogCapture log;
    AnimatorController* controller = Controller(false);
    EXPECT_EQ(controller->GetControllerConstant(true), nullptr);
    AnimatorControllerPlayable* playable = Play(controller);
    EXPECT_EQ(log.Count("The Animator Controller (Locomotion) you have used is not valid. Animations will not play"), 1u) << log.All();
    EXPECT_FALSE(playable->IsInitialized());
    EXPECT_EQ(playable->GetLayerMixer(), nullptr);
    playable->SetController(controller);
    Prepare(*playable, 0.1);
    EXPECT_EQ(log.Count("you have used is not valid"), 1u);
}

TEST_F(AnimatorControllerPlayableTest, LayersGetTheirMixersWeightsAndBlendingMode)
{
    struct Case
    {
        const char* name;
        bool synced;
        int32_t mode;
    };
    const Case cases[] = {{"own state machine, additive", false, 1}, {"synced to layer 0, override", true, 0}};
    for (const Case& c : cases)
    {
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
    onTrigger->m_TransitionDuration = 0.25f;
    SetTransitions(*road.idle, {road.toWalk, onTrigger}, pool);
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
    Prepare(*playable, 0.0);
    EXPECT_EQ(playable->GetControllerMemory()->m_FirstEval, 0);
    Prepare(*playable, 0.1);
    EXPECT_EQ(playable->GetControllerMemory()->m_FirstEval, 1);
    playable->AdvanceFirstEval();
    EXPECT_EQ(playable->GetControllerMemory()->m_FirstEval, 2);
    EXPECT_NEAR(Machine(*playable).m_CurrentStatePreviousTime, 0.1f, 1e-5f);
}

TEST_F(AnimatorControllerPlayableTest, ARecordedInterruptedMemoryTakesTheInterruptedLayoutAndFreezes)
{
    AnimatorControllerPlayable* playable = Play(Controller(true, true));
    Prepare(*playable, 0.1);
    ChainedBlockAllocator recordPool(kMemAnimation);
    ControllerMemory* record = CreateControllerMemory(*playable->GetControllerConstant(), recordPool);
    record->m_StateMachineMemory[0]->m_InInterruptedTransition = true;
    record->m_StateMachineMemory[0]->m_CurrentStatePreviousTime = 0.4f;
    ASSERT_TRUE(playable->SetMemory(*record));
    EXPECT_TRUE(playable->GetControllerMemory()->m_InPlayback);
    EXPECT_EQ(playable->GetStateMachineMixer(0, 0)->GetSnapshotInput(), 0);
    EXPECT_EQ(playable->GetStateMachineMixer(0, 1)->GetSnapshotInput(), 0);
    Prepare(*playable, 0.1);
    EXPECT_EQ(Machine(*playable).m_CurrentStatePreviousTime, 0.4f);

    // A record of another shape is refused.
    road = MakeRoadMachine(pool);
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
    float& x = playable->GetControllerMemory()->m_Values->m_FloatValues[parameters.m_ValueArray[FindValueIndex(&parameters, kX)].m_Index];
    x = 2.0f;

    GenericBinding bindings[2];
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
    AnimationEvaluationConstant constant;
    constant.valueConstant = curves;
    constant.defaultValues = curveDefaults;
    constant.clipSet = &clipSet;
    playable->AllocateBindings(constant, nullptr);

    AnimationNodeOutput* pose = CreateAnimationNodeOutput(*curves, false, false, false, pool);
    AnimationEvaluationInput input;
    AnimationEvaluationOutput output;
    output.pose = pose;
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
    output->SetSourcePlayable(playable);
    graph.Evaluate(0.1);
    playable->AdvanceFirstEval();  // what the Animator does after its first evaluation
    graph.Evaluate(0.1);
    AnimationClipPlayable* idle = GetStateClip(*playable->GetStateMachineMixer(0, 0)->GetStateMixer(true), 0);
    const float length = idle->GetAnimationClip()->GetLength();
    EXPECT_NEAR(Machine(*playable).m_CurrentStatePreviousTime, 0.2f, 1e-5f);
    EXPECT_NEAR(float(idle->GetTime()), length * 0.2f, 1e-5f);
    EXPECT_EQ(idle->GetStateEventCode(), 28);
}
} // namespace
