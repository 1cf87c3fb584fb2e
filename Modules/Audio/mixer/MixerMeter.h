#pragma once
// The fader's level meter over one block of interleaved output: per channel (the first 8) a
// smoothed mean square, a held mean square that stays for the hold length after its last rise
// and then falls by the hold release every frame, and the overall values of the block's last
// frame. Runs on the kit's mixer thread; see MixerEffectUnits.h for the words it shares.
#include <cstdint>

struct MixerFaderState;

void MeterBlock(MixerFaderState& fader, const float* output, uint32_t frames, int32_t channels);
