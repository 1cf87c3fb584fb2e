// The stored form of a source with its two older layouts, the consistency rules, and the four
// custom curves over normalised distance.
#include "Modules/Audio/AudioSource.h"

#include <algorithm>
#include <cmath>
#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioCurveUtility.h"
#include "Modules/Audio/mixer/AudioMixerGroup.h"
#include "Runtime/Transfer/Transfer.h"

namespace
{
// An empty curve gets its default keys; a single key is a constant, kept within its range.
void MakeConsistent(AnimationCurve& curve, float maxValue, std::initializer_list<Keyframe> defaults)
{
    if (curve.GetKeyCount() == 0)
    {
        for (const Keyframe& key : defaults)
            curve.AddKey(key);
    }
    else if (curve.GetKeyCount() == 1)
    {
        // Curves with two or more keys are left unclamped here. The update limits what it
        // evaluates from them instead: blend, spread and rolloff to 0..1, and the reverb mix to
        // 1.1 in ComputeReverbSend.
        Keyframe& key = curve.GetKeys()[0];
        key.value = std::clamp(key.value, 0.0f, maxValue);
        curve.InvalidateCache();
    }
}
} // namespace

// Reading and writing both run this list, so a change to its order, names or alignment affects
// both directions and has to be matched by a version step. The strings are the stored names and do
// not follow the members: m_PanStereo is stored as "Pan2D".
template<class TransferFunction>
void AudioSource::TransferCurrentFields(TransferFunction& transfer)
{
    transfer.Transfer(m_OutputAudioMixerGroup, "OutputAudioMixerGroup");
    TRANSFER(m_audioClip);
    TRANSFER_WITH_FLAGS(m_PlayOnAwake, kAlignBytesFlag);
    TRANSFER(m_Volume);
    TRANSFER(m_Pitch);
    transfer.Transfer(m_Loop, "Loop");
    transfer.Transfer(m_Mute, "Mute");
    transfer.Transfer(m_Spatialize, "Spatialize");
    // Only the last bool of a run carries the align flag, so the run is packed and the number
    // after it starts aligned.
    transfer.Transfer(m_SpatializePostEffects, "SpatializePostEffects", kAlignBytesFlag);
    transfer.Transfer(m_Priority, "Priority");
    transfer.Transfer(m_DopplerLevel, "DopplerLevel");
    transfer.Transfer(m_MinDistance, "MinDistance");
    transfer.Transfer(m_MaxDistance, "MaxDistance");
    transfer.Transfer(m_PanStereo, "Pan2D");
    transfer.Transfer(m_RolloffMode, "rolloffMode");
    transfer.Transfer(m_BypassEffects, "BypassEffects");
    transfer.Transfer(m_BypassListenerEffects, "BypassListenerEffects");
    transfer.Transfer(m_BypassReverbZones, "BypassReverbZones", kAlignBytesFlag);
    transfer.Transfer(m_RolloffCustomCurve, "rolloffCustomCurve");
    transfer.Transfer(m_SpatialBlendCurve, "panLevelCustomCurve");
    transfer.Transfer(m_SpreadCurve, "spreadCustomCurve");
    transfer.Transfer(m_ReverbZoneMixCurve, "reverbZoneMixCustomCurve");
    TRANSFER(m_ExtensionPropertyValues);
    transfer.Align();
}

template<class TransferFunction>
void AudioSource::TransferVersion1(TransferFunction& transfer)
{
    // These three have no member of their own. They live just long enough to be baked into the
    // rolloff curve below.
    float minVolume = 0.0f, maxVolume = 1.0f, rolloffFactor = 1.0f;
    TRANSFER(m_audioClip);
    TRANSFER_WITH_FLAGS(m_PlayOnAwake, kAlignBytesFlag);
    TRANSFER(m_Volume);
    TRANSFER(m_Pitch);
    transfer.Transfer(minVolume, "m_MinVolume");
    transfer.Transfer(maxVolume, "m_MaxVolume");
    transfer.Transfer(rolloffFactor, "m_RolloffFactor");
    transfer.Transfer(m_Loop, "Loop", kAlignBytesFlag);
    // Has to come after m_Volume is read, because the conversion multiplies it in. This layout
    // holds no maximum distance, so the curve is built over the m_MaxDistance the object already
    // has.
    ConvertLegacyRolloff(rolloffFactor, minVolume, maxVolume);
    m_RolloffMode = kRolloffCustom;
}

