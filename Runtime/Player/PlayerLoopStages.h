#pragma once
// The player's own entries in the player loop table: frame pacing, behaviour and delayed-call
// updates, input bookkeeping, the render and present steps and the end-of-frame clean-ups.
// Threads: main thread only.

// Stores the core stage functions into their slots; the last step of engine initialisation.
void RegisterCorePlayerLoopCallbacks();
// Stores null into every slot RegisterCorePlayerLoopCallbacks fills.
void UnregisterCorePlayerLoopCallbacks();
