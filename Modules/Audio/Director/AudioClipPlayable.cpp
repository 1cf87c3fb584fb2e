/*
 * Keeps one clip's channel in step with the playable graph by scheduling it on the DSP clock.
 * Changes of delay or speed and explicit time sets only raise flags; the next Update reads them,
 * calls Start where needed and clears them. AdvanceTime counts the delays down in graph time, and
 * Start turns what is left of them into absolute clock samples. Start makes a new channel only
 * when the handle is no longer valid, and otherwise reschedules the one that is there.
 */
#include "Modules/Audio/Director/AudioClipPlayable.h"

#include <cmath>
#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioKitCallbacks.h"
#include "Modules/Audio/AudioSource.h"
#include "Runtime/Director/PlayableFrame.h"
#include "Runtime/Objects/IdMap.h"

namespace
{
// setDelay takes a 64-bit clock value as two 32-bit halves.
uint32_t HiWord(uint64_t value) { return uint32_t(value >> 32); }
uint32_t LoWord(uint64_t value) { return uint32_t(value); }

// A call on a channel without a kit channel counts as the kit's invalid-handle failure.
SoundChannelInstance* ChannelOrReport(const SoundChannel& channel, const char* call)
{
    SoundChannelInstance* instance = channel.Get();
    if (instance == nullptr)
        CheckAudioKitCall(SoundKit::ERR_INVALID_HANDLE, call, __FILE__, __LINE__);
    return instance;
}
}

AudioClipPlayable::~AudioClipPlayable()
{
    m_Channel.Release();
}

void AudioClipPlayable::StopChannel()
{
    if (SoundChannelInstance* instance = m_Channel.Get())
        instance->Stop();
}

// The clip is held by instance ID and looked up on each call, so a destroyed clip gives null
// instead of a dangling pointer.
AudioClip* AudioClipPlayable::GetClip() const
{
    return m_Clip != 0 ? dynamic_cast<AudioClip*>(FindObjectInIdMap(m_Clip)) : nullptr;
}

void AudioClipPlayable::SetClip(AudioClip* clip)
{
    StopChannel();
    m_Clip = clip != nullptr ? clip->GetInstanceID() : 0;
}

void AudioClipPlayable::SetLooped(bool looped)
{
    m_Looped = looped;
    if (SoundChannelInstance* instance = m_Channel.Get())
        AUDIO_KIT_CHECK(instance->SetLoop(looped));
}

bool AudioClipPlayable::IsPlaying() const
{
    bool playing = false;
    if (SoundChannelInstance* instance = m_Channel.Get())
        instance->isPlaying(&playing);
    return playing;
}

void AudioClipPlayable::SetStartDelay(double delay)
{
    // Setting the same delay again raises no flag, so a playing channel is not rescheduled for
    // nothing.
    if (delay != m_StartDelay)
        m_SettingsChanged = true;
    m_StartDelay = delay;
}

void AudioClipPlayable::SetPauseDelay(double delay)
{
    if (delay != m_PauseDelay)
        m_SettingsChanged = true;
    m_PauseDelay = delay;
}

bool AudioClipPlayable::SetInputConnection(Playable*, int32_t)
{
    return false;
}

void AudioClipPlayable::PrepareFrame(const PlayableFrameVisit& visit)
{
    const float speed = visit.frame->effectiveSpeed;
    // A real change of speed has to reach Start, because the delays are divided by it there.
    if (std::fabs(speed - m_Speed) > 1e-6f)
    {
        m_Speed = speed;
        m_SettingsChanged = true;
    }
    AudioPlayable::PrepareFrame(visit);
}

void AudioClipPlayable::SetTime(double time)
{
    m_RestartRequested = true;
    AudioPlayable::SetTime(time);
}

void AudioClipPlayable::OnApplicationPaused(bool paused)
{
    if (paused)
    {
        StopChannel();
        // Makes the next playing Update take the branch that calls Start, which the stopped
        // channel needs to sound again.
        m_WasPlaying = false;
    }
    AudioPlayable::OnApplicationPaused(paused);
}

void AudioClipPlayable::OnPlayStateChanged(int32_t effectiveState)
{
    // Stops at once; with m_WasPlaying cleared, the next Update does not also schedule an end for
    // the channel.
    if (m_WasPlaying && effectiveState != kPlayStatePlaying)
    {
        StopChannel();
        m_WasPlaying = false;
    }
    AudioPlayable::OnPlayStateChanged(effectiveState);
}

