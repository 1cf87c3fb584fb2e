/*
 * Implements four filters that follow one pattern: stored fields are loaded, limited to their
 * ranges, and pushed to the effect unit by parameter index. Update does the pushing and is called
 * by the setters, after a load and when the base class puts the filter into use. It may run with
 * no unit present, in which case the values wait in the fields until a later Update. The indices
 * used in Update belong to each unit type, so they must match the type passed in the constructor.
 */
#include "Modules/Audio/filters/AudioEffectFilters.h"

#include <algorithm>
#include <cmath>
#include "External/SoundKit/SoundKit.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(AudioHighPassFilter, {.persistentTypeID = 165})
IMPLEMENT_OBJECT_CLASS(AudioEchoFilter, {.persistentTypeID = 168})
IMPLEMENT_OBJECT_CLASS(AudioDistortionFilter, {.persistentTypeID = 170})
IMPLEMENT_OBJECT_CLASS(AudioChorusFilter, {.persistentTypeID = 166})

// ---- high-pass ----

AudioHighPassFilter::AudioHighPassFilter(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode, SoundKit::DSP_TYPE_HIGHPASS) {}

// Only the stored settings pass through here; the unit is not touched. The base class transfers
// its part first, for reading and writing alike.
template<class TransferFunction>
void AudioHighPassFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_CutoffFrequency);
    TRANSFER(m_HighpassResonanceQ);
}
IMPLEMENT_TRANSFERS(AudioHighPassFilter)

void AudioHighPassFilter::CheckConsistency()
{
    Super::CheckConsistency();
    m_CutoffFrequency = std::clamp(m_CutoffFrequency, 10.0f, 22000.0f);
    m_HighpassResonanceQ = std::clamp(m_HighpassResonanceQ, 1.0f, 10.0f);
}

// The values repeat the member initialisers in the header, so both places have to change together.
// These lines alter the fields only; Update is what carries them to the unit.
void AudioHighPassFilter::Reset()
{
    Super::Reset();
    m_CutoffFrequency = 5000.0f;
    m_HighpassResonanceQ = 1.0f;
}

void AudioHighPassFilter::Update()
{
    SetUnitParameter(0, m_CutoffFrequency);
    SetUnitParameter(1, m_HighpassResonanceQ);
}

// ---- echo ----

AudioEchoFilter::AudioEchoFilter(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode, SoundKit::DSP_TYPE_ECHO) {}

// Wet comes before dry here, while Update sends dry at index 3 and wet at 4. The two orders are
// independent, so neither should be rearranged to match the other.
template<class TransferFunction>
void AudioEchoFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Delay);
    TRANSFER(m_DecayRatio);
    TRANSFER(m_WetMix);
    TRANSFER(m_DryMix);
}
IMPLEMENT_TRANSFERS(AudioEchoFilter)

void AudioEchoFilter::CheckConsistency()
{
    Super::CheckConsistency();
    // The stored delay is compared as a signed value: a wrapped negative one comes back as 10.
    m_Delay = uint32_t(std::clamp(int32_t(m_Delay), 10, 5000));
    m_DecayRatio = std::clamp(m_DecayRatio, 0.0f, 1.0f);
    m_WetMix = std::clamp(m_WetMix, 0.0f, 1.0f);
    m_DryMix = std::clamp(m_DryMix, 0.0f, 1.0f);
}

void AudioEchoFilter::Reset()
{
    Super::Reset();
    m_Delay = 500;
    m_DecayRatio = 0.5f;
    m_DryMix = 1.0f;
    m_WetMix = 1.0f;
}

// A delay of 12.9 is stored as 12 and -5 as 0. The 10 to 5000 range is not applied here, so a
// stored 0 stays until CheckConsistency raises it to 10.
void AudioEchoFilter::SetDelay(float milliseconds)
{
    // NaN has to be caught first: it compares false with both bounds, so the clamp would pass it
    // on to the integer conversion.
    if (std::isnan(milliseconds))
        return;
    // Converting a float outside the integer's range is undefined: clamp first (as a double,
    // which holds the largest value exactly).
    m_Delay = uint32_t(std::clamp(double(milliseconds), 0.0, 4294967295.0));
    Update();
}

// Index 2 is skipped on purpose of the numbering: no field stands for it, so the unit keeps its
// own value there. The delay is an integer in storage and becomes a float only for the unit.
void AudioEchoFilter::Update()
{
    SetUnitParameter(0, float(m_Delay));
    SetUnitParameter(1, m_DecayRatio);
    SetUnitParameter(3, m_DryMix);
    SetUnitParameter(4, m_WetMix);
}

// ---- distortion ----

AudioDistortionFilter::AudioDistortionFilter(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode, SoundKit::DSP_TYPE_DISTORTION) {}

template<class TransferFunction>
void AudioDistortionFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_DistortionLevel);
}
IMPLEMENT_TRANSFERS(AudioDistortionFilter)

void AudioDistortionFilter::CheckConsistency()
{
    Super::CheckConsistency();
    m_DistortionLevel = std::clamp(m_DistortionLevel, 0.0f, 1.0f);
}

void AudioDistortionFilter::Reset()
{
    Super::Reset();
    m_DistortionLevel = 0.5f;
}

// The level is this filter's single setting, sent as stored; a script value outside 0 to 1 is not
// limited on this side.
void AudioDistortionFilter::Update()
{
    SetUnitParameter(0, m_DistortionLevel);
}

// ---- chorus ----

AudioChorusFilter::AudioChorusFilter(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode, SoundKit::DSP_TYPE_CHORUS) {}

template<class TransferFunction>
void AudioChorusFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_DryMix);
    TRANSFER(m_WetMix1);
    TRANSFER(m_WetMix2);
    TRANSFER(m_WetMix3);
    TRANSFER(m_Delay);
    TRANSFER(m_Rate);
    TRANSFER(m_Depth);
}
IMPLEMENT_TRANSFERS(AudioChorusFilter)

void AudioChorusFilter::CheckConsistency()
{
    Super::CheckConsistency();
    // Iterating over pointers lets the clamp write back to the members. The depth is in the list
    // because it shares the 0 to 1 range with the four mixes.
    for (float* mix : {&m_DryMix, &m_WetMix1, &m_WetMix2, &m_WetMix3, &m_Depth})
        *mix = std::clamp(*mix, 0.0f, 1.0f);
    m_Delay = std::clamp(m_Delay, 0.1f, 100.0f);
    m_Rate = std::clamp(m_Rate, 0.0f, 20.0f);
}

void AudioChorusFilter::Reset()
{
    Super::Reset();
    m_DryMix = m_WetMix1 = m_WetMix2 = m_WetMix3 = 0.5f;
    m_Delay = 40.0f;
    m_Rate = 0.8f;
    m_Depth = 0.03f;
}

// The indices run in the same order as the fields in Transfer, from the dry mix at 0 to the depth
// at 6.
void AudioChorusFilter::Update()
{
    SetUnitParameter(0, m_DryMix);
    SetUnitParameter(1, m_WetMix1);
    SetUnitParameter(2, m_WetMix2);
    SetUnitParameter(3, m_WetMix3);
    SetUnitParameter(4, m_Delay);
    SetUnitParameter(5, m_Rate);
    SetUnitParameter(6, m_Depth);
}
