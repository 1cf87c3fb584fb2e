#pragma once
// The player-loop slots the VR module fills. The device's five frame hooks live from the module's
// start to its shutdown; the manager's update from its creation to its destruction. Each hook
// fetches the loaded device, so without one (none loaded yet, or a failed start) it does nothing.
#include <cstdint>

// The manager's update: before the fixed-step loop, ahead of the device's early update.
const int32_t kVRManagerUpdateSlot = 4;
const int32_t kVREarlyUpdateSlot = 28;
const int32_t kVRFixedUpdateSlot = 45;

void InstallVRFrameHooks();
void ClearVRFrameHooks();
