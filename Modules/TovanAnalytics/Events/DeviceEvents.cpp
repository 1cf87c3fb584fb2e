/*
 * Gathers the device report in two stages and turns it, or a set of VR changes, into JSON members.
 * The default constructor of DeviceInfoEvent reads and hashes the key values;
 * DeviceInfoComparison::Check compares them with those of the previous check and calls
 * CollectDetails if the large part is needed. WriteFields only reads what is stored by then, so
 * Check has to run before it. DeviceStatusEvent is separate: its Add methods record values and
 * their order, which its WriteFields replays.
 */
#include "Modules/TovanAnalytics/Events/DeviceEvents.h"
#include <xxhash.h>
#include "Modules/TovanAnalytics/Events/EventMemberWriters.h"
#include "Modules/TovanConnect/AnalyticsInfo.h"
#include "Runtime/Core/Text/Format.h"

namespace
{
// Part of the stored hash's definition: with another seed, hashes kept from earlier checks would
// no longer match.
constexpr uint32_t kDeviceInfoHashSeed = 0x8F37154Bu;

bool IsZero(const Vector3f& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }
} // namespace

// Joins the values without separators and the flags as 1 or 0: os "A", versions "1.0" and "2.1",
// not rooted, a debug build and no VR names give "A1.02.101". Order and form must stay as they are
// for a new hash to be comparable with a stored one.
uint32_t ComputeDeviceInfoHash(const core::string& os, const core::string& appVersion, const core::string& engineVersion,
    bool rooted, bool debugBuild, const core::string& vrName, const core::string& vrModel)
{
    const core::string text = FormatString("%s%s%s%d%d%s%s", os.c_str(), appVersion.c_str(), engineVersion.c_str(), rooted ? 1 : 0,
        debugBuild ? 1 : 0, vrName.c_str(), vrModel.c_str());
    return XXH32(text.c_str(), text.size(), kDeviceInfoHashSeed);
}

// Leaves advertisingId empty, which makes WriteFields choose the full form. The VR rates, areas
// and geometry are read here too but stay out of the hash, so a change in them alone does not
// alter it.
DeviceInfoEvent::DeviceInfoEvent() : AnalyticsEvent("deviceInfo", 2)
{
    os = AnalyticsInfo::GetOperatingSystem();
    appVersion = AnalyticsInfo::GetAppVersion();
    engineVersion = AnalyticsInfo::GetEngineVersion();
    rooted = AnalyticsInfo::IsRootedOrJailbroken();
    debugBuild = AnalyticsInfo::IsDebugBuild();
    vrName = AnalyticsInfo::GetVRDeviceName();
    vrModel = AnalyticsInfo::GetVRDeviceModel();
    vrRefreshRate = AnalyticsInfo::GetVRRefreshRate();
    vrFieldOfView = AnalyticsInfo::GetVRFieldOfView();
    vrPlayArea = AnalyticsInfo::GetVRPlayAreaDimensions();
    vrTrackedArea = AnalyticsInfo::GetVRTrackedAreaDimensions();
    vrRenderScale = AnalyticsInfo::GetVRRenderScale();
    vrAspectRatio = AnalyticsInfo::GetVRAspectRatio();
    AnalyticsInfo::GetVRPlayAreaGeometry(vrPlayAreaGeometry);
    AnalyticsInfo::GetVRTrackedAreaGeometry(vrTrackedAreaGeometry);
    // Needs the seven values it is given to be assigned first; changing one of them later leaves
    // the hash as it was.
    hash = ComputeDeviceInfoHash(os, appVersion, engineVersion, rooted, debugBuild, vrName, vrModel);
}

// The identifier must not be empty: WriteFields tells the two forms apart by it and would
// otherwise write the full form with default values.
DeviceInfoEvent::DeviceInfoEvent(const core::string& advertisingId, bool trackingEnabled)
    : AnalyticsEvent("deviceInfo", 2), advertisingId(advertisingId), advertisingTracking(trackingEnabled)
{
}

