#pragma once
// The kit's own effect units (System::createDSPByType).
#include "External/SoundKit/KitInternal.h"

namespace SoundKit::Internal
{
bool IsBuiltinUnitType(DSPType type);
// A new custom unit of a built-in type at the system's rate and output channels, its parameters
// at their defaults; ERR_UNSUPPORTED for a type the kit does not build.
Result MakeBuiltinUnit(SystemImpl* system, DSPType type, DspImpl** made);

// The global "SFX Reverb" unit's own reverb, fed by the channels' reverb sends.
void* CreateGlobalReverb(SystemImpl* system);
void DestroyGlobalReverb(void* reverb);
// The wet reverb of `in` (the block's sends) with the blended properties, added into nothing:
// `out` is overwritten.
void RunGlobalReverb(void* reverb, const ReverbProperties& properties, const float* in, float* out, unsigned int frames, int channels);
}
