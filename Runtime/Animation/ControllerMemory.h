#pragma once
// What a played controller keeps per instance next to the shared constant: the memory that
// survives from frame to frame (movable as one block: every inner pointer is an offset pointer),
// the workspace that every evaluation reuses, and the input fed into each evaluation.
#include "Runtime/Animation/StateMachineRecords.h"

struct ControllerMemory
{
    uint32_t m_StateMachineCount = 0;
    OffsetPtr<OffsetPtr<StateMachineMemory>> m_StateMachineMemory;
    uint32_t m_LayerCount = 0;
    OffsetPtr<float> m_LayerWeights;
    OffsetPtr<ValueArray> m_Values;
    int32_t m_FirstEval = 0;
    bool m_InPlayback = false;

    DECLARE_SERIALIZE_NO_PPTR(ControllerMemory)
};

struct ControllerWorkspace
{
    StateMachineWorkspace** m_StateMachineWorkspace = nullptr;
    StateMachineOutput** m_StateMachineOutput = nullptr;
    uint32_t m_StateMachineCount = 0;
    // One per bool or trigger parameter.
    uint8_t* m_ResetFlags = nullptr;
    uint32_t m_ResetFlagCount = 0;
    // As long as the largest motion-set count of the state machines.
    float* m_MotionSetWeights = nullptr;
    uint32_t m_MotionSetWeightCount = 0;
};

struct GotoStateRequest
{
    uint32_t m_StateID = 0;
    float m_NormalizedTime = 0.0f;
    float m_TransitionDuration = 0.0f;
    float m_TransitionTime = 0.0f;
    float m_TimeInSeconds = 0.0f;
    bool m_IsTimeInSeconds = false;
};

struct ControllerInput
{
    float m_SpeedScale = 1.0f;
    void* m_Reserved0 = nullptr;
    void* m_Reserved1 = nullptr;
    GotoStateRequest* m_GotoStateRequests = nullptr;
    uint32_t m_LayerCount = 0;
};

// The constant must have passed CheckControllerConstant.
ControllerMemory* CreateControllerMemory(const ControllerConstant& constant, AnimationAllocator& allocator);
void DestroyControllerMemory(ControllerMemory* memory, AnimationAllocator& allocator);
ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& constant, AnimationAllocator& allocator);
void DestroyControllerWorkspace(ControllerWorkspace* workspace, AnimationAllocator& allocator);
ControllerInput* CreateControllerInput(const ControllerConstant& constant, AnimationAllocator& allocator);
void DestroyControllerInput(ControllerInput* input, AnimationAllocator& allocator);
