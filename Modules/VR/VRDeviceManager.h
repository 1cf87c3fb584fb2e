#pragma once
// Which VR device the player runs with, and the life of the one device object. A list of names is
// turned into a device: each name is looked up among the registered definitions, the first that
// has one gets a device, which is then initialised; when initialisation fails the next name is
// tried. At start-up the device is created before the graphics device exists and initialised
// before the first scene; load requests from scripts and from the device itself are processed
// once per frame. Each device's render scale and viewport scale are remembered across unloads,
// under the definition's name (ignoring ASCII case).
//
// The device list is the build's enabled VR devices with the "-vrmode" names (comma-separated,
// empty parts dropped) in front; an empty build list gives the one entry "None" whatever the
// command line says.
//
// Threads: main thread only.
#include <cstdint>
#include <cstring>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

typedef dynamic_array<core::string> VRDeviceNameList;

struct SavedVRDeviceSettings
{
    float renderScale;
    float renderViewportScale;
};

class VRDeviceManager
{
public:
    VRDeviceManager();
    ~VRDeviceManager();

    void SetVREnabled(bool enabled);
    void LoadVRDevicesByName(const VRDeviceNameList& names, bool enableAfterLoad);
    void GetSupportedVRDevices(VRDeviceNameList& out) const;

    // Array 13: the built-in definitions are registered and the first device created, not yet
    // initialised, so that the graphics device can ask it for its data.
    void PreCreateDevice();
    // Array 38: the device is initialised, or replaced by trying the names in order.
    void LoadStartupDevice();
    // Player-loop slot 4.
    void Update();
    void CreateDevice(const VRDeviceNameList& names, bool initialize);
    void UnloadCurrentDevice();
    // The end of play (array 37, never raised by the player): back to no device.
    void ExitPlayMode();

    // The name field holds no terminator when the name fills it.
    core::string GetLoadedDeviceName() const { return core::string(m_LoadedDeviceName, strnlen(m_LoadedDeviceName, 64)); }
    bool IsDeviceInitialized() const { return m_DeviceInitialized; }
    // The remembered settings of a device name, or null.
    const SavedVRDeviceSettings* FindSavedSettings(const core::string& name) const;

private:
    void SaveSettings(const core::string& name, const SavedVRDeviceSettings& settings);
    void RegisterHandlers();
    void UnregisterHandlers();

    struct SavedEntry
    {
        core::string name;
        SavedVRDeviceSettings settings;
    };

    bool m_LoadRequested = false;
    bool m_EnableAfterLoad = false;
    VRDeviceNameList m_RequestedDevices;
    const char* m_LoadedDeviceName;
    bool m_DeviceInitialized = false;
    dynamic_array<SavedEntry> m_SavedDeviceSettings;
};

VRDeviceNameList GetVRDeviceList();

// The module's manager: made after engine initialisation, destroyed before engine clean-up.
VRDeviceManager* GetVRDeviceManager();
void CreateVRDeviceManager();
void DestroyVRDeviceManager();

// The script and device entry points; each does nothing without a manager.
void SetVREnabled(bool enabled);
void LoadVRDevicesByName(const VRDeviceNameList& names, bool enableAfterLoad);
void GetSupportedVRDevices(VRDeviceNameList& out);
