// The source's life cycle and playback: play, scheduled play, one-shots, stop, pause, time and
// pitch. The parameter cache, the stored form and the signal graph have files of their own.
#include "Modules/Audio/AudioSource.h"

#include <algorithm>
#include <cmath>
#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/mixer/AudioMixer.h"
#include "Modules/Audio/AudioScriptingClasses.h"
#include "Modules/Audio/AudioStreamProvider.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/MoviePlayback.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/Transform.h"

namespace
{
// A filter added to the game object joins the chain at once.
void SourceDidAddComponent(Object* receiver, int32_t, MessageData&)
{
    static_cast<AudioSource*>(receiver)->SetupFilterChain();
}

// Passed as the initialize callback in the class registration below, so that the message handler
// knows the type before components are added to its objects.
void InitializeAudioSourceClass()
{
    GetMessageHandler().RegisterMessageCallback(AudioSource::GetTypeStatic(), kOnDidAddComponent, &SourceDidAddComponent, nullptr);
}
} // namespace

IMPLEMENT_OBJECT_CLASS(AudioSource, {.persistentTypeID = 82, .callbacks = {.initialize = InitializeAudioSourceClass}})

namespace
{
// The sound system a source may use: null while there is none or audio is disabled.
AudioManager* ActiveAudioManager()
{
    // Starting a sound goes through this test. Stopping, pausing and scheduling ask for the plain
    // manager instead, so they still work on existing channels.
    AudioManager* manager = GetAudioManagerPtr();
    return manager && !manager->IsAudioDisabled() ? manager : nullptr;
}

// A float-to-integer conversion is defined only inside the target's range: values are clamped
// into it first (NaN never reaches here).
uint64_t ClampToClock(double value)
{
    // Doubles just below 2^64 lie 2048 apart. UINT64_MAX itself would round up to 2^64 as a
    // double, which is outside the range of the conversion.
    static constexpr double kLastClock = 18446744073709549568.0; // the largest double below 2^64
    return uint64_t(value < 0.0 ? 0.0 : value > kLastClock ? kLastClock : value);
}

int32_t ClampToSamplePosition(float value)
{
    // Floats just below 2^31 lie 128 apart, so this is 2147483648 - 128. Negative positions become
    // 0.
    static constexpr float kLastPosition = 2147483520.0f; // the largest float below 2^31
    return int32_t(value < 0.0f ? 0.0f : value > kLastPosition ? kLastPosition : value);
}

// The kit takes a 64-bit clock as two halves, high one first: 4294967301 is passed as 1 and 5.
// ShiftScheduledTimes joins them again the same way.
void SetDelayClock(SoundChannelInstance& channel, SoundKit::DelayType type, uint64_t clock)
{
    AUDIO_KIT_CHECK(channel.setDelay(type, uint32_t(clock >> 32), uint32_t(clock)));
}
} // namespace

