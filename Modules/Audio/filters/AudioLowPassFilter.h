#pragma once
// The resonant low-pass whose cutoff follows a curve over normalised listener distance (0 at the
// source, 1 at its maximum distance). The owner writes the cutoff on each of its updates; the
// filter itself pushes only the resonance.
#include "Modules/Audio/filters/AudioFilter.h"
#include "Runtime/Animation/AnimationCurve.h"

class AudioLowPassFilter : public AudioFilter
{
    DECLARE_OBJECT_CLASS(AudioLowPassFilter, AudioFilter)
public:
    // Curve values map linearly onto 10 Hz to 22000 Hz.
    static float CutoffOfCurveValue(float value);

    AudioLowPassFilter(MemLabelIdentifier label, ObjectCreationMode mode);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Update() override;

    float GetLowpassResonanceQ() const { return m_LowpassResonanceQ; }
    void SetLowpassResonanceQ(float value) { m_LowpassResonanceQ = value; Update(); }
    // The first key's cutoff.
    float GetCutoffFrequency() const;
    // Replaces the curve by one key; the owner's next update applies it.
    void SetCutoffFrequency(float hz);
    const AnimationCurve& GetCustomCutoffCurve() const { return m_LowpassLevelCustomCurve; }
    // Stores the curve rescaled to end at time 1 (unscaled when its last key is at 0 or before);
    // an equal curve changes nothing.
    void SetCustomCutoffCurve(const AnimationCurve& curve);
    // The cutoff for a listener at `distance` from a source reaching `maxDistance`.
    float CutoffAtDistance(float distance, float maxDistance) const;
    // Writes the cutoff in Hz to the unit, when there is one.
    void SetCutoffFrequencyOnDSP(float hz);
    bool GetNeedsCurveRescale() const { return m_NeedsCurveRescale; }

private:
    float m_LowpassResonanceQ = 1.0f;
    AnimationCurve m_LowpassLevelCustomCurve;
    bool m_NeedsCurveRescale = false;
};
