#pragma once
// The component that makes sound in a scene. It plays its clip on one main channel plus any
// number of one-shot channels; every update it works out one parameter cache from its settings,
// its transform and the active listener, and writes that cache into each of its channels. Its
// channels play into its dry group, which feeds its wet group (the effect chain), which feeds one
// of the audio manager's four output groups.
//
// A play waits, paused and fully configured, in the manager's scheduled list; the manager's next
// update starts it (at a DSP clock when one was asked for). Main thread only.
#include <cstdint>
#include "Modules/Audio/AudioBehaviour.h"
#include "Modules/Audio/AudioListener.h"
#include "Modules/Audio/ExtensionPropertyValue.h"
#include "Modules/Audio/sound/SoundChannel.h"
#include "Modules/Audio/sound/SoundList.h"
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Objects/PPtr.h"

class AudioClip;
class AudioManager;
struct AmbisonicDecoderData;
struct AudioSpatializerData;
struct AudioStreamProvider;

class AudioMixer;
class AudioMixerGroup;

enum AudioRolloffMode : int32_t
{
    kRolloffLogarithmic = 0,
    kRolloffLinear = 1,
    kRolloffCustom = 2,
};

enum AudioSourceCurveType : int32_t
{
    kCustomRolloffCurve = 0,
    kSpatialBlendCurve = 1,
    kReverbZoneMixCurve = 2,
    kSpreadCurve = 3,
};

struct AudioSourceParameterCache
{
    Vector3f position;
    Vector3f velocity;
    float distance;
    Vector3f relativeVelocity;
    Vector3f relativePosition;
    float spatialBlendLevel;
    float spread;
    float stereoPan;
    float minDistance, maxDistance;
    float reverbZoneMix;
    int32_t reverbRoomLevel;
    float dopplerPitch;
    float dopplerLevel;
    Matrix4x4f sourceMatrix;
    Matrix4x4f listenerMatrix;
    int32_t speakerChannelCount;
    float distanceAttenuation;
    int32_t settings3DVersion;
    float volume;
    bool mute;
    int32_t priority;
};

// The reverb send of a zone mix x: (clamped mix, room level in millibels).
struct ReverbSend
{
    float mix;
    int32_t roomLevel;
};
ReverbSend ComputeReverbSend(float x);
// The Doppler pitch factor from the cached relative motion; 1 without Doppler or spatial blend.
float ComputeDopplerPitch(const Vector3f& relativePosition, const Vector3f& relativeVelocity, float dopplerFactor, float dopplerLevel,
    float gateDopplerLevel, float spatialBlend);

