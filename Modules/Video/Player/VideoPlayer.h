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
class Texture;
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

// What a player reports to scripts; queued on the main thread and delivered at the end of the
// player's next update.
enum VideoScriptEvent : int32_t
{
    kClockResyncOccurred = 0,
    kErrorReceived = 1,
    kFrameDropped = 2,
    kFrameReady = 3,
    kLoopPointReached = 4,
    kPrepareCompleted = 5,
    kSeekCompleted = 6,
    kStarted = 7,
};

struct VideoScriptEventRecord
{
    VideoScriptEvent event;
    core::string message;  // ErrorReceived
    int64_t frame = 0;      // FrameReady
    double time = 0.0;      // ClockResyncOccurred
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

    // Once a frame from the video manager: the playback's preparation and presentation, then the
    // queued events.
    void Update() override;
    void UpdatePlayback();
    void QueueScriptEvent(VideoScriptEvent event, const core::string& message = core::string(), int64_t frame = 0, double time = 0.0);
    void FlushScriptEvents();
    const dynamic_array<VideoScriptEventRecord>& GetPendingEvents() const { return m_PendingEvents; }
    // The late pass's drawing into the target texture; nothing unless frames go through an
    // intermediate texture of the video's size.
    void BlitToTargetTexture();
    // Draws the current frame, fitted by the aspect mode, into the active render target of that
    // size (the target texture itself in the target-texture mode).
    void ComposeFrame(float width, float height);
    // The settings a prepared playback takes from the player: outputs, speed, looping, volumes.
    void ApplyPlaybackSettings();
    // The texture frames are presented into, taken when a playback exists for a source.
    void EnsureOutputTexture();
    void CreateOutputTexture();
    void ReleaseOutputTexture();
    // Installs the hook or override of that render mode, withdrawing the previous one; another
    // mode only withdraws.
    void UpdateCameraHook(int32_t mode);
    void UpdateMaterialOverride(int32_t mode);
    // The hook a camera calls during its render.
    static void OnCameraRender(Camera& camera, void* player);
    int32_t GetHookKind() const { return m_HookKind; }
    InstanceID GetHookedCamera() const { return m_HookedCamera; }
    InstanceID GetOverriddenRenderer() const { return m_OverriddenRenderer; }
    // The output while a prepared playback exists; null otherwise.
    Texture* GetTexture() const;
    bool IsOutputTargetTexture() const { return m_OutputIsTargetTexture; }

    // Creates the playback for the current source; nothing when one exists or nothing is set.
    void Prepare();
    // Nothing while playing; otherwise starts, or waits for the first frames when asked to.
    void Play();
    void StartPlaying();
    void Pause();
    void Stop();
    void StepForward();
    // Run by the source setters and the awake: outputs, then the optional stop, then play on awake.
    void RefreshSource(bool stopFirst);
    double GetTime() const;
    int64_t GetFrame() const;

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
    void SetRenderMode(int32_t mode);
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
    // Camera hook kinds, the camera's render callback events (CameraMessages.h): at the start of
    // the transparent pass, of the opaque pass, at the end of the transparent pass; and none.
    static constexpr int32_t kHookBeforeTransparent = 0;
    static constexpr int32_t kHookBeforeOpaque = 1;
    static constexpr int32_t kHookAfterTransparent = 2;
    static constexpr int32_t kNoHook = 3;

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
    VideoTimeReference* GetClockOfTimeReference();
    void FinishPreparation();
    // Tells the new playback which source plays each controlled track, or that none does.
    void SetupAudioOutputs();
    void ReportPlaybackError();
    bool HasSourceToPlay() const;
    bool IsEnabledOnActiveObject() const;
    RenderTexture* GetOutputTexture() const;
    static void OnPlaybackError(void* player, const core::string& message);
    static void OnLoopPointReached(void* player);
    static void OnSeekCompleted(void* player);
    static void OnClockResync(void* player, double time);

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
    bool m_FramePresented = false;
    bool m_StartRequested = false;
    VideoTimeReference m_ExternalClock;
    dynamic_array<VideoScriptEventRecord> m_PendingEvents;
    // The output: the target texture itself (not owned) or a texture of the temporary pool.
    PPtr<RenderTexture> m_OutputTexture;
    bool m_OutputIsTargetTexture = false;
    InstanceID m_HookedCamera = 0;
    int32_t m_HookKind = kNoHook;
    InstanceID m_OverriddenRenderer = 0;
    int32_t m_OverriddenProperty = -1;
};
