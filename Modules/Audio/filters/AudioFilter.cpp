/*
 * Manages the life of the single effect unit behind a filter component. The unit is made on
 * demand, is switched in and out by its bypass flag as the filter joins or leaves the manager, and
 * is destroyed only by Cleanup. A null unit pointer is a normal state: parameter pushes are then
 * dropped, and the derived class's Update sends them again once a unit exists.
 */
#include "Modules/Audio/filters/AudioFilter.h"

#include "External/SoundKit/SoundKit.h"
#include "Modules/Audio/AudioManager.h"
#include "Runtime/Objects/GameObject.h"

IMPLEMENT_OBJECT_CLASS(AudioFilter, {.persistentTypeID = 181, .isAbstract = true})

AudioFilter::AudioFilter(MemLabelIdentifier label, ObjectCreationMode mode, int32_t unitType) : Super(label, mode), m_DSPType(unitType) {}

void AudioFilter::MainThreadCleanup()
{
    Cleanup();
    Super::MainThreadCleanup();
}

void AudioFilter::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    Update();
}

// Failure leaves the pointer null, so a later call tries again, for instance once audio is
// enabled.
SoundKit::DSP* AudioFilter::GetOrCreateDSP()
{
    if (m_DSP)
        return m_DSP;
    AudioManager* manager = GetAudioManagerPtr();
    SoundKit::System* system = manager && !manager->IsAudioDisabled() ? manager->GetFMODSystem() : nullptr;
    if (!system || m_DSPType == kNoUnitType)
        return nullptr;
    SoundKit::DSP* made = nullptr;
    if (system->createDSPByType(SoundKit::DSPType(m_DSPType), &made) != SoundKit::OK)
        return nullptr;
    // The member must be set before Update runs, since SetUnitParameter reaches the unit through
    // it.
    m_DSP = made;
    m_DSP->setBypass(!GetEnabled());
    if (IsAddedToManager())
        Update();
    return m_DSP;
}

void AudioFilter::Cleanup()
{
    if (m_DSP)
        m_DSP->release();
    // Clearing the pointer makes a second Cleanup harmless and lets GetOrCreateDSP build a new
    // unit.
    m_DSP = nullptr;
}

void AudioFilter::AddToManager()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (!manager || manager->IsAudioDisabled())
        return;
    GetOrCreateDSP();
    // A unit made earlier for a disabled filter still has default parameters, so the settings are
    // sent before the bypass is lifted.
    Update();
    if (m_DSP)
        m_DSP->setBypass(false);
}

void AudioFilter::RemoveFromManager()
{
    if (m_DSP)
        m_DSP->setBypass(true);
}

AudioFilter* NextAudioFilter(const GameObject& go, size_t& index)
{
    while (index < go.GetComponentCount())
    {
        // The index moves past the component before it is tested, so the next call resumes behind
        // the filter returned. With filters at 1 and 3, the calls leave the index at 2 and then 4.
        Component* component = go.GetComponentPtrAtIndex(index++);
        if (component && component->Is<AudioFilter>())
            return static_cast<AudioFilter*>(component);
    }
    return nullptr;
}

void AudioFilter::SetUnitParameter(int index, float value)
{
    if (m_DSP)
        m_DSP->setParameter(index, value);
}
