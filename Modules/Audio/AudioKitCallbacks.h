#pragma once
// What the engine gives the sound kit: its memory, named-file access confined to the game's own
// places, the frame-counting master unit, and the logged form of a kit call that may fail
// without stopping the work.
#include "External/SoundKit/SoundKit.h"
#include "Modules/Audio/effects/AudioEffectDefinition.h"

void InstallAudioMemoryCallbacks();
void InstallAudioFileCallbacks(SoundKit::System& system);

// The definition of the master unit, instantiated with the host state as its effect data: it
// passes its input through and adds each block's frame count to the host state's tick.
AudioEffectDefinition MakeMasterEffectDefinition();

// Logs "<file>(<line>) : Error executing <call> (<kit text>)" for a failed call; true on success.
// The kit's result text is SoundKit::ErrorString, the name of the log macro too: callers write
// (SoundKit::ErrorString)(result) so that the macro does not expand.
bool ReportAudioKitFailure(SoundKit::Result result, const char* call, const char* file, int line);
// Inline so that the per-channel calls of every frame pay one comparison for a success.
inline bool CheckAudioKitCall(SoundKit::Result result, const char* call, const char* file, int line)
{
    return result == SoundKit::OK || ReportAudioKitFailure(result, call, file, line);
}
#define AUDIO_KIT_CHECK(call) CheckAudioKitCall((call), #call, __FILE__, __LINE__)
