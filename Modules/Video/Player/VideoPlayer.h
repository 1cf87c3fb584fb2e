#pragma once
// The behaviour a game attaches to a game object to play a video clip or a URL: its stored and
// runtime state, the defaults of a new component, the property accessors and the lists that
// describe the controlled audio tracks. While it is enabled on an active game object it sits in
// the video manager's list, which updates it once a frame. Main thread only.
#include <cstdint>
#include "Modules/Video/Playback/VideoClock.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/FastPropertyName.h"

class AudioSource;
class Camera;
class Renderer;
class RenderTexture;
class VideoClip;
class VideoPlayback;

enum VideoDataSource : int32_t
{
    kVideoClipSource = 0,
    kUrlSource = 1,
};

enum VideoRenderMode : int32_t
{
    kRenderToFarPlane = 0,
    kRenderToNearPlane = 1,
    kRenderToTargetTexture = 2,
    kRenderToRendererMaterial = 3,
    kRenderTextureOnly = 4,
    kNoRenderOutput = 5,
};

enum VideoAspectMode : int32_t
{
    kAspectNativeSize = 0,
    kAspectMatchHeight = 1,
    kAspectMatchWidth = 2,
    kAspectFitInside = 3,
    kAspectCover = 4,
    kAspectStretch = 5,
};

enum VideoAudioOutputMode : int32_t
{
    kAudioOutputNone = 0,
    kAudioOutputAudioSource = 1,
    kAudioOutputDirect = 2,
};

enum VideoTimeReferenceMode : int32_t
{
    kNoTimeReference = 0,
    kManagerTimeReference = 1,
    kExternalTimeReference = 2,
};

class VideoPlayer final : public Behaviour
{
    DECLARE_OBJECT_CLASS(VideoPlayer, Behaviour)
public:
    static constexpr uint16_t kMaxControlledAudioTracks = 64;
    static constexpr float kMinPlaybackSpeed = 0.001f;

    VideoPlayer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~VideoPlayer() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void SmartReset() override;

    // Once a frame from the video manager.
    void Update() override;
    // The late pass's drawing into the target texture; nothing while there is no output.
    void BlitToTargetTexture();

    void Play();
    void Pause();
    void Stop();

    // Source and outputs.
    int32_t GetSource() const { return m_DataSource; }
    void SetSource(int32_t source);
    // Empty while the source is the clip, whatever m_Url holds.
    core::string GetUrl() const;
    // Only a WebM URL or path is taken; anything else leaves the URL and the source unchanged.
    void SetUrl(const core::string& url);
    VideoClip* GetClip() const;
    void SetClip(VideoClip* clip);
    int32_t GetRenderMode() const { return m_RenderMode; }
    void SetRenderMode(int32_t mode) { m_RenderMode = mode; }
    Camera* GetTargetCamera() const;
    void SetTargetCamera(Camera* camera);
    RenderTexture* GetTargetTexture() const;
    void SetTargetTexture(RenderTexture* texture);
    Renderer* GetTargetMaterialRenderer() const;
    void SetTargetMaterialRenderer(Renderer* renderer);
    const char* GetTargetMaterialProperty() const { return m_TargetMaterialProperty.IsValid() ? m_TargetMaterialProperty.GetName() : ""; }
    void SetTargetMaterialProperty(const char* name);
    int32_t GetAspectRatio() const { return m_AspectRatio; }
    void SetAspectRatio(int32_t mode) { m_AspectRatio = mode; }
    float GetTargetCameraAlpha() const { return m_TargetCameraAlpha; }
    void SetTargetCameraAlpha(float alpha) { m_TargetCameraAlpha = alpha; }

    // Flags.
    bool GetWaitForFirstFrame() const { return m_WaitForFirstFrame; }
    void SetWaitForFirstFrame(bool value) { m_WaitForFirstFrame = value; }
    bool GetPlayOnAwake() const { return m_PlayOnAwake; }
    void SetPlayOnAwake(bool value) { m_PlayOnAwake = value; }
    bool GetSkipOnDrop() const { return m_SkipOnDrop; }
    void SetSkipOnDrop(bool value) { m_SkipOnDrop = value; }
    bool GetSendFrameReadyEvents() const { return m_FrameReadyEventEnabled; }
    void SetSendFrameReadyEvents(bool value) { m_FrameReadyEventEnabled = value; }
    bool IsLooping() const { return m_Looping; }
    void SetLooping(bool looping);
    float GetPlaybackSpeed() const { return m_PlaybackSpeed; }
    // Zero, negative and NaN speeds are stored as the smallest one.
    void SetPlaybackSpeed(float speed);

