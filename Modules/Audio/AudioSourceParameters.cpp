// The per-update parameter cache of a source and how it reaches each of its channels: distance
// attenuation, spatial blend, spread, pan, reverb send and Doppler.
#include "Modules/Audio/AudioSource.h"

#include <algorithm>
#include <cmath>
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/filters/AudioLowPassFilter.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/PhysicsModuleInterface.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Settings/TimeManager.h"

namespace
{
constexpr float kSpeedOfSound = 340.0f;
constexpr int32_t kSilentRoomLevel = -10000;

// The body's own velocity when the physics module is there and the object has a body.
bool GetBodyVelocity(GameObject* go, Vector3f& velocity)
{
    static const RTTI* s_RigidbodyType = FindTypeByName("Rigidbody");
    PhysicsModuleInterface* physics = GetPhysicsInterface();
    Component* body = go && s_RigidbodyType && physics ? go->QueryComponentByType(s_RigidbodyType) : nullptr;
    if (!body)
        return false;
    float v[3];
    physics->GetRigidbodyVelocity(*body, v);
    velocity = Vector3f(v[0], v[1], v[2]);
    return true;
}

float CurrentInverseDeltaTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time ? time->GetInverseDeltaTime() : 0.0f;
}

// Whether a component list entry holds a Transform (or a derived class), from the entry's class
// index alone: the object itself is not read.
bool IsTransformPair(const ComponentPair& pair)
{
    static const RTTI* s_Transform = Transform::GetTypeStatic();
    return uint32_t(pair.typeIndex) - s_Transform->runtimeTypeIndex < s_Transform->descendantCount;
}

SoundKit::Vector KitVector(const Vector3f& v)
{
    return SoundKit::Vector{v.x, v.y, v.z};
}
} // namespace

ReverbSend ComputeReverbSend(float x)
{
    if (!(x > 0.0f))
        return {0.0f, kSilentRoomLevel};
    if (x <= 1.0f)
        return {x, int32_t(std::log10(x) * 2000.0f)};
    if (x <= 1.1f)
        return {x, int32_t((x - 1.0f) * 10000.0f)};
    return {1.1f, int32_t((1.1f - 1.0f) * 10000.0f)};
}

float ComputeDopplerPitch(const Vector3f& relativePosition, const Vector3f& relativeVelocity, float dopplerFactor, float dopplerLevel,
    float gateDopplerLevel, float spatialBlend)
{
    if (gateDopplerLevel <= 0.0f || spatialBlend <= 0.0f)
        return 1.0f;
    const float r = Magnitude(relativePosition);
    // Positive while source and listener move apart.
    const float v = r > 0.0f ? Dot(relativeVelocity, relativePosition) / r : 0.0f;
    const float f = (kSpeedOfSound - dopplerFactor * dopplerLevel * v) / kSpeedOfSound;
    return (1.0f - spatialBlend) + spatialBlend * std::max(1e-6f, f);
}

float AudioSource::CalculateRolloff(float distance) const
{
    const float minDistance = m_MinDistance, maxDistance = m_MaxDistance;
    float value = 1.0f;
    switch (m_RolloffMode)
    {
        case kRolloffLinear:
            value = maxDistance - minDistance <= 0.0f ? 1.0f : (maxDistance - distance) / (maxDistance - minDistance);
            break;
        case kRolloffCustom:
            value = maxDistance > 0.0f ? const_cast<AnimationCurve&>(m_RolloffCustomCurve).Evaluate(distance / maxDistance) : 1.0f;
            break;
        case kRolloffLogarithmic:
        {
            AudioManager* manager = GetAudioManagerPtr();
            const float scale = manager ? manager->GetRolloffScale() : 1.0f;
            float d = distance;
            if (d > minDistance && scale != 1.0f)
                d = (d - minDistance) * scale + minDistance;
            value = minDistance / std::max(1e-6f, d);
            break;
        }
        default:
            break;
    }
    return std::clamp(value, 0.0f, 1.0f);
}

