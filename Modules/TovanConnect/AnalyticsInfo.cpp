#include "Modules/TovanConnect/AnalyticsInfo.h"
#include <cpuid.h>
#include <sys/random.h>
#include <sys/time.h>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>
#include "Platform/Linux/ApplicationInfo.h"
#include "Platform/Linux/PlayerPrefs.h"
#include "Platform/Linux/SystemInformation.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/VRDeviceInterface.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Core/Version/BuildInfo.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/PlatformIdentity.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/ScreenManager.h"
#include "Runtime/Camera/MotionVectorSupport.h"
#include "Runtime/Camera/ShadowMapSetup.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/GpuProgram.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace AnalyticsInfo
{
namespace
{
std::atomic<WallClockFunction> s_WallClock{nullptr};
std::atomic<void*> s_WallClockData{nullptr};

// The id generator's state, seeded once from the system's entropy so that ids made in the same
// microsecond differ and the next id cannot be told from the time.
std::atomic<uint32_t> s_IdState{0};

uint32_t SeedFromEntropy()
{
    uint32_t seed = 0;
    if (getrandom(&seed, sizeof(seed), 0) != ssize_t(sizeof(seed)))
    {
        timeval now{};
        gettimeofday(&now, nullptr);
        seed = uint32_t(now.tv_sec * 1000000000ll + now.tv_usec * 1000ll) ^ uint32_t(getpid());
    }
    return seed != 0 ? seed : 0x6D2B79F5u;
}

uint32_t NextXorshift(uint32_t s)
{
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

core::string FromText(const char* text)
{
    return core::string(text != nullptr ? text : "", kMemString);
}
} // namespace

uint64_t NewRandomId()
{
    uint32_t current = s_IdState.load(std::memory_order_relaxed);
    uint32_t next = 0;
    do
    {
        next = NextXorshift(current != 0 ? current : SeedFromEntropy());
    } while (!s_IdState.compare_exchange_weak(current, next, std::memory_order_relaxed));
    const uint32_t s = next;
    const uint32_t x = s ^ (s << 11);
    const uint32_t y = s * 1790253981u + 1900727103u;
    const uint32_t r = x ^ (x >> 8) ^ y ^ (y >> 19);
    return (uint64_t(r & 0x7FFFFFFFu) << 32) | r;
}

void SetWallClock(WallClockFunction clock, void* userData)
{
    s_WallClockData.store(userData);
    s_WallClock.store(clock);
}

int64_t NowMilliseconds()
{
    if (WallClockFunction clock = s_WallClock.load())
        return int64_t(clock(s_WallClockData.load()) * 1000.0);
    timeval now{};
    if (gettimeofday(&now, nullptr) != 0)
        return 0;
    return int64_t(now.tv_sec) * 1000 + now.tv_usec / 1000;
}

int32_t LocalTimeOffset() { return LocalTimeOffsetAt(int64_t(time(nullptr))); }

int32_t LocalTimeOffsetAt(int64_t secondsSinceEpoch)
{
    // The zone's own offset from UTC at that moment, so that daylight saving time is counted.
    const time_t now = time_t(secondsSinceEpoch);
    tm local{};
    if (localtime_r(&now, &local) == nullptr)
        return 0;
    return int32_t(-int64_t(local.tm_gmtoff) * 1000);
}

int32_t GetPlatformId() { return GetRuntimePlatform(); }
bool IsPlatform11() { return GetRuntimePlatform() == 11; }
bool PlatformSupportsAdvertisingId() { return false; }
bool PlatformAllowsStart() { return true; }
const char* GetEngineVersion() { return kEngineVersionText; }
core::string GetOperatingSystem() { return ::GetOperatingSystem(); }
core::string GetProcessorType() { return ::GetProcessorType(); }
uint32_t GetProcessorCount() { return uint32_t(::GetProcessorCount()); }
uint32_t GetProcessorFrequency() { return uint32_t(GetProcessorFrequencyMHz()); }
uint32_t GetSystemMemory() { return uint32_t(GetPhysicalMemoryMB()); }
core::string GetDeviceMake() { return core::string("LinuxPlayer", kMemString); }
core::string GetDeviceModel() { return core::string("PC", kMemString); }

core::string GetDeviceName()
{
    char name[256] = {};
    if (gethostname(name, sizeof(name) - 1) != 0)
    {
        LogMessage(FormatString("Error getting hostname: %s", strerror(errno)).c_str(), 0, "", 0, kLogError);
        return core::string(kMemString);
    }
    return core::string(name, kMemString);
}

uint32_t GetScreenDpi()
{
    const ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? uint32_t(screen->GetDPI()) : 0u;
}

core::string GetScreenResolutionText() { return FormatString("%u x %u", 0u, 0u); }
core::string GetSystemLanguageCode() { return GetLanguageCode(GetSystemLanguage()); }
bool IsRootedOrJailbroken() { return GetApplicationInfo().GetSandboxType() == 3; }
core::string GetAppVersion() { return GetApplicationInfo().GetVersion(); }
core::string GetAppIdentifier() { return GetApplicationInfo().GetIdentifier(); }
core::string GetInstallerName() { return GetApplicationInfo().GetInstallerName(); }

core::string GetInstallModeName()
{
    static const char* const kNames[] = {"", "store", "dev_release", "adhoc", "enterprise", "editor"};
    const int32_t mode = GetApplicationInfo().GetInstallMode();
    return FromText(mode >= 1 && mode <= 5 ? kNames[mode] : "");
}

core::string GetCloudProjectId()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? settings->cloudProjectId : core::string(kMemString);
}

core::string GetProductGuidText()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? GUIDToString(settings->productGUID) : core::string(kMemString);
}

