#pragma once
// The 27 reverb environments that reverb filters and reverb zones select by index.
#include <cstdint>

// One environment, in the sound kit's reverb-properties order.
struct ReverbPreset
{
    int32_t instance;
    int32_t environment;
    float environmentDiffusion;
    int32_t room, roomHF, roomLF;
    float decayTime, decayHFRatio, decayLFRatio;
    int32_t reflections;
    float reflectionsDelay;
    int32_t reverb;
    float reverbDelay;
    float modulationTime, modulationDepth;
    float hfReference, lfReference;
    float diffusion, density;
    uint32_t flags;
};

constexpr int32_t kReverbPresetCount = 27;
// 27 and above mean user values.
constexpr int32_t kReverbPresetUser = 27;

// The row of `index`, or null for any index outside 0 to 26 (user values), negative ones
// included.
const ReverbPreset* FindReverbPreset(int32_t index);
