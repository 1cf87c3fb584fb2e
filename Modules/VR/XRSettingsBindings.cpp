/*
 * Connects the XRSettings script calls to the loaded device and the device manager. Reads go
 * straight to the device, fetched anew on each call, while changes of state or device go through
 * the manager. Strings and arrays are converted here, so the manager sees only engine strings.
 */
#include "Modules/VR/XRSettingsBindings.h"

#include "Modules/VR/VRDevice.h"
#include "Modules/VR/VRDeviceManager.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"

namespace
{
bool XRSettings_get_enabled()
{
    const VRDevice* device = GetVRDevice();
    return device != nullptr && device->IsEnabled();
}

void XRSettings_set_enabled(bool enabled)
{
    // Without a device the request is dropped here, not kept for a device loaded later.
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

// The names go to the manager with the device's current enabled state (false without a device).
void XRSettings_LoadDeviceByName(ScriptingArrayPtr names)
{
    VRDeviceNameList list(kMemString);
    const int32_t count = GetScriptingArrayLength(names);
    for (int32_t i = 0; i < count; ++i)
        list.push_back(ScriptingStringToUtf8(GetScriptingArrayStringElement(names, i)));
    // The state is read before the load starts, so it is that of the device loaded until now.
    const VRDevice* device = GetVRDevice();
    LoadVRDevicesByName(list, device != nullptr && device->IsEnabled());
}

ScriptingArrayPtr XRSettings_get_supportedDevices()
{
    VRDeviceNameList supported(kMemTempAlloc);
    GetSupportedVRDevices(supported);
    // Elements are string references, hence the pointer size. Two supported names give an array of
    // length two, and no names give an empty array.
    ScriptingArrayPtr array =
        CreateScriptingArray(reinterpret_cast<ScriptingClassPtr>(g_ScriptingRuntime.mono_get_string_class()), int32_t(sizeof(void*)), int32_t(supported.size()));
    for (size_t i = 0; i < supported.size(); ++i)
        SetScriptingArrayStringElement(array, int32_t(i), CreateScriptingStringFromEngineString(supported[i]));
    return array;
}

// The casts discard the signatures, so the compiler cannot check a function against its script
// declaration. The null pair ends the table; new entries go above it.
const InternalCallEntry kXRSettingsCalls[] = {
    {"TovanEngine.XR.XRSettings::get_enabled", reinterpret_cast<const void*>(XRSettings_get_enabled)},
    {"TovanEngine.XR.XRSettings::set_enabled", reinterpret_cast<const void*>(XRSettings_set_enabled)},
    {"TovanEngine.XR.XRSettings::get_isDeviceActive", reinterpret_cast<const void*>(XRSettings_get_isDeviceActive)},
    {"TovanEngine.XR.XRSettings::get_loadedDeviceName", reinterpret_cast<const void*>(XRSettings_get_loadedDeviceName)},
    {"TovanEngine.XR.XRSettings::LoadDeviceByName", reinterpret_cast<const void*>(XRSettings_LoadDeviceByName)},
    {"TovanEngine.XR.XRSettings::get_supportedDevices", reinterpret_cast<const void*>(XRSettings_get_supportedDevices)},
    {nullptr, nullptr},
};
} // namespace

void RegisterXRSettingsBindings()
{
    RegisterInternalCallBlock(kXRSettingsCalls);
}
