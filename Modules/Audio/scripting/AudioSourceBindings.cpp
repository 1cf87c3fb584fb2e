// The script calls of AudioSource. Most only forward to the component; the ones that check values
// or log do so before the object check, as scripts rely on the messages even for a missing source.
#include <cmath>
#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioSource.h"
#include "Modules/Audio/scripting/AudioBindingSupport.h"
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/Bindings/ObjectModelBindingSupport.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
// The delay of the old Play argument counts samples at this rate.
const double kLegacyDelaySampleRate = 44100.0;

// Every call that reaches the component gets it here as a reference, so none tests for null
// itself. Where a function calls Self matters: whatever stands before it also happens for a
// missing source.
AudioSource& Self(ScriptingObjectPtr self)
{
    return BoundSelf<AudioSource>(self);
}

// A range test over the enum's values, both ends included. It holds only while the curve types
// stay contiguous between these two; a type added outside them would be reported as unknown.
bool IsKnownCurveType(int32_t type)
{
    return type >= kCustomRolloffCurve && type <= kSpreadCurve;
}

// Points straight into the managed array's storage, so what the source writes there is seen by the
// script without copying back. An empty array has no element 0 to take the address of, hence null
// for a count of 0.
float* ArrayData(ScriptingArrayPtr array, int32_t count)
{
    return count > 0 ? static_cast<float*>(GetScriptingArrayElementPtr(array, 0, sizeof(float))) : nullptr;
}

// ---- Plain forwarding pairs ----
#define SOURCE_VALUE(type, Name, getter, setter)                                              \
    type AudioSource_Get_##Name(ScriptingObjectPtr self) { return Self(self).getter(); }     \
    void AudioSource_Set_##Name(ScriptingObjectPtr self, type value) { Self(self).setter(value); }
// Booleans need their own macro: the setter receives an int32_t from the script and converts it
// with AudioScriptBool, while the getter returns a plain bool.
#define SOURCE_BOOL(Name, getter, setter)                                                     \
    bool AudioSource_Get_##Name(ScriptingObjectPtr self) { return Self(self).getter(); }     \
    void AudioSource_Set_##Name(ScriptingObjectPtr self, int32_t value) { Self(self).setter(AudioScriptBool(value)); }

// Each line defines two functions; the first gives AudioSource_Get_Volume and
// AudioSource_Set_Volume. SOURCE_PAIR builds the same names again for the call table, so a name
// changed here must change there too. The type must be the one the script side declares, as the
// table's casts hide any difference.
SOURCE_VALUE(float, Volume, GetVolume, SetVolume)
SOURCE_VALUE(float, Time, GetTime, SetTime)
SOURCE_VALUE(uint32_t, TimeSamples, GetTimeSamples, SetTimeSamples)
SOURCE_BOOL(Loop, GetLoop, SetLoop)
SOURCE_BOOL(IgnoreListenerVolume, GetIgnoreListenerVolume, SetIgnoreListenerVolume)
SOURCE_BOOL(PlayOnAwake, GetPlayOnAwake, SetPlayOnAwake)
SOURCE_BOOL(IgnoreListenerPause, GetIgnoreListenerPause, SetIgnoreListenerPause)
SOURCE_VALUE(int32_t, VelocityUpdateMode, GetVelocityUpdateMode, SetVelocityUpdateMode)
SOURCE_VALUE(float, PanStereo, GetPanStereo, SetPanStereo)
SOURCE_VALUE(float, SpatialBlend, GetSpatialBlend, SetSpatialBlend)
SOURCE_BOOL(SpatializeInternal, GetSpatialize, SetSpatialize)
SOURCE_BOOL(SpatializePostEffects, GetSpatializePostEffects, SetSpatializePostEffects)
SOURCE_VALUE(float, ReverbZoneMix, GetReverbZoneMix, SetReverbZoneMix)
SOURCE_BOOL(BypassEffects, GetBypassEffects, SetBypassEffects)
SOURCE_BOOL(BypassListenerEffects, GetBypassListenerEffects, SetBypassListenerEffects)
SOURCE_BOOL(BypassReverbZones, GetBypassReverbZones, SetBypassReverbZones)
SOURCE_VALUE(float, DopplerLevel, GetDopplerLevel, SetDopplerLevel)
SOURCE_VALUE(float, Spread, GetSpread, SetSpread)
SOURCE_VALUE(int32_t, Priority, GetPriority, SetPriority)
SOURCE_BOOL(Mute, GetMute, SetMute)
SOURCE_VALUE(float, MinDistance, GetMinDistance, SetMinDistance)
SOURCE_VALUE(float, MaxDistance, GetMaxDistance, SetMaxDistance)
SOURCE_VALUE(int32_t, RolloffMode, GetRolloffMode, SetRolloffMode)
#undef SOURCE_VALUE
#undef SOURCE_BOOL