template<class TransferFunction>
void AudioSource::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    if constexpr (TransferFunction::kIsReading)
    {
        // CheckConsistency reads this flag later, when the clip can be asked whether it is 2D.
        if (!transfer.IsCurrentVersion())
            m_UpgradedFromOldVersion = true;
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            // The oldest layout shares only its first fields with the current one, so it is read
            // on its own. Its curve comes out of the conversion already normalised and must not
            // reach the scaling below.
            TransferVersion1(transfer);
            return;
        }
    }
    TransferCurrentFields(transfer);
    if constexpr (TransferFunction::kIsReading)
    {
        // Version 2 stored its curves over world distance.
        if (transfer.IsVersionSmallerOrEqual(2))
        {
            // Needs the m_MaxDistance that was just read. With a maximum of 500, a key stored at
            // 250 moves to 0.5.
            const float scale = 1.0f / m_MaxDistance;
            ScaleAudioCurveTime(m_RolloffCustomCurve, scale);
            ScaleAudioCurveTime(m_SpatialBlendCurve, scale);
            ScaleAudioCurveTime(m_SpreadCurve, scale);
        }
    }
}
IMPLEMENT_TRANSFERS(AudioSource)

void AudioSource::ConvertLegacyRolloff(float rolloffFactor, float minVolume, float maxVolume)
{
    const float volume = m_Volume;
    auto volumeAt = [&](float d) {
        // With factor 1 and volume 1, distance 2 gives u = 2 and a gain of 0.5. Close to the
        // source a factor of 1 or more brings u to zero or below, and the plain volume is used
        // instead of dividing. The outer max lets minVolume win if the two limits cross.
        const float u = (d - 1.0f) * rolloffFactor + 1.0f;
        const float g = u > 0.0f ? volume / u : volume;
        return std::max(minVolume, std::min(maxVolume, g));
    };
    AnimationCurve& curve = m_RolloffCustomCurve;
    curve.RemoveKeys(0, curve.GetKeyCount());
    // The doubling below starts at 0.1 and can never reach zero, so the near end gets its own key.
    curve.AddKey(Keyframe(0.0f, volumeAt(0.0f)));
    // The doubling distances bound the loop: at most about 130 steps up to the largest float.
    if (m_MaxDistance > 0.1f)
        for (float d = 0.1f; d < m_MaxDistance && std::isfinite(d); d *= 2.0f)
        {
            Keyframe key(d, volumeAt(d));
            // The slopes are measured separately on each side over a tenth of the distance, so a
            // bend where a volume limit sets in is not smoothed away. For a maximum of 500 the
            // loop adds 13 keys, from 0.1 to 409.6.
            const float step = d / 10.0f;
            key.inSlope = (volumeAt(d) - volumeAt(d - step)) / step;
            key.outSlope = (volumeAt(d + step) - volumeAt(d)) / step;
            curve.AddKey(key);
        }
    if (std::isfinite(m_MaxDistance))
        curve.AddKey(Keyframe(m_MaxDistance, volumeAt(m_MaxDistance)));
    ScaleAudioCurveTime(curve, 1.0f / m_MaxDistance);
}

void AudioSource::CheckConsistency()
{
    Super::CheckConsistency();
    m_Volume = std::clamp(m_Volume, 0.0f, 1.0f);
    m_Priority = std::clamp(m_Priority, 0, 256);
    m_Pitch = std::clamp(m_Pitch, -3.0f, 3.0f);
    m_DopplerLevel = std::clamp(m_DopplerLevel, 0.0f, 5.0f);
    m_MinDistance = std::max(0.0f, m_MinDistance);
    // Relies on the minimum already being non-negative: the maximum then stays above zero for the
    // divisions by it. At large minima the margin is lost to rounding (500 + 1e-6 is 500 in a
    // float), and CalculateRolloff tests for that empty range itself.
    m_MaxDistance = std::max(m_MaxDistance, m_MinDistance + 1e-6f);
    MakeConsistent(m_RolloffCustomCurve, 1.0f, {Keyframe(0.0f, 1.0f), Keyframe(1.0f, 0.0f)});
    MakeConsistent(m_SpatialBlendCurve, 1.0f, {Keyframe(0.0f, 0.0f)});
    MakeConsistent(m_SpreadCurve, 1.0f, {Keyframe(0.0f, 0.0f)});
    // The limit is 1.1 rather than 1 because ComputeReverbSend treats mixes above 1 as a boost.
    MakeConsistent(m_ReverbZoneMixCurve, 1.1f, {Keyframe(0.0f, 1.0f)});
    // An old source playing a 2D clip stays 2D and outside reverb zones.
    AudioClip* clip = GetAudioClip();
    // Runs after the defaults are filled in, so an empty blend curve has one key by now. A curve
    // with several keys was shaped on purpose and is kept.
    if (m_UpgradedFromOldVersion && clip && m_SpatialBlendCurve.GetKeyCount() == 1 && !clip->GetLegacy3D())
    {
        m_SpatialBlendCurve.GetKeys()[0].value = 0.0f;
        m_SpatialBlendCurve.InvalidateCache();
        if (m_ReverbZoneMixCurve.GetKeyCount() > 0)
        {
            m_ReverbZoneMixCurve.GetKeys()[0].value = 0.0f;
            m_ReverbZoneMixCurve.InvalidateCache();
        }
    }
}

