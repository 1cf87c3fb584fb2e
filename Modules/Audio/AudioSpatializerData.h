#pragma once
// The records through which a source talks to its spatializer and ambisonic decoder plug-ins:
// the plug-in reads them on the mixer thread while the source writes them member by member on the
// main thread, without a lock (each member is a 32-bit word or a pointer).
#include <cstdint>
#include "Modules/Audio/effects/AudioEffectDefinition.h"
#include "Runtime/Core/Containers/DynamicArray.h"

// A plug-in may set this to work out the distance attenuation itself: 0 and `*attenuationOut`
// when it did.
using AudioDistanceAttenuationCallback = int32_t (*)(AudioEffectState* state, float distanceIn, float attenuationIn, float* attenuationOut);

struct AudioSpatializerData
{
    float listenerMatrix[16];  // world to listener
    float sourceMatrix[16];    // source to world
    float spatialBlend;
    float reverbZoneMix;
    float spread;  // degrees
    float stereoPan;
    AudioDistanceAttenuationCallback distanceAttenuationCallback;
};
static_assert(sizeof(AudioSpatializerData) == kAudioSpatializerDataSize, "spatializer plug-ins read this layout");

// A source's record for the decoders of its ambisonic clips, kept between plays. A parameter
// value of +infinity has not been set by scripts: the decoder's own value is read back into it.
struct AmbisonicDecoderData
{
    AudioSpatializerData spatializer;
    int32_t speakerChannelCount = 0;
    dynamic_array<float> parameters = dynamic_array<float>(kMemAudio);
};
