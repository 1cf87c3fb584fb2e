#pragma once
// What a clip made at run time keeps about where its sound comes from: a script's reader, a
// download in progress, a movie's PCM queue, or a recording. Owned by its clip.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

class AudioDownloadStream;
class MoviePlayback;

enum LegacyOpenState : uint32_t
{
    kLegacySoundOpen = 0,
    kLegacySoundNotOpen = 3,
};

// The sound kit's type codes as the extension rule uses them.
enum LegacyAudioType : int32_t
{
    kLegacyAudioUnknown = 0,
    kLegacyAudioIT = 10,
    kLegacyAudioMOD = 12,
    kLegacyAudioMPEG = 13,
    kLegacyAudioOGG = 14,
    kLegacyAudioRaw = 16,
    kLegacyAudioS3M = 17,
    kLegacyAudioWAV = 20,
    kLegacyAudioXM = 21,
};

// The whole text is compared exactly and case-sensitively: "ogg" 14, "mp2"/"mp3" 13, "wav" 20,
// "it" 10, "xm" 21, "s3m" 17, "mod" 12, anything else 0.
int32_t AudioClipTypeFromExtension(const char* extension);
// The text after the last "." that follows the last "/" (a query string stays part of it); empty
// when there is none.
const char* AudioUrlExtension(const char* url);

struct AudioClipLegacyData
{
    int32_t audioType = kLegacyAudioUnknown;
    uint32_t sampleFormat = 0;  // the kit's PCM format code
    dynamic_array<uint8_t> queue;  // under the one queue mutex of all clips
    bool userPCM = false;
    int32_t lengthFrames = 0;
    bool pcmStream = true;
    AudioDownloadStream* downloadStream = nullptr;  // one reference held while set
    bool streamed = false;
    MoviePlayback* movie = nullptr;  // not owned
    uint32_t openState = kLegacySoundNotOpen;
    ScriptingDomainPtr scriptingDomain = nullptr;
    ScriptingMethodPtr pcmReaderMethod = nullptr;
    ScriptingMethodPtr pcmSetPositionMethod = nullptr;
    bool realtime = false;
    bool compressed = false;
    core::string url;  // the download's, for messages
};
