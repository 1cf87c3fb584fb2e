// The video player's control of its playback: preparation for the current source, start, pause,
// stop, seeks and steps, the clock it follows, the per-frame update that finishes preparation,
// notices failures and presents frames, and the queue of script events that reports all of it.
// Main thread only: the playback engine calls the notifications below on the main thread.
#include "Modules/Video/Player/VideoPlayer.h"

#include <cmath>
#include "Modules/Video/Bindings/VideoBindings.h"
#include "Modules/Video/Media/VideoMediaKind.h"
#include "Modules/Video/Player/VideoManager.h"
#include "Modules/Video/Playback/VideoPlaybackEntryPoints.h"
#include "Modules/Video/VideoClip.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/ManagerContext.h"

// The playback holds these static notifications together with the player as an untyped pointer, so
// that pointer has to stay valid for as long as the playback can call back. They only queue a
// record, which keeps script handlers from running in the middle of a playback call.
void VideoPlayer::OnPlaybackError(void* player, const core::string& message)
{
    static_cast<VideoPlayer*>(player)->QueueScriptEvent(kErrorReceived, message);
}

void VideoPlayer::OnLoopPointReached(void* player)
{
    static_cast<VideoPlayer*>(player)->QueueScriptEvent(kLoopPointReached);
}

void VideoPlayer::OnSeekCompleted(void* player)
{
    static_cast<VideoPlayer*>(player)->QueueScriptEvent(kSeekCompleted);
}

void VideoPlayer::OnClockResync(void* player, double time)
{
    static_cast<VideoPlayer*>(player)->QueueScriptEvent(kClockResyncOccurred, core::string(), 0, time);
}

void VideoPlayer::QueueScriptEvent(VideoScriptEvent event, const core::string& message, int64_t frame, double time)
{
    VideoScriptEventRecord record{event, message, frame, time};
    m_PendingEvents.push_back(record);
}

void VideoPlayer::FlushScriptEvents()
{
    // Nothing queued means no lookup and no batch.
    if (m_PendingEvents.empty())
        return;
    // A handler may queue further events (they wait for the next update) or destroy this player:
    // the batch is taken off the player first, and delivery stops once the player is gone.
    dynamic_array<VideoScriptEventRecord> batch(kMemDynamicArray);
    // After the swap the player's list is empty, so events queued by a handler land there and not
    // in the array being iterated.
    batch.swap(m_PendingEvents);
    // The id is copied to the stack because it must still be readable after a handler has
    // destroyed the player.
    const InstanceID self = GetInstanceID();
    for (const VideoScriptEventRecord& record : batch)
    {
        // The lookup goes by id and compares the result with this, without touching a member, so
        // the check also works once the player's memory is gone.
        if (InstanceIDToObjectThreadSafe(self, false) != this)
            break;
        InvokeVideoPlayerScriptEvent(*this, record.event, record.message, record.frame, record.time);
    }
}

// The result points into the manager or into this player and is valid only while that owner lives.
// Null stands for no reference, an unknown mode, or a manager mode without a manager.
VideoTimeReference* VideoPlayer::GetClockOfTimeReference()
{
    if (m_TimeReference == kManagerTimeReference)
    {
        VideoManager* manager = GetVideoManager();
        return manager != nullptr ? &manager->GetClock() : nullptr;
    }
    if (m_TimeReference == kExternalTimeReference)
        return &m_ExternalClock;
    return nullptr;
}

bool VideoPlayer::HasSourceToPlay() const
{
    // The clip source needs a clip; every other source value is judged by the URL alone.
    if (m_DataSource == kVideoClipSource)
        return GetClip() != nullptr;
    return !m_Url.empty();
}