void DeviceInfoEvent::CollectDetails()
{
    make = AnalyticsInfo::GetDeviceMake();
    model = AnalyticsInfo::GetDeviceModel();
    deviceName = AnalyticsInfo::GetDeviceName();
    cpu = AnalyticsInfo::GetProcessorType();
    cpuCount = AnalyticsInfo::GetProcessorCount();
    cpuFrequency = AnalyticsInfo::GetProcessorFrequency();
    ram = AnalyticsInfo::GetSystemMemory();
    vram = AnalyticsInfo::GetGfxMemory();
    screen = AnalyticsInfo::GetScreenResolutionText();
    dpi = AnalyticsInfo::GetScreenDpi();
    language = AnalyticsInfo::GetSystemLanguageCode();
    sensors = AnalyticsInfo::GetSensorMask();
    flags = AnalyticsInfo::GetPlatformFlags();
    appName = AnalyticsInfo::GetAppIdentifier();
    installMode = AnalyticsInfo::GetInstallModeName();
    installStore = AnalyticsInfo::GetInstallerName();
    buildVersion = AnalyticsInfo::GetBuildVersion();
    vrDevices = AnalyticsInfo::GetEnabledVRDevices();
    // A null list leaves buildTags as it is, and WriteFields omits an empty buildTags.
    if (const dynamic_array<core::string>* tags = AnalyticsInfo::GetBuildTags())
        buildTags = *tags;
    gfxDeviceId = AnalyticsInfo::GetGfxDeviceId();
    gfxVendorId = AnalyticsInfo::GetGfxVendorId();
    gfxName = AnalyticsInfo::GetGfxDeviceName();
    gfxVendor = AnalyticsInfo::GetGfxVendor();
    gfxVersion = AnalyticsInfo::GetGfxVersion();
    gfxDriver = AnalyticsInfo::GetGfxDriver();
    gfxShader = AnalyticsInfo::GetGfxShaderLevel();
    gfxApi = AnalyticsInfo::GetGfxApi();
    gfxTextureMask = AnalyticsInfo::GetGfxTextureFormatMask();
    gfxRenderTargetMask = AnalyticsInfo::GetGfxRenderTargetMask();
    gfxFlags = AnalyticsInfo::GetGfxFlags();
    maxTextureSize = AnalyticsInfo::GetMaxTextureSize();
    copyTextureSupport = AnalyticsInfo::GetCopyTextureSupport();
    maxCubemapSize = AnalyticsInfo::GetMaxCubemapSize();
    renderTargetCount = AnalyticsInfo::GetRenderTargetCount();
}

void DeviceInfoEvent::WriteFields(JSONWrite& writer) const
{
    AnalyticsEvent::WriteFields(writer);
    // A non-empty identifier selects the short form, and the return keeps all the device members
    // out of it.
    if (!advertisingId.empty())
    {
        WriteStringMember(writer, advertisingId, "adsid");
        WriteBoolMember(writer, advertisingTracking, "ads_tracking");
        return;
    }
    WriteStringMember(writer, os, "os_ver");
    WriteStringMember(writer, appVersion, "app_ver");
    WriteBoolMember(writer, rooted, "rooted_jailbroken");
    WriteBoolMember(writer, debugBuild, "debug_build");
    if (!vrName.empty())
        WriteStringMember(writer, vrName, "vr_device_name");
    if (!vrModel.empty())
        WriteStringMember(writer, vrModel, "vr_device_model");
    if (!vrDevices.empty())
        WriteStringArrayMember(writer, vrDevices, "vr_devices");
    if (vrRefreshRate != 0.0f)
        WriteFloatMember(writer, vrRefreshRate, "vr_refresh_rate");
    if (!buildTags.empty())
        WriteStringArrayMember(writer, buildTags, "build_tags");
    if (!IsZero(vrPlayArea))
        WriteVector3Member(writer, vrPlayArea, "vr_play_area_dimension");
    if (!IsZero(vrTrackedArea))
        WriteVector3Member(writer, vrTrackedArea, "vr_tracked_area_dimension");
    if (!vrPlayAreaGeometry.empty())
        WriteVector3ArrayMember(writer, vrPlayAreaGeometry, "vr_play_area_geometry");
    if (!vrTrackedAreaGeometry.empty())
        WriteVector3ArrayMember(writer, vrTrackedAreaGeometry, "vr_tracked_area_geometry");
    if (vrRenderScale != 0.0f)
        WriteFloatMember(writer, vrRenderScale, "vr_render_scale");
    // Zero passes this test, unlike the != 0 tests around it; only a negative ratio or NaN is left
    // out.
    if (vrAspectRatio >= 0.0f)
        WriteFloatMember(writer, vrAspectRatio, "vr_aspectratio");
    if (vrFieldOfView != 0.0f)
        WriteFloatMember(writer, vrFieldOfView, "vr_field_of_view");
    WriteUInt32Member(writer, hash, "device_info_hash");
    // Without CollectDetails these members still go out, as empty strings and zeros, since only
    // the device name has a condition.
    WriteStringMember(writer, make, "make");
    WriteStringMember(writer, model, "model");
    if (!limitUserTracking)
        WriteStringMember(writer, deviceName, "device_name");
    WriteStringMember(writer, cpu, "cpu");
    WriteUInt32Member(writer, cpuCount, "cpu_count");
    WriteUInt32Member(writer, cpuFrequency, "cpu_freq");
    WriteUInt32Member(writer, ram, "ram");
    WriteUInt32Member(writer, vram, "vram");
    WriteStringMember(writer, screen, "screen");
    WriteUInt32Member(writer, dpi, "dpi");
    WriteStringMember(writer, language, "lang");
    WriteUInt32Member(writer, sensors, "sensors");
    WriteUInt32Member(writer, flags, "flags");
    WriteStringMember(writer, appName, "app_name");
    WriteStringMember(writer, installMode, "app_install_mode");
    WriteStringMember(writer, installStore, "app_install_store");
    WriteStringMember(writer, buildVersion, "app_build_ver");
    WriteInt32Member(writer, gfxDeviceId, "gfx_device_id");
    WriteInt32Member(writer, gfxVendorId, "gfx_device_vendor_id");
    WriteStringMember(writer, gfxName, "gfx_name");
    WriteStringMember(writer, gfxVendor, "gfx_vendor");
    WriteStringMember(writer, gfxVersion, "gfx_ver");
    WriteStringMember(writer, gfxDriver, "gfx_driver");
    WriteUInt32Member(writer, gfxShader, "gfx_shader");
    WriteUInt32Member(writer, gfxApi, "gfx_api");
    WriteUInt32Member(writer, gfxTextureMask, "gfx_tex");
    WriteUInt32Member(writer, gfxRenderTargetMask, "gfx_rt");
    WriteUInt32Member(writer, gfxFlags, "gfx_flags");
    WriteInt32Member(writer, maxTextureSize, "max_texture_size");
    WriteUInt32Member(writer, copyTextureSupport, "copy_texture_support");
    WriteInt32Member(writer, maxCubemapSize, "max_cubemap_size");
    WriteInt32Member(writer, renderTargetCount, "render_target_count");
}