float AudioSource_Get_Pitch(ScriptingObjectPtr self)
{
    return Self(self).GetPitch();
}

// Refuses values that are not finite with a warning and keeps the old pitch. Every finite value,
// zero and negative ones included, is passed on to the source.
void AudioSource_Set_Pitch(ScriptingObjectPtr self, float value)
{
    // Catches positive and negative infinity alike. As this returns before Self is called, a bad
    // value on a missing source gives the warning and not the object check's result.
    if (std::isinf(value))
    {
        WarningStringObject("Attempt to set pitch to infinite value from script ignored!", GetInstanceIDFromScriptingObject(self));
        return;
    }
    if (std::isnan(value))
    {
        WarningStringObject("Attempt to set pitch to NaN value from script ignored!", GetInstanceIDFromScriptingObject(self));
        return;
    }
    // Reached only with a finite value, so this is the first point at which the source itself is
    // checked.
    Self(self).SetPitch(value);
}

ScriptingObjectPtr AudioSource_Get_Clip(ScriptingObjectPtr self)
{
    return GetScriptingWrapper(Self(self).GetAudioClip());
}

// The clip is unwrapped before the source is checked. The static_cast does not test the class, so
// the script declaration must allow only AudioClip here.
void AudioSource_Set_Clip(ScriptingObjectPtr self, ScriptingObjectPtr clip)
{
    AudioClip* native = static_cast<AudioClip*>(GetWrapperNativePtr(clip));
    Self(self).SetAudioClip(native);
}

// The mixer group is known to the source by instance ID; this looks up the script object for that
// ID, so no native group pointer is handled here.
ScriptingObjectPtr AudioSource_Get_OutputAudioMixerGroup(ScriptingObjectPtr self)
{
    return InstanceIDToScriptingObject(Self(self).GetOutputAudioMixerGroupID());
}

// Reads only the group's ID and leaves the group itself untouched. The ID is taken before the
// source is checked.
void AudioSource_Set_OutputAudioMixerGroup(ScriptingObjectPtr self, ScriptingObjectPtr group)
{
    const InstanceID id = GetInstanceIDFromScriptingObject(group);
    Self(self).SetOutputAudioMixerGroup(id);
}

// The old Play call with its optional delay in samples. The warning about that argument comes
// first, so it is also logged for a missing source.
void AudioSource_CUSTOM_Play(ScriptingObjectPtr self, uint64_t delay)
{
    // A plain Play arrives with 0 and stays silent; any other delay still works but warns.
    if (delay != 0)
        WarningStringObject("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!",
                            GetInstanceIDFromScriptingObject(self));
    // Converts samples to seconds and negates them: 22050 becomes -0.5 and 44100 becomes -1.0. A
    // delay of 0 gives -0.0, which compares equal to zero. The cast to double comes before the
    // division so that fractions of a second survive.
    Self(self).Play(-(double(delay) / kLegacyDelaySampleRate));
}

// Here the delay is passed on as the script gave it, neither rescaled nor negated as in the old
// Play argument.
void AudioSource_CUSTOM_PlayDelayed(ScriptingObjectPtr self, float delay)
{
    Self(self).PlayDelayed(delay);
}

// The scheduling calls keep the time in double all the way; narrowing it to float would cost
// precision that grows worse as the time value gets larger.
void AudioSource_CUSTOM_PlayScheduled(ScriptingObjectPtr self, double time)
{
    Self(self).PlayScheduled(time);
}

void AudioSource_CUSTOM_SetScheduledStartTime(ScriptingObjectPtr self, double time)
{
    Self(self).SetScheduledStartTime(time);
}

void AudioSource_CUSTOM_SetScheduledEndTime(ScriptingObjectPtr self, double time)
{
    Self(self).SetScheduledEndTime(time);
}

// Scripts have no say in the flag: a stop from here always passes true.
void AudioSource_CUSTOM_Stop(ScriptingObjectPtr self)
{
    Self(self).Stop(true);
}

void AudioSource_CUSTOM_INTERNAL_CALL_Pause(ScriptingObjectPtr self)
{
    Self(self).Pause();
}

void AudioSource_CUSTOM_INTERNAL_CALL_UnPause(ScriptingObjectPtr self)
{
    Self(self).UnPause();
}

bool AudioSource_Get_IsPlaying(ScriptingObjectPtr self)
{
    return Self(self).IsPlaying();
}