void VideoPlayer::Prepare()
{
    // An existing playback is kept as it is, so a new source takes effect only after Stop has
    // cleared the old one.
    if (m_Playback != nullptr)
        return;
    VideoClip* clip = GetClip();
    // This guard passes when either a clip or a URL is set. If the one set does not belong to the
    // current source, neither branch below creates anything and m_Playback stays null.
    if (clip == nullptr && m_Url.empty())
        return;
    if (m_DataSource == kVideoClipSource && clip != nullptr)
    {
        const StreamedResource& resource = clip->GetExternalResource();
        m_Playback = CreateClipPlayback(resource.m_Source, clip->GetOriginalPath(), resource.m_Offset, resource.m_Size, clip->GetFormat(), true,
                                        clip->HasSplitAlpha(), &OnPlaybackError, nullptr, &OnLoopPointReached, this);
        // Returning here leaves m_PendingSeek untouched, so a seek requested earlier is still
        // there for the next attempt.
        if (m_Playback == nullptr)
        {
            ReportPlaybackError();
            return;
        }
    }
    else if (m_DataSource == kUrlSource && !m_Url.empty())
    {
        m_Playback = CreateUrlPlayback(m_Url, true, &OnPlaybackError, nullptr, &OnLoopPointReached, this);
        if (m_Playback == nullptr)
        {
            QueueScriptEvent(kErrorReceived, FormatString("VideoPlayer cannot play url [%s]", m_Url.c_str()));
            return;
        }
    }
    if (m_Playback != nullptr)
    {
        // The clock, looping, speed and audio targets are handed over before the pending seek and
        // before anything can start the playback.
        m_Playback->SetTimeReference(GetClockOfTimeReference(), &OnClockResync, this);
        m_Playback->SetLooping(m_Looping);
        m_Playback->SetPlaybackSpeed(m_PlaybackSpeed);
        SetupAudioOutputs();
    }

    // -1.0 means that no seek is waiting. For example, SetFrame(120) without a playback stores
    // 120.0, which is cast back to 120 here, passed to SeekFrame and reset to -1.0. No completion
    // callback is given, so this seek queues no kSeekCompleted, unlike one made on a live
    // playback.
    if (m_PendingSeek != -1.0)
    {
        if (m_PendingSeekIsTime)
        {
            if (m_Playback != nullptr)
            {
                m_Playback->Seek(m_PendingSeek, nullptr, nullptr);
                m_PendingSeek = -1.0;
            }
        }
        else if (m_Playback != nullptr)
        {
            m_Playback->SeekFrame(int64_t(m_PendingSeek), nullptr, nullptr);
            m_PendingSeek = -1.0;
        }
        else
            m_PendingSeek = std::trunc(m_PendingSeek);
    }
    // A new playback starts unprepared and with no deferred start. StartPlaying therefore has to
    // set m_StartRequested after calling Prepare, or the request would be wiped here.
    m_IsPrepared = false;
    m_FramePresented = false;
    m_StartRequested = false;
    UpdateCameraHook(m_RenderMode);
}

void VideoPlayer::SetupAudioOutputs()
{
    // Requires a playback; Prepare calls this right after creating one.
    if (m_AudioOutputMode == kAudioOutputNone)
        return;
    const bool direct = m_Playback->CanSetDirectAudioVolume();
    uint32_t enabledCount = 0;
    for (uint16_t track = 0; track < m_ControlledAudioTrackCount; ++track)
    {
        AudioSource* source = m_AudioOutputMode == kAudioOutputAudioSource ? GetTargetAudioSource(track) : nullptr;
        bool on = IsAudioTrackEnabled(track);
        if (on)
        {
            // Counted before the backend and source checks, so the warning below also covers
            // tracks that were enabled but could not be served.
            ++enabledCount;
            // In the AudioSource mode an enabled track without a source is switched off. In the
            // direct mode the tracks stay on only if the playback can set direct volumes.
            on = m_AudioOutputMode == kAudioOutputAudioSource ? source != nullptr : m_AudioOutputMode == kAudioOutputDirect && direct;
        }
        m_Playback->SetAudioTrackTarget(track, on, source);
    }
    if (m_AudioOutputMode == kAudioOutputDirect && !direct && enabledCount > 0)
        WarningString("Direct audio output mode not yet supported for this VideoPlayer backend. Use the AudioSource output mode instead.");
}

void VideoPlayer::Play()
{
    if (m_Playback != nullptr && m_Playback->IsPlaying())
        return;
    StartPlaying();
}