float AudioSource::CurveValueAtDistance(AnimationCurve& curve, float distance)
{
    if (curve.GetKeyCount() != 1 && m_MaxDistance > 0.0f)
        return curve.Evaluate(distance / m_MaxDistance);
    return curve.GetKeyCount() > 0 ? curve.GetKey(0).value : 0.0f;
}

void AudioSource::UpdateParameterCache()
{
    AudioManager* manager = GetAudioManagerPtr();
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go ? go->QueryComponent<Transform>() : nullptr;
    AudioSourceParameterCache& cache = m_Cache;

    // The links asked for by UpdatePlayingChannels have arrived by now; the wrappers come next,
    // and the keys of the curves read below, each in memory of its own.
    m_Channel.PrefetchTarget();
    if (OneShot* first = m_OneShots.front())
        first->channel.Prefetch();
    for (const AnimationCurve* curve : {&m_SpatialBlendCurve, &m_SpreadCurve, &m_ReverbZoneMixCurve})
        __builtin_prefetch(curve->GetKeys().data());
    const Vector3f position = transform ? transform->GetPosition() : cache.position;
    Vector3f velocity;
    if (!GetBodyVelocity(go, velocity))
        velocity = (position - cache.position) * CurrentInverseDeltaTime();
    AudioListener* listener = manager ? manager->GetAudioListener() : nullptr;
    cache.position = position;
    cache.velocity = velocity;
    if (listener)
    {
        cache.relativePosition = position - listener->GetPosition();
        cache.relativeVelocity = velocity - listener->GetVelocity();
        cache.distance = Magnitude(cache.relativePosition);
    }
    else
    {
        cache.relativePosition = Vector3f(0.0f, 0.0f, 1.0f);
        cache.relativeVelocity = Vector3f(0.0f, 0.0f, 0.0f);
        cache.distance = 0.0f;
    }

    cache.spatialBlendLevel = std::clamp(CurveValueAtDistance(m_SpatialBlendCurve, cache.distance), 0.0f, 1.0f);
    cache.spread = std::clamp(CurveValueAtDistance(m_SpreadCurve, cache.distance), 0.0f, 1.0f) * 360.0f;
    cache.stereoPan = std::clamp(m_PanStereo, -1.0f, 1.0f);
    cache.minDistance = m_MinDistance;
    cache.maxDistance = m_MaxDistance;

    const ReverbSend send = m_BypassReverbZones ? ReverbSend{0.0f, kSilentRoomLevel} : ComputeReverbSend(CurveValueAtDistance(m_ReverbZoneMixCurve, cache.distance));
    cache.reverbZoneMix = send.mix;
    cache.reverbRoomLevel = send.roomLevel;

    // The level of the previous update scales the shift; the new one only gates it.
    const float dopplerFactor = manager ? manager->GetDopplerFactor() : 1.0f;
    cache.dopplerPitch = ComputeDopplerPitch(cache.relativePosition, cache.relativeVelocity, dopplerFactor, cache.dopplerLevel, m_DopplerLevel,
        cache.spatialBlendLevel);
    cache.dopplerLevel = m_DopplerLevel;

    // Only a spatializer or an ambisonic decoder reads the matrices.
    if (m_SpatializerDSP || m_AmbisonicData)
    {
        if (transform)
            cache.sourceMatrix = transform->GetLocalToWorldMatrix();
        cache.listenerMatrix = listener ? listener->GetWorldToLocalMatrix() : cache.sourceMatrix;
    }
    cache.speakerChannelCount = manager ? manager->GetSpeakerModeChannelCount() : 2;
    UpdateSpatializerCache(cache);
    cache.distanceAttenuation = SpatializerAttenuation(cache.distance, CalculateRolloff(cache.distance));
    // A low-pass on the game object follows the listener distance.
    if (AudioLowPassFilter* lowPass = go ? go->QueryComponent<AudioLowPassFilter>() : nullptr)
        lowPass->SetCutoffFrequencyOnDSP(lowPass->CutoffAtDistance(cache.distance, m_MaxDistance));
    // Without a spatializer the full volume goes to the channels and the dry group is as audible
    // as the attenuation says.
    cache.volume = ApplySpatializerGain(cache.distanceAttenuation, m_Volume);
    cache.mute = m_Mute;
    cache.priority = m_Priority;
}

