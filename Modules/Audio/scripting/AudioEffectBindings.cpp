// The script calls of AudioReverbZone and the built-in filters: each property is a getter and a
// setter of the component, the setters applying their own clamps and updates.
#include "Modules/Audio/AudioReverbZone.h"
#include "Modules/Audio/filters/AudioEffectFilters.h"
#include "Modules/Audio/filters/AudioLowPassFilter.h"
#include "Modules/Audio/filters/AudioReverbFilter.h"
#include "Modules/Audio/scripting/AudioBindingSupport.h"
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/Bindings/ObjectModelBindingSupport.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace audio_effect_calls
{
// The getter is a template argument, so each property gets a function of its own with a plain
// signature, whose address can stand in a call table. For example, Getter<AudioReverbZone, float,
// &AudioReverbZone::GetMinDistance> serves get_minDistance.
template<class Component, class Value, Value (Component::*Get)() const>
Value Getter(ScriptingObjectPtr self)
{
    return (BoundSelf<Component>(self).*Get)();
}

// Value must be exactly the setter's parameter type: a setter taking a const reference would not
// match this template argument.
template<class Component, class Value, void (Component::*Set)(Value)>
void Setter(ScriptingObjectPtr self, Value value)
{
    (BoundSelf<Component>(self).*Set)(value);
}

// Written by hand because the curve has to be turned into a script object, which the Getter
// template does not do.
ScriptingObjectPtr AudioLowPassFilter_Get_CustomCutoffCurve(ScriptingObjectPtr self)
{
    return NewScriptAnimationCurve(&BoundSelf<AudioLowPassFilter>(self).GetCustomCutoffCurve());
}

void AudioLowPassFilter_Set_CustomCutoffCurve(ScriptingObjectPtr self, ScriptingObjectPtr curve)
{
    // A missing curve has no keys to count: it raises instead of being read.
    const AnimationCurve& native = RequiredScriptAnimationCurve(curve);
    // An empty curve is treated more mildly than a missing one: it logs an error and returns,
    // leaving the filter's current curve in place.
    if (native.GetKeyCount() == 0)
    {
        // The instance ID ties the message to the filter whose property was set.
        ErrorStringObject("AudioLowPassFilter.customCutoffCurve must be passed an AnimationCurve with at least 1 element.",
                          GetInstanceIDFromScriptingObject(self));
        return;
    }
    BoundSelf<AudioLowPassFilter>(self).SetCustomCutoffCurve(native);
}
} // namespace audio_effect_calls