void AudioClipPlayable::BeforeDestroy()
{
    StopChannel();
    AudioPlayable::BeforeDestroy();
}

// Splits the step around the delays. With a start delay of 0.2, a pause delay of 0.5 and a delta
// of 0.7, the step is cut to 0.5, the start delay takes 0.2 of it, time moves by 0.3 and the
// playable then pauses. After an explicit time set, the step passes through and the delays stay as
// they are.
void AudioClipPlayable::AdvanceTime(double delta)
{
    if ((GetFlags() & kPlayableTimeSet) != 0)
    {
        AudioPlayable::AdvanceTime(delta);
        return;
    }
    bool pauseNow = false;
    if (m_PauseDelay > 0.0)
    {
        if (m_PauseDelay <= delta)
        {
            delta = m_PauseDelay;
            m_PauseDelay = 0.0;
            pauseNow = true;
        }
        else
            m_PauseDelay -= delta;
    }
    if (m_StartDelay > 0.0)
    {
        if (m_StartDelay < delta)
        {
            delta -= m_StartDelay;
            m_StartDelay = 0.0;
        }
        else
        {
            m_StartDelay -= delta;
            delta = 0.0;
        }
    }
    // Time moves before the pause, so the stretch up to the pause point still counts.
    AudioPlayable::AdvanceTime(delta);
    if (pauseNow)
        SetPlayState(kPlayStatePaused);
    SetFlag(kPlayableTimeSet, false);
}

void AudioClipPlayable::Start(uint64_t dspClock, uint32_t sampleRate)
{
    AudioClip* clip = GetClip();
    if (clip == nullptr || sampleRate == 0)
        return;
    double startDelay = m_StartDelay;
    double pauseDelay = m_PauseDelay;
    // Delays are in graph time, the DSP clock in real time: 1.0 s at speed 2 is 0.5 s of clock.
    // Speeds near 0 are left out to keep the quotient bounded.
    if (m_Speed > 1e-5f && std::fabs(m_Speed - 1.0f) > 1e-6f)
    {
        startDelay /= m_Speed;
        pauseDelay /= m_Speed;
    }
    if (!m_Channel.IsValid())
    {
        const double lookahead = 2048.0 / double(sampleRate);
        uint64_t position = uint64_t(double(clip->GetFrequency()) * GetTime());
        // A start closer than 2048 output samples seeks ahead by the shortfall. At 48000 Hz
        // output, a 44100 Hz clip at time 2.0 with no delay starts at 88200 + 1881 = 90081; a
        // delay of 0.05 s exceeds the lookahead and adds nothing.
        if (startDelay < lookahead)
            position += uint64_t(double(clip->GetFrequency()) * (lookahead - startDelay));
        const int sampleCount = clip->GetSampleCount();
        if (sampleCount >= 0 && position > uint64_t(sampleCount))
        {
            // Past the end, an unlooped clip gets no channel at all, and an empty one must not
            // reach the modulo. A looped clip wraps: position 100000 of 44100 samples becomes
            // 11800.
            if (!m_Looped || sampleCount == 0)
                return;
            position = uint32_t(position) % uint32_t(sampleCount);
        }
        m_Channel = clip->CreateChannel(true, 0);
        if (SoundChannelInstance* instance = ChannelOrReport(m_Channel, "m_Channel.SetPositionPCM(totalSeekPCM)"))
        {
            instance->SetPitch(m_Speed);
            instance->UpdatePitch();
            AUDIO_KIT_CHECK(instance->SetPositionPCM(uint32_t(position)));
        }
        if (SoundChannelInstance* instance = ChannelOrReport(m_Channel, "m_Channel.setChannelGroup(m_ChannelGroup)"))
            AUDIO_KIT_CHECK(instance->setChannelGroup(GetChannelGroup()));
        if (SoundChannelInstance* instance = ChannelOrReport(m_Channel, "m_Channel.SetLoop(m_Looped)"))
            AUDIO_KIT_CHECK(instance->SetLoop(m_Looped));
    }
    SoundChannelInstance* instance = m_Channel.Get();
    // Without a channel there is nothing to schedule.
    if (instance == nullptr)
        return;
    if (startDelay > 0.0)
    {
        // Adding 0.5 rounds to the nearest sample: at clock 1000000 and 48000 Hz, a delay of 0.25
        // s gives 1012000.
        const uint64_t startSampleAbsolute = dspClock + uint64_t(double(sampleRate) * startDelay + 0.5);
        AUDIO_KIT_CHECK(instance->setDelay(SoundKit::DELAYTYPE_DSPCLOCK_START, HiWord(startSampleAbsolute), LoWord(startSampleAbsolute)));
    }
    if (pauseDelay > 0.0)
    {
        const uint64_t pauseSampleAbsolute = dspClock + uint64_t(double(sampleRate) * pauseDelay + 0.5);
        AUDIO_KIT_CHECK(instance->setDelay(SoundKit::DELAYTYPE_DSPCLOCK_END, HiWord(pauseSampleAbsolute), LoWord(pauseSampleAbsolute)));
    }
    // Unpaused last, once the position, group and delays are set.
    instance->SetPaused(false);
    instance->UpdatePauseState();
}

