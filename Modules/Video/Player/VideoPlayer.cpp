/*
 * Keeps a player's settings and passes them on to its playback, which exists only while a source
 * is open; without one, setters just store the value and queries give a neutral answer. The render
 * mode decides where the picture goes, and a change to the mode or to a target refreshes the
 * camera hook, the material override or the output texture it concerns. AddToManager lists the
 * player and runs its awake, RemoveFromManager stops it and gives up its camera and material, and
 * MainThreadCleanup releases the playback and the outputs.
 */
#include "Modules/Video/Player/VideoPlayer.h"

#include <algorithm>
#include <cmath>
#include "Modules/Audio/AudioSource.h"
#include "Modules/Video/Media/VideoMediaKind.h"
#include "Modules/Video/Player/VideoManager.h"
#include "Modules/Video/Playback/VideoDecodePasses.h"
#include "Modules/Video/Playback/VideoPlaybackEntryPoints.h"
#include "Modules/Video/VideoClip.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringBuild.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(VideoPlayer, {.persistentTypeID = 328, .callbacks = {.initialize = &CreateVideoManager, .cleanup = &DestroyVideoManager}})

VideoPlayer::VideoPlayer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_TargetAudioSources(kMemVideo),
      m_DirectAudioVolumes(kMemVideo),
      m_Url(kMemVideo),
      m_EnabledAudioTracks(kMemVideo),
      m_DirectAudioMutes(kMemVideo),
      m_PendingEvents(kMemDynamicArray)
{
    m_ExternalClock.Initialize();
}

VideoPlayer::~VideoPlayer() = default;

