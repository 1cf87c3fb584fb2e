/*
 * Holds the reverb's settings as plain fields and pushes them to the sound kit's SFXREVERB unit by
 * parameter number. The setters and SetReverbPreset store a value and then call Update, which lets
 * LoadPreset overwrite the fields from the preset table before it sends them. Stored data comes in
 * through Transfer, and CheckConsistency pulls its values into range.
 */
#include "Modules/Audio/filters/AudioReverbFilter.h"

#include <algorithm>
#include "External/SoundKit/SoundKit.h"
#include "Modules/Audio/filters/ReverbPresets.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(AudioReverbFilter, {.persistentTypeID = 164})

AudioReverbFilter::AudioReverbFilter(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode, SoundKit::DSP_TYPE_SFXREVERB) {}

template<class TransferFunction>
void AudioReverbFilter::Transfer(TransferFunction& transfer)
{
    // The order of these lines is the stored order, which is not the parameter order used in
    // Update: the reflections delay comes fourteenth here but has index 6 there.
    Super::Transfer(transfer);
    TRANSFER(m_DryLevel);
    TRANSFER(m_Room);
    TRANSFER(m_RoomHF);
    TRANSFER(m_DecayTime);
    TRANSFER(m_DecayHFRatio);
    TRANSFER(m_ReflectionsLevel);
    TRANSFER(m_ReverbLevel);
    TRANSFER(m_ReverbDelay);
    TRANSFER(m_Diffusion);
    TRANSFER(m_Density);
    TRANSFER(m_HFReference);
    TRANSFER(m_RoomLF);
    TRANSFER(m_LFReference);
    TRANSFER(m_ReflectionsDelay);
    TRANSFER(m_ReverbPreset);
}
IMPLEMENT_TRANSFERS(AudioReverbFilter)

void AudioReverbFilter::CheckConsistency()
{
    // A stored decay time of 50 becomes 20 and one of 0 becomes 0.1. The preset index needs no
    // range, since LoadPreset takes an unknown one as user values.
    Super::CheckConsistency();
    m_DryLevel = std::clamp(m_DryLevel, -10000.0f, 0.0f);
    m_Room = std::clamp(m_Room, -10000.0f, 0.0f);
    m_RoomHF = std::clamp(m_RoomHF, -10000.0f, 0.0f);
    m_DecayTime = std::clamp(m_DecayTime, 0.1f, 20.0f);
    m_DecayHFRatio = std::clamp(m_DecayHFRatio, 0.1f, 2.0f);
    m_ReflectionsLevel = std::clamp(m_ReflectionsLevel, -10000.0f, 1000.0f);
    m_ReverbLevel = std::clamp(m_ReverbLevel, -10000.0f, 2000.0f);
    m_ReverbDelay = std::clamp(m_ReverbDelay, 0.0f, 0.1f);
    m_Diffusion = std::clamp(m_Diffusion, 0.0f, 100.0f);
    m_Density = std::clamp(m_Density, 0.0f, 100.0f);
    m_HFReference = std::clamp(m_HFReference, 20.0f, 20000.0f);
    m_RoomLF = std::clamp(m_RoomLF, -10000.0f, 0.0f);
    m_LFReference = std::clamp(m_LFReference, 20.0f, 10000.0f);
}

void AudioReverbFilter::Reset()
{
    Super::Reset();
    m_DryLevel = m_Room = m_RoomHF = 0.0f;
    m_DecayTime = 1.0f;
    m_DecayHFRatio = 0.5f;
    m_ReflectionsLevel = -10000.0f;
    m_ReflectionsDelay = 0.0f;
    m_ReverbLevel = 0.0f;
    m_ReverbDelay = 0.04f;
    m_Diffusion = m_Density = 100.0f;
    m_HFReference = 5000.0f;
    m_RoomLF = 0.0f;
    m_LFReference = 250.0f;
    // With a real preset left here, the next Update would overwrite the defaults set above.
    m_ReverbPreset = kReverbPresetUser;
}

void AudioReverbFilter::LoadPreset()
{
    const ReverbPreset* preset = FindReverbPreset(m_ReverbPreset);
    // User values stay as they are. Going from preset 4 back to 27 therefore keeps that preset's
    // decay time of 1.49 and density of 60.
    if (!preset)
        return;
    m_Room = float(preset->room);
    m_RoomHF = float(preset->roomHF);
    m_RoomLF = float(preset->roomLF);
    m_DecayTime = preset->decayTime;
    m_DecayHFRatio = preset->decayHFRatio;
    m_ReflectionsLevel = float(preset->reflections);
    m_ReverbLevel = float(preset->reverb);
    m_ReverbDelay = preset->reverbDelay;
    m_Diffusion = preset->diffusion;
    m_Density = preset->density;
    m_HFReference = preset->hfReference;
    m_LFReference = preset->lfReference;
}

void AudioReverbFilter::SetReverbPreset(int32_t preset)
{
    m_ReverbPreset = preset;
    Update();
}

void AudioReverbFilter::Update()
{
    LoadPreset();
    // The position in this array is the parameter index handed to the unit, so decay time is 3 and
    // the low-frequency reference is 13. Moving an entry would send its value to another
    // parameter.
    const float values[] = {m_DryLevel, m_Room, m_RoomHF, m_DecayTime, m_DecayHFRatio, m_ReflectionsLevel, m_ReflectionsDelay, m_ReverbLevel,
        m_ReverbDelay, m_Diffusion, m_Density, m_HFReference, m_RoomLF, m_LFReference};
    for (int i = 0; i < int(sizeof(values) / sizeof(values[0])); ++i)
        SetUnitParameter(i, values[i]);
}
