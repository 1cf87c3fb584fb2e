/*
 * Answers the script-side audio settings calls by forwarding them to the AudioManager, which is
 * looked up again on each call that needs it. The deprecated setters go through
 * SetConfigurationField, which changes one field of the current configuration and applies the
 * whole record, while Reset applies a full record handed in by the script. Scripts reach these
 * functions through the table at the end, which pairs a name with an untyped function pointer.
 * Without a manager a fixed fallback takes the place of its answer.
 */
#include "Modules/Audio/AudioSettingsBindings.h"

#include "Modules/Audio/AudioKitCallbacks.h"
#include "Modules/Audio/AudioManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// The ambisonic-decoder kind of effect definitions.
const uint64_t kAmbisonicDecoderKind = 4;

// A game whose data holds no audio manager has no audio: the calls answer as disabled audio does.

// The configuration record scripts pass by reference: five int32 fields in this order.
struct ScriptAudioConfiguration
{
    int32_t speakerMode;
    int32_t dspBufferSize;
    int32_t sampleRate;
    int32_t realVoiceCount;
    int32_t virtualVoiceCount;
};
// This compares sizes alone. Two swapped int32 fields would still pass, and the copies below fill
// the records by position, so the field order has to be kept by hand.
static_assert(sizeof(ScriptAudioConfiguration) == sizeof(AudioManager::Configuration), "scripts pass the record as is");

// The old per-field setters now restart the sound system with one field of the configuration
// changed.
void SetConfigurationField(int32_t AudioManager::Configuration::*field, int32_t value, const char* deprecation, const char* failure)
{
    // The deprecation warning comes out on every call, before the outcome is known; a failed
    // change adds the second warning.
    WarningString(deprecation);
    AudioManager* manager = GetAudioManagerPtr();
    // Starting from the current configuration carries the other fields over unchanged. With no
    // manager a default record merely gives the assignment a target, and the failure warning
    // follows.
    AudioManager::Configuration configuration = manager ? manager->GetConfiguration() : AudioManager::Configuration();
    configuration.*field = value;
    if (!manager || !manager->SetConfiguration(configuration))
        WarningString(failure);
}

int32_t AudioSettings_Get_Custom_PropDriverCapabilities()
{
    // This is the mode the driver reports, whereas the speakerMode getter below answers the
    // manager's default mode.
    AudioManager* manager = GetAudioManagerPtr();
    return manager ? manager->GetDriverSpeakerMode() : 0;
}

int32_t AudioSettings_Get_Custom_PropSpeakerMode()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager ? manager->GetDefaultSpeakerMode() : 0;
}

void AudioSettings_Set_Custom_PropSpeakerMode(int32_t value)
{
    SetConfigurationField(&AudioManager::Configuration::speakerMode, value,
        "Setting AudioSettings.speakerMode is deprecated and has been replaced by audio project settings and the "
        "AudioSettings.GetConfiguration/AudioSettings.Reset API.",
        "Setting AudioSettings.speakerMode failed");
}

int32_t AudioSettings_Get_Custom_PropProfilerCaptureFlags()
{
    // A constant: no manager is asked.
    return 0;
}

double AudioSettings_Get_Custom_PropDspTime()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager ? manager->GetDSPTime() : 0.0;
}

int32_t AudioSettings_Get_Custom_PropOutputSampleRate()
{
    AudioManager* manager = GetAudioManagerPtr();
    // A missing sound system gives 0 either way, but an error is logged only when a manager exists
    // and says that audio is disabled.
    if (!manager || !manager->GetFMODSystem())
    {
        if (manager && manager->IsAudioDisabled())
            ErrorString("Audio system is disabled, so AudioSettings.outputSampleRate cannot be queried. Please check the audio project settings.");
        return 0;
    }
    return manager->GetOutputSampleRate();
}

void AudioSettings_Set_Custom_PropOutputSampleRate(int32_t value)
{
    SetConfigurationField(&AudioManager::Configuration::sampleRate, value,
        "Setting AudioSettings.outputSampleRate is deprecated and has been replaced by audio project settings and the "
        "AudioSettings.GetConfiguration/AudioSettings.Reset API.",
        "Setting AudioSettings.outputSampleRate failed");
}

void AudioSettings_CUSTOM_GetDSPBufferSize(int32_t* bufferLength, int32_t* numBuffers)
{
    AudioManager* manager = GetAudioManagerPtr();
    SoundKit::System* system = manager ? manager->GetFMODSystem() : nullptr;
    // On this early return neither output is written, so the script keeps whatever values it
    // passed in.
    if (!system)
    {
        if (manager && manager->IsAudioDisabled())
            ErrorString("Audio system is disabled, so AudioSettings.GetDSPBufferSize cannot be called. Please check the audio project settings.");
        return;
    }
    // The two integer types differ in signedness alone, so the kit can write straight into the
    // script's variable.
    AUDIO_KIT_CHECK(system->getDSPBufferSize(reinterpret_cast<unsigned int*>(bufferLength), numBuffers));
}

