#pragma once
// The mixer reports a failing kit call as a console line and goes on with its next step.
#include "External/SoundKit/SoundKit.h"

bool ReportMixerKitFailure(SoundKit::Result result, const char* file, int line);
inline bool CheckMixerKitCall(SoundKit::Result result, const char* file, int line)
{
    return result == SoundKit::OK || ReportMixerKitFailure(result, file, line);
}
#define MIXER_KIT_CHECK(call) CheckMixerKitCall((call), __FILE__, __LINE__)
