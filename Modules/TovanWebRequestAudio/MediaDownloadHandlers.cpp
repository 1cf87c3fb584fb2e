/*
 * Caps what a media download may hold in memory and turns a handler's bytes into a clip or a movie
 * texture. Both factories wrap the handler in a DownloadedDataSource and hand that to the audio
 * module, then drop their own reference. The two getters call their factory at most once and keep
 * the instance ID of the result. A clip waits for the finished request, while a movie is made at
 * whatever point it is first asked for.
 */
#include "Modules/TovanWebRequestAudio/MediaDownloadHandlers.h"
#include <atomic>
#include "External/SoundKit/SoundKit.h"
#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/Video/MovieTexture.h"
#include "Modules/TovanWebRequestAudio/DownloadedDataSource.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/AudioInterface.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/IdMap.h"

namespace
{
// 256 << 20 is 268435456 bytes. Atomic, because the limit can be set on one thread while a
// transfer reads it on another.
std::atomic<uint64_t> s_SizeLimit{256ull << 20};
}

uint64_t GetMediaDownloadSizeLimit() { return s_SizeLimit.load(std::memory_order_relaxed); }
void SetMediaDownloadSizeLimit(uint64_t bytes) { s_SizeLimit.store(bytes, std::memory_order_relaxed); }

size_t MediaDownloadHandler::ReceiveData(const void* data, size_t length, bool canPause)
{
    // A body of exactly the limit still fits: with a limit of 1000 and 900 bytes held, a piece of
    // 100 is stored and one of 101 is refused whole.
    if (GetDataLength() + length > GetMediaDownloadSizeLimit())
        return 0;
    return DownloadHandlerBuffer::ReceiveData(data, length, canPause);
}

AudioClip* CreateAudioClipFromDownload(DownloadHandler& handler, const char* url, bool stream, bool compressed, int32_t audioType)
{
    IAudio* audio = GetAudioInterface();
    // These checks come before the allocation, so the early return has nothing to clean up.
    if (audio == nullptr || !handler.IsDone() || handler.GetData() == nullptr)
        return nullptr;
    DownloadedDataSource* source = TOVAN_NEW(DownloadedDataSource, kMemAudio)(&handler);
    AudioClip* clip = audio->CreateAudioClipFromStream(source, url, stream, compressed, SoundKit::SoundType(audioType));
    // The clip holds its own reference when it was made.
    source->Release();
    // If no clip was made, the Release above was the last one: it deleted the source, which gave
    // back its reference to the handler.
    return clip;
}

MovieTexture* CreateMovieTextureFromDownload(DownloadHandler& handler)
{
    IAudio* audio = GetAudioInterface();
    // Unlike the clip factory there is no IsDone check, since a movie may start on a partial body.
    if (audio == nullptr)
        return nullptr;
    DownloadedDataSource* source = TOVAN_NEW(DownloadedDataSource, kMemAudio)(&handler);
    MovieTexture* texture = audio->CreateMovieTextureFromStream(source);
    // The texture holds its own reference when it was made.
    source->Release();
    return texture;
}

MovieTexture* DownloadHandlerMovieTexture::GetMovieTexture()
{
    if (!m_Asked)
    {
        // Set before the attempt, so a failed creation is not tried again and later calls return
        // null.
        m_Asked = true;
        MovieTexture* texture = CreateMovieTextureFromDownload(*this);
        m_MovieTexture = texture != nullptr ? texture->GetInstanceID() : 0;
    }
    // Looked up by ID on each call, so a texture destroyed in the meantime is not reached through
    // a stale pointer.
    Object* object = m_MovieTexture != 0 ? DereferenceInstanceID(m_MovieTexture) : nullptr;
    return object != nullptr && object->Is<MovieTexture>() ? static_cast<MovieTexture*>(object) : nullptr;
}

AudioClip* DownloadHandlerAudioClip::GetAudioClip()
{
    // A call before the request is done returns null and leaves m_Asked false, so asking early
    // does not use up the single attempt.
    if (!m_Asked && IsDone())
    {
        m_Asked = true;
        AudioClip* clip = CreateAudioClipFromDownload(*this, m_Url.c_str(), false, false, m_AudioType);
        m_AudioClip = clip != nullptr ? clip->GetInstanceID() : 0;
    }
    Object* object = m_AudioClip != 0 ? DereferenceInstanceID(m_AudioClip) : nullptr;
    return object != nullptr && object->Is<AudioClip>() ? static_cast<AudioClip*>(object) : nullptr;
}
