#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Director/DirectorManager.h"

namespace
{
// Empty until the audio module's wiring fills it: the manager answers 0 for every DSP value
// while a slot is empty, and the start-up check names a slot left unwired.
DirectorAudioClock s_DirectorAudioClock;
const HookSlotName kDirectorAudioClockSlots[] = {
    HOOK_SLOT(DirectorAudioClock, sampleRate),
    HOOK_SLOT(DirectorAudioClock, bufferSize),
    HOOK_SLOT(DirectorAudioClock, dspClock),
};
RegisterHookTable s_DirectorAudioClockRegistration("DirectorAudioClock", s_DirectorAudioClock, kDirectorAudioClockSlots);
}

DirectorAudioClock& GetDirectorAudioClockHooks() { return s_DirectorAudioClock; }