    // Time.
    int32_t GetTimeReference() const { return m_TimeReference; }
    void SetTimeReference(int32_t mode);
    double GetExternalReferenceTime() const { return m_ExternalClock.GetTime(); }
    // Only under the external reference; a NaN or infinite time is ignored.
    void SetExternalReferenceTime(double seconds);
    // The seek taken at the next preparation or update; a NaN or infinite time is ignored.
    void SetTime(double seconds);
    void SetFrame(int64_t frame);
    double GetPendingSeek() const { return m_PendingSeek; }
    bool IsPendingSeekTime() const { return m_PendingSeekIsTime; }

    // The playback's answers; false or 0 without one.
    bool IsPrepared() const { return m_IsPrepared; }
    bool IsPlaying() const;
    bool CanSetTime() const;
    bool CanStep() const;
    bool CanSetSkipOnDrop() const;
    bool CanSetDirectAudioVolume() const;
    uint64_t GetFrameCount() const;
    float GetFrameRate() const;
    uint16_t GetAudioTrackCount() const;

    // Audio tracks.
    int32_t GetAudioOutputMode() const { return m_AudioOutputMode; }
    void SetAudioOutputMode(int32_t mode) { m_AudioOutputMode = mode; }
    uint16_t GetControlledAudioTrackCount() const { return m_ControlledAudioTrackCount; }
    // Nothing with the clip source (the clip decides the count); otherwise clamped to the maximum.
    void SetControlledAudioTrackCount(uint16_t count);
    void ResizeAudioTrackLists(uint16_t count);
    uint16_t GetAudioChannelCount(uint16_t track) const;
    core::string GetAudioLanguageCode(uint16_t track) const;
    void EnableAudioTrack(uint16_t track, bool enabled);
    bool IsAudioTrackEnabled(uint16_t track) const;
    float GetDirectAudioVolume(uint16_t track) const;
    void SetDirectAudioVolume(uint16_t track, float volume);
    bool GetDirectAudioMute(uint16_t track) const;
    void SetDirectAudioMute(uint16_t track, bool mute);
    AudioSource* GetTargetAudioSource(uint16_t track) const;
    // One source serves at most one track: giving it to a track takes it from any other.
    void SetTargetAudioSource(uint16_t track, AudioSource* source);
    size_t GetTargetAudioSourceCount() const { return m_TargetAudioSources.size(); }
    size_t GetEnabledAudioTrackListSize() const { return m_EnabledAudioTracks.size(); }

    VideoPlayback* GetPlayback() const { return m_Playback; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    PPtr<VideoClip> m_VideoClip;
    float m_TargetCameraAlpha = 1.0f;
    PPtr<Camera> m_TargetCamera;
    PPtr<RenderTexture> m_TargetTexture;
    int32_t m_TimeReference = kNoTimeReference;
    PPtr<Renderer> m_TargetMaterialRenderer;
    FastPropertyName m_TargetMaterialProperty;
    int32_t m_RenderMode = kNoRenderOutput;
    int32_t m_AspectRatio = kAspectMatchWidth;
    int32_t m_DataSource = kVideoClipSource;
    float m_PlaybackSpeed = 1.0f;
    int32_t m_AudioOutputMode = kAudioOutputNone;
    dynamic_array<PPtr<AudioSource>> m_TargetAudioSources;
    dynamic_array<float> m_DirectAudioVolumes;
    core::string m_Url;
    dynamic_array<bool> m_EnabledAudioTracks;
    dynamic_array<bool> m_DirectAudioMutes;
    uint16_t m_ControlledAudioTrackCount = 0;
    bool m_PlayOnAwake = true;
    bool m_SkipOnDrop = true;
    bool m_Looping = false;
    bool m_WaitForFirstFrame = true;
    bool m_FrameReadyEventEnabled = false;

    VideoPlayback* m_Playback = nullptr;
    double m_PendingSeek = -1.0;
    bool m_PendingSeekIsTime = false;
    bool m_IsPrepared = false;
    VideoTimeReference m_ExternalClock;
};
