// A source's spatializer and ambisonic decoder plug-ins: their instances, their place in the
// signal graph, the records they read and the parameters scripts set on them.
#include "Modules/Audio/AudioSource.h"

#include <cmath>
#include <cstring>
#include <limits>
#include "Modules/Audio/AudioKitCallbacks.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioSpatializerData.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

using namespace SoundKit;

namespace
{
// Infinity marks a parameter nobody has set, since no finite value can be mistaken for it.
constexpr float kUnsetParameter = std::numeric_limits<float>::infinity();

// The plug-in's effect state behind a unit made by the effect bridge; null for foreign units.
AudioEffectState* EffectStateOf(DSP* dsp)
{
    void* userData = nullptr;
    return dsp && dsp->getUserData(&userData) == OK ? static_cast<AudioEffectState*>(userData) : nullptr;
}

void CopyMatrix(float (&to)[16], const Matrix4x4f& from)
{
    static_assert(sizeof(Matrix4x4f) == sizeof(to), "a matrix is 16 floats");
    std::memcpy(to, &from, sizeof(to));
}

// The attenuation a plug-in works out itself, when it set its callback; `a` otherwise.
float PluginAttenuation(DSP* dsp, const AudioSpatializerData& data, float distance, float a)
{
    AudioEffectState* state = data.distanceAttenuationCallback ? EffectStateOf(dsp) : nullptr;
    float out = 0.0f;
    // A callback result other than 0 counts as failure: `out` is dropped and the caller's own
    // attenuation stands.
    if (state && data.distanceAttenuationCallback(state, distance, a, &out) == 0)
        return out;
    return a;
}

void SetDSPInputMix(DSP* dsp, float gain)
{
    // The connection is looked up on each call and not kept, because PlaceSpatializer takes the
    // unit out of its group and adds it again.
    DSPConnection* connection = nullptr;
    if (AUDIO_KIT_CHECK(dsp->getInput(0, nullptr, &connection)) && connection)
        AUDIO_KIT_CHECK(connection->setMix(gain));
}
} // namespace

void AudioSource::SetupSpatializer(AudioManager& manager, System& system)
{
    // Also the way to switch off: calling this after m_Spatialize was cleared tears down the
    // existing unit.
    if (!m_Spatialize)
    {
        ReleaseSpatializer();
        return;
    }
    // An existing unit is kept, so repeated calls are cheap. Having no spatializer selected is a
    // normal setup and passes silently; a selected one that cannot be found warns below.
    if (m_SpatializerDSP || !manager.HasSpatializer())
        return;
    AudioEffectDefinitionHandle* definition = manager.GetSpatializerDefinition();
    if (!definition)
    {
        WarningStringObject("Audio source failed to initialize audio spatializer. An audio spatializer is specified in the audio project "
                            "settings, but the associated plugin was not found or initialized properly. Please make sure that the "
                            "selected spatializer is compatible with the target.",
            GetInstanceID());
        return;
    }
    void* data = nullptr;
    m_SpatializerDSP = InstantiateEffect(*definition, system, nullptr, nullptr, nullptr, &data);
    // The record comes from the effect's creation and may be null even when the unit exists, which
    // is why later code tests both pointers.
    m_SpatializerData = m_SpatializerDSP ? static_cast<AudioSpatializerData*>(data) : nullptr;
    if (m_SpatializerDSP)
        SetupFilterChain();
    else
        WarningStringObject("Audio source failed to initialize audio spatializer. Please check that the project audio settings and make sure "
                            "that the selected spatializer is compatible with the target.",
            GetInstanceID());
}

void AudioSource::ReleaseSpatializer()
{
    // The record is only forgotten, not freed: it came with the unit and was never allocated by
    // the source.
    m_SpatializerData = nullptr;
    if (m_SpatializerDSP)
        AUDIO_KIT_CHECK(m_SpatializerDSP->release());
    m_SpatializerDSP = nullptr;
}

void AudioSource::PlaceSpatializer()
{
    if (!m_SpatializerDSP || !m_dryGroup || !m_wetGroup)
        return;
    // Taken out first because the settings may have changed since the last call, and the unit
    // would otherwise sit in its old group as well.
    AUDIO_KIT_CHECK(m_SpatializerDSP->remove());
    // After the effects it is the last unit of the wet group; bypassed effects leave it on the
    // dry group whatever the placement says.
    if (m_BypassEffects || !m_SpatializePostEffects)
        AUDIO_KIT_CHECK(m_dryGroup->addDSP(m_SpatializerDSP, nullptr));
    else
        AUDIO_KIT_CHECK(m_wetGroup->addDSP(m_SpatializerDSP, nullptr));
}

bool AudioSource::SetSpatializerFloat(int index, float value)
{
    // The value goes straight to the unit and is not remembered by the source, unlike the decoder
    // parameters, so it has to be set again on a new unit.
    return m_SpatializerDSP && m_SpatializerDSP->setParameter(index, value) == OK;
}

