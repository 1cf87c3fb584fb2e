// What scripts learn about the machine: fixed desktop answers, the graphics capabilities record
// (filled once when the device starts) and the Linux system information.
#include "Runtime/Settings/SystemInfoBindings.h"
#include "Platform/Linux/DeviceIdentifier.h"
#include "Platform/Linux/SystemInformation.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/GpuProgram.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Settings/PlatformIdentity.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// This is the whole answer of get_deviceType: nothing about the hardware is looked up, so scripts
// read 3 on whatever machine this runs.
const int32_t kDeviceTypeDesktop = 3;
// The shader feature bits scripts ask about.
const uint32_t kShaderFeature2DArrays = 0x400;
// These are single bits tested with & against Caps().shaderCaps. With shaderCaps 0xC00, for
// example, both 0x400 and 0x800 are set, so 2D arrays and instancing answer 1 while cubemap arrays
// (0x2000) answer 0.
const uint32_t kShaderFeatureInstancing = 0x800;
const uint32_t kShaderFeatureCubemapArrays = 0x2000;

// The yes/no answers here are one byte holding 1 or 0. This pair has no state, so several rows of
// the call table share the same function.
uint8_t AnswersTrue() { return 1; }
uint8_t AnswersFalse() { return 0; }
int32_t SystemInfo_get_deviceType() { return kDeviceTypeDesktop; }
int32_t SystemInfo_get_batteryStatus() { return GetBatteryStatus(); }
float SystemInfo_get_batteryLevel() { return GetBatteryLevel(); }
int32_t SystemInfo_get_operatingSystemFamily() { return GetOperatingSystemFamily(); }
ScriptingStringPtr SystemInfo_get_deviceModel() { return CreateScriptingString(GetDeviceModel()); }

// Returns a reference and not a copy, so a getter reads the record as it stands at the moment of
// the call.
const GraphicsCaps& Caps() { return GetGraphicsCaps(); }
int32_t SystemInfo_get_maxTextureSize() { return Caps().maxTextureSize; }
int32_t SystemInfo_get_maxCubemapSize() { return Caps().maxCubemapSize; }
int32_t SystemInfo_get_maxRenderTextureSize() { return Caps().maxRenderTextureSize; }
int32_t SystemInfo_get_npotSupport() { return Caps().npotSupport; }
int32_t SystemInfo_get_supportedRenderTargetCount() { return Caps().maxRenderTargets; }
// Passed on as a number and not reduced to 0 or 1, so the distinct values of the field reach the
// script.
int32_t SystemInfo_get_copyTextureSupport() { return int32_t(Caps().copyTextureSupport); }
uint8_t SystemInfo_get_usesReversedZBuffer() { return Caps().usesReversedZBuffer ? 1 : 0; }
// The sense is inverted: the record says whether the origin is at the bottom, the script asks
// whether it is at the top. A true field therefore gives 0.
uint8_t SystemInfo_get_graphicsUVStartsAtTop() { return Caps().usesBottomUpTextureOrigin ? 0 : 1; }
// The field is compared with zero, so any non-zero value counts as support and the script can't
// tell one from another.
uint8_t SystemInfo_get_supportsSparseTextures() { return Caps().sparseTextureSupport != 0 ? 1 : 0; }
uint8_t SystemInfo_get_supports3DTextures() { return Caps().has3DTextures ? 1 : 0; }
uint8_t SystemInfo_get_supports3DRenderTextures() { return Caps().has3DRenderTextures ? 1 : 0; }
uint8_t SystemInfo_get_supportsRenderToCubemap() { return Caps().hasRenderToCubemap ? 1 : 0; }
// Only a level above zero counts; zero and negative levels both answer 0.
uint8_t SystemInfo_get_supportsImageEffects() { return Caps().imageEffectsLevel > 0 ? 1 : 0; }
uint8_t SystemInfo_get_supportsInstancing() { return (Caps().shaderCaps & kShaderFeatureInstancing) != 0 ? 1 : 0; }
uint8_t SystemInfo_get_supports2DArrayTextures() { return (Caps().shaderCaps & kShaderFeature2DArrays) != 0 ? 1 : 0; }
uint8_t SystemInfo_get_supportsCubemapArrayTextures() { return (Caps().shaderCaps & kShaderFeatureCubemapArrays) != 0 ? 1 : 0; }
// The compute bit comes from GraphicsCaps itself, unlike the three bits defined at the top of this
// namespace.
uint8_t SystemInfo_get_supportsComputeShaders() { return (Caps().shaderCaps & GraphicsCaps::kShaderFeatureCompute) != 0 ? 1 : 0; }
int32_t SystemInfo_get_graphicsDeviceVendorID() { return int32_t(Caps().vendorId); }
int32_t SystemInfo_get_graphicsDeviceID() { return int32_t(Caps().deviceId); }
int32_t SystemInfo_get_graphicsMemorySize() { return int32_t(Caps().videoMemoryMB); }
ScriptingStringPtr SystemInfo_get_graphicsDeviceName() { return CreateScriptingStringFromEngineString(Caps().rendererString); }
ScriptingStringPtr SystemInfo_get_graphicsDeviceVendor() { return CreateScriptingStringFromEngineString(Caps().vendorString); }
ScriptingStringPtr SystemInfo_get_graphicsDeviceVersion() { return CreateScriptingStringFromEngineString(Caps().versionString); }