bool AudioSource_Get_IsVirtual(ScriptingObjectPtr self)
{
    return Self(self).IsVirtual();
}

// Plays a clip once at the given scale. The source takes the clip by reference, so a missing one
// has to be sorted out here.
void AudioSource_CUSTOM_PlayOneShotHelper(ScriptingObjectPtr self, ScriptingObjectPtr clip, float volumeScale)
{
    AudioClip* native = static_cast<AudioClip*>(GetWrapperNativePtr(clip));
    // Without a native clip the call ends silently, before the source is looked at, so a missing
    // source goes unnoticed in that case.
    if (native == nullptr)
        return;
    Self(self).PlayOneShot(*native, volumeScale);
}

// Checks in the order curve present, curve not empty, type known, source present. The first
// failure decides what the script sees, so reordering the checks would change which message
// appears for a call with several mistakes.
void AudioSource_CUSTOM_SetCustomCurve(ScriptingObjectPtr self, int32_t type, ScriptingObjectPtr curve)
{
    // A missing curve has no keys to count: it raises instead of being read.
    const AnimationCurve& native = RequiredScriptAnimationCurve(curve);
    // An empty curve is refused with an error and the source keeps the curve it had.
    if (native.GetKeyCount() == 0)
    {
        ErrorStringObject("AudioSource.SetCustomCurve must be passed an AnimationCurve with at least 1 element.", GetInstanceIDFromScriptingObject(self));
        return;
    }
    if (!IsKnownCurveType(type))
    {
        ErrorStringObject("Unknown AudioSourceCurveType passed to AudioSource.SetCustomCurve.", GetInstanceIDFromScriptingObject(self));
        return;
    }
    // The cast to the enum is made only now that the range test has passed.
    Self(self).SetCustomCurve(AudioSourceCurveType(type), native);
}

// Hands the script a new curve object made from the source's one. An unknown type logs an error
// and answers null without touching the source.
ScriptingObjectPtr AudioSource_CUSTOM_GetCustomCurve(ScriptingObjectPtr self, int32_t type)
{
    if (!IsKnownCurveType(type))
    {
        ErrorStringObject("Unknown AudioSourceCurveType passed to AudioSource.GetCustomCurve.", GetInstanceIDFromScriptingObject(self));
        return nullptr;
    }
    // The returned curve belongs to this function, which has to delete it.
    AnimationCurve* copy = Self(self).GetCustomCurve(AudioSourceCurveType(type));
    ScriptingObjectPtr result = NewScriptAnimationCurve(copy);
    // The deletion must come after the script object is built, because that reads the native
    // curve. The memory label has to match the one the curve was allocated with.
    TOVAN_DELETE(copy, kMemAudio);
    return result;
}

// Fills the script's array in place. A null or empty array becomes a null pointer with a count of
// 0, and the source is still called, so a missing source is noticed even then.
void AudioSource_CUSTOM_GetOutputDataHelper(ScriptingObjectPtr self, ScriptingArrayPtr samples, int32_t channel)
{
    // The length is read only for an array that exists; the count limits what the source may write
    // to the size the script allocated.
    const int32_t count = samples ? GetScriptingArrayLength(samples) : 0;
    float* data = ArrayData(samples, count);
    Self(self).GetOutputData(data, count, channel);
}

// Prepares the array as AudioSource_CUSTOM_GetOutputDataHelper does. Channel and window go to the
// source as plain integers without being checked here.
void AudioSource_CUSTOM_GetSpectrumDataHelper(ScriptingObjectPtr self, ScriptingArrayPtr samples, int32_t channel, int32_t window)
{
    const int32_t count = samples ? GetScriptingArrayLength(samples) : 0;
    float* data = ArrayData(samples, count);
    Self(self).GetSpectrumData(data, count, channel, window);
}

int32_t AudioSource_CUSTOM_GetNumExtensionProperties(ScriptingObjectPtr self)
{
    return Self(self).GetNumExtensionProperties();
}

// Names cross from script as a small struct passed by pointer, of which only the id is used. The
// pointer is read directly, so the script side must always pass one.
int32_t AudioSource_CUSTOM_INTERNAL_CALL_GetNumExtensionPropertiesForThisExtension(ScriptingObjectPtr self, const ScriptPropertyName* extension)
{
    return Self(self).GetNumExtensionPropertiesForThisExtension(extension->id);
}

// The name comes back through the pointer, not as a return value; only the id field is written.
void AudioSource_CUSTOM_INTERNAL_CALL_ReadExtensionName(ScriptingObjectPtr self, int32_t index, ScriptPropertyName* value)
{
    value->id = Self(self).ReadExtensionName(index);
}

