#pragma once
// A channel wrapper accepts every parameter at any time: before the kit has given it a channel
// (its sound still opens, or the kit asked to defer) each setter stores the value and flags it
// pending; the buffer is sent in a fixed order when the channel arrives. It keeps the engine's
// own volume, pitch and pause factors and lives until the kit reports the end of its channel.
// Holders reach it through SoundChannel, which reads null once the wrapper is gone.
// Threads: main thread only; the kit delivers the end and rolloff callbacks there too.
#include <cstdint>
#include "External/SoundKit/SoundKit.h"
#include "Modules/Audio/AudioKitCallbacks.h"
#include "Modules/Audio/sound/SoundList.h"
#include "Modules/Audio/sound/SoundManager.h"
#include "Modules/Audio/sound/SoundWeakLink.h"

class SoundChannelInstance;

class SoundChannel
{
public:
    SoundChannel() = default;
    SoundChannel(const SoundChannel& other);
    SoundChannel& operator=(const SoundChannel& other);
    ~SoundChannel() { Release(); }

    static SoundChannel Create(const SoundHandle& sound, bool paused);

    void Release();
    SoundChannelInstance* Get() const { return m_Link ? m_Link->Get() : nullptr; }
    SoundChannelInstance* operator->() const;
    bool IsValid() const { return Get() != nullptr; }
    // Ask the processor for the link, or for the wrapper behind it, ahead of their use: the
    // per-frame walk over many sources overlaps these loads with its arithmetic.
    void Prefetch() const { __builtin_prefetch(m_Link); }
    void PrefetchTarget() const;

private:
    friend class SoundChannelInstance;
    explicit SoundChannel(SoundWeakLink<SoundChannelInstance>* link);
    SoundWeakLink<SoundChannelInstance>* m_Link = nullptr;
};

// Values the wrapper keeps while it has no kit channel; they double as the cache getters answer.
struct SoundChannelParameters
{
    enum Bits : uint32_t
    {
        kPos = 1u << 0,
        kVel = 1u << 1,
        kOrientation = 1u << 2,
        kConeSettings = 7u << 3,
        kMinMaxDistance = 3u << 6,
        kPanLevel = 1u << 8,
        kSpread = 1u << 9,
        kCallback = 1u << 10,
        kGroup = 1u << 11,
        kDelayHi = 1u << 12, // + delay type
        kDelayLo = 1u << 16, // + delay type
        kPan = 1u << 20,
        kPositionPCM = 1u << 21,
        kPriority = 1u << 22,
        kReverbProperties = 1u << 23,
        kMute = 1u << 24,
        kLoop = 1u << 25,
        kAnyPending = 1u << 26,
    };

    // First: the per-frame walk reads it with the wrapper's hot fields.
    uint32_t pending;
    SoundKit::Vector pos;
    SoundKit::Vector vel;
    SoundKit::Vector orientation;
    float insideconeangle, outsideconeangle, outsidevolume;
    float minDist, maxDist;
    float panlevel;
    float spread;
    SoundKit::ChannelCallback callback;
    SoundKit::ChannelGroup* group;
    uint32_t delayhi[4];
    uint32_t delaylo[4];
    float pan;
    uint32_t position_pcm;
    int32_t priority;
    SoundKit::ReverbChannelProperties reverbproperties;
    bool mute;
    bool loop;

    void MarkPending(uint32_t bits) { pending |= bits | kAnyPending; }
    // Sends every pending value in the order the kit needs them (mute and group before the start
    // delay, the 3D values last) and clears them, whatever each call answers.
    void Apply(SoundKit::Channel& channel);
};

// What a holder sends each of its channels every frame.
struct SoundChannelFrame
{
    SoundKit::Vector position, velocity;
    float panLevel, spread, pan;
    float minDistance, maxDistance;
    int32_t reverbRoom;
    float dopplerPitch;
    float volume;
    bool mute;
    int32_t priority;
};

enum SoundChannelFlags : uint32_t
{
    // One-shot playback: the volume is scaled by the one-shot scale.
    kSoundChannelUseVolumeScale = 1u << 0,
};

// Aligned to a cache line: what every frame touches (the kit channel, the engine factors and the
// pending bits) shares the first one.
class alignas(64) SoundChannelInstance
{
public:
    SoundChannelInstance(const SoundHandle& sound, bool paused);
    virtual ~SoundChannelInstance();