void AudioClipPlayable::Update(SoundKit::System*, AudioSource* target, bool playing, uint64_t dspClock, uint32_t sampleRate)
{
    if (playing)
    {
        if (m_WasPlaying && !m_SettingsChanged)
        {
            if (m_RestartRequested)
            {
                StopChannel();
                Start(dspClock, sampleRate);
            }
        }
        else
        {
            // A change of delay or speed alone keeps the channel and lets Start reschedule it;
            // only a time set stops it first, so that Start can seek in a new one.
            if (m_RestartRequested)
                StopChannel();
            Start(dspClock, sampleRate);
        }
    }
    else if (m_WasPlaying)
    {
        // Ends the channel at the current clock through the scheduler; the handle is kept.
        if (SoundChannelInstance* instance = m_Channel.Get())
            AUDIO_KIT_CHECK(instance->setDelay(SoundKit::DELAYTYPE_DSPCLOCK_END, HiWord(dspClock), LoWord(dspClock)));
    }
    m_WasPlaying = playing;
    m_RestartRequested = false;
    m_SettingsChanged = false;

    SoundChannelInstance* instance = m_Channel.Get();
    if (instance == nullptr)
        return;
    if (target != nullptr)
    {
        // The source drives the channel as one of its own: its volume, pan and 3D settings.
        target->ApplyParameterCache(*instance);
        return;
    }
    // With no source to supply settings, the clip plays without 3D panning and centred.
    AUDIO_KIT_CHECK(instance->set3DPanLevel(0.0f));
    AUDIO_KIT_CHECK(instance->setPan(0.0f));
    SoundKit::ReverbChannelProperties props = {};
    // Read first, so that only room changes and the other reverb fields keep their values.
    AUDIO_KIT_CHECK(instance->getReverbProperties(&props));
    props.room = -10000;
    AUDIO_KIT_CHECK(instance->setReverbProperties(&props));
}

void AudioClipPlayable::Attach(SoundKit::System*)
{
    SoundChannelInstance* instance = m_Channel.Get();
    if (instance == nullptr)
        return;
    AUDIO_KIT_CHECK(instance->setChannelGroup(GetChannelGroup()));
    // The channel comes back from Detach paused, so its pause state is taken from the play state
    // again.
    instance->SetPaused(GetPlayState() == kPlayStatePaused);
    instance->UpdatePauseState();
}

// Parks the channel, paused, in the master group, because DisconnectOutput goes on to release the
// groups that the subtree's nodes own.
void AudioClipPlayable::Detach(SoundKit::System* system)
{
    SoundChannelInstance* instance = m_Channel.Get();
    if (instance == nullptr)
        return;
    instance->SetPaused(true);
    instance->UpdatePauseState();
    SoundKit::ChannelGroup* masterGroup = nullptr;
    if (system != nullptr)
        AUDIO_KIT_CHECK(system->getMasterChannelGroup(&masterGroup));
    if (masterGroup != nullptr)
        AUDIO_KIT_CHECK(instance->setChannelGroup(masterGroup));
}

void AudioClipPlayable::ApplyWeight(float weight)
{
    m_Weight = weight;
    if (SoundChannelInstance* instance = m_Channel.Get())
    {
        instance->SetWeight(weight);
        instance->UpdateVolume();
    }
}
