#include "Modules/Audio/AudioDownloadFile.h"

#include <algorithm>
#include <cstring>
#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/sound/SoundHandleAPI.h"
#include "Runtime/Core/Modules/AudioDownloadStream.h"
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

AudioDownloadStream* DownloadOfUserData(void* userData)
{
    SoundHandleInstance* instance = SoundInstanceFromUserData(userData);
    SampleClip* clip = instance ? SoundHandleAPI(instance).GetSampleClip() : nullptr;
    return clip && clip->Is<AudioClip>() ? static_cast<AudioClip*>(clip)->GetDownloadStreamIfLegacy() : nullptr;
}
} // namespace

Result DownloadFileOpen(const char*, int, unsigned int* fileSize, void** handle, void** userData)
{
    return OpenDownloadFile(userData ? DownloadOfUserData(*userData) : nullptr, fileSize, handle);
}

Result OpenDownloadFile(AudioDownloadStream* stream, unsigned int* fileSize, void** handle)
{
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

Result DownloadFileClose(void* handle, void*)
{
    if (!handle)
        return ERR_INVALID_PARAM;
    DownloadFile* file = static_cast<DownloadFile*>(handle);
    TOVAN_DELETE(file, kMemAudio);
    return OK;
}

Result DownloadFileRead(void* handle, void* buffer, unsigned int size, unsigned int* bytesRead, void*)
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

Result DownloadFileSeek(void* handle, unsigned int position, void*)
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
