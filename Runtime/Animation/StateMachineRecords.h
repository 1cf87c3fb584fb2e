#pragma once
// The per-state-machine run-time records that a controller's memory and workspace hold; the
// state-machine stepping reads and writes them.
#include "Runtime/Animation/BlendTreeEvaluation.h"
#include "Runtime/Animation/ControllerConstant.h"

struct StateMachineMemory
{
    uint32_t m_MotionSetCount = 0;
    OffsetPtr<float> m_MotionSetAutoWeightArray;
    uint32_t m_CurrentStateIndex = 0;
    uint32_t m_NextStateIndex = 0;
    uint32_t m_ExitStateIndex = 0;
    uint32_t m_InterruptedStateIndex = 0;
    int32_t m_TransitionIndex = -1;
    int32_t m_TransitionSourceStateIndex = -1;
    uint32_t m_TransitionType = 1;
    float m_CurrentStatePreviousTime = 0.0f;
    float m_NextStatePreviousTime = 0.0f;
    float m_InterruptedStatePreviousTime = 0.0f;
    float m_ExitStatePreviousTime = 0.0f;
    float m_CurrentStateDuration = 0.0f;
    float m_NextStateDuration = 0.0f;
    float m_NextStateBaseDuration = 0.0f;
    float m_ExitStateDuration = 0.0f;
    float m_InterruptedStateDuration = 0.0f;
    float m_CurrentStateSpeedModifier = 0.0f;
    float m_NextStateSpeedModifier = 0.0f;
    float m_ExitStateSpeedModifier = 0.0f;
    float m_InterruptedStateSpeedModifier = 0.0f;
    float m_TransitionStartTime = 0.0f;
    float m_TransitionTime = 0.0f;
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    bool m_InInterruptedTransition = false;
    bool m_InTransition = false;
    bool m_InDynamicTransition = false;
    bool m_ActiveGotoState = false;
    bool m_FixedTransition = false;
    bool m_CleanAfterTransition = false;
    bool m_ResetPlayableGraph = false;

    DECLARE_SERIALIZE_NO_PPTR(StateMachineMemory)
};

// The blend-tree records of each motion set, sized for the largest tree of the state machine.
struct StateMachineWorkspace
{
    uint32_t m_MotionSetCount = 0;
    BlendTreeInput** m_BlendTreeInputs = nullptr;
    BlendTreeOutput** m_BlendTreeOutputs = nullptr;
    BlendTreeWorkspace** m_BlendTreeWorkspaces = nullptr;
    // Pointed by the controller before each step: the parameter layout, and one flag per bool
    // value that a taken transition sets for each trigger it consumed.
    const ValueArrayConstant* m_Values = nullptr;
    uint8_t* m_TriggerResets = nullptr;
};

constexpr uint32_t kNoStateEvent = 128;

struct StateMachineOutput
{
    uint32_t m_CurrentStateEvent = kNoStateEvent;
    uint32_t m_NextStateEvent = kNoStateEvent;
    uint32_t m_InterruptedStateEvent = kNoStateEvent;
    void* m_MotionSetPlayables = nullptr;
    bool m_FootIK = false;
    bool m_HoldingPose = false;
    bool m_TransitionInterrupted = false;
    bool m_TransitionCompleted = false;
};

StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, AnimationAllocator& allocator);
void DestroyStateMachineMemory(StateMachineMemory* memory, AnimationAllocator& allocator);
StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& constant, uint32_t nodeCount, AnimationAllocator& allocator);
void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, AnimationAllocator& allocator);
StateMachineOutput* CreateStateMachineOutput(const StateMachineConstant& constant, uint32_t nodeCount, AnimationAllocator& allocator);
void DestroyStateMachineOutput(StateMachineOutput* output, AnimationAllocator& allocator);

// Largest node count of the trees any state plays in any motion set.
uint32_t GetStateMachineMaxNodeCount(const StateMachineConstant& constant);

// ---- Lookups ----------------------------------------------------------------------------------

// The first state whose full path, name or path hash is `id`; -1 when none.
int32_t FindStateIndex(const StateMachineConstant& constant, uint32_t id);
// The tree the state plays for the motion set; null when it plays none there.
const BlendTreeConstant* GetStateBlendTree(const StateConstant& state, uint32_t motionSet);
// The transition the memory is in: entry m_TransitionIndex of the any-state list
// (m_TransitionSourceStateIndex -1) or of that state's list; null when there is none or the memory
// names one the constant does not have (a memory may come from a recording).
const TransitionConstant* GetActiveTransition(const StateMachineConstant& constant, const StateMachineMemory& memory);
