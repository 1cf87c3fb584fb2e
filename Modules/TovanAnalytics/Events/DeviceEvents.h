#pragma once
// The events that describe the machine: deviceInfo, a snapshot of the system, application,
// hardware, graphics and VR set-up whose large part is collected only when its key values
// changed, and deviceStatus, one changed VR value. The comparison record decides when the large
// part is needed.
#include <cstdint>
#include "Modules/CloudWebServices/AnalyticsEvent.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Vector3f.h"

// XXH32, seed 0x8F37154B, of the key values in the form "%s%s%s%d%d%s%s".
uint32_t ComputeDeviceInfoHash(const core::string& os, const core::string& appVersion, const core::string& engineVersion,
    bool rooted, bool debugBuild, const core::string& vrName, const core::string& vrModel);

class DeviceInfoEvent final : public AnalyticsEvent
{
public:
    // The full form: the key values and their hash; the large part waits for CollectDetails.
    DeviceInfoEvent();
    // The advertising form: only the identifier and the tracking flag.
    DeviceInfoEvent(const core::string& advertisingId, bool trackingEnabled);

    void CollectDetails();
    void WriteFields(JSONWrite& writer) const override;

    core::string os{kMemString};
    core::string appVersion{kMemString};
    core::string engineVersion{kMemString};
    bool rooted = false;
    bool debugBuild = false;
    uint32_t hash = 0;
    // While the user limits tracking the host name is left out.
    bool limitUserTracking = false;
    core::string vrName{kMemString};
    core::string vrModel{kMemString};
    float vrRefreshRate = 0.0f;
    float vrFieldOfView = 0.0f;
    Vector3f vrPlayArea;
    Vector3f vrTrackedArea;
    dynamic_array<Vector3f, 16> vrPlayAreaGeometry{kMemDynamicArray};
    dynamic_array<Vector3f, 16> vrTrackedAreaGeometry{kMemDynamicArray};
    float vrRenderScale = 0.0f;
    float vrAspectRatio = 0.0f;
    dynamic_array<core::string> vrDevices{kMemString};
    dynamic_array<core::string> buildTags{kMemString};
    core::string make{kMemString};
    core::string model{kMemString};
    core::string deviceName{kMemString};
    core::string cpu{kMemString};
    uint32_t cpuCount = 0;
    uint32_t cpuFrequency = 0;
    uint32_t ram = 0;
    uint32_t vram = 0;
    core::string screen{kMemString};
    uint32_t dpi = 0;
    core::string language{kMemString};
    uint32_t sensors = 0;
    uint32_t flags = 0;
    core::string appName{kMemString};
    core::string installMode{kMemString};
    core::string installStore{kMemString};
    core::string buildVersion{kMemString};
    int32_t gfxDeviceId = 0;
    int32_t gfxVendorId = 0;
    core::string gfxName{kMemString};
    core::string gfxVendor{kMemString};
    core::string gfxVersion{kMemString};
    core::string gfxDriver{kMemString};
    uint32_t gfxShader = 0;
    uint32_t gfxApi = 0;
    uint32_t gfxTextureMask = 0;
    uint32_t gfxRenderTargetMask = 0;
    uint32_t gfxFlags = 0;
    int32_t maxTextureSize = 0;
    uint32_t copyTextureSupport = 0;
    int32_t maxCubemapSize = 0;
    int32_t renderTargetCount = 0;
    core::string advertisingId{kMemString};
    bool advertisingTracking = false;
};

// What the last check saw, for the whole run.
struct DeviceInfoComparison
{
    // The hash to store; collects the event's details when its key values changed since the
    // last check and its hash differs from the stored one.
    uint32_t Check(DeviceInfoEvent& event, uint32_t storedHash);
    void Reset();

    core::string os{kMemString};
    core::string appVersion{kMemString};
    core::string engineVersion{kMemString};
    bool rooted = false;
    bool debugBuild = false;
};

// One changed VR value; carries exactly the members added to it, then "ts".
class DeviceStatusEvent final : public AnalyticsEvent
{
public:
    DeviceStatusEvent() : AnalyticsEvent("deviceStatus", 0) {}

    void AddUserPresence(int32_t presence);
    void AddAspectRatio(float aspectRatio);
    void AddActiveControllers(const dynamic_array<core::string>& controllers);
    void WriteFields(JSONWrite& writer) const override;

private:
    bool m_HasPresence = false;
    int32_t m_Presence = 0;
    bool m_HasAspect = false;
    float m_Aspect = 0.0f;
    bool m_HasControllers = false;
    dynamic_array<core::string> m_Controllers{kMemString};
    // The order the members were added in: 'p', 'a', 'c'.
    char m_Order[4] = {};
    int m_Count = 0;
};
