/*
 * Holds one cluster input's values, fills them from the VRPN device registry and moves them
 * through a byte stream. RefreshFromDevice builds the device key and reads the values that belong
 * to the input's kind. WriteValues and ReadValues share one fixed layout of 33 bytes, a button
 * byte and eight floats, so a change to either must be made in both.
 */
#include "Modules/ClusterInput/ClusterInput.h"
#include "Modules/ClusterInput/VRPNDeviceRegistry.h"
#include "Runtime/Transfer/CachedReader.h"
#include "Runtime/Transfer/CachedWriter.h"

// WriteValues and ReadValues copy the floats as raw memory, so the byte order of the machine is
// the byte order of the stream.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the value block's floats are little-endian");

const char* GetClusterInputKindName(int32_t type)
{
    switch (type)
    {
        case int32_t(ClusterInputType::Button): return "button";
        case int32_t(ClusterInputType::Axis): return "axis";
        case int32_t(ClusterInputType::Tracker): return "tracker";
        case int32_t(ClusterInputType::Custom): return "custom";
        default: return "";
    }
}

ClusterInput::ClusterInput(const core::string& name, const core::string& deviceName, const core::string& serverUrl, int32_t index, int32_t type)
    // The arguments may live in a temporary allocation (a script call's converted text): the
    // input keeps copies of its own.
    : m_Name(name, kMemString), m_DeviceName(deviceName, kMemString), m_ServerUrl(serverUrl, kMemString), m_Type(type), m_Index(index)
{
}

void ClusterInput::RefreshFromDevice()
{
    VRPNDeviceRegistry* registry = GetVRPNDeviceRegistry();
    if (registry == nullptr)
        return;
    // The key is rebuilt only after it was marked dirty. An axis on a device named "Wand" gets
    // "axisWand", so the same device name used for another kind has a different key.
    if (m_DeviceKeyDirty)
    {
        m_DeviceKeyDirty = false;
        m_DeviceKey = GetClusterInputKindName(m_Type);
        m_DeviceKey += m_DeviceName;
    }
    switch (m_Type)
    {
        case int32_t(ClusterInputType::Button):
            m_ButtonValue = registry->GetButton(m_DeviceKey, m_DeviceName, m_ServerUrl, m_Index);
            break;
        case int32_t(ClusterInputType::Axis):
            m_AxisValue = registry->GetAxis(m_DeviceKey, m_DeviceName, m_ServerUrl, m_Index);
            break;
        case int32_t(ClusterInputType::Tracker):
            m_TrackerPosition = registry->GetTrackerPosition(m_DeviceKey, m_DeviceName, m_ServerUrl, m_Index);
            m_TrackerRotation = registry->GetTrackerRotation(m_DeviceKey, m_DeviceName, m_ServerUrl, m_Index);
            break;
        // A custom input ends here and keeps the values that scripts stored.
        default:
            break;
    }
}

bool ClusterInput::IsConnected() const
{
    VRPNDeviceRegistry* registry = GetVRPNDeviceRegistry();
    // Uses the key as RefreshFromDevice last built it; this const method does not rebuild it.
    return registry != nullptr && registry->IsConnected(m_DeviceKey);
}

void ClusterInput::WriteValues(CachedWriter& writer) const
{
    // Any nonzero button value travels as 1, so the reading side sees just 0 or 1.
    const uint8_t button = m_ButtonValue != 0 ? 1 : 0;
    const float values[8] = {m_AxisValue,         m_TrackerPosition.x, m_TrackerPosition.y, m_TrackerPosition.z,
                             m_TrackerRotation.x, m_TrackerRotation.y, m_TrackerRotation.z, m_TrackerRotation.w};
    writer.Write(button);
    writer.Write(values, sizeof(values));
}

void ClusterInput::ClearValues()
{
    m_ButtonValue = 0;
    m_AxisValue = 0.0f;
    m_TrackerPosition = Vector3f(0, 0, 0);
    // All four parts become 0, which is not the identity rotation.
    m_TrackerRotation = Quaternionf(0, 0, 0, 0);
}

void ClusterInput::ReadValues(CachedReader& reader)
{
    uint8_t button = 0;
    float values[8] = {};
    reader.Read(button);
    reader.Read(values, sizeof(values));
    m_ButtonValue = button;
    // Same order as in WriteValues: 0 is the axis, 1 to 3 the position, 4 to 7 the rotation as x,
    // y, z, w.
    m_AxisValue = values[0];
    m_TrackerPosition = Vector3f(values[1], values[2], values[3]);
    m_TrackerRotation = Quaternionf(values[4], values[5], values[6], values[7]);
}