void AudioSource_CUSTOM_INTERNAL_CALL_ReadExtensionPropertyName(ScriptingObjectPtr self, int32_t index, ScriptPropertyName* value)
{
    value->id = Self(self).ReadExtensionPropertyName(index);
}

float AudioSource_CUSTOM_ReadExtensionPropertyValue(ScriptingObjectPtr self, int32_t index)
{
    return Self(self).ReadExtensionPropertyValue(index);
}

// The result is the source's own answer, and the property's value travels through the pointer.
// Unlike AudioSource_CUSTOM_ReadExtensionPropertyValue this looks the property up by its names,
// not by an index.
bool AudioSource_CUSTOM_INTERNAL_CALL_ReadExtensionProperty(ScriptingObjectPtr self, const ScriptPropertyName* extension, const ScriptPropertyName* property,
                                                            float* value)
{
    return Self(self).ReadExtensionProperty(extension->id, property->id, value);
}

void AudioSource_CUSTOM_INTERNAL_CALL_ClearExtensionProperties(ScriptingObjectPtr self, const ScriptPropertyName* extension)
{
    Self(self).ClearExtensionProperties(extension->id);
}

// ---- Removed properties: every use says what replaced them ----
#define SOURCE_REMOVED(Name, text)                                   \
    float AudioSource_Get_##Name(ScriptingObjectPtr)                 \
    {                                                                \
        ErrorString(text);                                           \
        return 0.0f;                                                 \
    }                                                                \
    void AudioSource_Set_##Name(ScriptingObjectPtr, float) { ErrorString(text); }

// These never call Self, so they log their error even for a missing source. Reading gives 0 and a
// written value is dropped; the entries stay in the table so that old scripts still find the
// calls.
SOURCE_REMOVED(MinVolume, "minVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead.")
SOURCE_REMOVED(MaxVolume, "maxVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead.")
SOURCE_REMOVED(RolloffFactor, "rolloffFactor is not supported anymore. Use min-, maxDistance and rolloffMode instead.")
#undef SOURCE_REMOVED

bool AudioSource_CUSTOM_SetSpatializerFloat(ScriptingObjectPtr self, int32_t index, float value)
{
    return Self(self).SetSpatializerFloat(index, value);
}

// The bool is the source's answer and the parameter itself is delivered through the pointer, so
// scripts should look at the result first.
bool AudioSource_CUSTOM_GetSpatializerFloat(ScriptingObjectPtr self, int32_t index, float* value)
{
    return Self(self).GetSpatializerFloat(index, value);
}

bool AudioSource_CUSTOM_SetAmbisonicDecoderFloat(ScriptingObjectPtr self, int32_t index, float value)
{
    return Self(self).SetAmbisonicDecoderFloat(index, value);
}

bool AudioSource_CUSTOM_GetAmbisonicDecoderFloat(ScriptingObjectPtr self, int32_t index, float* value)
{
    return Self(self).GetAmbisonicDecoderFloat(index, value);
}

// Joins the class prefix and the name at compile time and stores the function as an untyped
// pointer. The compiler therefore does not compare the signature with the script declaration.
#define SOURCE_CALL(name, function) {"TovanEngine.AudioSource::" name, reinterpret_cast<const void*>(function)}
// Yields two entries, separated by a comma. The name is given twice because the script spelling
// starts in lower case: SOURCE_PAIR("volume", Volume) registers "get_volume" with
// AudioSource_Get_Volume and "set_volume" with AudioSource_Set_Volume.
#define SOURCE_PAIR(name, Name) SOURCE_CALL("get_" name, AudioSource_Get_##Name), SOURCE_CALL("set_" name, AudioSource_Set_##Name)
} // namespace