// The unnamed second argument is ignored: dspBufferSize is the one buffer field that the
// configuration record holds.
void AudioSettings_CUSTOM_SetDSPBufferSize(int32_t bufferLength, int32_t)
{
    SetConfigurationField(&AudioManager::Configuration::dspBufferSize, bufferLength,
        "SetDSPBufferSize is deprecated and has been replaced by audio project settings and the "
        "AudioSettings.GetConfiguration/AudioSettings.Reset API.",
        "SetDSPBufferSize failed");
}

ScriptingStringPtr AudioSettings_CUSTOM_GetSpatializerPluginName()
{
    AudioManager* manager = GetAudioManagerPtr();
    return CreateScriptingStringFromEngineString(manager ? manager->GetSpatializerPluginName() : core::string());
}

void AudioSettings_CUSTOM_INTERNAL_CALL_GetConfiguration(ScriptAudioConfiguration* value)
{
    AudioManager* manager = GetAudioManagerPtr();
    // The script's record is filled in both cases, with a default configuration when there is no
    // manager.
    const AudioManager::Configuration configuration = manager ? manager->GetConfiguration() : AudioManager::Configuration();
    *value = {configuration.speakerMode, configuration.dspBufferSize, configuration.sampleRate, configuration.realVoiceCount,
        configuration.virtualVoiceCount};
}

bool AudioSettings_CUSTOM_INTERNAL_CALL_Reset(const ScriptAudioConfiguration* config)
{
    AudioManager* manager = GetAudioManagerPtr();
    // True when the manager takes the configuration. A missing manager answers false before the
    // script's record is read.
    return manager &&
           manager->SetConfiguration({config->speakerMode, config->dspBufferSize, config->sampleRate, config->realVoiceCount, config->virtualVoiceCount});
}

bool AudioSettings_Get_Custom_PropTovanAudioDisabled()
{
    AudioManager* manager = GetAudioManagerPtr();
    // A missing manager counts as disabled, so scripts see one state for both cases.
    return !manager || manager->IsAudioDisabled();
}

ScriptingStringPtr AudioSettings_CUSTOM_GetAmbisonicDecoderPluginName()
{
    AudioManager* manager = GetAudioManagerPtr();
    return CreateScriptingStringFromEngineString(manager ? manager->GetAmbisonicDecoderPluginName(kAmbisonicDecoderKind) : core::string());
}

// Adjacent literals are joined, so the name must be a string literal: "get_dspTime" becomes
// "TovanEngine.AudioSettings::get_dspTime". The cast drops the signature, so the compiler cannot
// notice a function whose parameters disagree with its script declaration.
#define AUDIO_CALL(name, function) {"TovanEngine.AudioSettings::" name, reinterpret_cast<const void*>(function)}
} // namespace

// Registration order: the order scripts' declarations are bound in.
const InternalCallEntry kAudioSettingsCalls[] = {
    AUDIO_CALL("get_driverCapabilities", AudioSettings_Get_Custom_PropDriverCapabilities),
    AUDIO_CALL("get_speakerMode", AudioSettings_Get_Custom_PropSpeakerMode),
    AUDIO_CALL("set_speakerMode", AudioSettings_Set_Custom_PropSpeakerMode),
    AUDIO_CALL("get_profilerCaptureFlags", AudioSettings_Get_Custom_PropProfilerCaptureFlags),
    AUDIO_CALL("get_dspTime", AudioSettings_Get_Custom_PropDspTime),
    AUDIO_CALL("get_outputSampleRate", AudioSettings_Get_Custom_PropOutputSampleRate),
    AUDIO_CALL("set_outputSampleRate", AudioSettings_Set_Custom_PropOutputSampleRate),
    AUDIO_CALL("GetDSPBufferSize", AudioSettings_CUSTOM_GetDSPBufferSize),
    AUDIO_CALL("SetDSPBufferSize", AudioSettings_CUSTOM_SetDSPBufferSize),
    AUDIO_CALL("GetSpatializerPluginName", AudioSettings_CUSTOM_GetSpatializerPluginName),
    AUDIO_CALL("INTERNAL_CALL_GetConfiguration", AudioSettings_CUSTOM_INTERNAL_CALL_GetConfiguration),
    AUDIO_CALL("INTERNAL_CALL_Reset", AudioSettings_CUSTOM_INTERNAL_CALL_Reset),
    AUDIO_CALL("get_tovanAudioDisabled", AudioSettings_Get_Custom_PropTovanAudioDisabled),
    AUDIO_CALL("GetAmbisonicDecoderPluginName", AudioSettings_CUSTOM_GetAmbisonicDecoderPluginName),
    {nullptr, nullptr},
};
