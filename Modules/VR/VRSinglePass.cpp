/*
 * Reads the stereo path from the player settings and derives the single-pass kind from the
 * graphics device.
 */
#include "Modules/VR/VRSinglePass.h"

#include "Modules/VR/VRDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Settings/PlayerSettings.h"

int32_t GetStereoRenderingPath()
{
    const PlayerSettings* player = GetPlayerSettingsPtr();
    return player != nullptr ? player->m_StereoRenderingPath : 0;
}

int32_t GetSinglePassStereoKind()
{
    // GetGfxDevice is reached only once a device exists.
    return IsGfxDevice() && GetGfxDevice().GetRenderer() != kVRRendererNull ? 1 : 0;
}
