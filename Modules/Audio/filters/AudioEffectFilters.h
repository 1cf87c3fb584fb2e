#pragma once
// The filters whose settings map one to one onto their unit's parameters: high-pass, echo,
// distortion and chorus. Script setters store values unchanged and push them; the stored ranges
// are enforced by CheckConsistency after a load (the kit clamps what reaches the unit).
#include "Modules/Audio/filters/AudioFilter.h"

class AudioHighPassFilter : public AudioFilter
{
    DECLARE_OBJECT_CLASS(AudioHighPassFilter, AudioFilter)
public:
    AudioHighPassFilter(MemLabelIdentifier label, ObjectCreationMode mode);
    void CheckConsistency() override;
    void Reset() override;
    void Update() override;

    float GetCutoffFrequency() const { return m_CutoffFrequency; }
    void SetCutoffFrequency(float value) { m_CutoffFrequency = value; Update(); }
    float GetHighpassResonanceQ() const { return m_HighpassResonanceQ; }
    void SetHighpassResonanceQ(float value) { m_HighpassResonanceQ = value; Update(); }

private:
    float m_CutoffFrequency = 5000.0f;
    float m_HighpassResonanceQ = 1.0f;
};

class AudioEchoFilter : public AudioFilter
{
    DECLARE_OBJECT_CLASS(AudioEchoFilter, AudioFilter)
public:
    AudioEchoFilter(MemLabelIdentifier label, ObjectCreationMode mode);
    void CheckConsistency() override;
    void Reset() override;
    void Update() override;

    float GetDelay() const { return float(m_Delay); }
    // Milliseconds, truncated toward zero; a value that is not a number is ignored and one outside
    // the stored integer's range is clamped to it before the conversion.
    void SetDelay(float milliseconds);
    float GetDecayRatio() const { return m_DecayRatio; }
    void SetDecayRatio(float value) { m_DecayRatio = value; Update(); }
    float GetDryMix() const { return m_DryMix; }
    void SetDryMix(float value) { m_DryMix = value; Update(); }
    float GetWetMix() const { return m_WetMix; }
    void SetWetMix(float value) { m_WetMix = value; Update(); }

private:
    uint32_t m_Delay = 500;
    float m_DecayRatio = 0.5f;
    float m_DryMix = 1.0f;
    float m_WetMix = 1.0f;
};

class AudioDistortionFilter : public AudioFilter
{
    DECLARE_OBJECT_CLASS(AudioDistortionFilter, AudioFilter)
public:
    AudioDistortionFilter(MemLabelIdentifier label, ObjectCreationMode mode);
    void CheckConsistency() override;
    void Reset() override;
    void Update() override;

    float GetDistortionLevel() const { return m_DistortionLevel; }
    void SetDistortionLevel(float value) { m_DistortionLevel = value; Update(); }

private:
    float m_DistortionLevel = 0.5f;
};

class AudioChorusFilter : public AudioFilter
{
    DECLARE_OBJECT_CLASS(AudioChorusFilter, AudioFilter)
public:
    AudioChorusFilter(MemLabelIdentifier label, ObjectCreationMode mode);
    void CheckConsistency() override;
    void Reset() override;
    void Update() override;

    float GetDryMix() const { return m_DryMix; }
    void SetDryMix(float value) { m_DryMix = value; Update(); }
    float GetWetMix1() const { return m_WetMix1; }
    void SetWetMix1(float value) { m_WetMix1 = value; Update(); }
    float GetWetMix2() const { return m_WetMix2; }
    void SetWetMix2(float value) { m_WetMix2 = value; Update(); }
    float GetWetMix3() const { return m_WetMix3; }
    void SetWetMix3(float value) { m_WetMix3 = value; Update(); }
    float GetDelay() const { return m_Delay; }
    void SetDelay(float value) { m_Delay = value; Update(); }
    float GetRate() const { return m_Rate; }
    void SetRate(float value) { m_Rate = value; Update(); }
    float GetDepth() const { return m_Depth; }
    void SetDepth(float value) { m_Depth = value; Update(); }
    // The feedback is the unit's own: it reads 0 and cannot be set.
    float GetFeedback() const { return 0.0f; }
    void SetFeedback(float) {}

private:
    float m_DryMix = 0.5f;
    float m_WetMix1 = 0.5f;
    float m_WetMix2 = 0.5f;
    float m_WetMix3 = 0.5f;
    float m_Delay = 40.0f;
    float m_Rate = 0.8f;
    float m_Depth = 0.03f;
};
