#pragma once
// The devices that cluster inputs read, one remote and one record per pair of kind and device
// name, created the first time an input with a server address asks for it and kept until engine
// clean-up. The key is the input's device key (kind name followed by device name): it has no
// server part, so every input of one kind and device name reads the remote that was created
// first for that pair, whatever server address later inputs give. Once per frame, on the master
// (or a player outside any cluster), the registry refreshes the inputs and then runs every
// remote's main loop, whose change handlers update the records: the values an input reads are
// those delivered up to the previous frame's poll.
// Threads: main thread only, no locks.
#include <cstdint>
#include <map>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"
#include "Modules/ClusterInput/VRPNLite/VRPNLite.h"

const int32_t kVRPNDeviceSlotCount = 32;
// The longest device name and server address joined into a remote's name; longer stored texts
// create no remote and read neutral.
const size_t kMaxVRPNDeviceNameLength = 127;
const size_t kMaxVRPNServerAddressLength = 255;

enum class VRPNDeviceKind : uint8_t
{
    Analog,
    Button,
    Tracker,
};

// Every record starts with its remote; a record whose names were refused has none.
struct VRPNDevice
{
    vrpn_BaseRemote* remote = nullptr;
    VRPNDeviceKind kind;
};

struct VRPNAnalogDevice : VRPNDevice
{
    float channels[kVRPNDeviceSlotCount] = {};
};

struct VRPNButtonDevice : VRPNDevice
{
    uint8_t buttons[kVRPNDeviceSlotCount] = {};
};

// Position x y z, then rotation x y z w; a sensor that never reported reads all zero.
struct VRPNTrackerDevice : VRPNDevice
{
    float sensors[kVRPNDeviceSlotCount][7] = {};
};

class VRPNDeviceRegistry
{
public:
    struct KeyLess
    {
        bool operator()(const core::string& a, const core::string& b) const;
    };
    typedef std::map<core::string, VRPNDevice*, KeyLess> DeviceMap;

    VRPNDeviceRegistry() = default;
    ~VRPNDeviceRegistry() { Clear(); }
    VRPNDeviceRegistry(const VRPNDeviceRegistry&) = delete;
    VRPNDeviceRegistry& operator=(const VRPNDeviceRegistry&) = delete;

    // Each answers the neutral value for an empty server address (creating nothing) and for an
    // index outside 0..31; otherwise it finds or creates the device of its kind under the key.
    uint8_t GetButton(const core::string& key, const core::string& deviceName, const core::string& serverUrl, int32_t index);
    float GetAxis(const core::string& key, const core::string& deviceName, const core::string& serverUrl, int32_t index);
    Vector3f GetTrackerPosition(const core::string& key, const core::string& deviceName, const core::string& serverUrl, int32_t index);
    Quaternionf GetTrackerRotation(const core::string& key, const core::string& deviceName, const core::string& serverUrl, int32_t index);

    VRPNDevice* Find(const core::string& key) const;
    bool IsConnected(const core::string& key) const;
    // The per-frame poll: nothing on a cluster slave; otherwise refresh the inputs, then run
    // every remote's main loop in key order.
    void Update();
    // Destroys every remote and record; the registry stays.
    void Clear();
    const DeviceMap& GetDevices() const { return m_Devices; }

    static void OnAnalogChange(void* userData, const vrpnlite::AnalogReport& report);
    static void OnButtonChange(void* userData, const vrpnlite::ButtonReport& report);
    static void OnTrackerChange(void* userData, const vrpnlite::TrackerReport& report);

private:
    VRPNDevice* FindOrCreate(VRPNDeviceKind kind, const core::string& key, const core::string& deviceName, const core::string& serverUrl);
    VRPNDevice* CreateTrackerDevice(const core::string& key, const core::string& deviceName, const core::string& serverUrl);

    DeviceMap m_Devices;
};

void CreateVRPNDeviceRegistry();
VRPNDeviceRegistry* GetVRPNDeviceRegistry();
void DestroyVRPNDeviceRegistry();
