#pragma once
// The fader's level meter over one block of interleaved output: per channel (the first 8) a
// smoothed mean square, a held mean square that stays for the hold length after its last rise
// and then falls by the hold release every frame, and the overall values of the block's last
// frame. Runs on the kit's mixer thread; see MixerEffectUnits.h for the words it shares.
#include <cstdint>

struct MixerFaderState;

// How many frame lanes the stereo scan works on: four in SSE2, eight where the processor has AVX2
// and FMA. Both follow the same rule, with the same hold countdowns; their levels differ only by
// rounding.
enum class MixerMeterLanes
{
    Four,
    Eight,
};

bool MixerMeterLanesAvailable(MixerMeterLanes lanes);

// The widest scan the processor has.
void MeterBlock(MixerFaderState& fader, const float* output, uint32_t frames, int32_t channels);
void MeterBlock(MixerFaderState& fader, const float* output, uint32_t frames, int32_t channels, MixerMeterLanes lanes);
