// A native plug-in with a spatializer that passes its sound on and reports a fixed distance
// attenuation of 0.25 through its callback, and an ambisonic decoder with two parameters.
#include <cstring>
#include "Modules/Audio/AudioSpatializerData.h"
#include "Modules/Audio/effects/AudioEffectDefinition.h"

namespace
{
struct Parameters
{
    float values[2];
};

int32_t Attenuate(AudioEffectState*, float, float, float* attenuationOut)
{
    *attenuationOut = 0.25f;
    return 0;
}

int32_t Create(AudioEffectState* state)
{
    Parameters* parameters = new Parameters{{0.1f, 0.2f}};
    state->effectData = parameters;
    if (state->spatializerData)
        static_cast<AudioSpatializerData*>(state->spatializerData)->distanceAttenuationCallback = Attenuate;
    return 0;
}

int32_t Release(AudioEffectState* state)
{
    delete static_cast<Parameters*>(state->effectData);
    return 0;
}

int32_t Process(AudioEffectState*, float* in, float* out, uint32_t frames, int32_t inChannels, int32_t)
{
    std::memcpy(out, in, sizeof(float) * frames * uint32_t(inChannels));
    return 0;
}

int32_t SetFloat(AudioEffectState* state, int32_t index, float value)
{
    if (index < 0 || index > 1)
        return 1;
    static_cast<Parameters*>(state->effectData)->values[index] = value;
    return 0;
}

int32_t GetFloat(AudioEffectState* state, int32_t index, float* value, char*)
{
    if (index < 0 || index > 1)
        return 1;
    if (value)
        *value = static_cast<Parameters*>(state->effectData)->values[index];
    return 0;
}

AudioEffectParameterDefinition g_Parameters[] = {
    {"First", "", "First value", 0.0f, 1.0f, 0.1f, 1.0f, 1.0f, {}},
    {"Second", "", "Second value", 0.0f, 1.0f, 0.2f, 1.0f, 1.0f, {}},
};

AudioEffectDefinition MakeDefinition(const char* name, uint64_t flags)
{
    AudioEffectDefinition definition = {};
    definition.structSize = sizeof(AudioEffectDefinition);
    definition.parameterStructSize = sizeof(AudioEffectParameterDefinition);
    std::strncpy(definition.name, name, sizeof(definition.name) - 1);
    definition.flags = flags;
    definition.numParameters = 2;
    definition.parameters = g_Parameters;
    definition.create = Create;
    definition.release = Release;
    definition.process = Process;
    definition.setFloatParameter = SetFloat;
    definition.getFloatParameter = GetFloat;
    return definition;
}

AudioEffectDefinition g_Spatializer = MakeDefinition("TestSpatializer", kAudioEffectSpatializer);
AudioEffectDefinition g_Decoder = MakeDefinition("TestAmbisonicDecoder", kAudioEffectAmbisonicDecoder);
AudioEffectDefinition* g_Definitions[] = {&g_Spatializer, &g_Decoder};
} // namespace

// The entry point has the plug-in table's C type: the player calls it through a pointer of that
// type, and a call through another function type is undefined.
extern "C" __attribute__((visibility("default"))) int32_t TovanGetAudioEffectDefinitions(void*** definitions)
{
    *definitions = reinterpret_cast<void**>(g_Definitions);
    return 2;
}
