// The script calls of AudioClip. Creation refuses a format the clip cannot hold with an exception,
// so a script never receives a clip without a sound.
#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/scripting/AudioBindingSupport.h"
#include "Modules/Audio/sound/SoundManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/Bindings/ObjectModelBindingSupport.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
// Turns the script object into its native clip for the calls below, which go through here before
// they touch the clip.
AudioClip& Clip(ScriptingObjectPtr self)
{
    return BoundSelf<AudioClip>(self);
}

float AudioClip_Get_Length(ScriptingObjectPtr self) { return Clip(self).GetLength(); }
int32_t AudioClip_Get_Samples(ScriptingObjectPtr self) { return Clip(self).GetSampleCount(); }
int32_t AudioClip_Get_Channels(ScriptingObjectPtr self) { return Clip(self).GetChannelCount(); }
int32_t AudioClip_Get_Frequency(ScriptingObjectPtr self) { return Clip(self).GetFrequency(); }
bool AudioClip_Get_IsReadyToPlay(ScriptingObjectPtr self) { return Clip(self).IsReadyToPlay(); }
int32_t AudioClip_Get_LoadType(ScriptingObjectPtr self) { return Clip(self).GetLoadType(); }
bool AudioClip_CUSTOM_LoadAudioData(ScriptingObjectPtr self) { return Clip(self).LoadAudioData(); }
bool AudioClip_CUSTOM_UnloadAudioData(ScriptingObjectPtr self) { return Clip(self).UnloadAudioData(); }
bool AudioClip_Get_PreloadAudioData(ScriptingObjectPtr self) { return Clip(self).GetPreloadAudioData(); }
bool AudioClip_Get_Ambisonic(ScriptingObjectPtr self) { return Clip(self).GetAmbisonic(); }
bool AudioClip_Get_LoadInBackground(ScriptingObjectPtr self) { return Clip(self).GetLoadInBackground(); }

// Scripts see four states: unloaded, loading, loaded and failed.
int32_t AudioClip_Get_LoadState(ScriptingObjectPtr self)
{
    AudioClip& clip = Clip(self);
    // A legacy clip reports only loaded (2) or unloaded (0), judged by whether it is ready to
    // play; it never shows as loading or failed.
    if (clip.IsLegacy())
        return clip.IsReadyToPlay() ? 2 : 0;
    // The qualified name calls SampleClip's own GetLoadState, even if AudioClip declares one of
    // the same name.
    switch (clip.SampleClip::GetLoadState())
    {
        case kSoundLoading:
        // A sound still waiting for its subsound counts as loading, so scripts do not take it for
        // loaded too early.
        case kSoundLoadingSubSound:
            return 1;
        case kSoundLoaded:
            return 2;
        case kSoundFailed:
            return 3;
        // States without a case here read as unloaded, so a newly added sound state needs its own
        // case if scripts should see it differently.
        default:
            return 0;
    }
}

// Copies samples out of the clip into the script's array. A clip without channels logs an error
// and returns false instead of raising, which also keeps the division by the channel count below
// defined.
bool AudioClip_CUSTOM_GetData(ScriptingObjectPtr self, ScriptingArrayPtr data, int32_t offsetSamples)
{
    AudioClip& clip = Clip(self);
    const int channels = clip.GetChannelCount();
    if (channels <= 0)
    {
        ErrorStringObjectFormat(clip.GetInstanceID(), "AudioClip.GetData failed; AudioClip %s contains no data", clip.GetName());
        return false;
    }
    const int32_t length = data ? GetScriptingArrayLength(data) : 0;
    // A null or empty array still reaches the clip, as a request for zero frames, so the clip
    // decides the result. The element pointer is not taken, as there is no first element.
    if (length <= 0)
        return clip.GetData(nullptr, 0, unsigned(offsetSamples));
    float* samples = static_cast<float*>(GetScriptingArrayElementPtr(data, 0, sizeof(float)));
    // The array holds interleaved floats while the clip counts frames per channel, so the length
    // is divided and rounded down: 10 floats for 4 channels ask for 2 frames, and the last 2
    // floats are not counted.
    return clip.GetData(samples, unsigned(length / channels), unsigned(offsetSamples));
}

