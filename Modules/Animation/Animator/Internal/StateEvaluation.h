#pragma once
// One state of a state machine step, on one side (the current or the next state): binding its
// clips, weighting its blend-tree leaves, advancing its time and placing its clips on it, and the
// state event codes of its clips. The step of StateMachineStep.cpp decides when each runs.
#include <cstdint>
#include <limits>
#include "Modules/Animation/Animator/StateMachineStep.h"

class AnimationMixerPlayable;
struct StateConstant;

namespace state_evaluation
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr uint32_t kEnterEvent = 25;
constexpr uint32_t kExitEvent = 26;
constexpr uint32_t kUpdateEvent = 28;

enum class Side
{
    Current,
    Next,
};

// An interrupted transition plays: the frozen blend stands in for the current state.
bool Mixing(const StateMachineStep& step);
StateMachineMixerPlayable* MixerOf(const StateMachineStep& step, uint32_t motionSet);
uint32_t MotionSetCount(const StateMachineStep& step);
// Null when that side's input holds no state mixer (the interrupted layout's input 0).
AnimationMixerPlayable* StateMixerOf(const StateMachineStep& step, uint32_t motionSet, Side side);
// Any clip input (all but the last) weighs more than 0.
bool HasWeightedClip(const AnimationMixerPlayable* stateMixer);
const StateConstant* StateAt(const StateMachineStep& step, uint32_t index);
float SpeedMultiplier(const StateMachineStep& step, const StateConstant& state);
float EffectiveSpeed(float stateSpeed, float multiplier, float inputSpeed);

// Every weighted input of the side's state mixers (the current side only while its mixer is in
// use) gets `code`.
void SetSideEventCodes(const StateMachineStep& step, uint32_t code, Side side);
// The side's state gives its leaves' clips to the state mixers' clip playables, in leaf order.
void BindStateMotions(const StateMachineStep& step, Side side);
// Weights, durations, time and clip placement of the side's state; `startFromRecord` starts it
// from the time a request recorded.
void EvaluateState(const StateMachineStep& step, Side side, bool startFromRecord);
} // namespace state_evaluation