// A function is reachable from script only if it is listed here. Read-only properties use
// SOURCE_CALL with a "get_" name, since SOURCE_PAIR would demand a setter. The null pair ends the
// table and must stay last.
const InternalCallEntry kAudioSourceCalls[] = {
    SOURCE_PAIR("volume", Volume),
    SOURCE_PAIR("pitch", Pitch),
    SOURCE_PAIR("time", Time),
    SOURCE_PAIR("timeSamples", TimeSamples),
    SOURCE_PAIR("clip", Clip),
    SOURCE_PAIR("outputAudioMixerGroup", OutputAudioMixerGroup),
    SOURCE_CALL("Play", AudioSource_CUSTOM_Play),
    SOURCE_CALL("PlayDelayed", AudioSource_CUSTOM_PlayDelayed),
    SOURCE_CALL("PlayScheduled", AudioSource_CUSTOM_PlayScheduled),
    SOURCE_CALL("SetScheduledStartTime", AudioSource_CUSTOM_SetScheduledStartTime),
    SOURCE_CALL("SetScheduledEndTime", AudioSource_CUSTOM_SetScheduledEndTime),
    SOURCE_CALL("Stop", AudioSource_CUSTOM_Stop),
    SOURCE_CALL("INTERNAL_CALL_Pause", AudioSource_CUSTOM_INTERNAL_CALL_Pause),
    SOURCE_CALL("INTERNAL_CALL_UnPause", AudioSource_CUSTOM_INTERNAL_CALL_UnPause),
    SOURCE_CALL("get_isPlaying", AudioSource_Get_IsPlaying),
    SOURCE_CALL("get_isVirtual", AudioSource_Get_IsVirtual),
    SOURCE_CALL("PlayOneShotHelper", AudioSource_CUSTOM_PlayOneShotHelper),
    SOURCE_PAIR("loop", Loop),
    SOURCE_PAIR("ignoreListenerVolume", IgnoreListenerVolume),
    SOURCE_PAIR("playOnAwake", PlayOnAwake),
    SOURCE_PAIR("ignoreListenerPause", IgnoreListenerPause),
    SOURCE_PAIR("velocityUpdateMode", VelocityUpdateMode),
    SOURCE_PAIR("panStereo", PanStereo),
    SOURCE_PAIR("spatialBlend", SpatialBlend),
    SOURCE_PAIR("spatializeInternal", SpatializeInternal),
    SOURCE_PAIR("spatializePostEffects", SpatializePostEffects),
    SOURCE_CALL("SetCustomCurve", AudioSource_CUSTOM_SetCustomCurve),
    SOURCE_CALL("GetCustomCurve", AudioSource_CUSTOM_GetCustomCurve),
    SOURCE_PAIR("reverbZoneMix", ReverbZoneMix),
    SOURCE_PAIR("bypassEffects", BypassEffects),
    SOURCE_PAIR("bypassListenerEffects", BypassListenerEffects),
    SOURCE_PAIR("bypassReverbZones", BypassReverbZones),
    SOURCE_PAIR("dopplerLevel", DopplerLevel),
    SOURCE_PAIR("spread", Spread),
    SOURCE_PAIR("priority", Priority),
    SOURCE_PAIR("mute", Mute),
    SOURCE_PAIR("minDistance", MinDistance),
    SOURCE_PAIR("maxDistance", MaxDistance),
    SOURCE_PAIR("rolloffMode", RolloffMode),
    SOURCE_CALL("GetOutputDataHelper", AudioSource_CUSTOM_GetOutputDataHelper),
    SOURCE_CALL("GetSpectrumDataHelper", AudioSource_CUSTOM_GetSpectrumDataHelper),
    SOURCE_CALL("GetNumExtensionProperties", AudioSource_CUSTOM_GetNumExtensionProperties),
    SOURCE_CALL("INTERNAL_CALL_GetNumExtensionPropertiesForThisExtension", AudioSource_CUSTOM_INTERNAL_CALL_GetNumExtensionPropertiesForThisExtension),
    SOURCE_CALL("INTERNAL_CALL_ReadExtensionName", AudioSource_CUSTOM_INTERNAL_CALL_ReadExtensionName),
    SOURCE_CALL("INTERNAL_CALL_ReadExtensionPropertyName", AudioSource_CUSTOM_INTERNAL_CALL_ReadExtensionPropertyName),
    SOURCE_CALL("ReadExtensionPropertyValue", AudioSource_CUSTOM_ReadExtensionPropertyValue),
    SOURCE_CALL("INTERNAL_CALL_ReadExtensionProperty", AudioSource_CUSTOM_INTERNAL_CALL_ReadExtensionProperty),
    SOURCE_CALL("INTERNAL_CALL_ClearExtensionProperties", AudioSource_CUSTOM_INTERNAL_CALL_ClearExtensionProperties),
    SOURCE_PAIR("minVolume", MinVolume),
    SOURCE_PAIR("maxVolume", MaxVolume),
    SOURCE_PAIR("rolloffFactor", RolloffFactor),
    SOURCE_CALL("SetSpatializerFloat", AudioSource_CUSTOM_SetSpatializerFloat),
    SOURCE_CALL("GetSpatializerFloat", AudioSource_CUSTOM_GetSpatializerFloat),
    SOURCE_CALL("SetAmbisonicDecoderFloat", AudioSource_CUSTOM_SetAmbisonicDecoderFloat),
    SOURCE_CALL("GetAmbisonicDecoderFloat", AudioSource_CUSTOM_GetAmbisonicDecoderFloat),
    {nullptr, nullptr},
};