class AudioSource : public AudioBehaviour
{
    DECLARE_OBJECT_CLASS(AudioSource, AudioBehaviour)
public:
    AudioSource(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioSource() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Update() override;
    void FixedUpdate() override;

    // Playback. A start request of 0 starts at the next manager update, -d d seconds after it,
    // t > 0 at t seconds of pause-compensated DSP time.
    void Play(double startRequest = 0.0);
    void PlayDelayed(float delay) { Play(delay < 0.0f ? 0.0 : -double(delay)); }
    void PlayScheduled(double time) { Play(time < 0.0 ? 0.0 : time); }
    void PlayOneShot(AudioClip& clip, float volumeScale);
    void Stop(bool stopOneShots);
    void Pause();
    void UnPause();
    void UpdatePauseState();
    // Only with a live main channel; a time that is not finite is ignored.
    void SetScheduledStartTime(double time);
    void SetScheduledEndTime(double time);
    bool IsPlaying() const;
    float GetTime() const;
    void SetTime(float seconds);
    uint32_t GetTimeSamples() const;
    void SetTimeSamples(uint32_t samples);
    void SetPitch(float pitch);
    float GetPitch() const { return m_Pitch; }
    // Releases groups and channels; the next play makes them again.
    void Cleanup();

    // Settings.
    AudioClip* GetAudioClip() const;
    void SetAudioClip(AudioClip* clip);
    float GetVolume() const { return m_Volume; }
    void SetVolume(float volume);
    bool GetLoop() const { return m_Loop; }
    void SetLoop(bool loop);
    bool GetMute() const { return m_Mute; }
    void SetMute(bool mute) { m_Mute = mute; }
    int32_t GetPriority() const { return m_Priority; }
    void SetPriority(int32_t priority);
    float GetDopplerLevel() const { return m_DopplerLevel; }
    void SetDopplerLevel(float level);
    float GetMinDistance() const { return m_MinDistance; }
    void SetMinDistance(float distance);
    float GetMaxDistance() const { return m_MaxDistance; }
    void SetMaxDistance(float distance);
    float GetPanStereo() const { return m_PanStereo; }
    void SetPanStereo(float pan);
    int32_t GetRolloffMode() const { return m_RolloffMode; }
    void SetRolloffMode(int32_t mode) { m_RolloffMode = mode; }
    float GetSpatialBlend() const;
    void SetSpatialBlend(float value);
    float GetSpread() const;
    void SetSpread(float value);
    float GetReverbZoneMix() const;
    void SetReverbZoneMix(float value);
    bool GetBypassEffects() const { return m_BypassEffects; }
    void SetBypassEffects(bool bypass);
    bool GetBypassListenerEffects() const { return m_BypassListenerEffects; }
    void SetBypassListenerEffects(bool bypass);
    bool GetBypassReverbZones() const { return m_BypassReverbZones; }
    void SetBypassReverbZones(bool bypass);
    bool GetIgnoreListenerVolume() const { return m_IgnoreListenerVolume; }
    void SetIgnoreListenerVolume(bool ignore);
    bool GetIgnoreListenerPause() const { return m_IgnoreListenerPause; }
    void SetIgnoreListenerPause(bool ignore);
    InstanceID GetOutputAudioMixerGroupID() const { return m_OutputAudioMixerGroup.GetInstanceID(); }
    void SetOutputAudioMixerGroup(InstanceID group);
    bool GetPlayOnAwake() const { return m_PlayOnAwake; }
    void SetPlayOnAwake(bool play) { m_PlayOnAwake = play; }
    int32_t GetVelocityUpdateMode() const { return m_VelocityUpdateMode; }
    void SetVelocityUpdateMode(int32_t mode) { m_VelocityUpdateMode = mode; }
    bool GetSpatialize() const { return m_Spatialize; }
    void SetSpatialize(bool spatialize);
    bool GetSpatializePostEffects() const { return m_SpatializePostEffects; }
    void SetSpatializePostEffects(bool post);
    bool IsVirtual() const { return m_IsVirtual; }

    // Custom curves over normalised distance (0 at the source, 1 at the maximum distance).
    // The caller owns the answered copy.
    AnimationCurve* GetCustomCurve(AudioSourceCurveType type) const;
    void SetCustomCurve(AudioSourceCurveType type, const AnimationCurve& curve);
    const AnimationCurve& GetCurve(AudioSourceCurveType type) const;

    // Extension properties in stored order.
    int GetNumExtensionProperties() const { return int(m_ExtensionPropertyValues.size()); }
    int GetNumExtensionPropertiesForThisExtension(int32_t extensionName) const;
    int32_t ReadExtensionName(int index) const;
    int32_t ReadExtensionPropertyName(int index) const;
    float ReadExtensionPropertyValue(int index) const;
    bool ReadExtensionProperty(int32_t extensionName, int32_t propertyName, float* value) const;
    void ClearExtensionProperties(int32_t extensionName);
    ExtensionPropertyValues& GetExtensionPropertyValues() { return m_ExtensionPropertyValues; }

    // The per-frame parameters.
    void UpdatePlayingChannels();
    void UpdateParameterCache();
    // Answers whether the kit reports the channel virtual (true for an empty or ended one).
    bool ApplyParameterCache(const SoundChannel& channel);
    bool ApplyParameterCache(SoundChannelInstance& channel);
    float CalculateRolloff(float distance) const;
    const AudioSourceParameterCache& GetParameterCache() const { return m_Cache; }

    // The signal graph.
    void SetupGroups();
    void ConnectGroups();
    void SetupFilterChain();
    // Appends the units of the game object's filters in component order; whether there was any.
    bool GetFilterDSPs(dynamic_array<SoundKit::DSP*>& out, bool create);
    void SetEffectsActive(bool active);
    SoundKit::ChannelGroup* GetDryGroup() const { return m_dryGroup; }
    SoundKit::ChannelGroup* GetWetGroup() const { return m_wetGroup; }
    // The manager's group this source feeds while no mixer group takes it.
    SoundKit::ChannelGroup* GetManagerOutputGroup() const;
    // The mixer owning the output group, or null when the source feeds the manager's groups.
    AudioMixer* GetOutputMixer() const;
    // The dry group's last output and its spectrum (the source's channels before its effects);
    // zeros before the source ever played. A channel or window the kit refuses writes nothing.
    void GetOutputData(float* samples, int numSamples, int channelOffset) const;
    void GetSpectrumData(float* samples, int numSamples, int channelOffset, int windowType) const;

    // Sample streams for the video side: a ring it fills and a channel of this source that plays
    // it. Null for channels outside 1 to 8, rates outside 1 to 192000 Hz or a kit failure. The
    // record lives until DestroyStreamProvider, also after the source is gone (then stopped).
    // `capacity` (a power of two, in bytes) sizes the ring; 0 takes AudioSampleRingBuffer::CapacityFor.
    AudioStreamProvider* CreateStreamProvider(uint32_t channels, uint32_t sampleRate, uint32_t capacity = 0);
    void DestroyStreamProvider(AudioStreamProvider* provider);
    size_t GetStreamProviderCount() const { return m_StreamProviders.size(); }

    // The spatializer plug-in's parameters: false without a spatializer or for a refused index.
    bool SetSpatializerFloat(int index, float value);
    bool GetSpatializerFloat(int index, float* value) const;
    SoundKit::DSP* GetSpatializerDSP() const { return m_SpatializerDSP; }
    // The decoder of each ambisonic clip the source plays; values set before a decoder exists are
    // kept and sent when one is made. False without a chosen decoder or for an index it lacks.
    void SetupAmbisonicDecoder(const SoundChannel& channel);
    bool SetAmbisonicDecoderFloat(int index, float value);
    bool GetAmbisonicDecoderFloat(int index, float* value) const;

    // For the audio manager's lists and scheduled starts.
    SoundListNode<AudioSource>& GetSourceNode() { return m_SourceNode; }
    // The source's place in the manager's packed copy of its playing list.
    void SetSourceOrderIndex(uint32_t index) { m_SourceOrderIndex = index; }
    const SoundListNode<AudioSource>& GetSourceNode() const { return m_SourceNode; }
    double GetScheduledStartRequest() const { return m_ScheduledTime; }
    void SetScheduledStartRequest(double request) { m_ScheduledTime = request; }
    void SetStartClock(uint64_t clock);
    const SoundChannel& GetMainChannel() const { return m_Channel; }
    bool GetUpgradedFromOldVersion() const { return m_UpgradedFromOldVersion; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    struct OneShot
    {
        SoundListNode<OneShot> node;
        SoundChannel channel;
    };

    bool IsActiveAndEnabled() const;
    // Destruction lets the providers go (stopped, records kept); disabling mutes them and enabling
    // puts them back into the source's groups with its own mute.
    void StopStreamProviders();
    void MuteStreamProviders();
    void ReattachStreamProviders();
    bool ApplyParameterCacheToStreams();
    void SetupSpatializer(AudioManager& manager, SoundKit::System& system);
    void ReleaseSpatializer();
    void PlaceSpatializer();
    void UpdateSpatializerCache(AudioSourceParameterCache& cache);
    // The plug-in's own distance attenuation when it works one out; `attenuation` otherwise.
    float SpatializerAttenuation(float distance, float attenuation) const;
    // Applies the attenuation as the spatializer's input mix or through the channels' volume;
    // answers the volume the channels get.
    float ApplySpatializerGain(float attenuation, float volume);
    void ApplySpatializerToChannel(SoundChannelInstance& channel, SoundChannelFrame& frame);
    AmbisonicDecoderData& AmbisonicData();
    void FreeAmbisonicData();
    void StartPlayback(double startRequest);
    // Without a clip: the game object's script filter, when it is the first filter, played as the
    // main channel's sound. False when the play ends without a play notification (the listener
    // holds the filter, or the kit gave no channel).
    bool StartFilterPlayback();
    void StopFilterPlayback();
    void ApplySettings();
    void DetachFilters();
    // The game object whose filters the source may visit; null while the source is being destroyed.
    GameObject* FilterOwner() const { return m_Destroying ? nullptr : GetGameObjectPtr(); }
    // Releases the units of the game object's filters.
    void CleanupFilters();
    void FreeOneShot(OneShot* shot);
    // Writes the cache into every live channel and frees ended one-shots; whether all were virtual.
    bool ApplyParameterCacheToChannels();
    // The source after this one in its manager list (the order the manager updates them in), or
    // null at the tail or outside a list.
    AudioSource* NextInManagerList() const { return m_SourceNode.next ? m_SourceNode.next->owner : nullptr; }
    // The stages of loads started for sources later in the update walk, each needing what the
    // stage before asked for one source earlier.
    void PrefetchRecord() const;
    void PrefetchLinkFields() const;
    void PrefetchLinks() const;
    void PrefetchLinkTargets() const;
    void PrefetchSecondTargets() const;
    void PrefetchTransformData() const;
    void PrefetchTransformSlot() const;
    // How many sources ahead of the one updating each stage runs when the manager's packed order
    // is at hand: far enough apart that each stage's reads find the lines the stage before asked
    // for, near enough that they are still cached when the source's own update comes.
    static constexpr size_t kTransformSlotAhead = 1;
    static constexpr size_t kTransformDataAhead = 2;
    static constexpr size_t kSecondTargetsAhead = 3;
    static constexpr size_t kLinkTargetsAhead = 5;
    static constexpr size_t kLinksAhead = 7;
    static constexpr size_t kRecordAhead = 9;
    void ResolveVelocityUpdateMode();
    void ShiftScheduledTimes(uint64_t ticks);
    void SetScheduledTime(SoundKit::DelayType type, double time);
    void NotifyPlay();
    float CurveValueAtDistance(AnimationCurve& curve, float distance);
    AnimationCurve& CurveOf(AudioSourceCurveType type);
    void ConvertLegacyRolloff(float rolloffFactor, float minVolume, float maxVolume);
    void SetSingleKey(AnimationCurve& curve, float value);

    template<class TransferFunction> void TransferCurrentFields(TransferFunction& transfer);
    template<class TransferFunction> void TransferVersion1(TransferFunction& transfer);

    // Stored.
    PPtr<AudioMixerGroup> m_OutputAudioMixerGroup;
    PPtr<AudioClip> m_audioClip;
    bool m_PlayOnAwake = true;
    float m_Volume = 1.0f;
    float m_Pitch = 1.0f;
    bool m_Loop = false;
    bool m_Mute = false;
    bool m_Spatialize = false;
    bool m_SpatializePostEffects = false;
    int32_t m_Priority = 128;
    float m_DopplerLevel = 1.0f;
    float m_MinDistance = 1.0f;
    float m_MaxDistance = 500.0f;
    float m_PanStereo = 0.0f;
    int32_t m_RolloffMode = kRolloffLogarithmic;
    bool m_BypassEffects = false;
    bool m_BypassListenerEffects = false;
    bool m_BypassReverbZones = false;
    AnimationCurve m_RolloffCustomCurve;
    AnimationCurve m_SpatialBlendCurve;
    AnimationCurve m_SpreadCurve;
    AnimationCurve m_ReverbZoneMixCurve;
    ExtensionPropertyValues m_ExtensionPropertyValues;

    // Run time.
    bool m_IgnoreListenerVolume = false;
    bool m_IgnoreListenerPause = false;
    int32_t m_VelocityUpdateMode = kVelocityUpdateAuto;
    AudioSourceParameterCache m_Cache{};
    SoundChannel m_Channel;
    SoundList<OneShot> m_OneShots;
    SoundList<AudioStreamProvider> m_StreamProviders;
    SoundListNode<AudioSource> m_SourceNode;
    uint32_t m_SourceOrderIndex = 0;
    double m_ScheduledTime = 0.0;
    SoundKit::ChannelGroup* m_dryGroup = nullptr;
    SoundKit::ChannelGroup* m_wetGroup = nullptr;
    SoundKit::DSP* m_SpatializerDSP = nullptr;
    AudioSpatializerData* m_SpatializerData = nullptr;  // owned by the spatializer's unit
    // The script filter's unit the main channel plays in place of a clip.
    SoundKit::DSP* m_PlayingDSP = nullptr;
    AmbisonicDecoderData* m_AmbisonicData = nullptr;
    // The dry group whose audibility factor was last set: the factor is constant per group.
    SoundKit::ChannelGroup* m_AudibilitySetGroup = nullptr;
    bool m_Paused = false;
    bool m_IsVirtual = false;
    bool m_PendingPlayOnAwake = false;
    bool m_HasScheduledStart = false;
    bool m_HasScheduledEnd = false;
    uint64_t m_PauseClock = 0;
    uint32_t m_SamplePosition = 0;
    bool m_UpgradedFromOldVersion = false;
    bool m_Destroying = false;
};
