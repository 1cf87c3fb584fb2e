#pragma once
// Controllers of one looping state per layer for tests and benchmarks of whole Animators, loaded
// from their stored form as from a file. Every layer masks in the whole body and has its IK pass on.
#include "Modules/Animation/Animator/AnimatorController.h"
#include "Runtime/Testing/Animation/ControllerStoredForm.h"
#include "Runtime/Animation/ControllerConstantBuilder.h"
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Testing/Animation/ControllerTestHelpers.h"
#include "Runtime/Objects/SerializeToMemory.h"

namespace animatorscene
{
// A state machine of one looping state playing the clip of index `clipIndex`; `broken` stores a
// transition to a state that does not exist. Without `footIK` a humanoid's feet follow the clip.
inline StateMachineConstant* NewOneStateMachine(uint32_t clipIndex, bool broken, AnimationAllocator& pool, bool footIK = false)
{
    using namespace controller_test;
    StateConstant* state = AnimationNew<StateConstant>(pool);
    state->m_Loop = true;
    state->m_IKOnFeet = footIK;
    state->m_BlendTreeCount = 1;
    state->m_BlendTreeConstantArray.Set(References<BlendTreeConstant>(1, pool));
    state->m_BlendTreeConstantArray[0].Set(CreateSingleClipBlendTree(clipIndex, pool));
    state->m_BlendTreeConstantIndexCount = 1;
    state->m_BlendTreeConstantIndexArray.Set(AnimationNewArray<int32_t>(pool, 1));
    state->m_BlendTreeConstantIndexArray[0] = 0;
    if (broken)
    {
        state->m_TransitionConstantCount = 1;
        state->m_TransitionConstantArray.Set(References<TransitionConstant>(1, pool));
        state->m_TransitionConstantArray[0].Set(Transition(5, Condition(kConditionIf, kFlag, 0.0f, pool), pool));
    }
    StateMachineConstant* machine = AnimationNew<StateMachineConstant>(pool);
    machine->m_MotionSetCount = 1;
    machine->m_StateConstantCount = 1;
    machine->m_StateConstantArray.Set(References<StateConstant>(1, pool));
    machine->m_StateConstantArray[0].Set(state);
    return machine;
}

// The controller of a stored form, loaded as from a file; null when it does not read. Destroyed
// with DestroySingleObject.
inline AnimatorController* LoadStoredController(controllertest::StoredController& stored, AnimationAllocator& pool)
{
    const dynamic_array<uint8_t> bytes = controllertest::WriteStored(stored, pool);
    AnimatorController* controller = NewObject<AnimatorController>();
    if (!ReadObjectFromByteArray(*controller, bytes))
    {
        DestroySingleObject(controller);
        return nullptr;
    }
    controller->AwakeFromLoad(kDefaultAwakeFromLoad);
    return controller;
}

// A controller of one layer whose single looping state plays `clip`; `broken` stores a transition
// to a state that does not exist. With `second`, a layer of weight 0 plays it. `footIK` pins a
// humanoid's feet in every state.
inline AnimatorController* NewOneStateController(AnimationClip* clip, AnimationAllocator& pool, bool broken = false, AnimationClip* second = nullptr,
    bool footIK = false)
{
    using namespace controller_test;
    StateMachineConstant* machines[2] = {NewOneStateMachine(0, broken, pool, footIK), NewOneStateMachine(1, false, pool, footIK)};
    LayerConstant* layers[2] = {CreateLayerConstant(0, 0, pool), CreateLayerConstant(1, 0, pool)};
    for (LayerConstant* layer : layers)
    {
        layer->m_IKPass = true;
        // The whole body, so that a humanoid plays the clip's muscles.
        layer->m_BodyMask = HumanPoseMask::Full();
    }
    layers[1]->m_DefaultWeight = 0.0f;
    const uint32_t count = second != nullptr ? 2 : 1;
    ValueArrayConstant* layout = MakeLayout(pool);
    controllertest::StoredController stored;
    stored.m_Name = "Mover";
    stored.constant = CreateControllerConstant(count, layers, count, machines, layout, CreateValueArray(*layout, pool), pool);
    stored.m_AnimationClips.push_back(PPtr<AnimationClip>(clip));
    if (second != nullptr)
        stored.m_AnimationClips.push_back(PPtr<AnimationClip>(second));
    return LoadStoredController(stored, pool);
}
}
