#pragma once
// The playables below one layer of a controller playable: a state machine mixer whose inputs are
// the current and the next state's mixer and a snapshot, each state mixer holding one clip
// playable per blend-tree leaf a state can play and a cached pose last. Built closed to scripts
// (inputs, weights and destruction), with its connections marked as needing no new bindings.
#include <cstdint>

class PlayableGraph;
class StateMachineMixerPlayable;

// `leafCapacity`: the most leaves any state of the state machine plays in one motion set.
StateMachineMixerPlayable* CreateStateMachineSubtree(PlayableGraph& graph, uint32_t leafCapacity);

struct StateMachineConstant;
// The most clip-bearing leaves one tree of any state of the state machine has, in any motion set.
uint32_t GetStateMachineLeafCapacity(const StateMachineConstant& constant);
