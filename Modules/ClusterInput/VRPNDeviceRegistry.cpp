/*
 * Keeps one record of latest values per device key and answers the cluster inputs' reads from it,
 * creating the record and its network remote on the first read. Data flows in two steps: a
 * remote's main loop calls one of the static change handlers, which writes into the record passed
 * as user data, and a later getter call reads that record. Update fixes the order of the two,
 * refreshing the inputs before it runs the remotes. The records are owned here and must outlive
 * their remotes, which hold pointers to them. A single registry is reached through the free
 * functions at the end and is null outside their create and destroy calls.
 */
#include "Modules/ClusterInput/VRPNDeviceRegistry.h"
#include <cstring>
#include "Modules/ClusterInput/ClusterInputManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/ClusterRendererInterface.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"

namespace
{
VRPNDeviceRegistry* s_Registry = nullptr;

// The index is signed and comes from stored inputs or from the wire, so both ends are tested.
bool InSlotRange(int32_t index) { return index >= 0 && index < kVRPNDeviceSlotCount; }

// Gives the record as its real type, or null when the key already belongs to a device of another
// kind. The tag has to be compared by hand because the records have no virtual functions to ask.
template<class Record>
Record* As(VRPNDevice* device, VRPNDeviceKind kind)
{
    return device != nullptr && device->kind == kind ? static_cast<Record*>(device) : nullptr;
}

// The remote goes first because its handler points at the record. The record is then deleted as
// its real type, since VRPNDevice has no virtual destructor and deleting through the base would be
// undefined.
void DestroyDevice(VRPNDevice* device)
{
    if (device->remote != nullptr)
        TOVAN_DELETE(device->remote, kMemClusterInput);
    switch (device->kind)
    {
        case VRPNDeviceKind::Analog: TOVAN_DELETE(static_cast<VRPNAnalogDevice*>(device), kMemClusterInput); break;
        case VRPNDeviceKind::Button: TOVAN_DELETE(static_cast<VRPNButtonDevice*>(device), kMemClusterInput); break;
        case VRPNDeviceKind::Tracker: TOVAN_DELETE(static_cast<VRPNTrackerDevice*>(device), kMemClusterInput); break;
    }
}
}

// Orders keys by their bytes, with a shorter key before a longer one that starts with it: axis
// comes before axisJoystick, which comes before buttonJoystick. Equal keys give false in both
// directions, as std::map requires.
bool VRPNDeviceRegistry::KeyLess::operator()(const core::string& a, const core::string& b) const
{
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    // Comparing zero bytes is skipped and counts as equal, leaving the decision to the sizes.
    const int order = common != 0 ? memcmp(a.data(), b.data(), common) : 0;
    return order < 0 || (order == 0 && a.size() < b.size());
}

VRPNDevice* VRPNDeviceRegistry::Find(const core::string& key) const
{
    DeviceMap::const_iterator found = m_Devices.find(key);
    return found != m_Devices.end() ? found->second : nullptr;
}

