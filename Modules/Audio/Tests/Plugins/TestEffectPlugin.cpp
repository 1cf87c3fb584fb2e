// A native plug-in exporting effect definitions, built twice: the first library exports
// "TestGain" and "TestSideChain"; the second another "TestGain" (which must be ignored), a
// definition with a record too small to read and "TestSecondOnly".
#include "Modules/Audio/Tests/Plugins/TestEffectLog.h"
#include "Modules/Audio/effects/AudioEffectDefinition.h"

namespace
{
TestEffectLog* Log(AudioEffectState* state)
{
    return static_cast<TestEffectLog*>(state->effectData);
}

int32_t Create(AudioEffectState* state)
{
    if (Log(state))
        Log(state)->creates++;
    return 0;
}

int32_t Release(AudioEffectState* state)
{
    if (Log(state))
        Log(state)->releases++;
    return 0;
}

int32_t Process(AudioEffectState* state, float* in, float* out, uint32_t frames, int32_t inChannels, int32_t)
{
    TestEffectLog* log = Log(state);
    if (log)
    {
        log->processCalls++;
        log->lastFlags = state->flags;
        log->lastHostVersion = state->hostVersion;
        log->lastAdditional = state->additional;
        float sum = 0;
        if (state->sideChainBuffer)
            for (uint32_t i = 0; i < frames * uint32_t(inChannels); ++i)
                sum += state->sideChainBuffer[i];
        log->sideChainSum = sum;
    }
    for (uint32_t i = 0; i < frames * uint32_t(inChannels); ++i)
        out[i] = in[i] * 0.5f;
    return 0;
}

AudioEffectDefinition MakeDefinition(const char* name, uint64_t flags)
{
    AudioEffectDefinition definition = {};
    definition.structSize = sizeof(AudioEffectDefinition);
    definition.parameterStructSize = sizeof(AudioEffectParameterDefinition);
    for (int i = 0; name[i] && i < 31; ++i)
        definition.name[i] = name[i];
    definition.flags = flags;
    definition.create = Create;
    definition.release = Release;
    definition.process = Process;
    return definition;
}

#ifdef TEST_EFFECT_PLUGIN_SECOND
AudioEffectDefinition g_Gain = MakeDefinition("TestGain", 0);
AudioEffectDefinition g_Broken = [] {
    AudioEffectDefinition definition = MakeDefinition("TestBroken", 0);
    definition.structSize = 100;
    return definition;
}();
AudioEffectDefinition g_SecondOnly = MakeDefinition("TestSecondOnly", 0);
AudioEffectDefinition* g_Definitions[] = {&g_Gain, &g_Broken, &g_SecondOnly};
#else
AudioEffectParameterDefinition g_GainParameters[] = {
    {"Gain", "%", "Output level", 0.0f, 1.0f, 0.5f, 100.0f, 1.0f, {}},
};
AudioEffectDefinition g_Gain = [] {
    AudioEffectDefinition definition = MakeDefinition("TestGain", kAudioEffectSpatializer);
    definition.numParameters = 1;
    definition.parameters = g_GainParameters;
    return definition;
}();
AudioEffectDefinition g_SideChain = MakeDefinition("TestSideChain", kAudioEffectSideChainTarget);
AudioEffectDefinition* g_Definitions[] = {&g_Gain, &g_SideChain};
#endif
} // namespace

// The entry point has the plug-in table's C type: the player calls it through a pointer of that
// type, and a call through another function type is undefined.
extern "C" __attribute__((visibility("default"))) int32_t TovanGetAudioEffectDefinitions(void*** definitions)
{
    *definitions = reinterpret_cast<void**>(g_Definitions);
    return int32_t(sizeof(g_Definitions) / sizeof(g_Definitions[0]));
}