int32_t SystemInfo_get_graphicsDeviceType()
{
    // The renderer is asked of the device object and not of the capabilities record, so this
    // getter has to handle a null device, for which it answers 0.
    GfxDevice* device = GetThreadOrMainGfxDevice();
    return device != nullptr ? device->GetRenderer() : 0;
}

// Derived from the same shaderCaps mask that the feature getters test, so the level and the single
// features come from one source.
int32_t SystemInfo_get_graphicsShaderLevel() { return GetGraphicsShaderLevel(Caps().shaderCaps); }

// Threading mode 1: a threaded client feeding a render worker.
uint8_t SystemInfo_get_graphicsMultiThreaded() { return GetGfxThreadingMode() == 1 ? 1 : 0; }

uint8_t SystemInfo_SupportsTextureFormat(int32_t format)
{
    // The script may pass any integer and it indexes the support array directly, so the range is
    // checked before the lookup. Valid values run from 1 to kTextureFormatCount - 1; 0 is refused
    // here, although the render texture check below accepts it.
    if (format < 1 || format >= kTextureFormatCount)
        RaiseArgumentException("Failed SupportsTextureFormat; format is not a valid TextureFormat");
    return Caps().textureFormatSupport[format] ? 1 : 0;
}

uint8_t SystemInfo_SupportsRenderTextureFormat(int32_t format)
{
    // One unsigned comparison covers both ends of the range: -1 turns into 4294967295 and fails
    // just as a value that is too large does. Zero passes.
    if (uint32_t(format) >= uint32_t(kRenderTextureFormatCount))
        RaiseArgumentException("Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat");
    return Caps().renderTextureFormatSupport[format] ? 1 : 0;
}

uint8_t SystemInfo_get_supportsAudio() { return SupportsAudio() ? 1 : 0; }
int32_t SystemInfo_get_systemMemorySize() { return GetPhysicalMemoryMB(); }
int32_t SystemInfo_get_processorCount() { return GetProcessorCount(); }
int32_t SystemInfo_get_processorFrequency() { return GetProcessorFrequencyMHz(); }
ScriptingStringPtr SystemInfo_get_processorType() { return CreateScriptingStringFromEngineString(GetProcessorType()); }
ScriptingStringPtr SystemInfo_get_operatingSystem() { return CreateScriptingStringFromEngineString(GetOperatingSystem()); }
ScriptingStringPtr SystemInfo_get_deviceName() { return CreateScriptingString(GetHostName()); }
ScriptingStringPtr SystemInfo_get_deviceUniqueIdentifier() { return CreateScriptingString(GetDeviceUniqueIdentifier()); }