// A known key returns its device at once, and kind, name and address are then ignored; callers
// therefore check the kind with As. Otherwise the record is made first and its remote second,
// because the handler needs the record's address.
VRPNDevice* VRPNDeviceRegistry::FindOrCreate(VRPNDeviceKind kind, const core::string& key, const core::string& deviceName, const core::string& serverUrl)
{
    if (VRPNDevice* device = Find(key))
        return device;
    VRPNDevice* device = nullptr;
    switch (kind)
    {
        case VRPNDeviceKind::Analog: device = TOVAN_NEW(VRPNAnalogDevice, kMemClusterInput)(); break;
        case VRPNDeviceKind::Button: device = TOVAN_NEW(VRPNButtonDevice, kMemClusterInput)(); break;
        case VRPNDeviceKind::Tracker: device = TOVAN_NEW(VRPNTrackerDevice, kMemClusterInput)(); break;
    }
    // The kind has no default value, and both As and DestroyDevice choose the record's type by it,
    // so it is set before anything else can happen to the record.
    device->kind = kind;
    // Stored settings are outside input: over-long names are refused before they are joined into
    // the remote's name. The record is kept without a remote so the refusal is logged once.
    if (deviceName.size() > kMaxVRPNDeviceNameLength || serverUrl.size() > kMaxVRPNServerAddressLength)
        ErrorStringFormat("Cluster Input : device name (%u bytes) or server address (%u bytes) of device key %.64s is too long; the device is not created",
                          unsigned(deviceName.size()), unsigned(serverUrl.size()), key.c_str());
    else
    {
        core::string remoteName(deviceName, kMemClusterInput);
        remoteName += "@";
        remoteName += serverUrl;
        switch (kind)
        {
            case VRPNDeviceKind::Analog:
            {
                vrpn_Analog_Remote* remote = TOVAN_NEW(vrpn_Analog_Remote, kMemClusterInput)(remoteName.c_str(), nullptr);
                // The record travels as the handler's user data, so the handler finds its target
                // without searching the map.
                remote->register_change_handler(device, &OnAnalogChange);
                device->remote = remote;
                break;
            }
            case VRPNDeviceKind::Button:
            {
                vrpn_Button_Remote* remote = TOVAN_NEW(vrpn_Button_Remote, kMemClusterInput)(remoteName.c_str(), nullptr);
                remote->register_change_handler(device, &OnButtonChange);
                device->remote = remote;
                break;
            }
            case VRPNDeviceKind::Tracker:
            {
                vrpn_Tracker_Remote* remote = TOVAN_NEW(vrpn_Tracker_Remote, kMemClusterInput)(remoteName.c_str(), nullptr);
                // The -1 asks for the reports of every sensor; the handler sorts them into slots
                // itself.
                remote->register_change_handler(device, &OnTrackerChange, -1);
                device->remote = remote;
                break;
            }
        }
    }
    // Also reached after a refusal, so that the next read finds the record and does not try again.
    m_Devices.emplace(core::string(key, kMemClusterInput), device);
    return device;
}

VRPNDevice* VRPNDeviceRegistry::CreateTrackerDevice(const core::string& key, const core::string& deviceName, const core::string& serverUrl)
{
    return FindOrCreate(VRPNDeviceKind::Tracker, key, deviceName, serverUrl);
}

// The address is tested before the map is searched, so an input without one reads 0 even when a
// device with its key exists. An index out of range still creates the device and then reads 0.
uint8_t VRPNDeviceRegistry::GetButton(const core::string& key, const core::string& deviceName, const core::string& serverUrl, int32_t index)
{
    if (serverUrl.empty())
        return 0;
    VRPNButtonDevice* device = As<VRPNButtonDevice>(FindOrCreate(VRPNDeviceKind::Button, key, deviceName, serverUrl), VRPNDeviceKind::Button);
    return device != nullptr && InSlotRange(index) ? device->buttons[index] : 0;
}

float VRPNDeviceRegistry::GetAxis(const core::string& key, const core::string& deviceName, const core::string& serverUrl, int32_t index)
{
    if (serverUrl.empty())
        return 0.0f;
    VRPNAnalogDevice* device = As<VRPNAnalogDevice>(FindOrCreate(VRPNDeviceKind::Analog, key, deviceName, serverUrl), VRPNDeviceKind::Analog);
    return device != nullptr && InSlotRange(index) ? device->channels[index] : 0.0f;
}

Vector3f VRPNDeviceRegistry::GetTrackerPosition(const core::string& key, const core::string& deviceName, const core::string& serverUrl, int32_t index)
{
    if (serverUrl.empty())
        return Vector3f();
    VRPNTrackerDevice* device = As<VRPNTrackerDevice>(CreateTrackerDevice(key, deviceName, serverUrl), VRPNDeviceKind::Tracker);
    if (device == nullptr || !InSlotRange(index))
        return Vector3f();
    const float* sensor = device->sensors[index];
    return Vector3f(sensor[0], sensor[1], sensor[2]);
}

