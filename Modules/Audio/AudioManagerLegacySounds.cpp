// Sounds of clips made at run time that the kit reads from elsewhere: a download in progress,
// read through file callbacks, and a movie's PCM queue, read as a user stream.
#include "Modules/Audio/AudioManager.h"

#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioClipLegacyData.h"
#include "Modules/Audio/AudioDownloadFile.h"
#include "Modules/Audio/sound/SoundHandleAPI.h"
#include "Runtime/Core/Modules/MoviePlayback.h"
#include "Runtime/Memory/MemoryMacros.h"

using namespace SoundKit;

namespace
{
CreateSoundExInfo EmptyRecord()
{
    CreateSoundExInfo record = {};
    record.cbSize = sizeof(record);
    return record;
}
} // namespace

SoundHandleInstance* AudioManager::CreateFMODSoundFromDownload(AudioDownloadStream* stream, int32_t audioType, uint32_t sampleFormat,
    int32_t frequency, int32_t channels, bool streamFlag, bool compressed, AudioClip* clip)
{
    if (!m_FMODSystem || !m_SoundManager || !stream || !clip)
        return nullptr;
    CreateSoundExInfo record = EmptyRecord();
    record.numChannels = channels;
    record.defaultFrequency = frequency;
    record.format = SoundFormat(sampleFormat);
    record.decodeBufferSize = 16384;
    record.suggestedSoundType = SoundType(audioType);
    record.userOpen = DownloadFileOpen;
    record.userClose = DownloadFileClose;
    record.userRead = DownloadFileRead;
    record.userSeek = DownloadFileSeek;
    Mode mode = (audioType == kLegacyAudioMPEG ? MODE_MPEGSEARCH : MODE_IGNORETAGS) | MODE_SOFTWARE | MODE_3D | MODE_LOOP_OFF;
    mode |= streamFlag ? MODE_CREATESTREAM : (compressed ? MODE_CREATECOMPRESSEDSAMPLE : MODE_CREATESAMPLE);
    if (audioType == kLegacyAudioRaw)
        mode |= MODE_OPENRAW;
    // The callbacks find the download through the clip, so the kit is given the URL as the name:
    // a failure message names the download, never the stream object.
    const char* url = clip->GetDownloadUrl();
    SoundHandleInstance* instance = nullptr;
    const Result result = m_SoundManager->CreateFMODSound(&instance, *url ? url : "(user sound)", mode, 0, 0, &record, clip);
    if (result != OK)
    {
        m_LastErrorString = (SoundKit::ErrorString)(result);
        m_LastErrorResult = result;
        return nullptr;
    }
    return instance;
}

SoundHandleInstance* AudioManager::CreateFMODSoundFromMovie(AudioClip* clip)
{
    MoviePlayback* movie = clip ? clip->GetMoviePlaybackIfLegacy() : nullptr;
    if (!m_FMODSystem || !m_SoundManager || !movie)
        return nullptr;
    CreateSoundExInfo record = EmptyRecord();
    record.length = 0xFFFFFFFFu;
    record.decodeBufferSize = 4096;
    record.format = SOUND_FORMAT_PCM16;
    record.defaultFrequency = movie->GetMovieAudioRate();
    record.numChannels = movie->GetMovieAudioChannelCount();
    record.pcmReadCallback = AudioClip::moviepcmread;
    const Mode mode = MODE_IGNORETAGS | MODE_OPENUSER | MODE_CREATESTREAM | MODE_SOFTWARE | MODE_3D | MODE_LOOP_OFF;
    SoundHandleInstance* instance = nullptr;
    const Result result = m_SoundManager->CreateFMODSound(&instance, nullptr, mode, 0, 0, &record, clip);
    if (result != OK)
    {
        m_LastErrorString = (SoundKit::ErrorString)(result);
        m_LastErrorResult = result;
        return nullptr;
    }
    return instance;
}