void VideoPlayer::StartPlaying()
{
    // A finished clip starts again from its beginning. Unsigned comparison: a frame count of 0
    // never rewinds.
    if (!m_Looping && m_Playback != nullptr)
    {
        // Adding 0.5 rounds to the nearest frame. A 300-frame clip at 30 fps standing at 9.97 s
        // gives 299.6, so frame 299, which equals 300 - 1 and rewinds to 0.
        const uint64_t frame = uint64_t(m_Playback->GetTime() * double(m_Playback->GetFrameRate()) + 0.5);
        if (frame >= m_Playback->GetFrameCount() - 1)
        {
            m_Playback->Seek(0.0, &OnSeekCompleted, this);
            m_PendingSeek = -1.0;
        }
    }
    // Does nothing when a playback exists, so resuming after a pause keeps the same one and its
    // position.
    Prepare();
    if (m_Playback != nullptr)
    {
        // A playback that is still buffering is not started when the first frame is to be waited
        // for. The request is remembered, and FinishPreparation comes back here once m_IsPrepared
        // is set.
        if (m_IsPrepared || !m_WaitForFirstFrame)
            m_Playback->Play();
        else
            m_StartRequested = true;
        m_PendingSeek = -1.0;
        QueueScriptEvent(kStarted);
    }
    NotifyPlayerResumed();
}

void VideoPlayer::Pause()
{
    if (m_Playback != nullptr)
        m_Playback->Pause();
    // Without this, a Play still waiting for its first frames would start the playback after the
    // pause, when preparation finishes.
    m_StartRequested = false;
    m_PendingSeek = -1.0;
}

void VideoPlayer::Stop()
{
    if (m_Playback != nullptr)
    {
        // The member is cleared before the playback is stopped and destroyed, so code that runs
        // during those two calls and looks at the player finds no playback.
        VideoPlayback* playback = m_Playback;
        m_Playback = nullptr;
        m_IsPrepared = false;
        m_FramePresented = false;
        playback->Stop();
        DestroyPlayback(playback);
    }
    m_PendingSeek = -1.0;
    // The hook and the override go before the output texture, so no renderer still refers to a
    // texture that has been handed back to the pool.
    UpdateCameraHook(kNoRenderOutput);
    UpdateMaterialOverride(kNoRenderOutput);
    ReleaseOutputTexture();
}

void VideoPlayer::StepForward()
{
    if (m_Playback != nullptr)
        m_Playback->Pause();
    // As in Pause, a deferred start is cancelled, or the playback would run on after the step.
    m_StartRequested = false;
    m_PendingSeek = -1.0;
    if (m_Playback != nullptr)
        m_Playback->StepForward();
}

double VideoPlayer::GetTime() const
{
    return m_Playback != nullptr ? m_Playback->GetTime() : 0.0;
}

int64_t VideoPlayer::GetFrame() const
{
    // Rounds to the nearest frame, so a time slightly below a frame boundary does not report the
    // frame before: 1.9999 s at 25 fps is 49.9975, and adding 0.5 gives frame 50.
    return m_Playback != nullptr ? int64_t(m_Playback->GetTime() * double(m_Playback->GetFrameRate()) + 0.5) : 0;
}

void VideoPlayer::SetTime(double seconds)
{
    // A NaN or infinite time would reach the clock and the seek frame: it is ignored.
    if (!std::isfinite(seconds))
        return;
    if (m_Playback != nullptr)
    {
        m_Playback->Seek(seconds, &OnSeekCompleted, this);
        m_PendingSeek = -1.0;
        return;
    }
    // Kept for Prepare. SetTime and SetFrame share this field and the flag tells which unit it
    // holds, so the later call replaces the earlier one.
    m_PendingSeek = seconds;
    m_PendingSeekIsTime = true;
}

void VideoPlayer::SetFrame(int64_t frame)
{
    if (m_Playback != nullptr)
    {
        m_Playback->SeekFrame(frame, &OnSeekCompleted, this);
        m_PendingSeek = -1.0;
        return;
    }
    m_PendingSeek = double(frame);
    m_PendingSeekIsTime = false;
}

void VideoPlayer::SetTimeReference(int32_t mode)
{
    m_TimeReference = mode;
    // A live playback switches clocks at once; otherwise Prepare passes the clock on.
    if (m_Playback != nullptr)
        m_Playback->SetTimeReference(GetClockOfTimeReference(), &OnClockResync, this);
}

