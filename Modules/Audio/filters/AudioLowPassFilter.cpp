/*
 * Stores a low-pass cutoff as a curve of values from 0 to 1 over distance and converts it to Hz on
 * request. The resonance goes to the unit through Update, whereas the cutoff depends on the
 * listener, so the owner asks for it by distance and writes it back through a separate call. A
 * fixed cutoff is the same curve with a single key. Curves from older data are marked while
 * reading and rescaled on waking, when the audio source can be queried.
 */
#include "Modules/Audio/filters/AudioLowPassFilter.h"

#include <algorithm>
#include "External/SoundKit/SoundKit.h"
#include "Modules/Audio/AudioCurveUtility.h"
#include "Modules/Audio/AudioSource.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(AudioLowPassFilter, {.persistentTypeID = 169})

namespace
{
// About 5007.7 Hz: the cutoff of a filter stored without keys.
constexpr float kDefaultCurveValue = 0.22727273f;

// The old keys go first so that exactly one remains to be read as a constant; its time of 0 has no
// effect on the result.
void SetSingleKey(AnimationCurve& curve, float value)
{
    curve.RemoveKeys(0, curve.GetKeyCount());
    curve.AddKey(Keyframe(0.0f, value));
    curve.RemoveNonFiniteKeys();
    curve.InvalidateCache();
}
} // namespace

float AudioLowPassFilter::CutoffOfCurveValue(float value)
{
    // 0 gives 10 Hz, 0.5 gives 11005 Hz and 1 gives 22000 Hz; values outside 0 to 1 are held at
    // the ends.
    return std::clamp(value, 0.0f, 1.0f) * 21990.0f + 10.0f;
}

AudioLowPassFilter::AudioLowPassFilter(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode, SoundKit::DSP_TYPE_LOWPASS) {}

template<class TransferFunction>
void AudioLowPassFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    TRANSFER(m_LowpassResonanceQ);
    transfer.Transfer(m_LowpassLevelCustomCurve, "lowpassLevelCustomCurve");
    if constexpr (TransferFunction::kIsReading)
    {
        // Older data stored the curve over world distance.
        if (transfer.IsVersionSmallerOrEqual(2))
            m_NeedsCurveRescale = true;
    }
}
IMPLEMENT_TRANSFERS(AudioLowPassFilter)

void AudioLowPassFilter::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    GameObject* go = GetGameObjectPtr();
    AudioSource* source = go ? go->QueryComponent<AudioSource>() : nullptr;
    // Once: a filter woken again (activated, re-added) would otherwise shrink its curve each time.
    if (m_NeedsCurveRescale && source)
    {
        // With a maximum distance of 500, a key at 250 moves to 0.5.
        ScaleAudioCurveTime(m_LowpassLevelCustomCurve, 1.0f / source->GetMaxDistance());
        m_NeedsCurveRescale = false;
    }
}

void AudioLowPassFilter::CheckConsistency()
{
    Super::CheckConsistency();
    m_LowpassResonanceQ = std::clamp(m_LowpassResonanceQ, 1.0f, 10.0f);
    if (m_LowpassLevelCustomCurve.GetKeyCount() <= 0)
        SetSingleKey(m_LowpassLevelCustomCurve, kDefaultCurveValue);
}

void AudioLowPassFilter::Reset()
{
    Super::Reset();
    m_LowpassResonanceQ = 1.0f;
    // The replacement curve is already normalised, so a pending rescale must not be applied to it.
    m_NeedsCurveRescale = false;
    m_LowpassLevelCustomCurve.RemoveKeys(0, m_LowpassLevelCustomCurve.GetKeyCount());
    // The curve was just emptied, so this call gives it the default key.
    CheckConsistency();
}

void AudioLowPassFilter::Update()
{
    SetUnitParameter(1, m_LowpassResonanceQ);
}

float AudioLowPassFilter::GetCutoffFrequency() const
{
    const float value = m_LowpassLevelCustomCurve.GetKeyCount() > 0 ? m_LowpassLevelCustomCurve.GetKey(0).value : 0.0f;
    return CutoffOfCurveValue(value);
}

void AudioLowPassFilter::SetCutoffFrequency(float hz)
{
    // This inverts CutoffOfCurveValue: 5000 Hz is stored as 4990 / 21990, about 0.227. Anything
    // below 10 Hz is stored as 0 and reads back as 10 Hz.
    SetSingleKey(m_LowpassLevelCustomCurve, std::clamp((hz - 10.0f) / 21990.0f, 0.0f, 1.0f));
}

void AudioLowPassFilter::SetCustomCutoffCurve(const AnimationCurve& curve)
{
    // The comparison is with the stored, already rescaled curve. A curve ending at 200 therefore
    // differs from its own stored form and is simply scaled by 1/200 again from the fresh copy.
    if (AudioCurvesEqual(m_LowpassLevelCustomCurve, curve))
        return;
    m_LowpassLevelCustomCurve = curve;
    float first = 0.0f, last = 0.0f;
    m_LowpassLevelCustomCurve.GetRange(first, last);
    ScaleAudioCurveTime(m_LowpassLevelCustomCurve, 1.0f / last);
}

float AudioLowPassFilter::CutoffAtDistance(float distance, float maxDistance) const
{
    AnimationCurve& curve = const_cast<AnimationCurve&>(m_LowpassLevelCustomCurve);
    float value = 0.0f;
    // A distance of 125 out of 500 evaluates the curve at 0.25. A single key needs no evaluation,
    // and a maximum distance of 0 or less falls back to the first key instead of dividing by it.
    if (curve.GetKeyCount() != 1 && maxDistance > 0.0f)
        value = curve.Evaluate(distance / maxDistance);
    else if (curve.GetKeyCount() > 0)
        value = curve.GetKey(0).value;
    return CutoffOfCurveValue(value);
}

void AudioLowPassFilter::SetCutoffFrequencyOnDSP(float hz)
{
    // Index 0 is the cutoff, which Update leaves alone so that it does not overwrite the owner's
    // last value.
    SetUnitParameter(0, hz);
}
