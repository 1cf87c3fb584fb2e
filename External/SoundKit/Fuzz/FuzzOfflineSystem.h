#pragma once
// The one system of a sound kit fuzz target: the offline output, small blocks, four channels,
// made on first use and kept for the whole run.
#include "External/SoundKit/SoundKit.h"

namespace soundkitfuzz
{
inline SoundKit::System* OfflineSystem(int sampleRate = 48000)
{
    static SoundKit::System* system = [sampleRate] {
        SoundKit::System* created = nullptr;
        SoundKit::System_Create(&created);
        created->setOutput(SoundKit::OUTPUT_OFFLINE);
        created->setSoftwareFormat(sampleRate, SoundKit::SOUND_FORMAT_PCMFLOAT, 2, 0, SoundKit::RESAMPLER_LINEAR);
        created->setDSPBufferSize(256, 2);
        created->init(4, 0, nullptr);
        return created;
    }();
    return system;
}
}