// Writes the script's samples into the clip. It is stricter than GetData: a bad offset or a
// missing or empty array raises an argument exception, while a clip without channels logs and
// returns false as there.
bool AudioClip_CUSTOM_SetData(ScriptingObjectPtr self, ScriptingArrayPtr data, int32_t offsetSamples)
{
    AudioClip& clip = Clip(self);
    const int channels = clip.GetChannelCount();
    if (channels <= 0)
    {
        ErrorStringObjectFormat(clip.GetInstanceID(), "AudioClip.SetData failed; AudioClip %s contains no data", clip.GetName());
        return false;
    }
    // The start must lie inside the clip: with 100 samples, 0 to 99 pass and 100 raises. Checking
    // while the offset is still signed matters, since -1 would become 4294967295 in the unsigned
    // conversion below.
    if (offsetSamples < 0 || offsetSamples >= Clip(self).GetSampleCount())
        RaiseArgumentException("AudioClip.SetData failed; invalid offsetSamples");
    const int32_t length = data ? GetScriptingArrayLength(data) : 0;
    if (length <= 0)
        RaiseArgumentException("AudioClip.SetData failed; invalid data");
    const float* samples = static_cast<const float*>(GetScriptingArrayElementPtr(data, 0, sizeof(float)));
    return Clip(self).SetData(samples, unsigned(length / channels), unsigned(offsetSamples));
}

// The new clip has no sound yet; Init_Internal gives it one through CreateUserSound, so creation
// takes both calls, this one first.
ScriptingObjectPtr AudioClip_CUSTOM_Construct_Internal()
{
    return GetScriptingWrapper(NewObject<AudioClip>());
}

// Gives a constructed clip its sound. A null name becomes an empty one, and only the low byte of
// the stream word counts: 0x100 reads as false.
void AudioClip_CUSTOM_Init_Internal(ScriptingObjectPtr self, ScriptingStringPtr name, int32_t lengthSamples, int32_t channels, int32_t frequency,
                                    int32_t stream)
{
    AudioClip& clip = Clip(self);
    // Declared outside the block so that the result outlives the converted name and the raise can
    // wait until the string is destroyed.
    bool created = false;
    {
        // The converted name must be gone before anything raises.
        const core::string utf8 = name ? ScriptingStringToUtf8(name) : core::string();
        created = clip.CreateUserSound(utf8.c_str(), lengthSamples, channels, frequency, AudioScriptBool(stream));
    }
    if (!created)
        RaiseArgumentException("AudioClip.Create failed; a clip needs 1 to 8 channels, a positive frequency and length, and at most "
                               "2147483648 bytes of samples");
}

// Joins the class prefix and the call name into one literal at compile time. The cast drops the
// function's signature, so the compiler cannot check a binding against its script declaration:
// parameter changes must be made on both sides.
#define CLIP_CALL(name, function) {"TovanEngine.AudioClip::" name, reinterpret_cast<const void*>(function)}
} // namespace

// Registration receives only a pointer to this table and no count, so the null pair must stay
// last.
const InternalCallEntry kAudioClipCalls[] = {
    CLIP_CALL("get_length", AudioClip_Get_Length),
    CLIP_CALL("get_samples", AudioClip_Get_Samples),
    CLIP_CALL("get_channels", AudioClip_Get_Channels),
    CLIP_CALL("get_frequency", AudioClip_Get_Frequency),
    CLIP_CALL("get_isReadyToPlay", AudioClip_Get_IsReadyToPlay),
    CLIP_CALL("get_loadType", AudioClip_Get_LoadType),
    CLIP_CALL("LoadAudioData", AudioClip_CUSTOM_LoadAudioData),
    CLIP_CALL("UnloadAudioData", AudioClip_CUSTOM_UnloadAudioData),
    CLIP_CALL("get_preloadAudioData", AudioClip_Get_PreloadAudioData),
    CLIP_CALL("get_ambisonic", AudioClip_Get_Ambisonic),
    CLIP_CALL("get_loadState", AudioClip_Get_LoadState),
    CLIP_CALL("get_loadInBackground", AudioClip_Get_LoadInBackground),
    CLIP_CALL("GetData", AudioClip_CUSTOM_GetData),
    CLIP_CALL("SetData", AudioClip_CUSTOM_SetData),
    CLIP_CALL("Construct_Internal", AudioClip_CUSTOM_Construct_Internal),
    CLIP_CALL("Init_Internal", AudioClip_CUSTOM_Init_Internal),
    {nullptr, nullptr},
};
