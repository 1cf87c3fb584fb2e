#pragma once
// The constant description of a controller: layers, state machines with their states,
// transitions, conditions and selectors, the parameter layout and the default values. One tree of
// plain records linked by offset pointers, so that it can be moved or copied as bytes; built when
// the controller is read (or by the builders) and only read afterwards.
// Records with kReadsThroughBlobWindow are read as array elements straight out of the plain
// reader's block (BlobReadWindow): they hold only basic values, alignment and animation arrays.
// Those with kWindowRetriesEachElement are read again one by one where the window stops.
#include <cstdint>
#include "Runtime/Animation/BlendTreeConstant.h"
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Animation/SkeletonOperations.h"
#include "Runtime/Animation/ValueArray.h"

// Destination values: below this a state index, from it the selector at (value - base).
constexpr uint32_t kSelectorStateBase = 30000;
constexpr uint32_t kNoDestination = 0xFFFFFFFFu;

enum ConditionMode : uint32_t
{
    kConditionIf = 1,
    kConditionIfNot = 2,
    kConditionGreater = 3,
    kConditionLess = 4,
    kConditionEquals = 6,
    kConditionNotEqual = 7,
};

enum InterruptionSource : int32_t
{
    kInterruptionNone = 0,
    kInterruptionSource = 1,
    kInterruptionDestination = 2,
    kInterruptionSourceThenDestination = 3,
    kInterruptionDestinationThenSource = 4,
};

struct ConditionConstant
{
    uint32_t m_ConditionMode = kConditionIf;
    uint32_t m_EventID = 0;
    float m_EventThreshold = 0.0f;
    float m_ExitTime = 0.0f;

    static constexpr bool kReadsThroughBlobWindow = true;
    DECLARE_SERIALIZE_NO_PPTR(ConditionConstant)
};

struct TransitionConstant
{
    uint32_t m_ConditionConstantCount = 0;
    OffsetPtr<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;
    uint32_t m_DestinationState = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_ID = 0;
    uint32_t m_UserID = 0;
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    float m_ExitTime = 0.9f;
    bool m_HasExitTime = false;
    bool m_HasFixedDuration = false;
    int32_t m_InterruptionSource = kInterruptionNone;
    bool m_OrderedInterruption = true;
    bool m_CanTransitionToSelf = false;

    static constexpr bool kReadsThroughBlobWindow = true;
    DECLARE_SERIALIZE_NO_PPTR(TransitionConstant)
};

struct SelectorTransitionConstant
{
    uint32_t m_Destination = 0;
    uint32_t m_ConditionConstantCount = 0;
    OffsetPtr<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;

    static constexpr bool kReadsThroughBlobWindow = true;
    DECLARE_SERIALIZE_NO_PPTR(SelectorTransitionConstant)
};

struct SelectorStateConstant
{
    uint32_t m_TransitionConstantCount = 0;
    OffsetPtr<OffsetPtr<SelectorTransitionConstant>> m_TransitionConstantArray;
    uint32_t m_FullPathID = 0;
    bool m_IsEntry = false;

    static constexpr bool kReadsThroughBlobWindow = true;
    static constexpr bool kWindowRetriesEachElement = true;
    DECLARE_SERIALIZE_NO_PPTR(SelectorStateConstant)
};

struct StateConstant
{
    uint32_t m_TransitionConstantCount = 0;
    OffsetPtr<OffsetPtr<TransitionConstant>> m_TransitionConstantArray;
    // One entry per motion set: the index of the tree played for it, -1 for none.
    uint32_t m_BlendTreeConstantIndexCount = 0;
    OffsetPtr<int32_t> m_BlendTreeConstantIndexArray;
    uint32_t m_BlendTreeCount = 0;
    OffsetPtr<OffsetPtr<BlendTreeConstant>> m_BlendTreeConstantArray;
    uint32_t m_NameID = 0;
    uint32_t m_PathID = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_TagID = 0;
    uint32_t m_SpeedParamID = 0;
    uint32_t m_MirrorParamID = 0;
    uint32_t m_CycleOffsetParamID = 0;
    uint32_t m_TimeParamID = 0;
    float m_Speed = 1.0f;
    float m_CycleOffset = 0.0f;
    bool m_IKOnFeet = true;
    bool m_WriteDefaultValues = true;
    bool m_Loop = false;
    bool m_Mirror = false;

    static constexpr bool kReadsThroughBlobWindow = true;
    static constexpr bool kWindowRetriesEachElement = true;
    DECLARE_SERIALIZE_NO_PPTR(StateConstant)
};

struct StateMachineConstant
{
    uint32_t m_StateConstantCount = 0;
    OffsetPtr<OffsetPtr<StateConstant>> m_StateConstantArray;
    uint32_t m_AnyStateTransitionConstantCount = 0;
    OffsetPtr<OffsetPtr<TransitionConstant>> m_AnyStateTransitionConstantArray;
    uint32_t m_SelectorStateConstantCount = 0;
    OffsetPtr<OffsetPtr<SelectorStateConstant>> m_SelectorStateConstantArray;
    uint32_t m_DefaultState = 0;
    uint32_t m_MotionSetCount = 0;

    static constexpr bool kReadsThroughBlobWindow = true;
    static constexpr bool kWindowRetriesEachElement = true;
    DECLARE_SERIALIZE_NO_PPTR(StateMachineConstant)
};

struct LayerConstant
{
    uint32_t m_StateMachineIndex = 0;
    uint32_t m_StateMachineMotionSetIndex = 0;
    HumanPoseMask m_BodyMask;
    OffsetPtr<SkeletonMask> m_SkeletonMask;
    uint32_t m_Binding = 0;
    int32_t m_LayerBlendingMode = 0;
    float m_DefaultWeight = 0.0f;
    bool m_IKPass = true;
    bool m_SyncedLayerAffectsTiming = false;

    static constexpr bool kReadsThroughBlobWindow = true;
    static constexpr bool kWindowRetriesEachElement = true;
    DECLARE_SERIALIZE_NO_PPTR(LayerConstant)
};

struct ControllerConstant
{
    uint32_t m_LayerCount = 0;
    OffsetPtr<OffsetPtr<LayerConstant>> m_LayerArray;
    uint32_t m_StateMachineCount = 0;
    OffsetPtr<OffsetPtr<StateMachineConstant>> m_StateMachineArray;
    OffsetPtr<ValueArrayConstant> m_Values;
    OffsetPtr<ValueArray> m_DefaultValues;

    DECLARE_SERIALIZE_NO_PPTR(ControllerConstant)
};

// Every stored index within its array and every tree well formed; logs one error naming the first
// fault. A constant that fails is never evaluated.
bool CheckControllerConstant(const ControllerConstant& constant);
bool CheckBlendTreeConstant(const BlendTreeConstant& tree);