bool IsDebugBuild()
{
    const BuildSettings* build = GetBuildSettingsPtr();
    return build != nullptr && build->isDebugBuild;
}

core::string GetBuildVersion()
{
    const BuildSettings* build = GetBuildSettingsPtr();
    return build != nullptr ? build->m_Version : core::string(kMemString);
}

core::string GetBuildGuidText()
{
    const BuildSettings* build = GetBuildSettingsPtr();
    return build != nullptr ? GUIDToString(build->buildGUID) : core::string(kMemString);
}

const dynamic_array<core::string>* GetBuildTags()
{
    const BuildSettings* build = GetBuildSettingsPtr();
    return build != nullptr ? &build->buildTags : nullptr;
}

dynamic_array<core::string> GetEnabledVRDevices()
{
    const BuildSettings* build = GetBuildSettingsPtr();
    return build != nullptr ? build->enabledVRDevices : dynamic_array<core::string>(kMemString);
}

// Empty before the graphics capabilities exist.
core::string GetGfxDeviceName()
{
    const GraphicsCaps* caps = GetGraphicsCapsIfCreated();
    return caps != nullptr ? caps->rendererString : core::string(kMemString);
}

core::string GetGfxVendor()
{
    const GraphicsCaps* caps = GetGraphicsCapsIfCreated();
    return caps != nullptr ? caps->vendorString : core::string(kMemString);
}

core::string GetGfxDriver()
{
    const GraphicsCaps* caps = GetGraphicsCapsIfCreated();
    return caps != nullptr ? caps->driverVersionString : core::string(kMemString);
}

core::string GetGfxVersion()
{
    const GraphicsCaps* caps = GetGraphicsCapsIfCreated();
    return caps != nullptr ? RemoveDriverText(caps->versionString, caps->driverVersionString) : core::string(kMemString);
}

namespace
{
// Shader feature bits of the capabilities record.
const uint32_t kShaderFeature2DArrays = 0x400;
const uint32_t kShaderFeatureInstancing = 0x800;
const uint32_t kShaderFeatureCubemapArrays = 0x2000;

uint32_t Bit(bool set, int bit) { return set ? 1u << bit : 0u; }

// Not every compiler's feature detection names F16C: leaf 1's ECX bit 29.
bool HasF16C()
{
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & (1u << 29)) != 0;
}
} // namespace

int32_t GetGfxDeviceId()
{
    const GraphicsCaps* caps = GetGraphicsCapsIfCreated();
    return caps != nullptr ? int32_t(caps->deviceId) : 0;
}

int32_t GetGfxVendorId()
{
    const GraphicsCaps* caps = GetGraphicsCapsIfCreated();
    return caps != nullptr ? int32_t(caps->vendorId) : 0;
}

uint32_t GetGfxMemory()
{
    const GraphicsCaps* caps = GetGraphicsCapsIfCreated();
    return caps != nullptr && caps->videoMemoryMB > 0.0f ? uint32_t(caps->videoMemoryMB) : 0u;
}

uint32_t GetGfxShaderLevel()
{
    const GraphicsCaps* caps = GetGraphicsCapsIfCreated();
    return caps != nullptr ? uint32_t(GetGraphicsShaderLevel(caps->shaderCaps)) : 0u;
}

uint32_t GetGfxApi()
{
    return IsGfxDevice() ? uint32_t(GetGfxDevice().GetRenderer()) : 0u;
}

