/*
 * Passes five moments of the player loop on to the loaded VR device. Early update and
 * before-rendering run whenever a device exists, while the fixed-update, after-rendering and
 * end-of-frame hooks also need IsWorldPlayingThisFrame to be true. The device is looked up on
 * every call, so it can be replaced between frames without installing the hooks again.
 */
#include "Modules/VR/VRFrameHooks.h"

#include "Modules/VR/VRDevice.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"

namespace
{
void VREarlyUpdate()
{
    if (VRDevice* device = GetVRDevice())
        device->EarlyUpdate();
}

void VRFixedUpdate()
{
    VRDevice* device = GetVRDevice();
    if (device != nullptr && IsWorldPlayingThisFrame())
        device->FixedUpdate();
}

void VRBeforeRendering()
{
    if (VRDevice* device = GetVRDevice())
        device->BeforeRendering();
}

void VRAfterRendering()
{
    VRDevice* device = GetVRDevice();
    if (device != nullptr && IsWorldPlayingThisFrame())
        device->AfterRendering();
}

void VREndOfFrame()
{
    VRDevice* device = GetVRDevice();
    if (device != nullptr && IsWorldPlayingThisFrame())
        device->EndOfFrame();
}
} // namespace

void InstallVRFrameHooks()
{
    (void)INSTALL_PLAYER_LOOP_SLOT(kVREarlyUpdateSlot, VREarlyUpdate, "VR");
    (void)INSTALL_PLAYER_LOOP_SLOT(kVRFixedUpdateSlot, VRFixedUpdate, "VR");
    (void)INSTALL_PLAYER_LOOP_SLOT(kXRLateUpdateHookSlot, VRBeforeRendering, "VR");
    (void)INSTALL_PLAYER_LOOP_SLOT(kXRAfterRenderHookSlot, VRAfterRendering, "VR");
    (void)INSTALL_PLAYER_LOOP_SLOT(kXRBeforePresentHookSlot, VREndOfFrame, "VR");
}

// Clears the same five slots that InstallVRFrameHooks fills; a hook added there needs its line
// here.
void ClearVRFrameHooks()
{
    ClearPlayerLoopSlot(kVREarlyUpdateSlot);
    ClearPlayerLoopSlot(kVRFixedUpdateSlot);
    ClearPlayerLoopSlot(kXRLateUpdateHookSlot);
    ClearPlayerLoopSlot(kXRAfterRenderHookSlot);
    ClearPlayerLoopSlot(kXRBeforePresentHookSlot);
}
