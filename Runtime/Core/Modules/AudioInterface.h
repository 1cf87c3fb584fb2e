#pragma once
// The audio module's service to the rest of the engine. Everything outside audio reaches it only
// through this interface, which is null before engine initialisation and after clean-up; every
// caller tests for null and then does nothing.
// Threads: main thread.
#include <cstdint>

class AudioClip;
class AudioCustomFilter;
class AudioDownloadStream;
class MonoBehaviour;
class MovieTexture;
class PlayableOutput;
struct RTTI;
namespace SoundKit
{
class DSP;
enum Result : int;
enum SoundType : int;
}

class IAudio
{
public:
    virtual ~IAudio() {}
    virtual void SetListenerPause(bool paused) = 0;
    virtual void SetPause(bool paused) = 0;
    virtual void FixedUpdate() = 0;
    virtual void Update() = 0;
    virtual uint64_t GetDSPClock() = 0;
    virtual int32_t GetOutputSampleRate() = 0;
    virtual int32_t GetDSPBufferSize() = 0;
    // The video textures (movies and webcams), all at once in the order they woke: stop each and
    // bring its GPU texture back (at an accepted quit); the per-frame update; pause each (after a
    // loaded scene joined); and two notifications no video texture acts on.
    virtual void StopAllVideoTextures() = 0;
    virtual void UpdateAllVideoTextures() = 0;
    virtual void PauseAllVideoTextures() = 0;
    virtual void VideoTexturesNotifyFirst() = 0;
    virtual void VideoTexturesNotifySecond() = 0;
    // A new movie texture that plays a download as it arrives; null without a stream.
    virtual MovieTexture* CreateMovieTextureFromStream(AudioDownloadStream* stream) = 0;

    // A new clip that plays a downloaded stream: `path` names the download, `audioType` 0 takes
    // the type from its extension. Null when the clip cannot be made.
    virtual AudioClip* CreateAudioClipFromStream(AudioDownloadStream* stream, const char* path, bool streamed, bool compressed,
                                                 SoundKit::SoundType audioType) = 0;
    // Whether a download named by `path` can become a clip.
    virtual bool IsFormatSupported(const char* path) = 0;

    // The filter of a script that processes sound itself, and the filter's unit in the mix.
    // The unit is made on the first request; null when none can be made.
    virtual SoundKit::DSP* GetOrCreateDSPFromCustomFilter(AudioCustomFilter* filter) = 0;
    virtual AudioCustomFilter* CreateAudioCustomFilter(MonoBehaviour* behaviour) = 0;
    // Null is ignored.
    virtual void DestroyAudioCustomFilter(AudioCustomFilter* filter) = 0;
    // The unit if it was made, without making it.
    virtual SoundKit::DSP* GetDSPFromAudioCustomFilter(AudioCustomFilter* filter) = 0;
    virtual SoundKit::Result SetBypassOnDSP(SoundKit::DSP* dsp, bool bypass) = 0;

    virtual void AwakeAudioManagerFromLoad(int32_t mode) = 0;
    // A 16-byte device GUID or null for the default device; false without a manager.
    virtual bool SetOutputDevice(const uint8_t* guid) = 0;
    virtual void SetPreferredRecordDeviceGUID(const uint8_t* guid) = 0;
    virtual int32_t GetNumOutputDrivers() = 0;
    // True without a manager.
    virtual bool IsAudioDisabled() = 0;
    // The director's audio outputs: the AudioSource class they accept as targets, and pointing an
    // output of the audio kind at a source by instance id (0 clears it).
    virtual const RTTI* GetAudioSourceType() { return nullptr; }
    virtual void SetPlayableOutputTarget(PlayableOutput& output, int32_t instanceId) { (void)output, (void)instanceId; }
};
