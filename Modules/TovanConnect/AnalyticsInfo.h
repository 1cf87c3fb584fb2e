#pragma once
// The values analytics events and session headers carry, each read from its source in the form
// the events store and with a fixed default when the source is missing (no build settings, no
// VR device, no graphics capabilities yet). Also the subsystem's clocks, its random ids and the
// player-prefs wrappers of the session tracker. Main thread, except the clocks and NewRandomId.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Vector3f.h"

struct GraphicsCaps;

namespace AnalyticsInfo
{
// Clocks and ids.
// A non-negative 64-bit id: the high word is the low word with its top bit cleared. Ids never
// repeat within a run and cannot be guessed from the time they were made.
uint64_t NewRandomId();
// Wall-clock milliseconds since the Unix epoch; 0 when the clock cannot be read.
int64_t NowMilliseconds();
// Milliseconds to add to local time to get UTC (negative east of UTC), daylight saving included.
int32_t LocalTimeOffset();
// The same at the given moment (seconds since the epoch).
int32_t LocalTimeOffsetAt(int64_t secondsSinceEpoch);
// Replaces the wall clock (seconds since the epoch) for tests and injected player runs; null
// restores the system clock.
typedef double (*WallClockFunction)(void* userData);
void SetWallClock(WallClockFunction clock, void* userData);

// Platform and application.
int32_t GetPlatformId();
bool IsPlatform11();
bool PlatformSupportsAdvertisingId();
bool PlatformAllowsStart();
const char* GetEngineVersion();
core::string GetOperatingSystem();
core::string GetProcessorType();
uint32_t GetProcessorCount();
uint32_t GetProcessorFrequency();
uint32_t GetSystemMemory();
core::string GetDeviceMake();
core::string GetDeviceModel();
// The host name; empty (after a logged error) when it cannot be read.
core::string GetDeviceName();
uint32_t GetScreenDpi();
core::string GetScreenResolutionText();
core::string GetSystemLanguageCode();
bool IsRootedOrJailbroken();
core::string GetAppVersion();
core::string GetAppIdentifier();
core::string GetInstallerName();
core::string GetInstallModeName();
core::string GetCloudProjectId();
core::string GetProductGuidText();

// Build settings; the defaults apply without them.
bool IsDebugBuild();
core::string GetBuildVersion();
core::string GetBuildGuidText();
const dynamic_array<core::string>* GetBuildTags();
// Empty without build settings.
dynamic_array<core::string> GetEnabledVRDevices();

// Graphics capabilities.
core::string GetGfxDeviceName();
core::string GetGfxVendor();
// The version text without the driver text when the driver text follows at least two
// characters; the character before the driver text goes with it.
core::string GetGfxVersion();
core::string GetGfxDriver();
// The pure form of GetGfxVersion.
core::string RemoveDriverText(const core::string& version, const core::string& driver);
// Numbers of the capabilities record; 0 before it exists.
int32_t GetGfxDeviceId();
int32_t GetGfxVendorId();
uint32_t GetGfxMemory();
uint32_t GetGfxShaderLevel();
// The main device's renderer number; 0 without a device.
uint32_t GetGfxApi();
int32_t GetMaxTextureSize();
int32_t GetMaxCubemapSize();
int32_t GetRenderTargetCount();
uint32_t GetCopyTextureSupport();
// Support masks: bit 0 always, then one bit per texture format, render texture format or
// capability the events name. Without the capabilities record only the fixed bits are set.
uint32_t GetGfxTextureFormatMask();
uint32_t GetGfxRenderTargetMask();
uint32_t GetGfxFlags();
// The pure forms of the three masks, over a given record; the flags also take the facts that
// live outside the record.
struct GfxFlagFacts
{
    bool threadedDevice = false;
    bool motionVectors = false;
    bool rawShadowDepthSampling = false;
};
uint32_t TextureFormatMaskOf(const ::GraphicsCaps& caps);
uint32_t RenderTargetMaskOf(const ::GraphicsCaps& caps);
uint32_t GfxFlagsOf(const ::GraphicsCaps& caps, const GfxFlagFacts& facts);
// Sensors of this machine: only audio can be present on a desktop player.
uint32_t GetSensorMask();
// Fixed bits 6, 7 and 31, the processor's instruction-set features and two graphics capabilities.
uint32_t GetPlatformFlags();

// VR device values; name, model and refresh rate only while the device is active.
core::string GetVRDeviceName();
core::string GetVRDeviceModel();
float GetVRRefreshRate();
float GetVRFieldOfView();
float GetVRAspectRatio();
float GetVRRenderScale();
Vector3f GetVRPlayAreaDimensions();
Vector3f GetVRTrackedAreaDimensions();
void GetVRPlayAreaGeometry(dynamic_array<Vector3f, 16>& points);
void GetVRTrackedAreaGeometry(dynamic_array<Vector3f, 16>& points);

// Player prefs.
void SetPrefString(const core::string& key, const core::string& value);
core::string GetPrefString(const core::string& key, const core::string& defaultValue);
void SetPrefUInt64(const core::string& key, uint64_t value);
uint64_t GetPrefUInt64(const core::string& key, uint64_t defaultValue);
} // namespace AnalyticsInfo