bool AudioSource::GetSpatializerFloat(int index, float* value) const
{
    return m_SpatializerDSP && value && m_SpatializerDSP->getParameter(index, value, nullptr, 0) == OK;
}

void AudioSource::UpdateSpatializerCache(AudioSourceParameterCache& cache)
{
    // UpdateParameterCache refreshes both matrices just before this call, and asks for the
    // attenuation just after it, so a plug-in's callback sees this update's positions.
    if (m_SpatializerDSP && m_SpatializerData)
    {
        CopyMatrix(m_SpatializerData->listenerMatrix, cache.listenerMatrix);
        CopyMatrix(m_SpatializerData->sourceMatrix, cache.sourceMatrix);
    }
    if (m_AmbisonicData)
    {
        CopyMatrix(m_AmbisonicData->spatializer.listenerMatrix, cache.listenerMatrix);
        CopyMatrix(m_AmbisonicData->spatializer.sourceMatrix, cache.sourceMatrix);
        m_AmbisonicData->speakerChannelCount = cache.speakerChannelCount;
    }
}

float AudioSource::SpatializerAttenuation(float distance, float attenuation) const
{
    if (!m_SpatializerDSP || !m_SpatializerData)
        return attenuation;
    return PluginAttenuation(m_SpatializerDSP, *m_SpatializerData, distance, attenuation);
}

float AudioSource::ApplySpatializerGain(float attenuation, float volume)
{
    float gain = 1.0f;
    if (m_SpatializerDSP && m_SpatializerData)
    {
        // The blend fades the attenuation in: 0.25 at a blend of 0.5 gives 0.625, and a blend of 0
        // leaves the gain at 1. The blend is the one ApplySpatializerToChannel last wrote to the
        // record.
        gain = (attenuation - 1.0f) * m_SpatializerData->spatialBlend + 1.0f;
        AudioEffectState* state = EffectStateOf(m_SpatializerDSP);
        // Such a plug-in attenuates by itself, so neither its input nor the volume is reduced
        // here; the gain is still reported through the dry group's audibility.
        if (state && state->record && (state->record->definition.flags & kAudioEffectAppliesDistanceAttenuation))
            SetDSPInputMix(m_SpatializerDSP, 1.0f);
        else if (!m_SpatializePostEffects || m_BypassEffects)
        {
            // Before the effects the attenuation rides on the channels' volume.
            SetDSPInputMix(m_SpatializerDSP, 1.0f);
            // Once the volume carries the gain it goes back to 1, or the audibility factor below
            // would count it a second time.
            volume *= gain;
            gain = 1.0f;
        }
        else
            SetDSPInputMix(m_SpatializerDSP, gain);
    }
    // Without a spatializer the gain is always 1, so it is sent once per dry group and the group
    // remembered. With one it changes with distance and is sent on each update. Remembering null
    // then makes sure the factor returns to 1 after the spatializer is gone.
    if (m_dryGroup && (m_SpatializerDSP || m_AudibilitySetGroup != m_dryGroup) && AUDIO_KIT_CHECK(m_dryGroup->setAudibilityFactor(gain)))
        m_AudibilitySetGroup = m_SpatializerDSP ? nullptr : m_dryGroup;
    return volume;
}

void AudioSource::ApplySpatializerToChannel(SoundChannelInstance& channel, SoundChannelFrame& frame)
{
    const AudioSourceParameterCache& cache = m_Cache;
    DSP* decoder = channel.GetAmbisonicDecoder();
    const bool spatialized = m_SpatializerDSP && m_SpatializerData;
    // With a spatializer the distance is already accounted for in the volume, the unit's input or
    // the plug-in, so the channel's own attenuation stays at 1 to avoid applying it twice.
    channel.SetDistanceAttenuation(spatialized || (decoder && m_SpatializerData) ? 1.0f : cache.distanceAttenuation);
    if (decoder && m_AmbisonicData)
    {
        // Each decoder is asked for its own attenuation, with the cached one as fallback. The
        // result scales this channel's frame only; the cached volume shared by the other channels
        // is untouched.
        const float a = PluginAttenuation(decoder, m_AmbisonicData->spatializer, cache.distance, cache.distanceAttenuation);
        channel.SetSpatializerAttenuation((a - 1.0f) * m_AmbisonicData->spatializer.spatialBlend + 1.0f);
        frame.volume *= channel.GetSpatializerAttenuation();
    }
    if (m_SpatializerDSP || decoder)
    {
        frame.panLevel = 0.0f;
        frame.pan = 0.0f;
    }
    for (AudioSpatializerData* data : {m_SpatializerData, m_AmbisonicData ? &m_AmbisonicData->spatializer : nullptr})
        if (data)
        {
            // Taken from the cache, because the frame's pan values were just set to zero. The
            // records belong to the whole source, so each channel writes the same values.
            data->spatialBlend = cache.spatialBlendLevel;
            data->spread = cache.spread;
            data->stereoPan = cache.stereoPan;
            data->reverbZoneMix = cache.reverbZoneMix;
        }
    // The plug-in receives the reverb mix through its record, so the channel's own send is
    // silenced.
    if (m_AmbisonicData || m_SpatializerData)
        frame.reverbRoom = -10000;
    // The other flags are preserved, and the bit is cleared again once the spatializer has been
    // released.
    const uint32_t flags = channel.GetChannelFlags();
    channel.SetChannelFlags(m_SpatializerDSP ? flags | 2u : flags & ~2u);
}

