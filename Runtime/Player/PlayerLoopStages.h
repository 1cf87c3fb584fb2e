#pragma once
// The player's own entries in the player loop table: frame pacing, behaviour and delayed-call
// updates, input bookkeeping, the render and present steps and the end-of-frame clean-ups.
// Threads: main thread only.

// Stores the core stage functions into their slots, and has each preload update step the
// texture uploads; the last step of engine initialisation.
void RegisterCorePlayerLoopCallbacks();
// Stores null into every slot RegisterCorePlayerLoopCallbacks fills.
void UnregisterCorePlayerLoopCallbacks();
// One step of the texture uploads on the player's device, with the current quality level's time
// slice and buffer size: the frame's upload stage, and each preload update.
void ScheduleAsyncUploads();