int32_t GetMaxTextureSize()
{
    const GraphicsCaps* caps = GetGraphicsCapsIfCreated();
    return caps != nullptr ? caps->maxTextureSize : 0;
}

int32_t GetMaxCubemapSize()
{
    const GraphicsCaps* caps = GetGraphicsCapsIfCreated();
    return caps != nullptr ? caps->maxCubemapSize : 0;
}

int32_t GetRenderTargetCount()
{
    const GraphicsCaps* caps = GetGraphicsCapsIfCreated();
    return caps != nullptr ? caps->maxRenderTargets : 0;
}

uint32_t GetCopyTextureSupport()
{
    const GraphicsCaps* caps = GetGraphicsCapsIfCreated();
    return caps != nullptr ? caps->copyTextureSupport : 0u;
}

uint32_t TextureFormatMaskOf(const GraphicsCaps& caps)
{
    // The texture formats the events name, by their engine numbers, from bit 1 on.
    static const int kFormats[] = {12, 33, 34, 36, 47, 57, 20, 17, 18};
    uint32_t mask = 1u;
    for (int i = 0; i < int(sizeof(kFormats) / sizeof(kFormats[0])); ++i)
        mask |= Bit(kFormats[i] < kTextureFormatCount && caps.textureFormatSupport[kFormats[i]], i + 1);
    return mask;
}

uint32_t RenderTargetMaskOf(const GraphicsCaps& caps)
{
    static const int kFormats[] = {1, 3, 2, 11, 8, 14, 13};
    uint32_t mask = 1u;
    for (int i = 0; i < int(sizeof(kFormats) / sizeof(kFormats[0])); ++i)
        mask |= Bit(kFormats[i] < kRenderTextureFormatCount && caps.renderTextureFormatSupport[kFormats[i]], i + 1);
    return mask | Bit(caps.has3DRenderTextures, 8);
}

uint32_t GfxFlagsOf(const GraphicsCaps& caps, const GfxFlagFacts& facts)
{
    uint32_t flags = 1u | (1u << 14);
    flags |= Bit(caps.npotSupport == 2, 1);
    flags |= Bit((caps.shaderCaps & GraphicsCaps::kShaderFeatureCompute) != 0, 2);
    flags |= Bit((caps.shaderCaps & kShaderFeatureInstancing) != 0, 3);
    flags |= Bit(caps.hasRenderToCubemap, 4);
    flags |= Bit(caps.sparseTextureSupport != 0, 6);
    // The record's capabilities the events carry without naming them, one a bit.
    flags |= Bit(caps.hasUnnamedFeature0, 5);
    flags |= Bit(caps.hasUnnamedFeature1, 7);
    flags |= Bit(caps.hasUnnamedFeature2, 8);
    flags |= Bit(caps.hasUnnamedFeature3, 9);
    flags |= Bit(caps.hasUnnamedFeature4, 10);
    flags |= Bit(caps.hasMipMappedRenderTextures, 11);
    flags |= Bit(caps.supportsLinearRendering, 12);
    flags |= Bit(caps.has3DTextures, 13);
    flags |= Bit(facts.threadedDevice, 15);
    flags |= Bit((caps.shaderCaps & kShaderFeature2DArrays) != 0, 16);
    flags |= Bit((caps.shaderCaps & kShaderFeatureCubemapArrays) != 0, 17);
    flags |= Bit(caps.imageEffectsLevel > 0, 18);
    flags |= Bit(facts.motionVectors, 19);
    flags |= Bit(caps.usesReversedZBuffer, 20);
    flags |= Bit(caps.usesBottomUpTextureOrigin, 21);
    flags |= Bit(facts.rawShadowDepthSampling, 22);
    return flags;
}

uint32_t GetGfxTextureFormatMask()
{
    const GraphicsCaps* caps = GetGraphicsCapsIfCreated();
    return caps != nullptr ? TextureFormatMaskOf(*caps) : 1u;
}

uint32_t GetGfxRenderTargetMask()
{
    const GraphicsCaps* caps = GetGraphicsCapsIfCreated();
    return caps != nullptr ? RenderTargetMaskOf(*caps) : 1u;
}

uint32_t GetGfxFlags()
{
    const GraphicsCaps* caps = GetGraphicsCapsIfCreated();
    if (caps == nullptr)
        return 1u | (1u << 14);
    GfxFlagFacts facts;
    facts.threadedDevice = GetGfxThreadingMode() == 1;
    facts.motionVectors = SupportsMotionVectors();
    facts.rawShadowDepthSampling = SystemSupportsRawShadowDepthSampling();
    return GfxFlagsOf(*caps, facts);
}

