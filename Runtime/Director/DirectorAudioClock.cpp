#include "Runtime/Core/Modules/AudioInterface.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Director/DirectorManager.h"

namespace
{
// The audio interface sits below the director: it is asked directly, and answers 0 for every DSP
// value while the audio module does not run.
uint32_t AudioSampleRate()
{
    IAudio* audio = GetAudioInterface();
    const int32_t rate = audio != nullptr ? audio->GetOutputSampleRate() : 0;
    return rate > 0 ? uint32_t(rate) : 0;
}

uint32_t AudioBufferSize()
{
    IAudio* audio = GetAudioInterface();
    const int32_t size = audio != nullptr ? audio->GetDSPBufferSize() : 0;
    return size > 0 ? uint32_t(size) : 0;
}

uint64_t AudioDspClock()
{
    IAudio* audio = GetAudioInterface();
    return audio != nullptr ? audio->GetDSPClock() : 0;
}
}

DirectorAudioClock GetAudioModuleClock()
{
    DirectorAudioClock clock;
    clock.sampleRate = &AudioSampleRate;
    clock.bufferSize = &AudioBufferSize;
    clock.dspClock = &AudioDspClock;
    return clock;
}
