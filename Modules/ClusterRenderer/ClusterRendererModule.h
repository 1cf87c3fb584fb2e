#pragma once
// The cluster renderer module's place in the engine's life: after the engine starts it waits for
// the graphics start (global callbacks 14) to install the frame-sync slot, create the service and
// read the command line; at quit (global callbacks 32) it destroys the node; at clean-up the
// service. Main thread only.
#include <cstdint>

// The frame's cluster frame-sync slot: right after the cluster-input slot, before the devices'.
constexpr int32_t kClusterFrameSyncSlot = 2;

// The slot function: the service's SynchronizeFrame, nothing before the service exists.
void ClusterRendererPlayerLoopUpdate();

// The lifecycle steps, in the order they run; tests drive them directly.
void ClusterRendererOnEngineInitialized();
void ClusterRendererOnGraphicsInitialized();
void ClusterRendererOnQuit();
void ClusterRendererOnEngineCleanup();