bool AudioSource::ApplyParameterCache(const SoundChannel& handle)
{
    SoundChannelInstance* channel = handle.Get();
    return channel ? ApplyParameterCache(*channel) : true;
}

bool AudioSource::ApplyParameterCache(SoundChannelInstance& channel)
{
    const AudioSourceParameterCache& cache = m_Cache;
    channel.ReapplyConeOrientation(cache.settings3DVersion);
    // One kit call per channel, carrying only what changed since the last frame.
    SoundChannelFrame frame;
    frame.position = KitVector(cache.position);
    frame.velocity = KitVector(cache.velocity);
    frame.panLevel = cache.spatialBlendLevel;
    frame.spread = cache.spread;
    frame.pan = cache.stereoPan;
    frame.minDistance = cache.minDistance;
    frame.maxDistance = cache.maxDistance;
    frame.reverbRoom = cache.reverbRoomLevel;
    frame.dopplerPitch = cache.dopplerPitch;
    frame.volume = cache.volume;
    frame.mute = cache.mute;
    frame.priority = cache.priority;
    // A spatializer or decoder takes over panning and attenuation; bit 1 marks the channel.
    ApplySpatializerToChannel(channel, frame);
    return channel.ApplyFrame(frame);
}

bool AudioSource::ApplyParameterCacheToChannels()
{
    // The channels are visited in place: copying their handles into a list each frame would cost
    // a reference count per channel and an allocation per source.
    bool allVirtual = true;
    SoundChannelInstance* main = m_Channel.Get();
    if (OneShot* first = m_OneShots.front())
        first->channel.PrefetchTarget();
    if (main)
        allVirtual = ApplyParameterCache(*main);
    else
    {
        m_HasScheduledStart = m_HasScheduledEnd = false;
        AudioManager* manager = GetAudioManagerPtr();
        if (manager && manager->IsSourceScheduled(*this))
            manager->RemoveSource(*this);
    }
    for (OneShot* shot = m_OneShots.front(); shot;)
    {
        OneShot* next = m_OneShots.next(shot->node);
        if (SoundChannelInstance* channel = shot->channel.Get())
            allVirtual = ApplyParameterCache(*channel) && allVirtual;
        else
            FreeOneShot(shot);
        shot = next;
    }
    if (!m_StreamProviders.empty())
        allVirtual = ApplyParameterCacheToStreams() && allVirtual;
    return allVirtual;
}

void AudioSource::PrefetchRecord() const
{
    const char* bytes = reinterpret_cast<const char*>(this);
    for (size_t offset = 0; offset < sizeof(AudioSource); offset += 64)
        __builtin_prefetch(bytes + offset);
}

void AudioSource::PrefetchLinkFields() const
{
    // The few lines PrefetchLinks reads, ahead of the rest of the record: a burst of all of its
    // lines at once would wait for free miss buffers.
    __builtin_prefetch(this);
    __builtin_prefetch(&m_Channel);
    __builtin_prefetch(&m_OneShots);
}

void AudioSource::PrefetchLinks() const
{
    m_Channel.Prefetch();
    __builtin_prefetch(m_OneShots.FirstNode());
    __builtin_prefetch(GetGameObjectPtr());
}

void AudioSource::PrefetchLinkTargets() const
{
    m_Channel.PrefetchTarget();
    if (OneShot* first = m_OneShots.front())
        first->channel.Prefetch();
    if (GameObject* go = GetGameObjectPtr(); go && go->GetComponentCount() != 0)
        __builtin_prefetch(go->GetComponentContainerInternal().data());
}

