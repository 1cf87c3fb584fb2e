#pragma once
// The environmental reverb filter. While a preset (0 to 26) is selected, every update copies the
// preset's twelve values into the fields before pushing the fourteen parameters, so only the dry
// level and the reflections delay can be set on their own; any other preset index means the
// fields hold user values.
#include "Modules/Audio/filters/AudioFilter.h"

class AudioReverbFilter : public AudioFilter
{
    DECLARE_OBJECT_CLASS(AudioReverbFilter, AudioFilter)
public:
    AudioReverbFilter(MemLabelIdentifier label, ObjectCreationMode mode);
    void CheckConsistency() override;
    void Reset() override;
    void Update() override;

    int32_t GetReverbPreset() const { return m_ReverbPreset; }
    void SetReverbPreset(int32_t preset);

#define AUDIO_REVERB_FILTER_FIELD(Name) \
    float Get##Name() const { return m_##Name; } \
    void Set##Name(float value) { m_##Name = value; Update(); }
    AUDIO_REVERB_FILTER_FIELD(DryLevel)
    AUDIO_REVERB_FILTER_FIELD(Room)
    AUDIO_REVERB_FILTER_FIELD(RoomHF)
    AUDIO_REVERB_FILTER_FIELD(DecayTime)
    AUDIO_REVERB_FILTER_FIELD(DecayHFRatio)
    AUDIO_REVERB_FILTER_FIELD(ReflectionsLevel)
    AUDIO_REVERB_FILTER_FIELD(ReflectionsDelay)
    AUDIO_REVERB_FILTER_FIELD(ReverbLevel)
    AUDIO_REVERB_FILTER_FIELD(ReverbDelay)
    AUDIO_REVERB_FILTER_FIELD(Diffusion)
    AUDIO_REVERB_FILTER_FIELD(Density)
    AUDIO_REVERB_FILTER_FIELD(HFReference)
    AUDIO_REVERB_FILTER_FIELD(RoomLF)
    AUDIO_REVERB_FILTER_FIELD(LFReference)
#undef AUDIO_REVERB_FILTER_FIELD

private:
    // Copies the selected preset's twelve values, when a preset is selected.
    void LoadPreset();

    float m_DryLevel = 0.0f;
    float m_Room = 0.0f;
    float m_RoomHF = 0.0f;
    float m_DecayTime = 1.0f;
    float m_DecayHFRatio = 0.5f;
    float m_ReflectionsLevel = -10000.0f;
    float m_ReflectionsDelay = 0.0f;
    float m_ReverbLevel = 0.0f;
    float m_ReverbDelay = 0.04f;
    float m_Diffusion = 100.0f;
    float m_Density = 100.0f;
    float m_HFReference = 5000.0f;
    float m_RoomLF = 0.0f;
    float m_LFReference = 250.0f;
    int32_t m_ReverbPreset = 27;
};
