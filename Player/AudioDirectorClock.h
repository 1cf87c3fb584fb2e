#pragma once
// Hands the director the sound kit's DSP clock, so that graphs timed by the DSP clock advance
// with the mixer. A row of the engine's wiring list; while the audio module's interface is
// absent every answer is 0.
void InstallAudioDirectorClock();
void RemoveAudioDirectorClock();