// There are two different answers for missing data: identity when there is no address or no valid
// slot, and the record's zeros when the slot is valid but nothing has been reported.
Quaternionf VRPNDeviceRegistry::GetTrackerRotation(const core::string& key, const core::string& deviceName, const core::string& serverUrl, int32_t index)
{
    if (serverUrl.empty())
        return Quaternionf::Identity();
    VRPNTrackerDevice* device = As<VRPNTrackerDevice>(CreateTrackerDevice(key, deviceName, serverUrl), VRPNDeviceKind::Tracker);
    if (device == nullptr || !InSlotRange(index))
        return Quaternionf::Identity();
    const float* sensor = device->sensors[index];
    return Quaternionf(sensor[3], sensor[4], sensor[5], sensor[6]);
}

// Looks up without creating, so asking about an unknown key leaves the map unchanged and answers
// false.
bool VRPNDeviceRegistry::IsConnected(const core::string& key) const
{
    VRPNDevice* device = Find(key);
    return device != nullptr && device->remote != nullptr && device->remote->connectionPtr()->connected();
}

void VRPNDeviceRegistry::Update()
{
    // A slave takes its values from the master's frame state and never talks to a server.
    ClusterRendererInterface* cluster = GetClusterRendererInterface();
    if (cluster != nullptr && !cluster->IsMasterOfCluster())
        return;
    // Refreshing may add devices to the map, and because it comes first a new remote already gets
    // its first main loop in the same frame. Without a manager the existing remotes are still
    // polled.
    if (ClusterInputManager* manager = GetClusterInputManagerPtr())
        manager->UpdateInputs();
    for (DeviceMap::value_type& entry : m_Devices)
        if (entry.second->remote != nullptr)
            entry.second->remote->mainloop();
}

// The map holds plain pointers, so each device is destroyed by hand before the entries are
// dropped. The destructor also comes through here, and a second call finds an empty map.
void VRPNDeviceRegistry::Clear()
{
    for (DeviceMap::value_type& entry : m_Devices)
        DestroyDevice(entry.second);
    m_Devices.clear();
}

void VRPNDeviceRegistry::OnAnalogChange(void* userData, const vrpnlite::AnalogReport& report)
{
    VRPNAnalogDevice& device = *static_cast<VRPNAnalogDevice*>(userData);
    // Stops at the smaller of the report's count and the 32 slots; slots beyond a short report
    // keep their earlier values.
    for (int32_t i = 0; i < report.channelCount && i < kVRPNDeviceSlotCount; ++i)
        device.channels[i] = float(report.channels[i]);
}

void VRPNDeviceRegistry::OnButtonChange(void* userData, const vrpnlite::ButtonReport& report)
{
    if (InSlotRange(report.button))
        static_cast<VRPNButtonDevice*>(userData)->buttons[report.button] = report.state != 0 ? 1 : 0;
}

// A sensor fills seven floats: position in 0 to 2 and rotation in 3 to 6, narrowed from the wire's
// doubles. A sensor number without a slot is dropped before its row is addressed.
void VRPNDeviceRegistry::OnTrackerChange(void* userData, const vrpnlite::TrackerReport& report)
{
    if (!InSlotRange(report.sensor))
        return;
    float* sensor = static_cast<VRPNTrackerDevice*>(userData)->sensors[report.sensor];
    for (int i = 0; i < 3; ++i)
        sensor[i] = float(report.position[i]);
    for (int i = 0; i < 4; ++i)
        sensor[3 + i] = float(report.orientation[i]);
}

// A second call keeps the existing registry and its devices.
void CreateVRPNDeviceRegistry()
{
    if (s_Registry == nullptr)
        s_Registry = TOVAN_NEW(VRPNDeviceRegistry, kMemClusterInput)();
}

VRPNDeviceRegistry* GetVRPNDeviceRegistry() { return s_Registry; }

// Deleting runs Clear, which closes the remotes. The pointer is reset afterwards, so a repeated
// call does nothing and a later create starts afresh.
void DestroyVRPNDeviceRegistry()
{
    if (s_Registry == nullptr)
        return;
    TOVAN_DELETE(s_Registry, kMemClusterInput);
    s_Registry = nullptr;
}
