#pragma once
// The kit's own effect units (System::createDSPByType).
#include "External/SoundKit/KitInternal.h"

namespace SoundKit::Internal
{
bool IsBuiltinUnitType(DSPType type);
// A new custom unit of a built-in type at the system's rate and output channels, its parameters
// at their defaults; ERR_UNSUPPORTED for a type the kit does not build.
Result MakeBuiltinUnit(SystemImpl* system, DSPType type, DspImpl** made);
}