void VideoPlayer::SetSource(int32_t source)
{
    if (source == m_DataSource)
        return;
    m_DataSource = source;
    RefreshSource(true);
}

void VideoPlayer::SetUrl(const core::string& url)
{
    // The check comes before any change, so a refused URL leaves the running playback alone and is
    // reported as an event.
    if (!IsWebMMedia(url))
    {
        QueueScriptEvent(kErrorReceived, FormatString("Can't play movie [%s]", url.c_str()));
        return;
    }
    // Source and URL are both set before RefreshSource, which may prepare and play the new source
    // straight away.
    m_DataSource = kUrlSource;
    m_Url = url;
    RefreshSource(true);
    CheckConsistency();
}

void VideoPlayer::SetClip(VideoClip* clip)
{
    m_VideoClip = clip;
    m_DataSource = kVideoClipSource;
    RefreshSource(true);
    CheckConsistency();
}

void VideoPlayer::RefreshSource(bool stopFirst)
{
    // Replacing the output may release the previous texture, so the override is renewed right
    // after it and does not keep the old one.
    if (IsEnabledOnActiveObject() && HasSourceToPlay() && m_Playback != nullptr)
        CreateOutputTexture();
    UpdateMaterialOverride(m_RenderMode);
    if (stopFirst)
        Stop();
    // Play on awake looks only at the world and the flag, not at whether the player is enabled.
    if (IsWorldPlaying() && m_PlayOnAwake && (m_Playback == nullptr || !m_Playback->IsPlaying()))
        StartPlaying();
}

void VideoPlayer::UpdatePlayback()
{
    if (m_Playback == nullptr)
        return;
    if (!m_IsPrepared)
    {
        if (m_Playback->HasEnoughFramesBuffered())
        {
            // Set before FinishPreparation, whose StartPlaying would otherwise defer the start
            // again.
            m_IsPrepared = true;
            // The output has to exist before FinishPreparation, because the material override it
            // installs does nothing without a texture.
            EnsureOutputTexture();
            FinishPreparation();
        }
        else if (m_Playback->GetStatus() != 0)
        {
            // The event is queued on the player, not on the playback, so it survives Stop and is
            // delivered by the flush of the same update.
            ReportPlaybackError();
            Stop();
        }
        return;
    }
    Texture* output = GetOutputTexture();
    if (!IsEnabledOnActiveObject() || output == nullptr)
        return;
    int64_t frameIndex = 0;
    const bool presented = m_SkipOnDrop ? m_Playback->PresentCurrentFrame(output, &frameIndex) : m_Playback->PresentEarliestFrame(output, &frameIndex);
    if (!presented)
        return;
    // True for the first frame after a preparation. The flag also lets ComposeFrame start drawing.
    if (!m_FramePresented)
    {
        m_FramePresented = true;
        UpdateMaterialOverride(m_RenderMode);
    }
    if (m_FrameReadyEventEnabled)
        QueueScriptEvent(kFrameReady, core::string(), frameIndex);
}

void VideoPlayer::Update()
{
    UpdatePlayback();
    // Comes last because a handler may destroy the player, after which no member may be used.
    FlushScriptEvents();
}

void VideoPlayer::FinishPreparation()
{
    ApplyPlaybackSettings();
    // Completes a Play that was waiting for the first frames; its kStarted is queued ahead of
    // kPrepareCompleted.
    if (m_StartRequested && (m_Playback == nullptr || !m_Playback->IsPlaying()))
        StartPlaying();
    QueueScriptEvent(kPrepareCompleted);
}

void VideoPlayer::ReportPlaybackError()
{
    // For the URL source with "a.webm" the text becomes "Can't play movie : a.webm". A clip source
    // without a clip gets no suffix.
    core::string message("Can't play movie");
    VideoClip* clip = GetClip();
    if (m_DataSource == kVideoClipSource && clip != nullptr)
        message += core::string(" : ") + clip->GetOriginalPath();
    else if (m_DataSource == kUrlSource)
        message += core::string(" : ") + m_Url;
    QueueScriptEvent(kErrorReceived, message);
}
