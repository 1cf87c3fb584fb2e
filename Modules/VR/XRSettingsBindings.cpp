#include "Modules/VR/XRSettingsBindings.h"

#include "Modules/VR/VRDevice.h"
#include "Modules/VR/VRDeviceManager.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
bool XRSettings_get_enabled()
{
    const VRDevice* device = GetVRDevice();
    return device != nullptr && device->IsEnabled();
}

void XRSettings_set_enabled(bool enabled)
{
    if (GetVRDevice() != nullptr)
        SetVREnabled(enabled);
}

bool XRSettings_get_isDeviceActive()
{
    const VRDevice* device = GetVRDevice();
    return device != nullptr && device->IsActive();
}

ScriptingStringPtr XRSettings_get_loadedDeviceName()
{
    const VRDevice* device = GetVRDevice();
    return device != nullptr ? CreateScriptingStringFromEngineString(device->GetDeviceName()) : CreateScriptingString("");
}

const InternalCallEntry kXRSettingsCalls[] = {
    {"TovanEngine.XR.XRSettings::get_enabled", reinterpret_cast<const void*>(XRSettings_get_enabled)},
    {"TovanEngine.XR.XRSettings::set_enabled", reinterpret_cast<const void*>(XRSettings_set_enabled)},
    {"TovanEngine.XR.XRSettings::get_isDeviceActive", reinterpret_cast<const void*>(XRSettings_get_isDeviceActive)},
    {"TovanEngine.XR.XRSettings::get_loadedDeviceName", reinterpret_cast<const void*>(XRSettings_get_loadedDeviceName)},
    {nullptr, nullptr},
};
} // namespace

void RegisterXRSettingsBindings()
{
    RegisterInternalCallBlock(kXRSettingsCalls);
}