AmbisonicDecoderData& AudioSource::AmbisonicData()
{
    if (!m_AmbisonicData)
    {
        m_AmbisonicData = TOVAN_NEW_ALIGNED(AmbisonicDecoderData, kMemAudio, 16)();
        // A decoder may be created before the first update fills in real matrices, so both start
        // as identity.
        static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        std::memcpy(m_AmbisonicData->spatializer.listenerMatrix, kIdentity, sizeof(kIdentity));
        std::memcpy(m_AmbisonicData->spatializer.sourceMatrix, kIdentity, sizeof(kIdentity));
    }
    // A newly chosen decoder with another parameter count starts with nothing set.
    AudioManager* manager = GetAudioManagerPtr();
    AudioEffectDefinitionHandle* definition = manager ? manager->GetAmbisonicDecoderDefinition(kAudioEffectAmbisonicDecoder) : nullptr;
    if (definition && definition->record && definition->record->definition.numParameters != m_AmbisonicData->parameters.size())
        m_AmbisonicData->parameters.resize_initialized(definition->record->definition.numParameters, kUnsetParameter);
    return *m_AmbisonicData;
}

void AudioSource::FreeAmbisonicData()
{
    // The source owns this record, unlike the spatializer's. Decoders are created with its
    // address, so it must outlast their use of it.
    if (m_AmbisonicData)
        TOVAN_DELETE(m_AmbisonicData, kMemAudio);
    m_AmbisonicData = nullptr;
}

void AudioSource::SetupAmbisonicDecoder(const SoundChannel& channel)
{
    AmbisonicDecoderData& data = AmbisonicData();
    SoundChannelInstance* wrapper = channel.Get();
    // A channel that already has a decoder is left alone, so calling this again does not reset its
    // parameters.
    if (!wrapper || !wrapper->GetFMODChannel() || wrapper->GetAmbisonicDecoder())
        return;
    DSP* decoder = wrapper->CreateAmbisonicDecoder(kAudioEffectAmbisonicDecoder, &data);
    if (!decoder)
    {
        WarningStringObject("Audio source is playing an ambisonic audio clip, but an ambisonic decoder could not be created successfully. "
                            "Make sure an ambisonic decoder is selected in the audio settings.",
            GetInstanceID());
        return;
    }
    for (size_t i = 0; i < data.parameters.size(); ++i)
    {
        float& value = data.parameters[i];
        float current = 0.0f;
        // Stored values are pushed to the new decoder; unset ones are filled from it. What the
        // first decoder reports is therefore stored and passed on to later ones, which keeps the
        // source's channels alike. If the read fails the parameter stays unset.
        if (value > std::numeric_limits<float>::max())
        {
            if (decoder->getParameter(int(i), &current, nullptr, 0) == OK)
                value = current;
        }
        else
            AUDIO_KIT_CHECK(decoder->setParameter(int(i), value));
    }
}

bool AudioSource::SetAmbisonicDecoderFloat(int index, float value)
{
    AmbisonicDecoderData& data = AmbisonicData();
    bool result = index >= 0 && size_t(index) < data.parameters.size();
    // Stored before sending, so decoders created later pick it up in SetupAmbisonicDecoder. With
    // nothing playing, true means only that the value was stored.
    if (result)
        data.parameters[size_t(index)] = value;
    auto send = [&](const SoundChannel& channel) {
        SoundChannelInstance* wrapper = channel.Get();
        // `result` stands last so that each live decoder gets the value even after an earlier one
        // refused it; a single failure still makes the whole call return false.
        if (DSP* decoder = wrapper ? wrapper->GetAmbisonicDecoder() : nullptr)
            result = decoder->setParameter(index, value) == OK && result;
    };
    send(m_Channel);
    for (OneShot* shot = m_OneShots.front(); shot; shot = m_OneShots.next(shot->node))
        send(shot->channel);
    return result;
}

bool AudioSource::GetAmbisonicDecoderFloat(int index, float* value) const
{
    // Unlike the setter this does not create the record. It answers from the stored list without
    // asking a decoder, and leaves `value` untouched when it returns false.
    if (!m_AmbisonicData || !value || index < 0 || size_t(index) >= m_AmbisonicData->parameters.size())
        return false;
    const float stored = m_AmbisonicData->parameters[size_t(index)];
    if (stored == kUnsetParameter)
        return false;
    *value = stored;
    return true;
}