AudioSource::AudioSource(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_ExtensionPropertyValues(kMemAudio)
{
    // Each curve starts with a single key, which makes it constant until more keys are set.
    m_SpatialBlendCurve.AddKey(Keyframe(0.0f, 1.0f));
    m_SpreadCurve.AddKey(Keyframe(0.0f, 0.0f));
    m_ReverbZoneMixCurve.AddKey(Keyframe(0.0f, 1.0f));
    // List walks hand back a node's owner, so it must be set before the source can enter the
    // manager's list.
    m_SourceNode.owner = this;
}

AudioSource::~AudioSource()
{
    SoundList<AudioSource>::Remove(m_SourceNode);
    m_Channel.Release();
    // FreeOneShot unlinks the record it frees, so front() moves on and the loop ends with an empty
    // list.
    while (OneShot* shot = m_OneShots.front())
        FreeOneShot(shot);
    // The video side owns the records: they are only unlinked here.
    while (AudioStreamProvider* provider = m_StreamProviders.front())
        SoundList<AudioStreamProvider>::Remove(provider->node);
    FreeAmbisonicData();
}

void AudioSource::MainThreadCleanup()
{
    // The game object's other components may already be gone in the same deletion: the filters
    // release their own units, so the source no longer walks them.
    m_Destroying = true;
    StopStreamProviders();
    Cleanup();
    Super::MainThreadCleanup();
}

bool AudioSource::IsActiveAndEnabled() const
{
    // A source without a game object counts as inactive, which spares the callers a check of their
    // own.
    GameObject* go = GetGameObjectPtr();
    return go && go->IsActive() && GetEnabled();
}

AudioClip* AudioSource::GetAudioClip() const
{
    return m_audioClip.Get();
}

void AudioSource::SetAudioClip(AudioClip* clip)
{
    // Setting the same clip again leaves its playback running. Identifiers are compared, so the
    // stored reference need not be resolved, and a null clip matches an empty reference.
    if (m_audioClip.GetInstanceID() == (clip ? clip->GetInstanceID() : kInstanceIDNone))
        return;
    // One-shots end here too, not just the main channel.
    Stop(true);
    m_audioClip = clip;
}

// StartPlayback and PlayOneShot end here. Resuming a paused channel returns earlier and so sends
// no notification.
void AudioSource::NotifyPlay()
{
    // Without the audio scripts loaded there is nobody to tell, and no managed object to make.
    if (CanInvokeAudioScripts())
        InvokeOnAudioSourcePlay(GetScriptingWrapper(this));
}

void AudioSource::Play(double startRequest)
{
    // Disabled audio returns silently, while an inactive source is worth a warning.
    if (!ActiveAudioManager())
        return;
    if (!IsActiveAndEnabled())
    {
        WarningStringObject("Can not play a disabled audio source", GetInstanceID());
        return;
    }
    StartPlayback(startRequest);
}

// Needs an active manager and an enabled source, which Play and Update check first. A paused main
// channel is resumed, a running one is stopped and replaced, and without a clip the channel has to
// come from StartFilterPlayback.
void AudioSource::StartPlayback(double startRequest)
{
    AudioManager& manager = GetAudioManager();
    AudioClip* clip = GetAudioClip();
    if (clip && clip->GetAmbisonic() && m_Spatialize)
        WarningStringObject("Playing an ambisonic audio clip on a spatialized audio source is not expected. Spatialization, distance "
                            "attenuation, and SetSpatializerFloat script calls may not work as expected.",
            GetInstanceID());
    // Comes before any channel is attached, since the channels are placed in m_dryGroup below.
    SetupGroups();
    // A suspended mixer chain wakes before the sound starts into it.
    if (AudioMixer* mixer = GetOutputMixer())
        mixer->ResumeProcessing();
    if (clip && clip->GetLoadState() == kSoundNotLoaded)
        clip->LoadAudioData();
    if (SoundChannelInstance* channel = m_Channel.Get())
    {
        AUDIO_KIT_CHECK(channel->setChannelGroup(m_dryGroup));
        if (channel->GetPaused())
        {
            // A paused main channel resumes where it stopped instead of starting again.
            ApplySettings();
            ApplyParameterCache(m_Channel);
            m_Paused = false;
            // The channel keeps a paused flag of its own, so clearing m_Paused is not enough. A
            // listener pause may still hold it here.
            UpdatePauseState();
            return;
        }
        // One-shots keep sounding when the main channel restarts.
        Stop(false);
    }
    if (clip)
    {
        m_Channel = clip->CreateChannel(true, 0);
        // A movie's clip: the movie pauses, loops and stops the new channel with its pictures.
        if (MoviePlayback* movie = clip->GetMoviePlaybackIfLegacy())
            movie->SetAudioChannel(m_Channel);
    }
    else if (!StartFilterPlayback())
        return;
    if (SoundChannelInstance* channel = m_Channel.Get())
    {
        AUDIO_KIT_CHECK(channel->setChannelGroup(m_dryGroup));
        if (clip && clip->GetAmbisonic())
            SetupAmbisonicDecoder(m_Channel);
        SetupFilterChain();
        ApplySettings();
        ApplyParameterCache(m_Channel);
        m_Paused = false;
        // A channel that plays a script filter has no sound to place in.
        if (!m_PlayingDSP)
            AUDIO_KIT_CHECK(channel->SetPositionPCM(m_SamplePosition));
        // Comes last, so that the channel has its group, filters, settings and position before the
        // manager schedules it. The request is passed on as it came; plays on awake use 0.0.
        manager.ScheduleSource(*this, startRequest);
    }
    NotifyPlay();
}

void AudioSource::SetStartClock(uint64_t clock)
{
    if (SoundChannelInstance* channel = m_Channel.Get())
    {
        // The clock is absolute. Marking the start as scheduled lets UpdatePauseState move it by
        // the length of a listener pause; without a channel nothing is recorded.
        SetDelayClock(*channel, SoundKit::DELAYTYPE_DSPCLOCK_START, clock);
        m_HasScheduledStart = true;
    }
}

// Plays the clip on a channel of its own, held by a OneShot record, so shots can overlap one
// another and the main channel. The record stays in m_OneShots until FreeOneShot removes it.
void AudioSource::PlayOneShot(AudioClip& clip, float volumeScale)
{
    AudioManager* manager = ActiveAudioManager();
    if (!manager)
        return;
    if (!IsActiveAndEnabled())
    {
        WarningStringObject("Can not play a disabled audio source", GetInstanceID());
        return;
    }
    if (clip.GetAmbisonic() && m_Spatialize)
        WarningStringObject("Playing an ambisonic audio clip on a spatialized audio source is not expected. Spatialization, distance "
                            "attenuation, and SetSpatializerFloat script calls will not work as expected.",
            GetInstanceID());
    SetupGroups();
    if (clip.GetLoadState() == kSoundNotLoaded)
        clip.LoadAudioData();
    OneShot* shot = TOVAN_NEW(OneShot, kMemAudio)();
    shot->node.owner = shot;
    shot->channel = clip.CreateChannel(true, 0);
    SoundChannelInstance* channel = shot->channel.Get();
    if (!channel)
    {
        // Deleted directly, not through FreeOneShot, because the record has not been linked into
        // the list yet.
        TOVAN_DELETE(shot, kMemAudio);
        return;
    }
    // The flag and the scale are both set before UpdateVolume, so that the volume worked out there
    // can take them into account.
    channel->SetChannelFlags(channel->GetChannelFlags() | kSoundChannelUseVolumeScale);
    channel->SetVolumeScale(volumeScale);
    channel->UpdateVolume();
    // A shot plays once even on a looping source; SetLoop keeps to the same rule.
    AUDIO_KIT_CHECK(channel->SetLoop(false));
    SetupFilterChain();
    if (m_dryGroup)
        AUDIO_KIT_CHECK(channel->setChannelGroup(m_dryGroup));
    if (clip.GetAmbisonic())
        SetupAmbisonicDecoder(shot->channel);
    GameObject* go = GetGameObjectPtr();
    if (Transform* transform = go ? go->QueryComponent<Transform>() : nullptr)
    {
        // The shot is placed at the transform's present position before it is let go, with no
        // velocity given. Without a transform this step is skipped.
        const Vector3f p = transform->GetPosition();
        const SoundKit::Vector position{p.x, p.y, p.z};
        AUDIO_KIT_CHECK(channel->set3DAttributes(&position, nullptr));
    }
    // Linked before ApplySettings, because SetPitch and SetLoop reach shots by walking this list.
    // Linked later, the new shot would miss the source's pitch.
    m_OneShots.push_back(shot->node);
    ApplySettings();
    ApplyParameterCache(shot->channel);
    // One-shots do not pass through ScheduleSource, so the source is added to the manager here.
    manager->AddSource(*this);
    // The pause state belongs to the whole source, so a one-shot also resumes a paused main
    // channel, unless the listener pause still holds it.
    m_Paused = false;
    UpdatePauseState();
    NotifyPlay();
}

// Does not stop the sound itself: Stop does that first. The record is unlinked before deletion
// because its list node lives inside it.
void AudioSource::FreeOneShot(OneShot* shot)
{
    SoundList<OneShot>::Remove(shot->node);
    shot->channel.Release();
    TOVAN_DELETE(shot, kMemAudio);
}

void AudioSource::Stop(bool stopOneShots)
{
    // Clearing the pending flag cancels a play on awake that is still waiting for its first
    // update.
    m_PendingPlayOnAwake = m_HasScheduledStart = m_HasScheduledEnd = false;
    if (SoundChannelInstance* channel = m_Channel.Get())
        channel->Stop();
    m_Channel.Release();
    if (stopOneShots)
        while (OneShot* shot = m_OneShots.front())
        {
            if (SoundChannelInstance* channel = shot->channel.Get())
                channel->Stop();
            FreeOneShot(shot);
        }
    // Runs before the test below, which detaches the filters once no channel, one-shot or sample
    // stream is left to use them.
    StopFilterPlayback();
    // Sample streams keep the source in the manager and its filters in place.
    if (!m_Channel.IsValid() && m_OneShots.empty() && m_StreamProviders.empty())
        DetachFilters();
}

void AudioSource::Pause()
{
    // The wish is stored even with no channel, and UpdatePauseState combines it with the
    // listener's pause.
    m_Paused = true;
    UpdatePauseState();
}

void AudioSource::UnPause()
{
    m_Paused = false;
    UpdatePauseState();
}

// A channel is paused when the source itself is paused or the manager pauses it for the listener.
// m_PauseClock notes when the listener's pause began, with 0 meaning none, and is used to move
// scheduled times once that pause ends.
void AudioSource::UpdatePauseState()
{
    AudioManager* manager = GetAudioManagerPtr();
    bool pause = m_Paused;
    if (manager && manager->ShouldPauseSource(m_IgnoreListenerPause))
    {
        // Only the first call during a pause records the clock; later calls must not move it, or
        // the shift would come out too short.
        if (m_PauseClock == 0)
            m_PauseClock = manager->GetDSPClock();
        pause = true;
    }
    else
    {
        // Paused at clock 48000 and resumed at 96000, a start set for 60000 moves by 48000 to
        // 108000. This happens before the channels are released below, so a start that fell within
        // the pause does not come at once.
        if (manager && m_PauseClock != 0 && (m_HasScheduledStart || m_HasScheduledEnd))
            ShiftScheduledTimes(manager->GetDSPClock() - m_PauseClock);
        m_PauseClock = 0;
    }
    if (SoundChannelInstance* channel = m_Channel.Get())
    {
        channel->SetPaused(pause);
        channel->UpdatePauseState();
    }
    for (OneShot* shot = m_OneShots.front(); shot; shot = m_OneShots.next(shot->node))
        if (SoundChannelInstance* channel = shot->channel.Get())
        {
            channel->SetPaused(pause);
            channel->UpdatePauseState();
        }
}

void AudioSource::ShiftScheduledTimes(uint64_t ticks)
{
    SoundChannelInstance* channel = m_Channel.Get();
    if (!channel)
        return;
    // Reads the stored clock, adds the ticks and writes it back. A failed read leaves the time
    // alone, and a sum past the end stays at UINT64_MAX, since wrapping would turn a far time into
    // an early one.
    auto shift = [&](SoundKit::DelayType type) {
        uint32_t hi = 0, lo = 0;
        if (!AUDIO_KIT_CHECK(channel->getDelay(type, &hi, &lo)))
            return;
        const uint64_t clock = (uint64_t(hi) << 32) | lo;
        SetDelayClock(*channel, type, clock > UINT64_MAX - ticks ? UINT64_MAX : clock + ticks);
    };
    if (m_HasScheduledStart)
        shift(SoundKit::DELAYTYPE_DSPCLOCK_START);
    if (m_HasScheduledEnd)
        shift(SoundKit::DELAYTYPE_DSPCLOCK_END);
}

void AudioSource::SetScheduledTime(SoundKit::DelayType type, double time)
{
    SoundChannelInstance* channel = m_Channel.Get();
    AudioManager* manager = GetAudioManagerPtr();
    // A time that is not finite names no clock: it is ignored.
    if (!channel || !manager || !std::isfinite(time))
        return;
    (type == SoundKit::DELAYTYPE_DSPCLOCK_START ? m_HasScheduledStart : m_HasScheduledEnd) = true;
    // At 48000 Hz a time of 2.5 becomes 120000 frames, and 24000 paused ticks then make the clock
    // 144000. A negative time becomes frame 0, and the sum is held at UINT64_MAX as in
    // ShiftScheduledTimes.
    const uint64_t frames = ClampToClock(double(manager->GetOutputSampleRate()) * time);
    const uint64_t paused = manager->GetPausedTicks();
    SetDelayClock(*channel, type, frames > UINT64_MAX - paused ? UINT64_MAX : frames + paused);
}

void AudioSource::SetScheduledStartTime(double time)
{
    SetScheduledTime(SoundKit::DELAYTYPE_DSPCLOCK_START, time);
}

void AudioSource::SetScheduledEndTime(double time)
{
    SetScheduledTime(SoundKit::DELAYTYPE_DSPCLOCK_END, time);
}

bool AudioSource::IsPlaying() const
{
    // List membership is tested first, so the manager is asked only about a source that is in a
    // list.
    const bool scheduled = m_SourceNode.IsInList() && GetAudioManagerPtr() && GetAudioManagerPtr()->IsSourceScheduled(*this);
    // This looks at the source's own pause alone. One-shots held by a listener pause still count
    // as playing, while a main channel held by it does not.
    if ((scheduled || !m_OneShots.empty()) && !m_Paused)
        return true;
    SoundChannelInstance* channel = m_Channel.Get();
    if (!channel || channel->GetPaused())
        return false;
    bool playing = false;
    // A failed query is treated like a stopped channel and falls through to the last test.
    if (channel->isPlaying(&playing) == SoundKit::OK && playing)
        return true;
    // Still waiting for its sound to open: it plays as soon as the sound is there.
    return channel->GetFMODChannel() == nullptr;
}

uint32_t AudioSource::GetTimeSamples() const
{
    uint32_t position = 0;
    // A live channel knows the true position. If there is none or the query fails, the last
    // position set is the answer.
    if (SoundChannelInstance* channel = m_Channel.Get())
        if (channel->GetPositionPCM(&position) == SoundKit::OK)
            return position;
    return m_SamplePosition;
}

void AudioSource::SetTimeSamples(uint32_t samples)
{
    if (SoundChannelInstance* channel = m_Channel.Get())
        AUDIO_KIT_CHECK(channel->SetPositionPCM(samples));
    // Kept even without a channel: StartPlayback begins a clip's new channel at this position.
    m_SamplePosition = samples;
}

float AudioSource::GetTime() const
{
    AudioClip* clip = GetAudioClip();
    SoundChannelInstance* channel = m_Channel.Get();
    // The frequency test guards the division. Without a channel the answer is 0 even when a start
    // position is stored.
    if (!clip || clip->GetFrequency() <= 0 || !channel)
        return 0.0f;
    // 66150 samples at 44100 Hz give 1.5 seconds.
    return float(GetTimeSamples()) / float(clip->GetFrequency());
}

void AudioSource::SetTime(float seconds)
{
    AudioClip* clip = GetAudioClip();
    if (!clip)
    {
        // Without a clip there is no frequency to convert with, so the stored position goes back
        // to the start.
        m_SamplePosition = 0;
        return;
    }
    const float frames = float(clip->GetFrequency()) * seconds;
    // An infinite or NaN product leaves the position as it was. Finite ones are clamped: at 44100
    // Hz, 1.5 seconds gives 66150 and -1 gives 0.
    if (!std::isfinite(frames))
        return;
    SetTimeSamples(uint32_t(ClampToSamplePosition(frames)));
}

void AudioSource::SetPitch(float pitch)
{
    // The refusals here and below return before m_Pitch is written, so the earlier pitch stays in
    // force on the source and its channels.
    if (std::isinf(pitch))
    {
        WarningStringObject("Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!", GetInstanceID());
        return;
    }
    if (std::isnan(pitch))
    {
        WarningStringObject("Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!", GetInstanceID());
        return;
    }
    AudioClip* clip = GetAudioClip();
    // The test depends on the clip present at the time. A negative pitch accepted without a clip
    // is checked again when ApplySettings passes m_Pitch through here.
    if (clip && pitch < 0.0f && clip->GetCompressionFormat() != 0 && clip->GetLoadType() != kAudioClipDecompressOnLoad)
    {
        WarningStringObject("Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is only supported for "
                            "AudioClips which are stored in an uncompressed format or will be decompressed at load time.",
            GetInstanceID());
        return;
    }
    m_Pitch = pitch;
    if (SoundChannelInstance* channel = m_Channel.Get())
    {
        channel->SetPitch(pitch);
        channel->UpdatePitch();
    }
    // One-shots follow the source's pitch, including shots that are already sounding.
    for (OneShot* shot = m_OneShots.front(); shot; shot = m_OneShots.next(shot->node))
        if (SoundChannelInstance* channel = shot->channel.Get())
        {
            channel->SetPitch(pitch);
            channel->UpdatePitch();
        }
}

void AudioSource::SetLoop(bool loop)
{
    m_Loop = loop;
    if (SoundChannelInstance* channel = m_Channel.Get())
        AUDIO_KIT_CHECK(channel->SetLoop(loop));
    // Looping applies to the main channel; shots are set to play once whatever the source's own
    // setting is.
    for (OneShot* shot = m_OneShots.front(); shot; shot = m_OneShots.next(shot->node))
        if (SoundChannelInstance* channel = shot->channel.Get())
            AUDIO_KIT_CHECK(channel->SetLoop(false));
}

void AudioSource::SetVolume(float volume)
{
    // The value is only stored. Unlike SetPitch and SetLoop, this setter and the clamping ones
    // below do not touch the channels themselves.
    m_Volume = std::clamp(volume, 0.0f, 1.0f);
}

void AudioSource::SetPriority(int32_t priority)
{
    m_Priority = std::clamp(priority, 0, 256);
}

void AudioSource::SetDopplerLevel(float level)
{
    m_DopplerLevel = std::clamp(level, 0.0f, 5.0f);
}

void AudioSource::SetMinDistance(float distance)
{
    // The maximum is not raised here: a minimum set above it stays so until ApplySettings restores
    // the order.
    m_MinDistance = std::max(distance, 0.0f);
}

void AudioSource::SetMaxDistance(float distance)
{
    // With a minimum of 5, asking for 3 stores 5.
    m_MaxDistance = std::max(distance, m_MinDistance);
}

void AudioSource::SetPanStereo(float pan)
{
    m_PanStereo = std::clamp(pan, -1.0f, 1.0f);
}

void AudioSource::SetIgnoreListenerPause(bool ignore)
{
    if (ignore == m_IgnoreListenerPause)
        return;
    m_IgnoreListenerPause = ignore;
    // The listener may be paused right now, so the change has to take effect on the channels at
    // once.
    UpdatePauseState();
}

// Brings the fields into range again and pushes pitch and loop to the channels. The setters'
// limits are repeated because AwakeFromLoad comes here with fields that loading may have filled
// without them.
void AudioSource::ApplySettings()
{
    ConnectGroups();
    m_DopplerLevel = std::clamp(m_DopplerLevel, 0.0f, 5.0f);
    SetPitch(m_Pitch);
    m_Priority = std::clamp(m_Priority, 0, 256);
    // The minimum is settled first, because the maximum is then held at or above it.
    m_MinDistance = std::max(0.0f, m_MinDistance);
    m_MaxDistance = std::max(m_MinDistance, m_MaxDistance);
    m_PanStereo = std::clamp(m_PanStereo, -1.0f, 1.0f);
    m_Volume = std::clamp(m_Volume, 0.0f, 1.0f);
    SetLoop(m_Loop);
    // A wanted spatializer is never present yet, so the groups are set up again for it.
    if (m_Spatialize)
    {
        SetupGroups();
        ++m_Cache.settings3DVersion;
    }
    // Comes last, so that the cache is worked out from the corrected values. The play paths then
    // apply it to their channel.
    UpdateParameterCache();
}

// Stops playback before releasing the groups that the channels play into. Both RemoveFromManager
// and MainThreadCleanup come here, so a second run must find nothing left to release, which is why
// the group pointers are tested and then cleared.
void AudioSource::Cleanup()
{
    Stop(true);
    ReleaseSpatializer();
    FreeAmbisonicData();
    if (m_dryGroup)
        AUDIO_KIT_CHECK(m_dryGroup->release());
    if (m_wetGroup)
        AUDIO_KIT_CHECK(m_wetGroup->release());
    m_dryGroup = m_wetGroup = nullptr;
    // Cleared along with the groups, so that it cannot keep pointing at a released one.
    m_AudibilitySetGroup = nullptr;
    CleanupFilters();
}

void AudioSource::AddToManager()
{
    // Done before the early return, so sample streams come back even when the source does not play
    // on awake.
    ReattachStreamProviders();
    AudioManager* manager = GetAudioManagerPtr();
    if (!m_PlayOnAwake || !IsWorldPlaying() || !manager)
        return;
    if (manager->GetAudioListener())
    {
        m_PendingPlayOnAwake = false;
        Play(0.0);
        return;
    }
    // Without a listener the play waits for the first update, which may find one.
    m_PendingPlayOnAwake = true;
    // Loading starts now, so that the data may be ready when the delayed play comes.
    if (AudioClip* clip = GetAudioClip())
        clip->LoadAudioData();
    // Membership in the manager is what brings the Update call that picks up the pending flag.
    manager->AddSource(*this);
}

void AudioSource::RemoveFromManager()
{
    Stop(true);
    // The streams are muted before Cleanup releases the groups. Cleanup's own Stop then finds no
    // channels or one-shots left.
    MuteStreamProviders();
    Cleanup();
}

void AudioSource::AwakeFromLoad(AwakeFromLoadMode mode)
{
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go ? go->QueryComponent<Transform>() : nullptr;
    AudioManager* manager = GetAudioManagerPtr();
    // The position is seeded before ApplySettings because that call ends by updating the cache. A
    // mode whose only set bit is 2 leaves the cached position alone. An inactive source merely
    // refreshes its cache, and only with a transform and a listener present.
    if (IsActiveAndEnabled())
    {
        // Seeding the cached position keeps the first velocity from jumping.
        if ((int32_t(mode) & 0xD) != 0 && transform)
            m_Cache.position = transform->GetPosition();
        ApplySettings();
    }
    else if (transform && manager && manager->GetAudioListener())
        UpdateParameterCache();
    Super::AwakeFromLoad(mode);
}

void AudioSource::ResolveVelocityUpdateMode()
{
    // The automatic mode is replaced by the manager's answer, so it is settled once, by whichever
    // update comes first. After that the channels are moved from Update or from FixedUpdate, not
    // both.
    if (m_VelocityUpdateMode == kVelocityUpdateAuto)
        m_VelocityUpdateMode = AudioManager::GetVelocityUpdateMode(GetGameObjectPtr());
}

void AudioSource::Update()
{
    if (m_PendingPlayOnAwake)
    {
        // Cleared before the attempt, so a play that fails is not tried again on the next update.
        m_PendingPlayOnAwake = false;
        UpdateParameterCache();
        if (ActiveAudioManager())
        {
            if (IsActiveAndEnabled())
                StartPlayback(0.0);
            else
                WarningStringObject("Can not play a disabled audio source", GetInstanceID());
        }
        // If nothing came of the delayed play, the source leaves the manager, which it had joined
        // just to get this call. A channel still waiting for its sound counts as playing and
        // stays.
        if (!IsPlaying())
        {
            if (AudioManager* manager = GetAudioManagerPtr())
                manager->RemoveSource(*this);
            return;
        }
    }
    ResolveVelocityUpdateMode();
    if (m_VelocityUpdateMode == kVelocityUpdateDynamic && IsActiveAndEnabled())
        UpdatePlayingChannels();
}

void AudioSource::FixedUpdate()
{
    // Repeated here because a fixed update may come before the first ordinary one.
    ResolveVelocityUpdateMode();
    if (m_VelocityUpdateMode == kVelocityUpdateFixed && IsActiveAndEnabled())
        UpdatePlayingChannels();
}

// This and the functions below pass on to shared helpers that work on m_ExtensionPropertyValues.
// Three of them read an entry by its index in that list.
int AudioSource::GetNumExtensionPropertiesForThisExtension(int32_t extensionName) const
{
    return extension_properties::CountForExtension(m_ExtensionPropertyValues, extensionName);
}

int32_t AudioSource::ReadExtensionName(int index) const
{
    return extension_properties::ReadExtensionName(m_ExtensionPropertyValues, index);
}

int32_t AudioSource::ReadExtensionPropertyName(int index) const
{
    return extension_properties::ReadPropertyName(m_ExtensionPropertyValues, index);
}

float AudioSource::ReadExtensionPropertyValue(int index) const
{
    return extension_properties::ReadPropertyValue(m_ExtensionPropertyValues, index);
}

// Looks an entry up by its two names instead of by index; the helper's result and value are passed
// back unchanged.
bool AudioSource::ReadExtensionProperty(int32_t extensionName, int32_t propertyName, float* value) const
{
    return extension_properties::ReadProperty(m_ExtensionPropertyValues, extensionName, propertyName, value);
}

// Changes the list that the index readers use, so an index obtained before this call should not be
// used after it.
void AudioSource::ClearExtensionProperties(int32_t extensionName)
{
    extension_properties::Clear(m_ExtensionPropertyValues, extensionName);
}