// Expands to two table entries, getter then setter, without a trailing comma. The name is a string
// literal that joins the text before it, while Name is a bare token pasted after Get and Set:
// "delay" and Delay on AudioEchoFilter give "TovanEngine.AudioEchoFilter::get_delay" with
// GetDelay, and set_delay with SetDelay. The cast drops the function's signature, so the compiler
// cannot check that Value agrees with the script's declaration.
#define EFFECT_PAIR(Script, Component, Value, name, Name)                                                                                   \
    {"TovanEngine." #Script "::get_" name, reinterpret_cast<const void*>(&audio_effect_calls::Getter<Component, Value, &Component::Get##Name>)}, \
    {"TovanEngine." #Script "::set_" name, reinterpret_cast<const void*>(&audio_effect_calls::Setter<Component, Value, &Component::Set##Name>)}
// The value type stays a parameter because the zone mixes int32_t and float properties.
#define ZONE_PAIR(Value, name, Name) EFFECT_PAIR(AudioReverbZone, AudioReverbZone, Value, name, Name)
// Fixes the value type to float. A filter property of another type has to use EFFECT_PAIR
// directly, as the reverb filter's reverbPreset does.
#define FILTER_PAIR(Filter, name, Name) EFFECT_PAIR(Filter, Filter, float, name, Name)

// The null pair closes the table, so new entries go before it. Types need care here: room, roomHF
// and roomLF are int32_t on the zone but float on AudioReverbFilter further down.
const InternalCallEntry kAudioReverbZoneCalls[] = {
    ZONE_PAIR(float, "minDistance", MinDistance),
    ZONE_PAIR(float, "maxDistance", MaxDistance),
    ZONE_PAIR(int32_t, "reverbPreset", ReverbPreset),
    ZONE_PAIR(int32_t, "room", Room),
    ZONE_PAIR(int32_t, "roomHF", RoomHF),
    ZONE_PAIR(int32_t, "roomLF", RoomLF),
    ZONE_PAIR(float, "decayTime", DecayTime),
    ZONE_PAIR(float, "decayHFRatio", DecayHFRatio),
    ZONE_PAIR(int32_t, "reflections", Reflections),
    ZONE_PAIR(float, "reflectionsDelay", ReflectionsDelay),
    ZONE_PAIR(int32_t, "reverb", Reverb),
    ZONE_PAIR(float, "reverbDelay", ReverbDelay),
    ZONE_PAIR(float, "HFReference", HFReference),
    ZONE_PAIR(float, "LFReference", LFReference),
    ZONE_PAIR(float, "diffusion", Diffusion),
    ZONE_PAIR(float, "density", Density),
    {nullptr, nullptr},
};

// One table serves several script classes. Property names such as delay and dryMix occur in more
// than one of them, and the entries stay distinct because the class name is part of each string.
// The two curve entries are spelled out since their functions do not come from the templates.
const InternalCallEntry kAudioFilterCalls[] = {
    FILTER_PAIR(AudioLowPassFilter, "cutoffFrequency", CutoffFrequency),
    {"TovanEngine.AudioLowPassFilter::get_customCutoffCurve", reinterpret_cast<const void*>(&audio_effect_calls::AudioLowPassFilter_Get_CustomCutoffCurve)},
    {"TovanEngine.AudioLowPassFilter::set_customCutoffCurve", reinterpret_cast<const void*>(&audio_effect_calls::AudioLowPassFilter_Set_CustomCutoffCurve)},
    FILTER_PAIR(AudioLowPassFilter, "lowpassResonanceQ", LowpassResonanceQ),
    FILTER_PAIR(AudioHighPassFilter, "cutoffFrequency", CutoffFrequency),
    FILTER_PAIR(AudioHighPassFilter, "highpassResonanceQ", HighpassResonanceQ),
    FILTER_PAIR(AudioDistortionFilter, "distortionLevel", DistortionLevel),
    FILTER_PAIR(AudioEchoFilter, "delay", Delay),
    FILTER_PAIR(AudioEchoFilter, "decayRatio", DecayRatio),
    FILTER_PAIR(AudioEchoFilter, "dryMix", DryMix),
    FILTER_PAIR(AudioEchoFilter, "wetMix", WetMix),
    FILTER_PAIR(AudioChorusFilter, "dryMix", DryMix),
    FILTER_PAIR(AudioChorusFilter, "wetMix1", WetMix1),
    FILTER_PAIR(AudioChorusFilter, "wetMix2", WetMix2),
    FILTER_PAIR(AudioChorusFilter, "wetMix3", WetMix3),
    FILTER_PAIR(AudioChorusFilter, "delay", Delay),
    FILTER_PAIR(AudioChorusFilter, "rate", Rate),
    FILTER_PAIR(AudioChorusFilter, "depth", Depth),
    FILTER_PAIR(AudioChorusFilter, "feedback", Feedback),
    EFFECT_PAIR(AudioReverbFilter, AudioReverbFilter, int32_t, "reverbPreset", ReverbPreset),
    FILTER_PAIR(AudioReverbFilter, "dryLevel", DryLevel),
    FILTER_PAIR(AudioReverbFilter, "room", Room),
    FILTER_PAIR(AudioReverbFilter, "roomHF", RoomHF),
    FILTER_PAIR(AudioReverbFilter, "decayTime", DecayTime),
    FILTER_PAIR(AudioReverbFilter, "decayHFRatio", DecayHFRatio),
    FILTER_PAIR(AudioReverbFilter, "reflectionsLevel", ReflectionsLevel),
    FILTER_PAIR(AudioReverbFilter, "reflectionsDelay", ReflectionsDelay),
    FILTER_PAIR(AudioReverbFilter, "reverbLevel", ReverbLevel),
    FILTER_PAIR(AudioReverbFilter, "reverbDelay", ReverbDelay),
    FILTER_PAIR(AudioReverbFilter, "diffusion", Diffusion),
    FILTER_PAIR(AudioReverbFilter, "density", Density),
    FILTER_PAIR(AudioReverbFilter, "hfReference", HFReference),
    FILTER_PAIR(AudioReverbFilter, "roomLF", RoomLF),
    FILTER_PAIR(AudioReverbFilter, "lfReference", LFReference),
    {nullptr, nullptr},
};
