#pragma once
// The one clock record the engine's effect units and native effect plug-ins read: the mixer
// thread advances the tick from the master unit, the main thread writes the rest once a frame.
#include <atomic>
#include <cstdint>

struct AudioEffectHostState
{
    // Sample frames mixed since the sound system started.
    std::atomic<uint64_t> dspTick{0};
    // Bit 0: playing (the manager has updated); bit 1: the player is paused.
    std::atomic<uint32_t> flags{0};
    std::atomic<int32_t> sampleRate{0};
    std::atomic<uint32_t> dspBufferSize{0};
};

enum AudioEffectHostFlags : uint32_t
{
    kAudioHostPlaying = 1u << 0,
    kAudioHostPlayerPaused = 1u << 1,
};

AudioEffectHostState& GetAudioEffectHostState();
