#pragma once
// One named cluster input: which device to ask on which server, which channel, button or sensor
// of it, of what kind, and the values it read last. The five stored fields are the settings; the
// values, the device key and its flag are run-time state.
// Threads: main thread only.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Transfer/SerializeMacros.h"

class CachedReader;
class CachedWriter;

// The kinds of m_Type. Any other value has no kind name: it is never refreshed and cannot be set
// by scripts, but still takes its place in the input-state block.
enum class ClusterInputType : int32_t
{
    Button = 0,
    Axis = 1,
    Tracker = 2,
    Custom = 3,
};

// "button", "axis", "tracker", "custom"; "" for a value outside the table.
const char* GetClusterInputKindName(int32_t type);

struct ClusterInput
{
    // Each device keeps 32 channels, buttons or sensors; an index outside reads neutral.
    static constexpr int32_t kSlotCount = 32;
    // Bytes of one input's value set in the frame state.
    static constexpr uint32_t kValueSetSize = 33;

    ClusterInput() = default;
    ClusterInput(const core::string& name, const core::string& deviceName, const core::string& serverUrl, int32_t index, int32_t type);

    core::string m_Name;
    core::string m_DeviceName;
    core::string m_ServerUrl;
    uint8_t m_ButtonValue = 0;
    float m_AxisValue = 0.0f;
    Vector3f m_TrackerPosition;
    Quaternionf m_TrackerRotation;  // identity
    int32_t m_Type = 0;
    int32_t m_Index = 0;
    core::string m_DeviceKey;
    bool m_DeviceKeyDirty = true;

    bool IsCustom() const { return m_Type == int32_t(ClusterInputType::Custom); }
    // Copies the current value out of the device registry's record; nothing without a registry.
    void RefreshFromDevice();
    // False without a registry or a device record under the current key.
    bool IsConnected() const;

    // Any non-zero state stores 1.
    void SetButtonValue(int32_t state) { m_ButtonValue = state != 0 ? 1 : 0; }

    // 33 bytes, no padding, floats little-endian.
    void WriteValues(CachedWriter& writer) const;
    // A reader that runs past its end supplies zeros.
    void ReadValues(CachedReader& reader);
    // The values a missing value set stands for: all zero.
    void ClearValues();

    DECLARE_SERIALIZE_NO_PPTR(ClusterInput)
};

template<class TransferFunction>
void ClusterInput::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Name);
    TRANSFER(m_DeviceName);
    TRANSFER(m_ServerUrl);
    TRANSFER(m_Index);
    TRANSFER(m_Type);
}
