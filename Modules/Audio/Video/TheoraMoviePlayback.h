#pragma once
// The demultiplexing and decoding state of one movie texture: an Ogg file with a Theora video
// stream and, optionally, a Vorbis sound stream. Pictures go into the texture's image; the sound
// is decoded into a fixed 16 KB buffer of 16-bit samples and queued on the movie's audio clip,
// which the sound layer plays. The movie clock follows that sound while an audio source plays it,
// and the wall clock (or the game clock while capturing) otherwise.
// Threads: main thread only; there is no decoding thread.
#include <cstdint>
#include <ogg/ogg.h>
#include <theora/theora.h>
#include <vorbis/codec.h>
#include "Modules/Audio/sound/SoundChannel.h"
#include "Runtime/Core/Modules/MoviePlayback.h"

class AudioClip;
class AudioDownloadStream;
class BaseVideoTexture;

// The audio buffer's capacity and the share of it one load uses: the largest multiple of a
// frame (channels x 2 bytes) that fits.
constexpr int32_t kMovieAudioBufferBytes = 16384;
int32_t MovieAudioBufferSize(int32_t channels);
// One decoded sample as a 16-bit value (rounded away from zero, clamped).
int16_t MovieSampleToPcm16(float sample);

class TheoraMoviePlayback final : public MoviePlayback
{
public:
    explicit TheoraMoviePlayback(BaseVideoTexture* texture);
    ~TheoraMoviePlayback() override;
    TheoraMoviePlayback(const TheoraMoviePlayback&) = delete;
    TheoraMoviePlayback& operator=(const TheoraMoviePlayback&) = delete;

    int GetMovieAudioChannelCount() const override;
    int GetMovieAudioRate() const override;
    double GetMovieTotalDuration() const override { return m_Duration; }
    // What the clip calls when it goes away (null) or adopts this playback.
    void SetMovieAudioClip(AudioClip* clip) override { m_AudioClip = clip; }
    AudioClip* GetMovieAudioClip() const override { return m_AudioClip; }
    void SetAudioChannel(const SoundChannel& channel) override;

    // Parses the headers of the whole file (or of what a download holds so far, once it holds
    // 16384 bytes); false when nothing could be loaded (the cause is logged).
    bool LoadMovieData(const uint8_t* data, uint64_t size);
    bool LoadMovieDataFromStream(AudioDownloadStream* source);
    void Cleanup();
    // Decodes up to the movie clock; true when a new picture was written into the texture.
    bool Update();
    void Rewind();
    void Play();
    void Pause();
    void Stop();
    void SetLoop(bool loop);
    bool GetLoop() const { return m_Loop; }
    // Attaches the clip that carries the sound; DetachFromClip lets the clip go (and the clip
    // forgets this playback when it still plays from it).
    void SetAudioClip(AudioClip* clip);
    void DetachFromClip();

    int GetMovieWidth() const { return m_VideoReady ? int(m_TheoraInfo.frame_width) : 0; }
    int GetMovieHeight() const { return m_VideoReady ? int(m_TheoraInfo.frame_height) : 0; }
    int GetMovieBitrate() const;
    bool IsVideoReady() const { return m_VideoReady; }
    bool IsAudioReady() const { return m_AudioReady; }
    bool IsLoaded() const { return m_Loaded; }
    bool IsPlaying() const { return m_Playing; }
    float GetDuration() const { return m_Duration; }
    void SetDuration(float seconds) { m_Duration = seconds; }
    AudioDownloadStream* GetDataSource() const { return m_DataSource; }
    int32_t GetAudioBufferSize() const { return m_AudioBufferSize; }
    // The end time of the picture decoded last (seconds into the movie).
    double GetFrameTime() const { return m_FrameTime; }
    // The luma samples of the picture shown last as the decoder gave them, from the picture's top
    // row, `stride` bytes a row (GetMovieWidth() samples each); null before any was shown. They
    // live in the decoder's own buffer and hold until the next picture is decoded.
    const uint8_t* GetShownLuma(int32_t& stride) const
    {
        stride = m_ShownLumaStride;
        return m_ShownLuma;
    }

private:
    // Copies the next chunk (at most 4096 bytes) into the sync state; false when none was left.
    bool FeedChunk();
    bool FindStreams();
    void QueuePageToStreams();
    bool DecodeFrame();
    void DecodeAudio();
    void QueueAudio();
    double GetMovieTime(bool audioPlaying);
    bool IsAudioPlaying() const;
    void StopSound();
    void SetDataSource(AudioDownloadStream* source);

    BaseVideoTexture* m_Texture;
    AudioClip* m_AudioClip = nullptr;
    AudioDownloadStream* m_DataSource = nullptr;
    SoundChannel m_Channel;

    ogg_sync_state m_SyncState;
    ogg_page m_Page;
    ogg_stream_state m_TheoraStream;
    ogg_stream_state m_VorbisStream;
    theora_info m_TheoraInfo;
    theora_comment m_TheoraComment;
    theora_state m_TheoraState;
    vorbis_info m_VorbisInfo;
    vorbis_comment m_VorbisComment;
    vorbis_dsp_state m_VorbisState;
    vorbis_block m_VorbisBlock;

    bool m_Loaded = false;
    bool m_TheoraFound = false;
    bool m_VideoReady = false;
    bool m_VorbisFound = false;
    bool m_AudioReady = false;
    bool m_Playing = false;
    bool m_Loop = false;
    bool m_Started = false;
    bool m_FrameWaiting = false;
    bool m_EndOfData = false;

    const uint8_t* m_Data = nullptr;
    uint64_t m_Size = 0;
    uint64_t m_ReadPosition = 0;

    float m_Duration = -1.0f;
    double m_StartTime = 0.0;
    double m_LastClock = 0.0;
    double m_FrameTime = 0.0;
    const uint8_t* m_ShownLuma = nullptr;
    int32_t m_ShownLumaStride = 0;

    uint8_t* m_AudioBuffer = nullptr;
    int32_t m_AudioBufferSize = 0;
    int32_t m_AudioFill = 0;
    bool m_AudioBufferFull = false;
    int64_t m_BufferedGranule = -1;
    double m_AudioTimeBase = 0.0;
};