uint32_t GetSensorMask()
{
    return Bit(SupportsAudio(), 7);
}

uint32_t GetPlatformFlags()
{
    // The compiler's processor detection runs cpuid once and checks the system's support of the
    // extended register state for the AVX families.
    __builtin_cpu_init();
    uint32_t flags = (1u << 6) | (1u << 7) | (1u << 31);
    flags |= Bit(__builtin_cpu_supports("sse4.1"), 8);
    flags |= Bit(__builtin_cpu_supports("sse4.2"), 9);
    flags |= Bit(__builtin_cpu_supports("avx"), 10);
    flags |= Bit(__builtin_cpu_supports("sse3"), 12);
    flags |= Bit(__builtin_cpu_supports("ssse3"), 13);
    flags |= Bit(__builtin_cpu_supports("avx2"), 14);
    flags |= Bit(__builtin_cpu_supports("avx512f"), 15);
    flags |= Bit(HasF16C(), 16);
    flags |= Bit(__builtin_cpu_supports("fma"), 17);
    if (const GraphicsCaps* caps = GetGraphicsCapsIfCreated())
    {
        flags |= Bit(caps->hasMirrorOnceWrap, 24);
        flags |= Bit(caps->hasHalfFloatFiltering, 25);
    }
    return flags;
}

core::string RemoveDriverText(const core::string& version, const core::string& driver)
{
    core::string result(version);
    if (driver.empty())
        return result;
    const size_t at = result.find(driver);
    if (at == core::string::npos || at < 2)
        return result;
    result.erase(at - 1, driver.size() + 1);
    return result;
}

core::string GetVRDeviceName()
{
    const VRDeviceInterface* vr = GetVRDeviceInterface();
    return vr != nullptr && vr->IsActive() ? vr->GetDeviceName() : core::string(kMemString);
}

core::string GetVRDeviceModel()
{
    const VRDeviceInterface* vr = GetVRDeviceInterface();
    return vr != nullptr && vr->IsActive() ? vr->GetModel() : core::string(kMemString);
}

float GetVRRefreshRate()
{
    const VRDeviceInterface* vr = GetVRDeviceInterface();
    return vr != nullptr && vr->IsActive() ? vr->GetRefreshRate() : 0.0f;
}

float GetVRFieldOfView()
{
    const VRDeviceInterface* vr = GetVRDeviceInterface();
    return vr != nullptr ? vr->GetFieldOfView() : 0.0f;
}

float GetVRAspectRatio()
{
    const VRDeviceInterface* vr = GetVRDeviceInterface();
    return vr != nullptr ? vr->GetProviderAspectRatio() : -1.0f;
}

float GetVRRenderScale()
{
    const VRDeviceInterface* vr = GetVRDeviceInterface();
    return vr != nullptr ? vr->GetRenderScale() : 0.0f;
}

Vector3f GetVRPlayAreaDimensions()
{
    Vector3f dimensions(0.0f, 0.0f, 0.0f);
    if (VRDeviceInterface* vr = GetVRDeviceInterface())
        vr->GetPlaySpaceDimensions(dimensions);
    return dimensions;
}

Vector3f GetVRTrackedAreaDimensions()
{
    Vector3f dimensions(0.0f, 0.0f, 0.0f);
    if (VRDeviceInterface* vr = GetVRDeviceInterface())
        vr->GetTrackedSpaceDimensions(dimensions);
    return dimensions;
}

void GetVRPlayAreaGeometry(dynamic_array<Vector3f, 16>& points)
{
    if (VRDeviceInterface* vr = GetVRDeviceInterface())
        vr->GetPlaySpaceGeometry(&points);
}

void GetVRTrackedAreaGeometry(dynamic_array<Vector3f, 16>& points)
{
    if (VRDeviceInterface* vr = GetVRDeviceInterface())
        vr->GetTrackedSpaceGeometry(&points);
}

void SetPrefString(const core::string& key, const core::string& value) { PlayerPrefs::SetString(key, value); }

core::string GetPrefString(const core::string& key, const core::string& defaultValue)
{
    return PlayerPrefs::GetString(key, defaultValue);
}

void SetPrefUInt64(const core::string& key, uint64_t value) { PlayerPrefs::SetString(key, UInt64ToString(value)); }

uint64_t GetPrefUInt64(const core::string& key, uint64_t defaultValue)
{
    const core::string text = PlayerPrefs::GetString(key, UInt64ToString(defaultValue));
    return strtoull(text.c_str(), nullptr, 10);
}
} // namespace AnalyticsInfo
