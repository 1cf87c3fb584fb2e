// Sounds of clips made at run time that the kit reads from elsewhere: a download in progress,
// read through file callbacks, and a movie's PCM queue, read as a user stream.
#include "Modules/Audio/AudioManager.h"

#include <algorithm>
#include <cstring>
#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioClipLegacyData.h"
#include "Modules/Audio/sound/SoundHandleAPI.h"
#include "Runtime/Core/Modules/AudioDownloadStream.h"
#include "Runtime/Core/Modules/MoviePlayback.h"
#include "Runtime/Memory/MemoryMacros.h"

using namespace SoundKit;

namespace
{
// One open download: where the kit reads next and how big the download will be.
struct DownloadFile
{
    AudioDownloadStream* stream;
    uint32_t position;
    uint32_t totalSize;
};

// The download behind the kit's user data (the sound's record): reached through the sound's clip.
AudioDownloadStream* DownloadOfUserData(void* userData)
{
    SoundHandleInstance* instance = SoundInstanceFromUserData(userData);
    SampleClip* clip = instance ? SoundHandleAPI(instance).GetSampleClip() : nullptr;
    return clip && clip->Is<AudioClip>() ? static_cast<AudioClip*>(clip)->GetDownloadStreamIfLegacy() : nullptr;
}

Result DownloadOpen(const char*, int, unsigned int* fileSize, void** handle, void** userData)
{
    AudioDownloadStream* stream = userData ? DownloadOfUserData(*userData) : nullptr;
    if (!stream || !handle || !fileSize)
        return ERR_INVALID_PARAM;
    stream->Lock();
    const uint32_t downloaded = stream->GetDownloadedBytes();
    const uint32_t total = stream->GetTotalSize();
    stream->Unlock();
    if (downloaded == 0)
        return ERR_NOTREADY;
    *fileSize = total;
    *handle = TOVAN_NEW(DownloadFile, kMemAudio)(DownloadFile{stream, 0, total});
    return OK;
}

Result DownloadClose(void* handle, void*)
{
    if (!handle)
        return ERR_INVALID_PARAM;
    DownloadFile* file = static_cast<DownloadFile*>(handle);
    TOVAN_DELETE(file, kMemAudio);
    return OK;
}

Result DownloadRead(void* handle, void* buffer, unsigned int size, unsigned int* bytesRead, void*)
{
    DownloadFile* file = static_cast<DownloadFile*>(handle);
    if (!file || !file->stream || !buffer || !bytesRead)
        return ERR_INVALID_PARAM;
    *bytesRead = 0;
    AudioDownloadStream& stream = *file->stream;
    stream.Lock();
    const uint32_t downloaded = stream.GetDownloadedBytes();
    if (downloaded < file->position)
    {
        stream.Unlock();
        return ERR_NOTREADY;
    }
    const uint32_t copied = std::min<uint32_t>(size, downloaded - file->position);
    std::memcpy(buffer, stream.GetData() + file->position, copied);
    stream.Unlock();
    file->position += copied;
    *bytesRead = copied;
    return copied < size ? ERR_FILE_EOF : OK;
}

Result DownloadSeek(void* handle, unsigned int position, void*)
{
    DownloadFile* file = static_cast<DownloadFile*>(handle);
    if (!file || !file->stream)
        return ERR_INVALID_PARAM;
    file->stream->Lock();
    const uint32_t downloaded = file->stream->GetDownloadedBytes();
    file->stream->Unlock();
    if (position > downloaded || position > file->totalSize)
        return ERR_FILE_COULDNOTSEEK;
    file->position = position;
    return OK;
}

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
    record.userOpen = DownloadOpen;
    record.userClose = DownloadClose;
    record.userRead = DownloadRead;
    record.userSeek = DownloadSeek;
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