void AudioSource::PrefetchSecondTargets() const
{
    if (OneShot* first = m_OneShots.front())
        first->channel.PrefetchTarget();
    // The Transform leads the component list.
    if (GameObject* go = GetGameObjectPtr(); go && go->GetComponentCount() != 0)
        __builtin_prefetch(go->GetComponentContainerInternal().data()[0].component);
}

void AudioSource::PrefetchTransformData() const
{
    GameObject* go = GetGameObjectPtr();
    if (!go || go->GetComponentCount() == 0)
        return;
    const ComponentPair& first = go->GetComponentContainerInternal().data()[0];
    if (first.component && IsTransformPair(first))
        __builtin_prefetch(static_cast<const Transform*>(first.component)->GetTransformAccess().hierarchy);
}

void AudioSource::PrefetchTransformSlot() const
{
    GameObject* go = GetGameObjectPtr();
    if (!go || go->GetComponentCount() == 0)
        return;
    const ComponentPair& first = go->GetComponentContainerInternal().data()[0];
    if (!first.component || !IsTransformPair(first))
        return;
    const TransformAccess access = static_cast<const Transform*>(first.component)->GetTransformAccess();
    if (!access.hierarchy)
        return;
    __builtin_prefetch(&access.hierarchy->localTransforms[access.index]);
    __builtin_prefetch(&access.hierarchy->parentIndices[access.index]);
}

void AudioSource::UpdatePlayingChannels()
{
    // With many sources a source's own record and its channels' records have left the caches
    // since the last frame, and each is reached through the one before. The manager updates its
    // sources in list order, so the loads of later sources are started here, one step of their
    // chain each, far enough ahead that what a step reads has arrived since the step before
    // asked for it. The manager's packed copy of the list finds those sources without reading
    // their records; while the list has changed since the copy was taken, the list itself
    // leads to the next three. A source updated on its own still starts its own loads at once.
    AudioManager* manager = GetAudioManagerPtr();
    size_t count = 0;
    AudioSource* const* order = manager ? manager->GetSourceOrder(count) : nullptr;
    const size_t index = m_SourceOrderIndex;
    if (order && index < count && order[index] == this)
    {
        // The sources before this one asked for its record and links, unless it is among the first.
        if (index + kTransformSlotAhead < count)
            order[index + kTransformSlotAhead]->PrefetchTransformSlot();
        if (index + kTransformDataAhead < count)
            order[index + kTransformDataAhead]->PrefetchTransformData();
        if (index + kSecondTargetsAhead < count)
            order[index + kSecondTargetsAhead]->PrefetchSecondTargets();
        if (index + kLinkTargetsAhead < count)
        {
            order[index + kLinkTargetsAhead]->PrefetchLinkTargets();
            order[index + kLinkTargetsAhead]->PrefetchRecord();
        }
        if (index + kLinksAhead < count)
            order[index + kLinksAhead]->PrefetchLinks();
        if (index + kRecordAhead < count)
            order[index + kRecordAhead]->PrefetchLinkFields();
        if (index < kRecordAhead)
        {
            PrefetchRecord();
            PrefetchLinks();
        }
    }
    else
    {
        if (AudioSource* next = NextInManagerList())
        {
            next->PrefetchLinkTargets();
            if (AudioSource* second = next->NextInManagerList())
            {
                second->PrefetchLinks();
                if (AudioSource* third = second->NextInManagerList())
                    third->PrefetchRecord();
            }
        }
        PrefetchRecord();
        PrefetchLinks();
    }
    UpdateParameterCache();
    bool allVirtual = ApplyParameterCacheToChannels();
    allVirtual = allVirtual && manager && manager->GetVirtualizeEffects();
    if (allVirtual != m_IsVirtual)
    {
        SetEffectsActive(!allVirtual);
        m_IsVirtual = allVirtual;
    }
}
