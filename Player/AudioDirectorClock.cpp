/*
 * Fills the director's audio clock hooks with functions that read the audio interface. Each one
 * fetches the interface anew at every call, so installation does not depend on the audio module
 * being present. Install and remove handle the same three slots, and a slot added to one belongs
 * in the other.
 */
#include "Player/AudioDirectorClock.h"
#include "Runtime/Core/Modules/AudioInterface.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Director/DirectorManager.h"

namespace
{
uint32_t SampleRate()
{
    IAudio* manager = GetAudioInterface();
    const int32_t rate = manager != nullptr ? manager->GetOutputSampleRate() : 0;
    // Checked before the cast: -1 would otherwise turn into 4294967295.
    return rate > 0 ? uint32_t(rate) : 0;
}

uint32_t BufferSize()
{
    IAudio* manager = GetAudioInterface();
    const int32_t size = manager != nullptr ? manager->GetDSPBufferSize() : 0;
    return size > 0 ? uint32_t(size) : 0;
}

uint64_t DspClock()
{
    IAudio* manager = GetAudioInterface();
    return manager != nullptr ? manager->GetDSPClock() : 0;
}
}

void InstallAudioDirectorClock()
{
    DirectorAudioClock& clock = GetDirectorAudioClockHooks();
    InstallHook(clock.sampleRate, &SampleRate);
    InstallHook(clock.bufferSize, &BufferSize);
    InstallHook(clock.dspClock, &DspClock);
}

void RemoveAudioDirectorClock()
{
    DirectorAudioClock& clock = GetDirectorAudioClockHooks();
    ClearHookSlot(&clock.sampleRate);
    ClearHookSlot(&clock.bufferSize);
    ClearHookSlot(&clock.dspClock);
}