    SoundKit::Channel* GetFMODChannel() const { return m_FMODChannel; }
    const SoundHandle& GetSoundHandle() const { return m_SoundHandle; }
    bool HasPendingParameters() const { return (m_Parameters.pending & SoundChannelParameters::kAnyPending) != 0; }

    SoundKit::Result set3DAttributes(const SoundKit::Vector* pos, const SoundKit::Vector* vel);
    SoundKit::Result set3DConeOrientation(SoundKit::Vector* orientation);
    SoundKit::Result set3DConeSettings(float insideconeangle, float outsideconeangle, float outsidevolume);
    SoundKit::Result set3DMinMaxDistance(float minDist, float maxDist);
    SoundKit::Result set3DPanLevel(float panlevel);
    SoundKit::Result set3DSpread(float spread);
    SoundKit::Result setCallback(SoundKit::ChannelCallback callback);
    SoundKit::Result setChannelGroup(SoundKit::ChannelGroup* group);
    SoundKit::Result setDelay(SoundKit::DelayType delaytype, uint32_t delayhi, uint32_t delaylo);
    SoundKit::Result setMute(bool mute);
    SoundKit::Result setPan(float pan);
    SoundKit::Result setPriority(int32_t priority);
    SoundKit::Result setReverbProperties(const SoundKit::ReverbChannelProperties* reverbproperties);
    SoundKit::Result SetLoop(bool loop);
    // Always answers OK: a position the kit is not ready for stays pending and a later frame's
    // Update sends it.
    SoundKit::Result SetPositionPCM(uint32_t position_pcm);

    SoundKit::Result getDelay(SoundKit::DelayType delaytype, uint32_t* delayhi, uint32_t* delaylo) const;
    SoundKit::Result isPlaying(bool* playing) const;
    SoundKit::Result isVirtual(bool* isVirtual) const;
    SoundKit::Result get3DConeOrientation(SoundKit::Vector* orientation) const;
    SoundKit::Result getReverbProperties(SoundKit::ReverbChannelProperties* reverbproperties) const;
    SoundKit::Result GetPositionPCM(uint32_t* position_pcm) const;
    SoundKit::Result GetPositionMS(uint32_t* position_ms) const;

    // Holders set a factor and then call the matching update, which sends the combined value.
    void SetVolume(float volume) { m_Volume = volume; }
    void SetVolumeScale(float scale) { m_VolumeScale = scale; }
    // The weight of the playable-graph connection the channel plays through.
    void SetWeight(float weight) { m_Weight = weight; }
    void SetPitch(float pitch) { m_Pitch = pitch; }
    void SetDopplerPitch(float pitch) { m_DopplerPitch = pitch; }
    void SetPaused(bool paused) { m_Paused = paused; }
    bool GetPaused() const { return m_Paused; }
    void SetChannelFlags(uint32_t flags) { m_ChannelFlags = flags; }
    uint32_t GetChannelFlags() const { return m_ChannelFlags; }
    void SetDistanceAttenuation(float attenuation) { m_DistanceAttenuation = attenuation; }
    float GetDistanceAttenuation() const { return m_DistanceAttenuation; }
    void SetSpatializerAttenuation(float attenuation) { m_SpatializerAttenuation = attenuation; }
    float GetSpatializerAttenuation() const { return m_SpatializerAttenuation; }
    // Inline: holders call these for every channel every frame.
    void UpdateVolume()
    {
        CheckMainThread("void SoundChannelInstance::UpdateVolume()");
        if (!m_FMODChannel)
            return;
        ForgetSent(SoundKit::ChannelParameters::VOLUME);
        const float mixVolume = ((m_ChannelFlags & kSoundChannelUseVolumeScale) ? m_Volume * m_VolumeScale : m_Volume) * m_Weight;
        AUDIO_KIT_CHECK(m_FMODChannel->setVolume(mixVolume));
    }
    void UpdatePitch()
    {
        CheckMainThread("void SoundChannelInstance::UpdatePitch()");
        if (!m_FMODChannel)
            return;
        ForgetSent(SoundKit::ChannelParameters::FREQUENCY);
        AUDIO_KIT_CHECK(m_FMODChannel->setFrequency(m_Pitch * m_DopplerPitch * m_BaseFrequency));
    }
    // The per-frame update: stores the frame's values as the single setters and factor updates
    // would, and sends the kit, in one call, only those that differ from what it last accepted;
    // the same call asks whether the channel is virtual. Answers that (true without a kit
    // channel, whose values wait in the buffer).
    bool ApplyFrame(const SoundChannelFrame& frame);
    void UpdatePauseState();

