#pragma once
// One step of a layer's state machine: it advances the current state, checks the transitions,
// advances and finishes the active one, and writes the result into the playables that play the
// motions. Per motion set (the layer and the layers synchronised with it) a state machine mixer
// holds the current and the next state's mixer, whose clip playables the step gives their clips,
// weights, times and state event codes. Main thread (the controller playable's prepare step).
#include <cstdint>
#include "Runtime/Animation/BlendTreeEvaluation.h"

class StateMachineBehaviourDispatcher;
class StateMachineMixerPlayable;
struct GotoStateRequest;
struct StateMachineConstant;
struct StateMachineMemory;
struct StateMachineOutput;
struct StateMachineWorkspace;

// The state machine mixers of one state machine, one per motion set (null where none was made).
struct StateMachinePlayables
{
    StateMachineMixerPlayable** mixers = nullptr;
    uint32_t motionSetCount = 0;
};

struct StateMachineInput
{
    float deltaTime = 0.0f;
    // The controller's clips: blend-tree leaves name them by index.
    BlendTreeClipTable clips;
    float speed = 1.0f;
    // The request record of the layer that owns the state machine.
    GotoStateRequest* request = nullptr;
    ValueArray* values = nullptr;
    // One timing weight per motion set.
    const float* motionSetWeights = nullptr;
    // 1 on the evaluation that starts the state machine playing (the controller's "m_FirstEval").
    int32_t entering = 0;
    // Null: no transition is checked.
    StateMachineBehaviourDispatcher* host = nullptr;
    int32_t layerIndex = 0;
};

// Everything one step reads and writes.
struct StateMachineStep
{
    const StateMachineConstant& constant;
    const StateMachineInput& input;
    StateMachineOutput& output;
    StateMachineMemory& memory;
    StateMachineWorkspace& workspace;

    StateMachinePlayables& Playables() const;
};

// The per-frame step. The workspace must point at the parameter layout and the trigger flags,
// the output at the state machine's playables.
void EvaluateStateMachine(const StateMachineStep& step);
// The evaluation that starts a state machine when its playables are built: the default state's
// clips bound and evaluated without time passing.
void StartStateMachine(const StateMachineStep& step);