template<class TransferFunction>
void VideoPlayer::Transfer(TransferFunction& transfer)
{
    // The order of these calls and the alignment points form the stored layout: adding, moving or
    // dropping one changes how saved players are read.
    Super::Transfer(transfer);
    TRANSFER(m_VideoClip);
    TRANSFER(m_TargetCameraAlpha);
    TRANSFER(m_TargetCamera);
    TRANSFER(m_TargetTexture);
    TRANSFER(m_TimeReference);
    TRANSFER(m_TargetMaterialRenderer);
    TRANSFER(m_TargetMaterialProperty);
    // The property name before this has a variable length, so the fields after it need a fresh
    // alignment.
    transfer.Align();
    TRANSFER(m_RenderMode);
    TRANSFER(m_AspectRatio);
    TRANSFER(m_DataSource);
    TRANSFER(m_PlaybackSpeed);
    TRANSFER(m_AudioOutputMode);
    TRANSFER_WITH_FLAGS(m_TargetAudioSources, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(m_DirectAudioVolumes, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(m_Url, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(m_EnabledAudioTracks, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(m_DirectAudioMutes, kAlignBytesFlag);
    TRANSFER(m_ControlledAudioTrackCount);
    TRANSFER(m_PlayOnAwake);
    TRANSFER(m_SkipOnDrop);
    TRANSFER(m_Looping);
    TRANSFER(m_WaitForFirstFrame);
    TRANSFER(m_FrameReadyEventEnabled);
}
IMPLEMENT_TRANSFERS(VideoPlayer)

void VideoPlayer::MainThreadCleanup()
{
    // The playback goes first and its pointer is cleared at once, so that the calls below and any
    // later query find none.
    if (m_Playback != nullptr)
        DestroyPlayback(m_Playback);
    m_Playback = nullptr;
    m_IsPrepared = false;
    // A camera keeps the player as its hook's user data: never past the player's life.
    UpdateCameraHook(kNoRenderOutput);
    UpdateMaterialOverride(kNoRenderOutput);
    ReleaseOutputTexture();
    Super::MainThreadCleanup();
}

void VideoPlayer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // A disabled player does nothing here; AddToManager runs this again when the player is added.
    // Only a load opens the source, while the other modes just apply the settings again.
    if (IsEnabledOnActiveObject())
    {
        // The awake after loading, and the one the manager's add runs: where play on awake starts.
        if (mode == kDidLoadFromDisk)
        {
            InitVideoComposite();
            RefreshSource(false);
        }
        ApplyPlaybackSettings();
    }
    Super::AwakeFromLoad(mode);
}

void VideoPlayer::SmartReset()
{
    Super::SmartReset();
    Stop();
    // Runs before the renderer and property name are reset below, so the override is still updated
    // with the old ones.
    UpdateMaterialOverride(kRenderTextureOnly);
    m_PlaybackSpeed = 1.0f;
    m_TargetCameraAlpha = 1.0f;
    m_AspectRatio = kAspectMatchWidth;
    m_VideoClip = PPtr<VideoClip>();
    m_Url.clear();
    m_DataSource = kVideoClipSource;
    m_TargetCamera = PPtr<Camera>();
    m_TargetTexture = PPtr<RenderTexture>();
    m_TargetMaterialRenderer = PPtr<Renderer>();
    m_TargetMaterialProperty.Init("_MainTex");
    m_Looping = false;
    m_FrameReadyEventEnabled = false;
    m_PlayOnAwake = true;
    m_WaitForFirstFrame = true;
    m_SkipOnDrop = true;

    m_ControlledAudioTrackCount = 1;
    m_EnabledAudioTracks.clear();
    m_TargetAudioSources.clear();
    m_DirectAudioVolumes.clear();
    m_DirectAudioMutes.clear();
    // The lists were emptied first because a resize keeps existing entries. This leaves one track
    // with the default values, and the audio source set at the end relies on entry 0 being there.
    ResizeAudioTrackLists(1);

    m_AudioOutputMode = kAudioOutputAudioSource;
    GameObject* go = GetGameObjectPtr();
    // Without a game object there are no components to choose an output from.
    if (go == nullptr)
    {
        m_RenderMode = kRenderTextureOnly;
        return;
    }
    // The first matching component decides: a renderer shows the video on its material, a camera
    // on its far plane, and with neither the video goes to a target texture.
    if (go->QueryComponent<Renderer>() != nullptr)
        m_RenderMode = kRenderToRendererMaterial;
    else if (Camera* camera = go->QueryComponent<Camera>())
    {
        m_RenderMode = kRenderToFarPlane;
        m_TargetCamera = camera;
    }
    else
        m_RenderMode = kRenderToTargetTexture;
    if (AudioSource* source = go->QueryComponent<AudioSource>())
        m_TargetAudioSources[0] = source;
}

void VideoPlayer::CheckConsistency()
{
    Super::CheckConsistency();
    // For a clip the track count is the clip's own, or 0 without a clip, whatever was stored. For
    // another source the stored count stands, up to the maximum.
    if (m_DataSource != kVideoClipSource)
        m_ControlledAudioTrackCount = std::min(m_ControlledAudioTrackCount, kMaxControlledAudioTracks);
    else
    {
        VideoClip* clip = GetClip();
        m_ControlledAudioTrackCount = clip != nullptr ? clip->GetAudioTrackCount() : 0;
    }
    // Stored lists may have any length; after this the four of them match the count.
    ResizeAudioTrackLists(m_ControlledAudioTrackCount);
    m_Url = TrimString(m_Url, " \t");
}

// Going from 1 to 3 tracks keeps the values of track 0 and adds two that are enabled, unmuted, at
// volume 1 and without an audio source. Going back to 1 drops those two with their settings.
void VideoPlayer::ResizeAudioTrackLists(uint16_t count)
{
    m_EnabledAudioTracks.resize_initialized(count, true);
    m_TargetAudioSources.resize_initialized(count, PPtr<AudioSource>());
    m_DirectAudioVolumes.resize_initialized(count, 1.0f);
    m_DirectAudioMutes.resize_initialized(count, false);
}

void VideoPlayer::SetControlledAudioTrackCount(uint16_t count)
{
    // The clip dictates the count, as in CheckConsistency, so a request is ignored.
    if (m_DataSource == kVideoClipSource)
        return;
    // Limited before the comparison, so asking for too many tracks when already at the maximum
    // changes nothing.
    count = std::min(count, kMaxControlledAudioTracks);
    if (count == m_ControlledAudioTrackCount)
        return;
    m_ControlledAudioTrackCount = count;
    ResizeAudioTrackLists(count);
}

core::string VideoPlayer::GetUrl() const
{
    // The stored address survives a switch to a clip; it is only hidden while the clip is the
    // source.
    return m_DataSource != kVideoClipSource ? m_Url : core::string();
}

VideoClip* VideoPlayer::GetClip() const
{
    return m_VideoClip;
}

Camera* VideoPlayer::GetTargetCamera() const
{
    return m_TargetCamera;
}

void VideoPlayer::SetTargetCamera(Camera* camera)
{
    m_TargetCamera = camera;
    // The mode is unchanged, but the hook must follow the new camera.
    UpdateCameraHook(m_RenderMode);
}

void VideoPlayer::SetRenderMode(int32_t mode)
{
    m_RenderMode = mode;
    // The new mode may need a different output, so all three kinds are brought in line with it,
    // whether or not a playback exists.
    EnsureOutputTexture();
    UpdateMaterialOverride(mode);
    UpdateCameraHook(mode);
}

RenderTexture* VideoPlayer::GetTargetTexture() const
{
    return m_TargetTexture;
}

void VideoPlayer::SetTargetTexture(RenderTexture* texture)
{
    // The new target is stored before the old output texture is released and the source refreshed,
    // so both steps already work with it.
    m_TargetTexture = texture;
    ReleaseOutputTexture();
    RefreshSource(false);
}

Renderer* VideoPlayer::GetTargetMaterialRenderer() const
{
    return m_TargetMaterialRenderer;
}

void VideoPlayer::SetTargetMaterialRenderer(Renderer* renderer)
{
    m_TargetMaterialRenderer = renderer;
    UpdateMaterialOverride(m_RenderMode);
}

void VideoPlayer::SetTargetMaterialProperty(const char* name)
{
    FastPropertyName property;
    property.Init(name);
    // Names are compared by their index; setting the same property again leaves the material
    // override alone.
    if (property.index == m_TargetMaterialProperty.index)
        return;
    m_TargetMaterialProperty = property;
    UpdateMaterialOverride(m_RenderMode);
}

void VideoPlayer::SetLooping(bool looping)
{
    // Stored even without a playback, so that the setting is not lost while no source is open.
    m_Looping = looping;
    if (m_Playback != nullptr)
        m_Playback->SetLooping(looping);
}

void VideoPlayer::SetPlaybackSpeed(float speed)
{
    // The comparison is false for NaN too, which therefore becomes the smallest speed.
    m_PlaybackSpeed = speed > kMinPlaybackSpeed ? speed : kMinPlaybackSpeed;
    if (m_Playback != nullptr)
        m_Playback->SetPlaybackSpeed(m_PlaybackSpeed);
}

void VideoPlayer::SetExternalReferenceTime(double seconds)
{
    if (m_TimeReference != kExternalTimeReference)
    {
        WarningString("VideoPlayer::SetExternalReferenceTime : Only in kExternalTimeReference can the clock be set.");
        return;
    }
    // A NaN or infinite time is dropped without a warning and the clock keeps its last value.
    if (!std::isfinite(seconds))
        return;
    m_ExternalClock.SetTime(seconds);
}

bool VideoPlayer::IsPlaying() const
{
    // Without a playback this is false, as are the capability queries below; the counts and the
    // frame rate are then 0.
    return m_Playback != nullptr && m_Playback->IsPlaying();
}

bool VideoPlayer::CanSetTime() const
{
    return m_Playback != nullptr && m_Playback->CanSetTime();
}

bool VideoPlayer::CanStep() const
{
    return m_Playback != nullptr && m_Playback->CanStep();
}

bool VideoPlayer::CanSetSkipOnDrop() const
{
    return m_Playback != nullptr && m_Playback->CanSetSkipOnDrop();
}

bool VideoPlayer::CanSetDirectAudioVolume() const
{
    return m_Playback != nullptr && m_Playback->CanSetDirectAudioVolume();
}

uint64_t VideoPlayer::GetFrameCount() const
{
    return m_Playback != nullptr ? m_Playback->GetFrameCount() : 0;
}

float VideoPlayer::GetFrameRate() const
{
    return m_Playback != nullptr ? m_Playback->GetFrameRate() : 0.0f;
}

uint16_t VideoPlayer::GetAudioTrackCount() const
{
    return m_Playback != nullptr ? m_Playback->GetAudioTrackCount() : 0;
}

uint16_t VideoPlayer::GetAudioChannelCount(uint16_t track) const
{
    // An open playback answers for its own media. Before there is one, the clip's data is used,
    // and a player with another source reports 0 channels.
    if (m_Playback != nullptr)
        return m_Playback->GetAudioChannelCount(track);
    VideoClip* clip = m_DataSource == kVideoClipSource ? GetClip() : nullptr;
    return clip != nullptr ? clip->GetAudioChannelCount(track) : 0;
}

core::string VideoPlayer::GetAudioLanguageCode(uint16_t track) const
{
    if (m_Playback != nullptr)
        return m_Playback->GetAudioLanguageCode(track);
    VideoClip* clip = m_DataSource == kVideoClipSource ? GetClip() : nullptr;
    return clip != nullptr ? clip->GetAudioLanguage(track) : core::string();
}

void VideoPlayer::EnableAudioTrack(uint16_t track, bool enabled)
{
    // A track outside the list is ignored; the list does not grow here as it does in
    // SetTargetAudioSource.
    if (track < m_EnabledAudioTracks.size())
        m_EnabledAudioTracks[track] = enabled;
}

bool VideoPlayer::IsAudioTrackEnabled(uint16_t track) const
{
    return track < m_EnabledAudioTracks.size() && m_EnabledAudioTracks[track];
}

float VideoPlayer::GetDirectAudioVolume(uint16_t track) const
{
    // Read from the stored list, so the volume is known without a playback; a track outside the
    // list reads as 0.
    return track < m_DirectAudioVolumes.size() ? m_DirectAudioVolumes[track] : 0.0f;
}

void VideoPlayer::SetDirectAudioVolume(uint16_t track, float volume)
{
    if (track >= m_DirectAudioVolumes.size())
        return;
    // Kept in the list as well as sent on, since the playback may be absent now.
    m_DirectAudioVolumes[track] = volume;
    if (m_Playback != nullptr)
        m_Playback->SetDirectAudioVolume(track, volume);
}

bool VideoPlayer::GetDirectAudioMute(uint16_t track) const
{
    return m_Playback != nullptr && m_Playback->GetDirectAudioMute(track);
}

void VideoPlayer::SetDirectAudioMute(uint16_t track, bool mute)
{
    if (track >= m_DirectAudioMutes.size())
        return;
    m_DirectAudioMutes[track] = mute;
    if (m_Playback != nullptr)
        m_Playback->SetDirectAudioMute(track, mute);
}

AudioSource* VideoPlayer::GetTargetAudioSource(uint16_t track) const
{
    return track < m_TargetAudioSources.size() ? static_cast<AudioSource*>(m_TargetAudioSources[track]) : nullptr;
}

void VideoPlayer::SetTargetAudioSource(uint16_t track, AudioSource* source)
{
    // The size is tested too because GetTargetAudioSource returns null both for an empty entry and
    // for a track past the end.
    if (track < m_TargetAudioSources.size() && GetTargetAudioSource(track) == source)
        return;
    if (track >= m_TargetAudioSources.size())
        m_TargetAudioSources.resize_initialized(size_t(track) + 1, PPtr<AudioSource>());
    // A source is moved, not shared between tracks. With one source on track 0, assigning it to
    // track 2 grows the list to three entries, clears entry 0 and then fills entry 2. Null skips
    // the search, as many tracks may have no source.
    if (source != nullptr)
    {
        for (size_t i = 0; i < m_TargetAudioSources.size(); ++i)
        {
            if (static_cast<AudioSource*>(m_TargetAudioSources[i]) == source)
            {
                m_TargetAudioSources[i] = PPtr<AudioSource>();
                break;
            }
        }
    }
    // Written after the search, which would otherwise find and clear this very entry.
    m_TargetAudioSources[track] = source;
}

void VideoPlayer::AddToManager()
{
    // Listed before the awake, so the player is already in the manager when its source opens.
    // There is no manager once the class has been cleaned up, hence the test.
    if (VideoManager* manager = GetVideoManager())
        manager->AddVideoPlayer(this);
    // Where play on awake takes effect.
    AwakeFromLoad(kDidLoadFromDisk);
}

void VideoPlayer::RemoveFromManager()
{
    // Stopped first, while the manager still lists the player.
    Stop();
    if (VideoManager* manager = GetVideoManager())
        manager->RemoveVideoPlayer(this);
    // The mode is passed in rather than stored: the camera and the material are given up, but
    // m_RenderMode keeps its value for when the player is added again.
    UpdateCameraHook(kRenderTextureOnly);
    UpdateMaterialOverride(kRenderTextureOnly);
}