void AudioSource::Reset()
{
    Super::Reset();
    m_Pitch = 1.0f;
    m_Volume = 1.0f;
    m_Priority = 128;
    m_Loop = false;
    m_PanStereo = 0.0f;
    m_DopplerLevel = 1.0f;
    m_MinDistance = 1.0f;
    m_MaxDistance = 500.0f;
    m_Mute = m_Spatialize = m_SpatializePostEffects = false;
    m_BypassEffects = m_BypassListenerEffects = m_BypassReverbZones = false;
    m_IgnoreListenerPause = false;
    m_RolloffMode = kRolloffLogarithmic;
    m_PlayOnAwake = true;
    // The curves are only emptied here; the CheckConsistency call at the end gives them their
    // default keys, so it has to stay after this loop.
    for (AnimationCurve* curve : {&m_RolloffCustomCurve, &m_SpatialBlendCurve, &m_SpreadCurve, &m_ReverbZoneMixCurve})
        curve->RemoveKeys(0, curve->GetKeyCount());
    m_Cache = AudioSourceParameterCache{};
    m_ExtensionPropertyValues.clear_dealloc();
    CheckConsistency();
}

AnimationCurve& AudioSource::CurveOf(AudioSourceCurveType type)
{
    switch (type)
    {
        case kSpatialBlendCurve: return m_SpatialBlendCurve;
        case kReverbZoneMixCurve: return m_ReverbZoneMixCurve;
        case kSpreadCurve: return m_SpreadCurve;
        default: return m_RolloffCustomCurve;
    }
}

const AnimationCurve& AudioSource::GetCurve(AudioSourceCurveType type) const
{
    // The cast lets both accessors share one switch; the result is const again, so callers cannot
    // change the curve through it.
    return const_cast<AudioSource*>(this)->CurveOf(type);
}

AnimationCurve* AudioSource::GetCustomCurve(AudioSourceCurveType type) const
{
    // The caller owns the returned curve. It holds the keys in normalised time, and dropping
    // non-finite keys touches only this copy, not the stored curve.
    AnimationCurve* copy = TOVAN_NEW(AnimationCurve, kMemAudio)();
    copy->GetKeys() = GetCurve(type).GetKeys();
    copy->RemoveNonFiniteKeys();
    copy->InvalidateCache();
    return copy;
}

void AudioSource::SetCustomCurve(AudioSourceCurveType type, const AnimationCurve& curve)
{
    AnimationCurve& stored = CurveOf(type);
    if (AudioCurvesEqual(stored, curve))
        return;
    stored = curve;
    // Divides by the time of the last key so the curve ends at 1: keys at 0, 50 and 200 become 0,
    // 0.25 and 1. An empty curve has no last key and is stored as it is.
    if (stored.GetKeyCount() > 0)
        ScaleAudioCurveTime(stored, 1.0f / stored.GetKey(stored.GetKeyCount() - 1).time);
    // The next update hands this counter to ReapplyConeOrientation on each channel. An equal curve
    // returned above without raising it.
    if (type == kCustomRolloffCurve)
        ++m_Cache.settings3DVersion;
}

// Replaces whatever shape the curve had with one value for all distances.
void AudioSource::SetSingleKey(AnimationCurve& curve, float value)
{
    curve.RemoveKeys(0, curve.GetKeyCount());
    curve.AddKey(Keyframe(0.0f, value));
    curve.RemoveNonFiniteKeys();
    curve.InvalidateCache();
}

float AudioSource::GetSpatialBlend() const
{
    // Reports the first key only, so for a curve with several keys this is not the blend at the
    // current distance. An empty curve reads 0, as in CurveValueAtDistance.
    return m_SpatialBlendCurve.GetKeyCount() > 0 ? m_SpatialBlendCurve.GetKey(0).value : 0.0f;
}

void AudioSource::SetSpatialBlend(float value)
{
    SetSingleKey(m_SpatialBlendCurve, std::clamp(value, 0.0f, 1.0f));
}

float AudioSource::GetSpread() const
{
    return m_SpreadCurve.GetKeyCount() > 0 ? m_SpreadCurve.GetKey(0).value * 360.0f : 0.0f;
}

void AudioSource::SetSpread(float value)
{
    // Stored as a fraction of a full circle, so 90 degrees becomes 0.25; the getter and the update
    // multiply by 360 again.
    SetSingleKey(m_SpreadCurve, std::clamp(value, 0.0f, 360.0f) / 360.0f);
}

float AudioSource::GetReverbZoneMix() const
{
    return m_ReverbZoneMixCurve.GetKeyCount() > 0 ? m_ReverbZoneMixCurve.GetKey(0).value : 0.0f;
}

void AudioSource::SetReverbZoneMix(float value)
{
    SetSingleKey(m_ReverbZoneMixCurve, std::clamp(value, 0.0f, 1.1f));
}
