// A source without a clip plays the script filter of its game object: the filter's unit becomes
// the sound of the main channel, and the script's OnAudioFilterRead makes the samples.
#include "Modules/Audio/AudioSource.h"

#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/scripting/AudioCustomFilter.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
// The mode of a channel that plays a unit: software mixing, positioned, looping.
constexpr SoundKit::Mode kFilterChannelMode = SoundKit::MODE_SOFTWARE | SoundKit::MODE_3D | SoundKit::MODE_LOOP_NORMAL;

// Tells a script filter from a built-in one by the user data on its unit. The pointer starts null,
// so a unit that reports nothing answers null, and callers must test for that.
AudioCustomFilter* ScriptFilterOf(SoundKit::DSP& dsp)
{
    // Built-in filters' units carry no user data; a script filter's carries its filter.
    void* userData = nullptr;
    dsp.getUserData(&userData);
    return static_cast<AudioCustomFilter*>(userData);
}
} // namespace

// Takes the first unit that GetFilterDSPs finds and plays it as the main channel's sound. A true
// result does not promise a channel: with no filter, or a built-in one in first place, it is true
// and m_Channel is left as it was.
bool AudioSource::StartFilterPlayback()
{
    dynamic_array<SoundKit::DSP*> units(kMemTempAlloc);
    if (!GetFilterDSPs(units, true))
        return true;
    SoundKit::DSP* dsp = units[0];
    AudioCustomFilter* filter = ScriptFilterOf(*dsp);
    if (!filter)
    {
        const GameObject* go = GetGameObjectPtr();
        WarningStringFormat("Only custom filters can be played. Please add a custom filter or an audioclip to the audiosource (%s).",
            go ? go->GetName() : "");
        return true;
    }
    // Tested before anything is claimed, so a filter held by the listener keeps its connection and
    // m_PlayingDSP stays unchanged.
    if (filter->GetListener())
    {
        WarningStringObject("GameObject has both an AudioSource and an AudioListener attached. While built-in filters like lowpass are "
                            "instantiated separately, the custom script DSP filter components may only be used by either the AudioSource or "
                            "AudioListener at a time. In this case it was attached to the AudioListener first, so it remains connected to this.",
            GetInstanceID());
        return false;
    }
    filter->SetPlayingSource(this);
    m_PlayingDSP = dsp;
    // SetupFilterChain may have put the unit into the wet group's chain; it has to leave there
    // before it can serve as the sound itself.
    AUDIO_KIT_CHECK(m_PlayingDSP->remove());
    SoundKit::System* system = GetAudioManager().GetFMODSystem();
    SoundKit::Channel* channel = nullptr;
    // The channel starts paused, so its mode and frequency are set before any sample is heard.
    const SoundKit::Result result = system->playDSP(SoundKit::CHANNEL_FREE, m_PlayingDSP, true, &channel);
    if (result == SoundKit::ERR_CHANNEL_ALLOC)
    {
        WarningStringObject("Ran out of virtual channels. Sound will not be played.", GetInstanceID());
        return false;
    }
    if (result != SoundKit::OK || !channel)
    {
        // A result of OK with a null channel is reported as an internal error, since the text for
        // OK would hide the failure.
        ErrorStringObjectFormat(GetInstanceID(), "Sound could not be played. FMOD Error: %s",
            (SoundKit::ErrorString)(result == SoundKit::OK ? SoundKit::ERR_INTERNAL : result));
        return false;
    }
    AUDIO_KIT_CHECK(channel->setMode(kFilterChannelMode));
    int rate = 0;
    // The channel runs at the mixer's own output rate, so the samples the script makes are not
    // resampled: with a 48000 Hz mixer the frequency is 48000.
    AUDIO_KIT_CHECK(system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr));
    AUDIO_KIT_CHECK(channel->setFrequency(float(rate)));
    m_Channel = SoundChannel::Create(SoundHandle(), true);
    m_Channel->SetFMODChannel(channel);
    return true;
}

// Undoes the claim made by StartFilterPlayback. Clearing m_PlayingDSP last lets the next
// SetupFilterChain treat the unit as an ordinary effect again, and makes a second call do nothing.
void AudioSource::StopFilterPlayback()
{
    if (!m_PlayingDSP)
        return;
    AUDIO_KIT_CHECK(m_PlayingDSP->remove());
    if (AudioCustomFilter* filter = ScriptFilterOf(*m_PlayingDSP))
        filter->SetPlayingSource(nullptr);
    m_PlayingDSP = nullptr;
}
