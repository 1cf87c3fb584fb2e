#pragma once
// A video texture that plays an Ogg file with a Theora picture stream and, optionally, a Vorbis
// sound stream. The bytes are the stored movie data or a download still arriving; the pictures
// go into the texture, the sound into the audio clip that "m_AudioClip" names.
// Threads: main thread only.
#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/Video/BaseVideoTexture.h"
#include "Modules/Audio/Video/TheoraMoviePlayback.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Objects/PPtr.h"

class AudioDownloadStream;

class MovieTexture final : public BaseVideoTexture
{
    DECLARE_OBJECT_CLASS(MovieTexture, BaseVideoTexture)
public:
    MovieTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MovieTexture() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;
    TextureFormat GetBufferTextureFormat() const override { return TextureFormat::RGBA32; }

    void Update() override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    bool IsPlaying() const override;

    void LoadMovie();
    // Whether the movie can play through: a download must hold enough that the rest arrives in time.
    bool IsReadyToPlay();
    // Plays from a download (null: nothing to play); a new clip carries its sound.
    void InitStream(AudioDownloadStream* source);
    float GetDuration() const { return m_Playback.GetDuration(); }
    bool GetLoop() const { return m_Playback.GetLoop(); }
    void SetLoop(bool loop) { m_Playback.SetLoop(loop); }
    AudioClip* GetMovieAudioClip() const { return m_AudioClip.Get(); }
    InstanceID GetMovieAudioClipID() const { return m_AudioClip.GetInstanceID(); }
    void SetMovieData(const uint8_t* data, size_t size);
    void SetMovieAudioClip(AudioClip* clip);
    TheoraMoviePlayback& GetPlayback() { return m_Playback; }

private:
    bool IsLoaded() const { return m_Playback.IsVideoReady() || m_Playback.IsAudioReady(); }

    dynamic_array<uint8_t> m_MovieData;
    PPtr<AudioClip> m_AudioClip;
    AudioDownloadStream* m_DataSource = nullptr;
    TheoraMoviePlayback m_Playback;
};

// A movie texture over a download still arriving: made, registered and awake; null without a
// source.
MovieTexture* CreateMovieTexture(AudioDownloadStream* source);
