#pragma once
// Download handlers whose body becomes an AudioClip or a MovieTexture. They receive like the
// buffer handler, under a size cap; only a request that completed with a success code gives a
// clip, so a failed download (a network error, or an HTTP error page) never plays.
#include <cstdint>
#include "Modules/TovanWebRequest/DownloadHandler.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/ObjectDefines.h"

class AudioClip;
class MovieTexture;

// The largest body the audio clip and movie handlers keep in memory; a longer one stops the
// transfer. A setting, 256 MiB unless changed.
uint64_t GetMediaDownloadSizeLimit();
void SetMediaDownloadSizeLimit(uint64_t bytes);

class MediaDownloadHandler : public DownloadHandlerBuffer
{
public:
    size_t ReceiveData(const void* data, size_t length, bool canPause) override;
};

class DownloadHandlerAudioClip final : public MediaDownloadHandler
{
public:
    DownloadHandlerAudioClip(const char* url, int32_t audioType) : m_Url(url, kMemWebRequest), m_AudioType(audioType) {}

    // Main thread: the clip, made on the first call once the request is done; the same clip on
    // every later call, null when it cannot be made.
    AudioClip* GetAudioClip();

private:
    core::string m_Url;
    int32_t m_AudioType;
    InstanceID m_AudioClip = 0;
    bool m_Asked = false;
};

class DownloadHandlerMovieTexture final : public MediaDownloadHandler
{
public:
    // Main thread: the movie texture, made on the first call over the bytes received so far (it
    // plays from the download as it arrives); the same texture on every later call.
    MovieTexture* GetMovieTexture();

private:
    InstanceID m_MovieTexture = 0;
    bool m_Asked = false;
};

// A new clip over a completed handler: the stream and second flag are passed through. Null, and
// nothing made, for a handler whose request has not completed with a success code.
AudioClip* CreateAudioClipFromDownload(DownloadHandler& handler, const char* url, bool stream, bool compressed, int32_t audioType);
// A new movie texture that plays from the handler's bytes as they arrive; null without audio.
MovieTexture* CreateMovieTextureFromDownload(DownloadHandler& handler);
