#pragma once
// The cluster input module's engine hooks, for the tests that drive them by hand.
#include <cstdint>

// The frame's cluster-input slot: early in the frame, right after the frame-start time update
// and right before the cluster frame synchronisation, so that on the master the values refreshed
// in a frame travel in that same frame's state.
const int32_t kClusterInputLoopSlot = 3;

void ClusterInputPlayerLoopUpdate();
void ClusterInputOnGraphicsInitialized();
void ClusterInputOnEngineInitialized();
void ClusterInputOnEngineCleanup();