    void SetFMODChannel(SoundKit::Channel* channel);
    void ApplyBufferedParameters();
    // Once a frame for a wrapper whose position the kit refused as not ready: retries it.
    void Update();
    // Ends the wrapper: the caller must not touch it afterwards.
    void Stop();
    // Inline: every channel asks every frame, and the key rarely changes.
    void ReapplyConeOrientation(int32_t key)
    {
        if (key != m_ConeOrientationKey)
            ResendConeOrientation(key);
    }
    // The chosen ambisonic decoder of the kind, made once with the owner's data and added to the
    // channel; null when none is chosen or it cannot be made.
    SoundKit::DSP* CreateAmbisonicDecoder(uint64_t effectKind, void* ownerData);
    SoundKit::DSP* GetAmbisonicDecoder() const { return m_AmbisonicDecoder; }
    void ReleaseAmbisonicDecoder();

    static SoundKit::Result FMODChannelCallback(SoundKit::Channel* channel, SoundKit::ChannelCallbackType type, void* data1, void* data2);
    // The kit's 3D rolloff callback: the distance attenuation the channel's holder computed, 1
    // for a channel that carries no wrapper.
    static float RolloffCallback(SoundKit::Channel* channel, float distance);

private:
    friend class SoundChannel;
    friend class SoundHandleInstance;

    // Whatever reaches the kit outside ApplyFrame makes the matching values unknown again.
    void ForgetSent(uint32_t bits) { m_SentBits &= ~bits; }
    bool ApplyFrameWithoutChannel(const SoundChannelFrame& frame);
    void ResendConeOrientation(int32_t key);

    friend class SoundManager;

    SoundKit::Channel* m_FMODChannel = nullptr;
    float m_Volume = 1.0f;
    // The one-shot volume scale, used when kSoundChannelUseVolumeScale is set.
    float m_VolumeScale = 1.0f;
    float m_Weight = 1.0f;
    float m_Pitch = 1.0f;
    float m_DopplerPitch = 1.0f;
    // 1 until the kit channel reports its frequency.
    float m_BaseFrequency = 1.0f;
    uint32_t m_ChannelFlags = 0;
    bool m_Paused;
    // The per-frame values (SoundKit::ChannelParameters bits) whose last sending through
    // ApplyFrame the kit accepted: for those the kit holds what m_Parameters asks, and the
    // volume and frequency sent last.
    uint32_t m_SentBits = 0;
    float m_SentVolume = 0.0f;
    float m_SentFrequency = 0.0f;
    // What the kit answered for the channel being virtual when it was last sent a frame: a frame
    // with nothing to send is not sent, and answers this.
    bool m_SentVirtual = true;
    // Written by the holder each frame, answered by the rolloff callback.
    float m_DistanceAttenuation = 1.0f;
    int32_t m_ConeOrientationKey = 0;
    SoundChannelParameters m_Parameters;
    SoundUserData m_UserData;
    SoundHandle m_SoundHandle;
    SoundListNode<SoundChannelInstance> m_SoundNode;
    SoundListNode<SoundChannelInstance> m_PendingNode;
    SoundListNode<SoundChannelInstance> m_ManagerNode;
    // In the manager's list of wrappers with a position to send again.
    SoundListNode<SoundChannelInstance> m_RetryNode;
    float m_SpatializerAttenuation = 1.0f;
    SoundKit::DSP* m_AmbisonicDecoder = nullptr;
    SoundWeakLink<SoundChannelInstance>* m_Link;
};

inline void SoundChannel::PrefetchTarget() const
{
    if (const SoundChannelInstance* target = Get())
    {
        const char* bytes = reinterpret_cast<const char*>(target);
        for (size_t offset = 0; offset < sizeof(SoundChannelInstance); offset += 64)
            __builtin_prefetch(bytes + offset);
    }
}

// The wrapper a kit channel carries in its user data, or null for a foreign or empty one.
SoundChannelInstance* GetSoundChannelInstance(SoundKit::Channel* channel);
