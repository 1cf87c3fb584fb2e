#pragma once
// The stored audio asset: its sound is opened from a range of a resource file (on the loading
// thread when it is preloaded), loaded and unloaded on demand, and played through channels
// made on it, optionally starting at a DSP clock.
// While audio is disabled no clip opens a sound: operations do nothing and the queries answer
// the stored fields. Main thread, except AwakeFromLoadThreaded.
#include <cstdint>
#include "Modules/Audio/SampleClip.h"
#include "Modules/Audio/sound/SoundChannel.h"

class AudioDownloadStream;
class MoviePlayback;
struct AudioClipLegacyData;

class AudioClip : public SampleClip
{
    DECLARE_OBJECT_CLASS(AudioClip, SampleClip)
public:
    AudioClip(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    ~AudioClip() override;
    void MainThreadCleanup() override;
    void AwakeFromLoadThreaded() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // The kit mode a file clip opens with; logs when a tracker clip asks to load in background.
    SoundKit::Mode GetMode() const;
    // A streamed sound feeds one channel at a time and is never shared.
    bool IsStreamed() const;

    // A channel on the clip's sound, opening it first when needed; a non-zero `startTime` (DSP
    // clock) delays its start to that clock.
    SoundChannel CreateChannel(bool paused, uint64_t startTime);
    bool LoadAudioData();
    bool UnloadAudioData();
    bool ReloadSound();
    SoundHandle CreateSound();
    void ReleaseSound();
    // Returns a modified clip to its stored state.
    void Reload();
    void ReleaseIfOwnSound(const SoundHandle& handle);

    bool GetData(float* data, unsigned int samples, unsigned int offset) const;
    bool SetData(const float* data, unsigned int samples, unsigned int offset);
    float GetLength() const;
    int GetSampleCount() const;
    int GetChannelCount() const { return m_Channels; }
    int GetFrequency() const { return m_Frequency; }

    // Fields that the stored form carries, for clips built in code.
    struct Definition
    {
        int32_t frequency = 0;
        int32_t channels = 0;
        int32_t bitsPerSample = 0;
        float length = 0.0f;
        int32_t loadType = kAudioClipDecompressOnLoad;
        bool isTrackerFormat = false;
        bool ambisonic = false;
        int32_t subsoundIndex = 0;
        bool preloadAudioData = true;
        bool loadInBackground = false;
        bool legacy3D = false;
        int32_t compressionFormat = 0;
        StreamedResource resource;
    };
    void SetDefinition(const Definition& definition);
    SoundHandleInstance* GetPendingSound() const { return m_PendingSound; }

    // Clips made at run time (script readers, downloads, movies, the microphone) carry a legacy
    // record that says where their sound comes from. Main thread unless stated.
    void CreateLegacyData();
    bool IsLegacy() const { return m_LegacyData != nullptr; }
    // A clip whose samples a script's reader produces; false for a refused format (logged).
    bool CreateUserSound(const char* name, int32_t lengthFrames, int32_t channels, int32_t frequency, bool stream);
    // A download clip (`stream` given) or a movie clip (`movie` given, null stream).
    // `audioType` 0 takes the type from the URL's extension.
    bool InitStream(AudioDownloadStream* stream, const char* url, MoviePlayback* movie, bool realtime, bool compressed, int32_t audioType);
    void SetMoviePlayback(MoviePlayback* movie);
    MoviePlayback* GetMoviePlayback() const;
    // Null without legacy data, without a message.
    MoviePlayback* GetMoviePlaybackIfLegacy() const;
    AudioDownloadStream* GetDownloadStreamIfLegacy() const;
    // The URL of a download clip; empty otherwise.
    const char* GetDownloadUrl() const;
    bool InitFromFMODSound(SoundHandleInstance* instance);
    bool IsReadyToPlay();
    // The movie's PCM queue, shared by the decoder's thread (push), the kit's stream thread
    // (take) and the main thread (clear); at most 65,535 bytes wait in it.
    bool QueueAudioData(const void* data, unsigned int length);
    bool GetQueuedAudioData(void** destination, unsigned int length);
    void ClearQueue();
    size_t GetQueuedSize() const;
    int32_t GetAudioTypeCode() const;
    uint32_t GetLegacyOpenState() const;

    // The sound kit's callbacks of legacy sounds (any thread).
    static SoundKit::Result moviepcmread(SoundKit::Sound* sound, void* data, unsigned int length);
    static SoundKit::Result ScriptPCMReadCallback(SoundKit::Sound* sound, void* data, unsigned int length);
    static SoundKit::Result ScriptPCMSetPositionCallback(SoundKit::Sound* sound, int subSound, unsigned int position, SoundKit::TimeUnit unit);

private:
    // Opens the sound from the resource into m_Sound when the resource names a file that the
    // clip's range fits in; one logged error otherwise.
    void OpenFromResource();
    // The resource names a file inside the game's data and the clip's range lies within it.
    bool IsResourceUsable() const;
    // False, with one logged error naming the operation, when the opened sound's channel count is
    // not the clip's.
    bool HasSoundOfItsChannelCount(const char* operation) const;
    void ReleaseSoundAndUnload();
    void DestroyPendingSound();
    SoundHandle CreateLegacySound();
    void StoreScriptCallbacks();
    void ReleaseLegacyData();

    AudioClipLegacyData* m_LegacyData = nullptr;

    // Opened on the loading thread, made a handle by the next awake on the main thread.
    SoundHandleInstance* m_PendingSound = nullptr;
};