uint32_t DeviceInfoComparison::Check(DeviceInfoEvent& event, uint32_t storedHash)
{
    const bool same = event.os == os && event.appVersion == appVersion && event.engineVersion == engineVersion &&
        event.rooted == rooted && event.debugBuild == debugBuild;
    // Stored before either return, so that the next check compares with this event whatever the
    // outcome here.
    os = event.os;
    appVersion = event.appVersion;
    engineVersion = event.engineVersion;
    rooted = event.rooted;
    debugBuild = event.debugBuild;
    // Unchanged values return storedHash even if it differs from event.hash. With changed values,
    // a stored 5 and an event hash of 5 return 5 with nothing collected, while an event hash of 9
    // collects the details and returns 9.
    if (same || storedHash == event.hash)
        return storedHash;
    event.CollectDetails();
    return event.hash;
}

// Restores the initial state, so the next event with a non-empty os or version counts as changed
// and the stored hash alone decides.
void DeviceInfoComparison::Reset()
{
    os.clear();
    appVersion.clear();
    engineVersion.clear();
    rooted = false;
    debugBuild = false;
}

// A repeated call replaces the value but keeps its first place: presence 1, aspect 1.5, presence 0
// gives the order 'p', 'a' with presence 0.
void DeviceStatusEvent::AddUserPresence(int32_t presence)
{
    m_Presence = presence;
    if (!m_HasPresence && m_Count < 3)
        m_Order[m_Count++] = 'p';
    m_HasPresence = true;
}

void DeviceStatusEvent::AddAspectRatio(float aspectRatio)
{
    m_Aspect = aspectRatio;
    // Each kind enters the order once, so the three kinds fill at most three of the four slots.
    if (!m_HasAspect && m_Count < 3)
        m_Order[m_Count++] = 'a';
    m_HasAspect = true;
}

void DeviceStatusEvent::AddActiveControllers(const dynamic_array<core::string>& controllers)
{
    m_Controllers = controllers;
    if (!m_HasControllers && m_Count < 3)
        m_Order[m_Count++] = 'c';
    m_HasControllers = true;
}

void DeviceStatusEvent::WriteFields(JSONWrite& writer) const
{
    // Walks the order, not the values, so a member that was never added is absent and an added 0
    // is written.
    for (int i = 0; i < m_Count; ++i)
    {
        if (m_Order[i] == 'p')
            WriteInt32Member(writer, m_Presence, "vr_user_presence");
        else if (m_Order[i] == 'a')
            WriteFloatMember(writer, m_Aspect, "vr_aspect_ratio");
        else
            WriteStringArrayMember(writer, m_Controllers, "vr_active_controllers");
    }
    // The base members come last here, while DeviceInfoEvent writes them first.
    AnalyticsEvent::WriteFields(writer);
}
