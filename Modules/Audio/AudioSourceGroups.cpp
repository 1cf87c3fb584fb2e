// The source's signal graph: its channels play into the dry group, which feeds the wet group
// (the effect chain, or nothing when effects are bypassed), which feeds the output.
#include "Modules/Audio/AudioSource.h"

#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/filters/AudioFilter.h"
#include "Modules/Audio/mixer/AudioMixer.h"
#include "Modules/Audio/scripting/AudioCustomFilter.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/GameObject.h"

// Can be called repeatedly: a group is created only while its pointer is null, and the connections
// are then brought up to date. Without a manager or a sound system nothing is made, and the
// methods that need the groups return early.
void AudioSource::SetupGroups()
{
    AudioManager* manager = GetAudioManagerPtr();
    SoundKit::System* system = manager ? manager->GetFMODSystem() : nullptr;
    if (!system)
        return;
    if (!m_dryGroup)
        AUDIO_KIT_CHECK(system->createChannelGroup("ASrcDryGroup", &m_dryGroup));
    if (!m_wetGroup)
        AUDIO_KIT_CHECK(system->createChannelGroup("ASrcWetGroup", &m_wetGroup));
    SetupSpatializer(*manager, *system);
    ConnectGroups();
}

// Two flags pick one of four groups: m_BypassListenerEffects chooses between the FX and NoFX pair,
// and m_IgnoreListenerVolume chooses within the pair.
SoundKit::ChannelGroup* AudioSource::GetManagerOutputGroup() const
{
    AudioManager* manager = GetAudioManagerPtr();
    if (!manager)
        return nullptr;
    if (m_BypassListenerEffects)
        return m_IgnoreListenerVolume ? manager->GetChannelGroup_NoFX_IgnoreVolume() : manager->GetChannelGroup_NoFX_UseVolume();
    return m_IgnoreListenerVolume ? manager->GetChannelGroup_FX_IgnoreVolume() : manager->GetChannelGroup_FX_UseVolume();
}

AudioMixer* AudioSource::GetOutputMixer() const
{
    AudioMixerGroup* group = m_OutputAudioMixerGroup.Get();
    return group ? group->GetAudioMixer() : nullptr;
}

// Brings the graph in line with the current flags and output group. The setters below call it
// after storing their value; before the groups exist it does nothing, and SetupGroups later
// applies what was stored.
void AudioSource::ConnectGroups()
{
    if (!m_dryGroup || !m_wetGroup)
        return;
    // A mixer group takes the source when its mixer can hand out a channel group; otherwise the
    // manager's group does.
    SoundKit::ChannelGroup* output = nullptr;
    // A mixer is only answered when the group reference resolves, so the reference can be followed
    // on the next line.
    if (AudioMixer* mixer = GetOutputMixer())
        output = mixer->GetGroupChannelGroup(m_OutputAudioMixerGroup->GetGroupID());
    if (!output)
        output = GetManagerOutputGroup();
    // With no output at all, the existing connections and the filter chain stay as they are.
    if (!output)
        return;
    SoundKit::ChannelGroup* parent = nullptr;
    // Bypassing sends the dry group straight to the output. The wet group stays connected but no
    // longer receives the source's channels, so switching back only needs the dry group to be
    // moved.
    SoundKit::ChannelGroup* dryTarget = m_BypassEffects ? output : m_wetGroup;
    AUDIO_KIT_CHECK(m_dryGroup->getParentGroup(&parent));
    // A group is added only when its parent differs, so repeated calls leave a correct connection
    // alone.
    if (parent != dryTarget)
        AUDIO_KIT_CHECK(dryTarget->addGroup(m_dryGroup));
    parent = nullptr;
    AUDIO_KIT_CHECK(m_wetGroup->getParentGroup(&parent));
    if (parent != output)
        AUDIO_KIT_CHECK(output->addGroup(m_wetGroup));
    SetupFilterChain();
}

// Appends to `out` without clearing it, so the answer compares sizes and reports only what this
// call added. Components that yield no unit are skipped, which means positions in `out` are not
// component indices.
bool AudioSource::GetFilterDSPs(dynamic_array<SoundKit::DSP*>& out, bool create)
{
    GameObject* go = FilterOwner();
    if (!go)
        return false;
    // The built-in filters make their unit on demand whatever `create` says; script filters only
    // when asked to.
    const size_t before = out.size();
    for (size_t i = 0; i < go->GetComponentCount(); ++i)
    {
        Component* component = go->GetComponentPtrAtIndex(i);
        SoundKit::DSP* dsp = nullptr;
        if (!component)
            continue;
        if (component->Is<AudioFilter>())
            dsp = static_cast<AudioFilter*>(component)->GetOrCreateDSP();
        else
            dsp = GetScriptFilterDSP(*component, create);
        if (dsp)
            out.push_back(dsp);
    }
    return out.size() > before;
}

