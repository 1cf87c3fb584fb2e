#pragma once
// The project's audio settings and the owner of the running sound system: the kit's system, the
// fixed tree of output groups with the frame-counting master unit, the pause state and the DSP
// time derived from it, configuration changes (which restart the sound system) and the
// configuration-changed notification.
// Threads: main thread only; the master unit runs on the kit's mixer thread and only advances
// the host state's tick.
#include <cstdint>
#include "External/SoundKit/SoundKit.h"
#include "Modules/Audio/effects/AudioEffectRegistry.h"
#include "Modules/Audio/sound/SoundList.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/GameManager.h"

class AudioClip;
class AudioDownloadStream;
class AudioListener;
class AudioMixer;
class AudioReverbZone;
class AudioSource;
class GameObject;
class ScriptBufferManager;
class SoundHandleInstance;
class SoundManager;
struct Vector3f;

class AudioManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(AudioManager, GlobalGameManager)
public:
    struct Configuration
    {
        int32_t speakerMode;
        int32_t dspBufferSize;
        int32_t sampleRate;
        int32_t realVoiceCount;
        int32_t virtualVoiceCount;
    };

    AudioManager(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    // Output for systems made from now on; the player leaves it at autodetect, tests mix offline.
    static void SetOutputTypeForNewSystems(SoundKit::OutputType type);

    bool InitFMOD();
    bool InitFMODOutput();
    void CloseFMOD();
    void ResetSoundSystem();
    // Records the kit's text and the result, logs the message followed by the text; false.
    bool ReportFMODError(SoundKit::Result result, const char* message);
    bool CheckFMODResult(SoundKit::Result result, const char* message);
    void RerouteReverbDSPs();

    void Update();
    void FixedUpdate();
    void SetPause(bool paused);
    void SetListenerPause(bool paused);
    bool GetListenerPause() const { return m_ListenerPaused; }
    void SetListenerVolume(float volume);
    float GetListenerVolume() const { return m_MasterVolume; }
    bool ShouldPauseSource(bool ignoreListenerPause) const;
    void UpdatePauseState();

    // Sources: a play waits in the scheduled list until the next update starts it; the playing
    // list is updated every frame. A source is in at most one of the two.
    void ScheduleSource(AudioSource& source, double startRequest);
    void AddSource(AudioSource& source);
    // Leaves whichever list holds it.
    void RemoveSource(AudioSource& source);
    bool IsSourceScheduled(const AudioSource& source) const;
    // The playing sources in update order, packed, for a source's update to start the loads of
    // those after it without walking their records; null while the list has changed since the
    // copy was last taken (the next Update takes it again). `count` receives its length.
    AudioSource* const* GetSourceOrder(size_t& count) const
    {
        count = m_SourceOrder.size();
        return m_SourceOrderChanges == m_Sources.changes() ? m_SourceOrder.data() : nullptr;
    }
    // Listeners in the order they were enabled; the latest enabled is the active one.
    void AddAudioListener(AudioListener& listener);
    void RemoveAudioListener(AudioListener& listener);
    AudioListener* GetAudioListener() const { return m_Listeners.back(); }
    // The velocity update mode an automatic component resolves to: fixed when the game object or
    // an ancestor has a rigid body, else dynamic.
    static int32_t GetVelocityUpdateMode(GameObject* gameObject);
    void UpdateListener(const Vector3f& position, const Vector3f& velocity, const Vector3f& up, const Vector3f& forward);
    uint64_t GetPausedTicks() const { return m_PausedTicks; }

    // The DSP clock a play request starts at: t > 0 is t seconds of unpaused DSP time, -d is d
    // seconds after now. False when the source starts at the next update: a request of 0, and a
    // NaN or infinite one, which has no clock to wait for.
    bool GetScheduledStartClock(double request, uint64_t* clock) const;
    uint64_t GetDSPClock() const;
    double GetDSPTime() const;
    int32_t GetOutputSampleRate() const;
    int32_t GetDSPBufferSize() const;
    int32_t GetSpeakerModeChannelCount() const;
    int32_t GetNumOutputDrivers() const;

    Configuration GetConfiguration() const;
    bool SetConfiguration(const Configuration& configuration);
    bool SetOutputDevice(const uint8_t* guid);
    void SetPreferredRecordDeviceGUID(const uint8_t* guid);
    void NotifyAudioConfigurationChanged();
    // The kit's device callback lands here: a changed device list returns to the chosen device
    // or restarts at the next update.
    SoundKit::Result OnDeviceCallback(int type, void* data2);

    // Sounds of clips made at run time. Null on failure, with the kit's text and result kept as
    // the last error (nothing is logged).
    SoundHandleInstance* CreateFMODSoundFromDownload(AudioDownloadStream* stream, int32_t audioType, uint32_t sampleFormat, int32_t frequency,
        int32_t channels, bool realtime, bool compressed, AudioClip* clip);
    SoundHandleInstance* CreateFMODSoundFromMovie(AudioClip* clip);

    // Recording devices under unique names, and recordings into new clips.
    dynamic_array<core::string> GetRecordDevices();
    int32_t GetRecordDeviceIndex(const core::string& name);
    void GetRecordDriverCaps(int32_t driver, int32_t* minFrequency, int32_t* maxFrequency);
    // The new clip's instance id, or 0 (logged).
    int32_t StartRecord(int32_t driver, bool loop, int32_t lengthSeconds, int32_t frequency);
    bool EndRecord(int32_t driver);
    bool IsRecording(int32_t driver);
    int32_t GetRecordPosition(int32_t driver);
    SoundHandleInstance* CreateSoundForRecording(int32_t driver, int32_t lengthSeconds, int32_t frequency, AudioClip* clip);

    bool IsAudioDisabled() const { return m_DisableAudio; }
    void SetDisableAudio(bool disable) { m_DisableAudio = disable; }
    SoundKit::System* GetFMODSystem() const { return m_FMODSystem; }
    SoundKit::ChannelGroup* GetChannelGroup_FMODMaster() const { return m_ChannelGroup_FMODMaster; }
    SoundKit::ChannelGroup* GetChannelGroup_FX_IgnoreVolume() const { return m_ChannelGroup_FX_IgnoreVolume; }
    SoundKit::ChannelGroup* GetChannelGroup_FX_UseVolume() const { return m_ChannelGroup_FX_UseVolume; }
    SoundKit::ChannelGroup* GetChannelGroup_NoFX_IgnoreVolume() const { return m_ChannelGroup_NoFX_IgnoreVolume; }
    SoundKit::ChannelGroup* GetChannelGroup_NoFX_UseVolume() const { return m_ChannelGroup_NoFX_UseVolume; }
    SoundKit::DSP* GetMasterDSP() const { return m_MasterDSP; }
    SoundManager* GetSoundManager() const { return m_SoundManager; }
    // The script callbacks' shared arrays, made on first request (main thread only); the mixer
    // thread takes them only once made.
    ScriptBufferManager& GetScriptBufferManager();
    ScriptBufferManager* GetScriptBufferManagerIfMade() const { return m_ScriptBufferManager; }
    // Makes the arrays again in the current scripting domain (after a reload).
    void ReinitScriptBuffers();
    // Awakened mixers, updated first in every frame.
    void AddMixer(AudioMixer& mixer);
    void RemoveMixer(AudioMixer& mixer);
    size_t GetMixerCount() const { return m_Mixers.size(); }
    // After a mixer's routing changed: the sources playing into its groups and the mixers whose
    // output is one of its groups connect again.
    void UpdateMixerRouting(AudioMixer& mixer);
    // Every registered mixer whose output is a group of `mixer` lets go of its runtime and constant.
    void ReleaseMixersRoutedInto(AudioMixer& mixer);
    // The enabled reverb zones, moved with their transforms every update.
    void AddAudioReverbZone(AudioReverbZone& zone);
    void RemoveAudioReverbZone(AudioReverbZone& zone);
    // The native plug-ins' effect definitions, refreshed on each call; none while audio is disabled.
    AudioEffectDefinitionHandle* const* GetAudioEffectDefinitions(uint32_t* count)
    {
        return m_EffectRegistry.GetAudioEffectDefinitions(m_DisableAudio, count);
    }
    AudioEffectRegistry& GetEffectRegistry() { return m_EffectRegistry; }
    bool HasSpatializer() const { return !m_SpatializerPlugin.empty(); }
    // The chosen plug-in's name once a loaded plug-in was found to export it; empty otherwise.
    core::string GetSpatializerPluginName();
    core::string GetAmbisonicDecoderPluginName(uint64_t kindMask);
    int32_t GetDriverSpeakerMode() const { return m_DriverSpeakerMode; }
    // The chosen plug-in's definition among those of the kind (flag mask), found by its exact
    // name; null when none is chosen or no loaded plug-in exports it.
    AudioEffectDefinitionHandle* GetSpatializerDefinition();
    AudioEffectDefinitionHandle* GetAmbisonicDecoderDefinition(uint64_t kindMask);
    uint32_t GetDefaultDSPBufferLength() const { return m_DefaultDSPBufferLength; }
    SoundKit::Result GetLastErrorResult() const { return SoundKit::Result(m_LastErrorResult); }

    float GetVolume() const { return m_Volume; }
    void SetVolume(float volume) { m_Volume = volume; }
    float GetRolloffScale() const { return m_RolloffScale; }
    void SetRolloffScale(float scale) { m_RolloffScale = scale; }
    float GetDopplerFactor() const { return m_DopplerFactor; }
    int32_t GetDefaultSpeakerMode() const { return m_DefaultSpeakerMode; }
    void SetDefaultSpeakerMode(int32_t mode) { m_DefaultSpeakerMode = mode; }
    int32_t GetSampleRate() const { return m_SampleRate; }
    void SetSampleRate(int32_t rate) { m_SampleRate = rate; }
    int32_t GetDSPBufferSizeSetting() const { return m_DSPBufferSize; }
    int32_t GetVirtualVoiceCount() const { return m_VirtualVoiceCount; }
    int32_t GetRealVoiceCount() const { return m_RealVoiceCount; }
    void SetRealVoiceCount(int32_t count) { m_RealVoiceCount = count; }
    const core::string& GetSpatializerPlugin() const { return m_SpatializerPlugin; }
    const core::string& GetAmbisonicDecoderPlugin() const { return m_AmbisonicDecoderPlugin; }
    bool GetVirtualizeEffects() const { return m_VirtualizeEffects; }

private:
    void SetDefaults();
    AudioEffectDefinitionHandle* FindEffectDefinitionOfKind(const core::string& name, uint64_t kindMask);
    core::string ConfirmedPluginName(core::string& setting, core::string& cached, AudioEffectDefinitionHandle* (AudioManager::*find)(uint64_t),
        uint64_t kindMask);
    AudioEffectDefinitionHandle* FindSpatializer(uint64_t) { return GetSpatializerDefinition(); }
    int32_t GetRecordDeviceIndexInMap(const core::string& name) const;
    bool InitOutputGroups();
    void ClearRuntimeGroups();
    void FailStartUp();
    void StartScheduledSources();
    // Copies the playing list's order into m_SourceOrder when the list has changed since the last copy.
    void TakeSourceOrder();
    void UpdateMixers();
    void ReleaseMixerRuntimes();
    void UnlinkMixers();

    // Stored settings.
    float m_Volume;
    float m_RolloffScale;
    float m_DopplerFactor;
    int32_t m_DefaultSpeakerMode;
    int32_t m_SampleRate;
    int32_t m_DSPBufferSize;
    int32_t m_VirtualVoiceCount;
    int32_t m_RealVoiceCount;
    core::string m_SpatializerPlugin;
    core::string m_AmbisonicDecoderPlugin;
    bool m_DisableAudio;
    bool m_VirtualizeEffects;

    // Runtime.
    SoundKit::System* m_FMODSystem = nullptr;
    SoundKit::ChannelGroup* m_ChannelGroup_FMODMaster = nullptr;
    SoundKit::ChannelGroup* m_ChannelGroup_FX_IgnoreVolume = nullptr;
    SoundKit::ChannelGroup* m_ChannelGroup_FX_UseVolume = nullptr;
    SoundKit::ChannelGroup* m_ChannelGroup_NoFX_IgnoreVolume = nullptr;
    SoundKit::ChannelGroup* m_ChannelGroup_NoFX_UseVolume = nullptr;
    SoundKit::DSP* m_MasterDSP = nullptr;
    SoundManager* m_SoundManager = nullptr;
    ScriptBufferManager* m_ScriptBufferManager = nullptr;
    AudioEffectRegistry m_EffectRegistry;
    // The plug-in names last confirmed against the loaded plug-ins' definitions.
    core::string m_CachedSpatializerName;
    core::string m_CachedAmbisonicDecoderName;
    float m_MasterVolume = 1.0f;
    bool m_ListenerPaused = false;
    bool m_PlayerPaused = false;
    SoundKit::Caps m_DriverCaps = 0;
    int32_t m_DriverSpeakerMode = 2;
    int32_t m_ActiveSpeakerMode = 2;
    int32_t m_ActiveSampleRate = 0;
    int32_t m_ActiveDSPBufferSize = 0;
    int32_t m_ActiveVirtualVoiceCount = 512;
    int32_t m_ActiveRealVoiceCount = 32;
    uint32_t m_DefaultDSPBufferLength = 0;
    uint64_t m_PausedTicks = 0;
    uint64_t m_PauseStartClock = 0;
    // Whether m_PauseStartClock holds a pause's start: a pause taken before the first mixed block
    // starts at clock 0, so the clock value alone cannot tell.
    bool m_PauseClockHeld = false;
    core::string m_LastErrorString;
    int32_t m_LastErrorResult = 0;
    bool m_ConfigurationChanged = false;
    bool m_DeviceWasChanged = false;
    bool m_ResetRequested = false;
    int32_t m_ConfigurationChangedDepth = 0;
    uint8_t m_PreferredRecordDeviceGUID[16] = {};
    // Device name to recording driver, rebuilt by every listing.
    dynamic_array<core::string> m_RecordDeviceNames;
    dynamic_array<int32_t> m_RecordDeviceDrivers;
    uint8_t m_OutputDeviceGUID[16] = {};
    SoundList<AudioSource> m_ScheduledSources;
    SoundList<AudioSource> m_Sources;
    dynamic_array<AudioSource*> m_SourceOrder;
    // m_Sources' change count when m_SourceOrder was copied from it.
    uint32_t m_SourceOrderChanges = ~0u;
    SoundList<AudioListener> m_Listeners;
    SoundList<AudioReverbZone> m_ReverbZones;
    SoundList<AudioMixer> m_Mixers;
};

AudioManager& GetAudioManager();
AudioManager* GetAudioManagerPtr();