// Adjacent string literals are joined, so name must be a literal. The cast to const void* drops
// the function's type, so the compiler can't compare a row's signature with the script's
// declaration; whoever changes a return or argument type must keep the two in step.
#define CALL(name, function) { "TovanEngine.SystemInfo::" name, reinterpret_cast<const void*>(function) }
// Builds both halves from one word: GETTER(get_deviceType) gives the name
// "TovanEngine.SystemInfo::get_deviceType" and the function SystemInfo_get_deviceType. It also
// serves the two Supports... methods that take an argument, since just the name pattern matters.
#define GETTER(name) CALL(#name, SystemInfo_##name)
// The row of two null pointers ends the table. New rows belong above it, because
// GetSystemInfoBindingBlock hands out a bare pointer without a length.
const InternalCallEntry kSystemInfoCalls[] = {
    CALL("get_supportsRenderTextures", AnswersTrue),
    CALL("get_supportsStencil", AnswersTrue),
    CALL("get_supportsVibration", AnswersFalse),
    CALL("get_supportsLocationService", AnswersFalse),
    CALL("get_supportsGyroscope", AnswersFalse),
    CALL("get_supportsAccelerometer", AnswersFalse),
    GETTER(get_deviceType),
    GETTER(get_batteryStatus),
    GETTER(get_batteryLevel),
    GETTER(get_operatingSystemFamily),
    GETTER(get_deviceModel),
    GETTER(get_maxTextureSize),
    GETTER(get_maxCubemapSize),
    GETTER(get_maxRenderTextureSize),
    GETTER(get_npotSupport),
    GETTER(get_supportedRenderTargetCount),
    GETTER(get_copyTextureSupport),
    GETTER(get_usesReversedZBuffer),
    GETTER(get_graphicsUVStartsAtTop),
    GETTER(get_supportsSparseTextures),
    GETTER(get_supports3DTextures),
    GETTER(get_supports3DRenderTextures),
    GETTER(get_supportsRenderToCubemap),
    GETTER(get_supportsImageEffects),
    GETTER(get_supportsInstancing),
    GETTER(get_supports2DArrayTextures),
    GETTER(get_supportsCubemapArrayTextures),
    GETTER(get_supportsComputeShaders),
    GETTER(get_graphicsDeviceVendorID),
    GETTER(get_graphicsDeviceID),
    GETTER(get_graphicsMemorySize),
    GETTER(get_graphicsDeviceName),
    GETTER(get_graphicsDeviceVendor),
    GETTER(get_graphicsDeviceVersion),
    GETTER(get_graphicsDeviceType),
    GETTER(get_graphicsShaderLevel),
    GETTER(get_graphicsMultiThreaded),
    GETTER(SupportsTextureFormat),
    GETTER(SupportsRenderTextureFormat),
    GETTER(get_supportsAudio),
    GETTER(get_systemMemorySize),
    GETTER(get_processorCount),
    GETTER(get_processorFrequency),
    GETTER(get_processorType),
    GETTER(get_operatingSystem),
    GETTER(get_deviceName),
    GETTER(get_deviceUniqueIdentifier),
    { nullptr, nullptr },
};
#undef GETTER
#undef CALL
}

// Passes the whole table on in one call, so a function added above becomes part of the
// registration as soon as it has a row.
void RegisterSystemInfoBindings()
{
    RegisterInternalCallBlock(kSystemInfoCalls);
}

// Gives access to the same rows without registering them. The array has static storage, so the
// pointer stays valid, and a caller walking it has to stop at the null row.
const InternalCallEntry* GetSystemInfoBindingBlock() { return kSystemInfoCalls; }