// Rebuilds the order of the whole chain on each call. With filters A then B, A is added at the
// head, then B goes in ahead of it; sound runs towards the head, so it passes A first and B
// second.
void AudioSource::SetupFilterChain()
{
    if (!m_wetGroup)
        return;
    // Each unit enters at the head of the wet group's chain, so the first filter component is
    // the first unit the sound passes. A script filter played as the sound stays the sound.
    dynamic_array<SoundKit::DSP*> units(kMemTempAlloc);
    GetFilterDSPs(units, true);
    for (SoundKit::DSP* dsp : units)
    {
        // Adding this unit to the wet group would make the main channel's sound an effect on
        // itself.
        if (dsp == m_PlayingDSP)
            continue;
        // Taking the unit out first lets one that is already in the chain move to its new place.
        AUDIO_KIT_CHECK(dsp->remove());
        AUDIO_KIT_CHECK(m_wetGroup->addDSP(dsp, nullptr));
    }
    // The spatializer is placed after the filters, once their units are in position, and the
    // active state is applied last so that it reaches units created just above.
    PlaceSpatializer();
    SetEffectsActive(!m_IsVirtual);
}

// Switches the processing units without changing the graph. The spatializer follows `active`
// alone, while built-in filters also need effects not to be bypassed.
void AudioSource::SetEffectsActive(bool active)
{
    if (m_SpatializerDSP)
        AUDIO_KIT_CHECK(m_SpatializerDSP->setActive(active));
    GameObject* go = FilterOwner();
    if (!go)
        return;
    size_t index = 0;
    while (AudioFilter* filter = NextAudioFilter(*go, index))
        if (SoundKit::DSP* dsp = filter->GetOrCreateDSP())
            dsp->setActive(active && !m_BypassEffects);
}

// Takes the filters' units out of their chains but keeps them alive, unlike CleanupFilters. While
// the source is being destroyed the owner is null, so the filters are not visited, yet the source
// still leaves the manager.
void AudioSource::DetachFilters()
{
    if (GameObject* go = FilterOwner())
        for (size_t i = 0; i < go->GetComponentCount(); ++i)
        {
            Component* component = go->GetComponentPtrAtIndex(i);
            // Both lookups answer only units that already exist, so nothing is created merely to
            // be removed.
            SoundKit::DSP* dsp = !component ? nullptr
                                 : component->Is<AudioFilter>() ? static_cast<AudioFilter*>(component)->GetDSP()
                                                                : GetScriptFilterDSP(*component, false);
            if (dsp)
                AUDIO_KIT_CHECK(dsp->remove());
        }
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveSource(*this);
}

void AudioSource::CleanupFilters()
{
    if (GameObject* go = FilterOwner())
        for (size_t i = 0; i < go->GetComponentCount(); ++i)
            if (Component* component = go->GetComponentPtrAtIndex(i))
            {
                if (component->Is<AudioFilter>())
                    static_cast<AudioFilter*>(component)->Cleanup();
                else
                    CleanupScriptFilter(*component);
            }
}

// Compares the wish with the unit that exists, not just with the old flag: asking for true again
// while there is no unit runs the setup once more. The settings version rises in either case, but
// not when flag and unit already agree.
void AudioSource::SetSpatialize(bool spatialize)
{
    const bool changed = spatialize != m_Spatialize;
    m_Spatialize = spatialize;
    // Only a wish that differs from what exists sets the groups up again.
    if (spatialize != (m_SpatializerDSP != nullptr))
    {
        SetupGroups();
        ++m_Cache.settings3DVersion;
    }
    else if (changed)
        ++m_Cache.settings3DVersion;
}

// An existing spatializer has to move within the chain, so the chain is rebuilt even when the
// value is unchanged. Without one, the flag is only stored, and the version rises if it changed.
void AudioSource::SetSpatializePostEffects(bool post)
{
    const bool changed = post != m_SpatializePostEffects;
    m_SpatializePostEffects = post;
    if (m_SpatializerDSP)
    {
        SetupFilterChain();
        ++m_Cache.settings3DVersion;
    }
    else if (changed)
        ++m_Cache.settings3DVersion;
}

void AudioSource::SetBypassEffects(bool bypass)
{
    m_BypassEffects = bypass;
    ConnectGroups();
}

void AudioSource::SetBypassListenerEffects(bool bypass)
{
    m_BypassListenerEffects = bypass;
    ConnectGroups();
}

void AudioSource::SetBypassReverbZones(bool bypass)
{
    m_BypassReverbZones = bypass;
    ConnectGroups();
}

void AudioSource::SetIgnoreListenerVolume(bool ignore)
{
    // Leaving early matters because ConnectGroups takes out and adds back every filter unit, even
    // when no group has to move.
    if (ignore == m_IgnoreListenerVolume)
        return;
    m_IgnoreListenerVolume = ignore;
    ConnectGroups();
}

void AudioSource::SetOutputAudioMixerGroup(InstanceID group)
{
    if (group == m_OutputAudioMixerGroup.GetInstanceID())
        return;
    m_OutputAudioMixerGroup.SetInstanceID(group);
    ConnectGroups();
}

void AudioSource::GetOutputData(float* samples, int numSamples, int channelOffset) const
{
    // The caller's buffer is filled with zeros while no dry group exists, so it never keeps stale
    // samples in that case.
    if (!m_dryGroup)
    {
        for (int i = 0; i < numSamples; ++i)
            samples[i] = 0.0f;
        return;
    }
    AUDIO_KIT_CHECK(m_dryGroup->getWaveData(samples, numSamples, channelOffset));
}

void AudioSource::GetSpectrumData(float* samples, int numSamples, int channelOffset, int windowType) const
{
    if (!m_dryGroup)
    {
        for (int i = 0; i < numSamples; ++i)
            samples[i] = 0.0f;
        return;
    }
    AUDIO_KIT_CHECK(m_dryGroup->getSpectrum(samples, numSamples, channelOffset, windowType));
}
