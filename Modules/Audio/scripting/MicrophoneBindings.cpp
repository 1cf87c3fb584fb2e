// The script calls of Microphone: each names its device, which becomes the recording driver's
// index first; a name no device has records nothing and answers the empty result.
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/scripting/AudioBindingSupport.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
// Stands both for an unknown device and for a missing audio manager. The lookup's own failure
// value has to be equal to it, since the callers test for nothing else.
const int32_t kNoDevice = -1;

// A null name is looked up as an empty string. Any result other than kNoDevice also proves that
// the manager exists, which is why the callers may then use GetAudioManager() without a test.
int32_t DeviceIndex(ScriptingStringPtr deviceName)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return kNoDevice;
    return manager->GetRecordDeviceIndex(deviceName ? ScriptingStringToUtf8(deviceName) : core::string());
}

// Recording answers with an instance ID, which is turned into the script object here. Length and
// frequency are passed on unchanged.
ScriptingObjectPtr Microphone_CUSTOM_Start(ScriptingStringPtr deviceName, int32_t loop, int32_t lengthSec, int32_t frequency)
{
    const int32_t device = DeviceIndex(deviceName);
    if (device == kNoDevice)
        return nullptr;
    return InstanceIDToScriptingObject(GetAudioManager().StartRecord(device, AudioScriptBool(loop), lengthSec, frequency));
}

void Microphone_CUSTOM_End(ScriptingStringPtr deviceName)
{
    const int32_t device = DeviceIndex(deviceName);
    if (device != kNoDevice)
        GetAudioManager().EndRecord(device);
}

// Without an audio manager the script gets an array of length 0, not null, so it can loop over the
// result in either case.
ScriptingArrayPtr Microphone_Get_Devices()
{
    AudioManager* manager = GetAudioManagerPtr();
    const dynamic_array<core::string> names = manager ? manager->GetRecordDevices() : dynamic_array<core::string>();
    // Strings are references, so each element has the size of a pointer.
    ScriptingArrayPtr array = CreateScriptingArray(GetCommonScriptingClasses().Class(kCommonString), sizeof(void*), int32_t(names.size()));
    for (size_t i = 0; i < names.size(); ++i)
        SetScriptingArrayStringElement(array, int32_t(i), CreateScriptingStringFromEngineString(names[i]));
    return array;
}

bool Microphone_CUSTOM_IsRecording(ScriptingStringPtr deviceName)
{
    const int32_t device = DeviceIndex(deviceName);
    return device != kNoDevice && GetAudioManager().IsRecording(device);
}

// A position of 0 can also mean that the device was not found.
int32_t Microphone_CUSTOM_GetPosition(ScriptingStringPtr deviceName)
{
    const int32_t device = DeviceIndex(deviceName);
    return device == kNoDevice ? 0 : GetAudioManager().GetRecordPosition(device);
}

// For an unknown device neither output is written, so the caller has to set both beforehand.
void Microphone_CUSTOM_GetDeviceCaps(ScriptingStringPtr deviceName, int32_t* minFreq, int32_t* maxFreq)
{
    const int32_t device = DeviceIndex(deviceName);
    if (device != kNoDevice)
        GetAudioManager().GetRecordDriverCaps(device, minFreq, maxFreq);
}

#define MICROPHONE_CALL(name, function) {"TovanEngine.Microphone::" name, reinterpret_cast<const void*>(function)}
} // namespace

// Ends with a null pair, which must stay last.
const InternalCallEntry kMicrophoneCalls[] = {
    MICROPHONE_CALL("Start", Microphone_CUSTOM_Start),
    MICROPHONE_CALL("End", Microphone_CUSTOM_End),
    MICROPHONE_CALL("get_devices", Microphone_Get_Devices),
    MICROPHONE_CALL("IsRecording", Microphone_CUSTOM_IsRecording),
    MICROPHONE_CALL("GetPosition", Microphone_CUSTOM_GetPosition),
    MICROPHONE_CALL("GetDeviceCaps", Microphone_CUSTOM_GetDeviceCaps),
    {nullptr, nullptr},
};
