/*
 * Owns the sound kit's System and what the engine hangs on it: channel groups, the master unit,
 * and the lists of sources, listeners and reverb zones. AwakeFromLoad starts the system through
 * InitFMOD; changed settings go through ResetSoundSystem, which closes the System object and
 * starts the same one again. Update drives a frame: scheduled sources start, listeners, zones and
 * sources update, then the kit, then a requested reset. Pausing and the DSP clock are tied
 * together: ticks spent paused are taken out of the DSP time and put back when a start is
 * scheduled. A null m_FMODSystem means that no sound runs, and the updates and clock queries then
 * do nothing or answer 0.
 */
#include "Modules/Audio/AudioManager.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include "Modules/Audio/AudioEffectHostState.h"
#include "Modules/Audio/AudioKitCallbacks.h"
#include "Modules/Audio/AudioListener.h"
#include "Modules/Audio/AudioReverbZone.h"
#include "Modules/Audio/AudioSource.h"
#include "Modules/Audio/AudioScriptingClasses.h"
#include "Modules/Audio/filters/AudioFilter.h"
#include "Modules/Audio/scripting/AudioCustomFilter.h"
#include "Modules/Audio/scripting/ScriptBufferManager.h"
#include "Modules/Audio/sound/SoundChannel.h"
#include "Modules/Audio/sound/SoundManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ManagerDefaults.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(AudioManager, {.persistentTypeID = 11})
IMPLEMENT_TRANSFERS(AudioManager)

using namespace SoundKit;

namespace
{
// Read when InitFMOD creates a System object. A reset keeps the object, so a later change does not
// reach a system that already exists.
OutputType s_OutputTypeForNewSystems = OUTPUT_AUTODETECT;

// ReportFMODError appends the kit's text directly to these, hence the trailing dots and space.
const char* kSetupChannelGroupsFailed = "FMOD failed to setup channel groups ... ";
const char* kInitializeFailed = "FMOD failed to initialize ... ";
const char* kDriverCapsFailed = "FMOD failed to get driver capabilities ... ";

template<class T>
T Clamped(T value, T low, T high)
{
    // A NaN stored value becomes the low end rather than surviving the clamp.
    if (!(value >= low))
        return low;
    return value > high ? high : value;
}

// A null pointer counts as a zero GUID, so SetOutputDevice takes either as a request for driver 0.
bool IsZeroGuid(const uint8_t* guid)
{
    static const uint8_t kZero[16] = {};
    return !guid || std::memcmp(guid, kZero, 16) == 0;
}

const char* OutputName(OutputType type)
{
    switch (type)
    {
        case OUTPUT_OSS: return "OSS";
        case OUTPUT_ALSA: return "ALSA";
        case OUTPUT_ESD: return "ESD";
        case OUTPUT_PULSEAUDIO: return "PulseAudio";
        default: return "Unknown";
    }
}

// Registered with the kit in InitFMOD. Type 7 is answered from data2 alone, before the manager is
// considered. Of the remaining types just 0 reaches the manager; the others are accepted without
// action.
Result DeviceCallback(System*, int type, void*, void* data2)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (type == 7)
        return data2 ? ERR_INVALID_PARAM : OK;
    if (type != 0 || !manager)
        return OK;
    return manager->OnDeviceCallback(type, data2);
}
} // namespace

// Falls back to a manager with default values when none is loaded, so the caller gets a reference
// either way. Code that has to tell the two cases apart uses GetAudioManagerPtr and tests for
// null.
AudioManager& GetAudioManager()
{
    return ManagerOrDefaults(GetAudioManagerPtr(), "The audio manager was asked for before it was loaded; its defaults are used.");
}

AudioManager* GetAudioManagerPtr()
{
    return static_cast<AudioManager*>(GetManagerFromContext(kAudioManagerSlot));
}

void AudioManager::SetOutputTypeForNewSystems(OutputType type)
{
    s_OutputTypeForNewSystems = type;
}

AudioManager::AudioManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode)
{
    SetDefaults();
}

// Shared by the constructor and Reset. A sample rate or buffer size of 0 leaves the choice to the
// kit: InitFMODOutput then uses the rate and block length that the kit reports. The device GUIDs
// are not touched here; Reset clears them itself.
void AudioManager::SetDefaults()
{
    m_Volume = 1.0f;
    m_RolloffScale = 1.0f;
    m_DopplerFactor = 1.0f;
    m_DefaultSpeakerMode = 2;
    m_SampleRate = 0;
    m_DSPBufferSize = 0;
    m_VirtualVoiceCount = 512;
    m_RealVoiceCount = 32;
    m_SpatializerPlugin.clear();
    m_AmbisonicDecoderPlugin.clear();
    m_DisableAudio = false;
    m_VirtualizeEffects = true;
}

void AudioManager::Reset()
{
    Super::Reset();
    SetDefaults();
    std::memset(m_PreferredRecordDeviceGUID, 0, sizeof(m_PreferredRecordDeviceGUID));
    std::memset(m_OutputDeviceGUID, 0, sizeof(m_OutputDeviceGUID));
}

// The strings are the keys of the stored data, some of them with spaces: renaming a member must
// not change its string. The two device GUIDs are not stored.
template<class TransferFunction>
void AudioManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_RolloffScale, "Rolloff Scale");
    transfer.Transfer(m_DopplerFactor, "Doppler Factor");
    transfer.Transfer(m_DefaultSpeakerMode, "Default Speaker Mode");
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_DSPBufferSize, "m_DSPBufferSize");
    transfer.Transfer(m_VirtualVoiceCount, "m_VirtualVoiceCount");
    transfer.Transfer(m_RealVoiceCount, "m_RealVoiceCount");
    transfer.Transfer(m_SpatializerPlugin, "m_SpatializerPlugin");
    transfer.Transfer(m_AmbisonicDecoderPlugin, "m_AmbisonicDecoderPlugin");
    transfer.Transfer(m_DisableAudio, "m_DisableAudio");
    transfer.Transfer(m_VirtualizeEffects, "m_VirtualizeEffects", kAlignBytesFlag);
}

// Looks through the registered effects for one that has this name and shares at least one flag bit
// with kindMask. An empty name, which is the default setting, finds nothing.
AudioEffectDefinitionHandle* AudioManager::FindEffectDefinitionOfKind(const core::string& name, uint64_t kindMask)
{
    if (name.empty())
        return nullptr;
    uint32_t count = 0;
    AudioEffectDefinitionHandle* const* handles = GetAudioEffectDefinitions(&count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const AudioEffectDefinition& definition = handles[i]->record->definition;
        // The name field has a fixed size, and the comparison stops at its end. If the field holds
        // N characters, a longer setting whose first N agree would pass strncmp; the size test
        // rejects names of N characters or more.
        if ((definition.flags & kindMask) != 0 && std::strncmp(definition.name, name.c_str(), sizeof(definition.name)) == 0 &&
            name.size() < sizeof(definition.name))
            return handles[i];
    }
    return nullptr;
}

AudioEffectDefinitionHandle* AudioManager::GetSpatializerDefinition()
{
    return FindEffectDefinitionOfKind(m_SpatializerPlugin, kAudioEffectSpatializer);
}

AudioEffectDefinitionHandle* AudioManager::GetAmbisonicDecoderDefinition(uint64_t kindMask)
{
    return FindEffectDefinitionOfKind(m_AmbisonicDecoderPlugin, kindMask);
}

// Answers the plugin's name once it is known to be registered. The first successful lookup copies
// the setting into `cached`, and while the two stay equal later calls skip the search. A changed
// setting no longer matches and is looked up again; a name that is not found gives an empty string
// and leaves the cache as it was.
core::string AudioManager::ConfirmedPluginName(core::string& setting, core::string& cached,
    AudioEffectDefinitionHandle* (AudioManager::*find)(uint64_t), uint64_t kindMask)
{
    if (!setting.empty() && setting == cached)
        return setting;
    AudioEffectDefinitionHandle* definition = (this->*find)(kindMask);
    if (!definition)
        return core::string();
    cached = setting;
    const char* name = definition->record->definition.name;
    // strnlen bounds the copy for a name that fills its field without a terminator.
    return core::string(name, strnlen(name, sizeof(definition->record->definition.name)));
}

core::string AudioManager::GetSpatializerPluginName()
{
    return ConfirmedPluginName(m_SpatializerPlugin, m_CachedSpatializerName, &AudioManager::FindSpatializer, kAudioEffectSpatializer);
}

core::string AudioManager::GetAmbisonicDecoderPluginName(uint64_t kindMask)
{
    return ConfirmedPluginName(m_AmbisonicDecoderPlugin, m_CachedAmbisonicDecoderName, &AudioManager::GetAmbisonicDecoderDefinition, kindMask);
}

// Brings loaded or requested settings into range before InitFMODOutput hands them to the kit. A
// volume of 1.5 becomes 1, a NaN volume becomes 0, and a voice count of 0 becomes 1. Sample rate
// and buffer size keep 0 as their low end, because 0 selects the kit's own value.
void AudioManager::CheckConsistency()
{
    m_Volume = Clamped(m_Volume, 0.0f, 1.0f);
    m_RolloffScale = Clamped(m_RolloffScale, 0.0f, 10.0f);
    m_DopplerFactor = Clamped(m_DopplerFactor, 0.0f, 10.0f);
    m_DefaultSpeakerMode = Clamped(m_DefaultSpeakerMode, 1, 7);
    m_SampleRate = Clamped(m_SampleRate, 0, 96000);
    m_DSPBufferSize = Clamped(m_DSPBufferSize, 0, 8192);
    m_VirtualVoiceCount = Clamped(m_VirtualVoiceCount, 1, 4095);
    m_RealVoiceCount = Clamped(m_RealVoiceCount, 1, 255);
}

// Starts the system on the first load; later loads restart it when a setting that it was built
// with has changed. Volume and rolloff can change on a running system, so they are simply applied
// at the end. With audio disabled nothing is started or applied.
void AudioManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (m_DisableAudio)
        return;
    if (!m_FMODSystem)
    {
        InitFMOD();
        m_ListenerPaused = false;
        if (!m_FMODSystem)
            return;
    }
    // Right after InitFMOD these pairs are equal, since it copies the clamped settings into the
    // active values. The reset is therefore for a system that was already running with other
    // settings.
    if (m_SampleRate != m_ActiveSampleRate || m_DSPBufferSize != m_ActiveDSPBufferSize || m_DefaultSpeakerMode != m_ActiveSpeakerMode ||
        m_VirtualVoiceCount != m_ActiveVirtualVoiceCount || m_RealVoiceCount != m_ActiveRealVoiceCount)
    {
        ResetSoundSystem();
        if (!m_FMODSystem)
            return;
    }
    // Also reaches the groups that a reset has just rebuilt. The volume goes to the two UseVolume
    // groups; sounds played directly in their IgnoreVolume parents are not scaled.
    m_MasterVolume = m_Volume;
    AUDIO_KIT_CHECK(m_ChannelGroup_FX_UseVolume->setVolume(m_MasterVolume));
    AUDIO_KIT_CHECK(m_ChannelGroup_NoFX_UseVolume->setVolume(m_MasterVolume));
    AUDIO_KIT_CHECK(m_FMODSystem->set3DSettings(0.0f, 1.0f, m_RolloffScale));
}

// The system closes first, while the components and mixers that use it can still be reached; the
// lists are emptied after that, and the base class comes last.
void AudioManager::MainThreadCleanup()
{
    if (m_FMODSystem)
    {
        CloseFMOD();
        m_FMODSystem->release();
        m_FMODSystem = nullptr;
    }
    // Components that outlive the manager must not unlink themselves from its lists later.
    for (SoundList<AudioSource>* list : {&m_ScheduledSources, &m_Sources})
        while (AudioSource* source = list->front())
            SoundList<AudioSource>::Remove(source->GetSourceNode());
    while (AudioListener* listener = m_Listeners.front())
        SoundList<AudioListener>::Remove(listener->GetManagerNode());
    while (AudioReverbZone* zone = m_ReverbZones.front())
        SoundList<AudioReverbZone>::Remove(zone->GetManagerNode());
    UnlinkMixers();
    if (m_ScriptBufferManager)
        TOVAN_DELETE(m_ScriptBufferManager, kMemAudio);
    m_ScriptBufferManager = nullptr;
    Super::MainThreadCleanup();
}

// Created on first use. Without a running system the object exists, but ReinitScriptBuffers
// returns before giving it any sizes.
ScriptBufferManager& AudioManager::GetScriptBufferManager()
{
    if (!m_ScriptBufferManager)
    {
        m_ScriptBufferManager = TOVAN_NEW(ScriptBufferManager, kMemAudio)();
        ReinitScriptBuffers();
    }
    return *m_ScriptBufferManager;
}

void AudioManager::ReinitScriptBuffers()
{
    if (!m_ScriptBufferManager || m_DisableAudio || !m_FMODSystem)
        return;
    // The sizes are asked from the running system instead of being taken from the settings,
    // because a buffer size setting of 0 leaves the block length to the kit.
    unsigned int blockLength = 0;
    int outputChannels = 0, maxInputChannels = 0;
    AUDIO_KIT_CHECK(m_FMODSystem->getDSPBufferSize(&blockLength, nullptr));
    AUDIO_KIT_CHECK(m_FMODSystem->getSoftwareFormat(nullptr, nullptr, &outputChannels, &maxInputChannels, nullptr, nullptr));
    m_ScriptBufferManager->Init(blockLength, outputChannels, maxInputChannels);
}

// Keeps the result and its text as the last error, logs them behind the message, and returns false
// so that a caller can report and fail in one statement.
bool AudioManager::ReportFMODError(Result result, const char* message)
{
    m_LastErrorString = (SoundKit::ErrorString)(result);
    m_LastErrorResult = result;
    ErrorStringFormat("%s%s", message, m_LastErrorString.c_str());
    return false;
}

// True for success lets the start-up steps be chained with &&: the first failure is logged and the
// steps after it do not run.
bool AudioManager::CheckFMODResult(Result result, const char* message)
{
    return result == OK || ReportFMODError(result, message);
}

// Any failure once the system exists leaves no half-built system behind: every later clip or
// channel path sees no system and does nothing.
void AudioManager::FailStartUp()
{
    // CloseFMOD copes with a partly built system, since it skips groups, master unit and sound
    // manager that are still null. It needs the System object, so the release comes after it. The
    // disabled flag then keeps AwakeFromLoad from trying again.
    CloseFMOD();
    m_FMODSystem->release();
    m_FMODSystem = nullptr;
    m_DisableAudio = true;
}

// Creates the system or, after CloseFMOD, starts the kept object again. The steps build on each
// other: kit options, output, master group, master unit, output groups, sound manager. When
// creation fails, m_FMODSystem stays null; a required step that fails later goes through
// FailStartUp, which also leaves it null.
bool AudioManager::InitFMOD()
{
    if (!m_FMODSystem)
    {
        // Comes before System_Create, so that the allocations of the creation itself already use
        // the engine's memory.
        InstallAudioMemoryCallbacks();
        Result created = System_Create(&m_FMODSystem);
        if (created != OK)
        {
            m_FMODSystem = nullptr;
            return ReportFMODError(created, kInitializeFailed);
        }
        InstallAudioFileCallbacks(*m_FMODSystem);
        if (s_OutputTypeForNewSystems != OUTPUT_AUTODETECT)
            AUDIO_KIT_CHECK(m_FMODSystem->setOutput(s_OutputTypeForNewSystems));
    }
    unsigned int version = 0;
    AUDIO_KIT_CHECK(m_FMODSystem->getVersion(&version));

    bool configured = CheckFMODResult(m_FMODSystem->setStreamBufferSize(64000, TIMEUNIT_RAWBYTES), kInitializeFailed) &&
                      CheckFMODResult(m_FMODSystem->setCallback(DeviceCallback), "FMOD failed to setup system callbacks ... ") &&
                      CheckFMODResult(m_FMODSystem->set3DRolloffCallback(SoundChannelInstance::RolloffCallback),
                          "FMOD failed to setup channel callbacks ... ");
    if (!configured || !InitFMODOutput())
    {
        FailStartUp();
        return false;
    }
    if (!CheckFMODResult(m_FMODSystem->getMasterChannelGroup(&m_ChannelGroup_FMODMaster), kSetupChannelGroupsFailed))
    {
        FailStartUp();
        return false;
    }

    // Filled before the master unit exists: the unit is created with this state as its data and
    // adds frames to dspTick, so the tick has to start from the kit's clock.
    AudioEffectHostState& host = GetAudioEffectHostState();
    host.sampleRate = GetOutputSampleRate();
    host.dspBufferSize = uint32_t(GetDSPBufferSize());
    host.dspTick = GetDSPClock();

    // The handle is needed just while the unit is created and is released whether that worked or
    // not. A missing master unit does not fail the start-up.
    AudioEffectDefinitionHandle master;
    if (CreateHandleForDefinition(master, MakeMasterEffectDefinition(), ""))
        m_MasterDSP = InstantiateEffect(master, *m_FMODSystem, &host, nullptr, nullptr);
    ReleaseDefinitionHandle(master);
    if (m_MasterDSP)
        AUDIO_KIT_CHECK(m_ChannelGroup_FMODMaster->addDSP(m_MasterDSP, nullptr));

    // When this stops halfway, ClearRuntimeGroups releases the groups that were created and skips
    // the null ones.
    if (!InitOutputGroups())
    {
        FailStartUp();
        return false;
    }
    RerouteReverbDSPs();

    m_ActiveSampleRate = m_SampleRate;
    m_ActiveDSPBufferSize = m_DSPBufferSize;
    // Records the mode as requested, over the possibly lower one that InitFMODOutput chose for the
    // driver. Otherwise AwakeFromLoad would find a difference on a device with fewer speakers and
    // reset the system at each load.
    m_ActiveSpeakerMode = m_DefaultSpeakerMode;
    m_ActiveVirtualVoiceCount = m_VirtualVoiceCount;
    m_ActiveRealVoiceCount = m_RealVoiceCount;
    // Comes last, so the failure paths above have no sound manager to undo.
    m_SoundManager = TOVAN_NEW(SoundManager, kMemAudio)(*m_FMODSystem);
    return true;
}

// Builds two branches under the master group, each an IgnoreVol group with a UseVol group as its
// child. Sound in a UseVol group also passes its parent, so listener filters on FX_IgnoreVol reach
// both FX groups, while the volume of a UseVol group leaves sounds played directly in the parent
// alone. The NoFX branch goes round those filters.
bool AudioManager::InitOutputGroups()
{
    System& system = *m_FMODSystem;
    return CheckFMODResult(system.createChannelGroup("FX_IgnoreVol", &m_ChannelGroup_FX_IgnoreVolume), kSetupChannelGroupsFailed) &&
           CheckFMODResult(system.createChannelGroup("FX_UseVol", &m_ChannelGroup_FX_UseVolume), kSetupChannelGroupsFailed) &&
           CheckFMODResult(system.createChannelGroup("NoFX_IgnoreVol", &m_ChannelGroup_NoFX_IgnoreVolume), kSetupChannelGroupsFailed) &&
           CheckFMODResult(system.createChannelGroup("NoFX_UseVol", &m_ChannelGroup_NoFX_UseVolume), kSetupChannelGroupsFailed) &&
           CheckFMODResult(m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_FX_IgnoreVolume), kSetupChannelGroupsFailed) &&
           CheckFMODResult(m_ChannelGroup_FX_IgnoreVolume->addGroup(m_ChannelGroup_FX_UseVolume), kSetupChannelGroupsFailed) &&
           CheckFMODResult(m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_NoFX_IgnoreVolume), kSetupChannelGroupsFailed) &&
           CheckFMODResult(m_ChannelGroup_NoFX_IgnoreVolume->addGroup(m_ChannelGroup_NoFX_UseVolume), kSetupChannelGroupsFailed);
}

// Chooses output, speaker mode, block length, format and voice counts and then opens the device.
// The settings have to precede system.init, which builds the mixer from them. A false return has
// already been logged, and InitFMOD then takes the system down.
bool AudioManager::InitFMODOutput()
{
    CheckConsistency();
    System& system = *m_FMODSystem;
    int driverCount = 0;
    Result counted = system.getNumDrivers(&driverCount);
    if (counted != OK)
        ReportFMODError(counted, "FMOD failed to get number of drivers ... ");
    // With no known driver, or with audio disabled, the silent output is selected so that the rest
    // of the start-up can go on. A failed driver count is reported but does not end the start-up.
    if (counted != OK || driverCount == 0 || m_DisableAudio)
    {
        if (!CheckFMODResult(system.setOutput(OUTPUT_NOSOUND), "FMOD failed to initialize nosound device ... "))
            return false;
    }

    int driver = 0;
    system.getDriver(&driver);
    if (!CheckFMODResult(system.getDriverCaps(driver, &m_DriverCaps, nullptr, &m_DriverSpeakerMode), kDriverCapsFailed))
        return false;

    m_ActiveSampleRate = m_SampleRate;
    m_ActiveVirtualVoiceCount = m_VirtualVoiceCount;
    m_ActiveDSPBufferSize = m_DSPBufferSize;
    m_ActiveRealVoiceCount = m_RealVoiceCount;
    // Takes the lower of the driver's mode and the project's: project 6 on a driver with 2 gives
    // 2, project 2 on a driver with 6 stays 2. Project mode 7 is kept whatever the driver says.
    m_ActiveSpeakerMode = (m_DriverSpeakerMode < m_DefaultSpeakerMode && m_DefaultSpeakerMode != 7) ? m_DriverSpeakerMode : m_DefaultSpeakerMode;
    if (system.setSpeakerMode(m_ActiveSpeakerMode) != OK)
    {
        WarningString("FMOD could not set speaker mode to the one specified in the project settings. Falling back to stereo.");
        if (!CheckFMODResult(system.setSpeakerMode(2), "FMOD failed to set speaker mode ... "))
            return false;
    }

    // Remembered once, before setDSPBufferSize below changes what the kit reports. Otherwise a
    // setting that goes from 256 back to 0 could take 256 for the kit's default.
    if (m_DefaultDSPBufferLength == 0)
        system.getDSPBufferSize(&m_DefaultDSPBufferLength, nullptr);
    int bufferCount = 0;
    if (!CheckFMODResult(system.getDSPBufferSize(nullptr, &bufferCount), "FMOD failed to get number of DSP buffers"))
        return false;
    const unsigned int blockLength = m_DSPBufferSize != 0 ? unsigned(m_DSPBufferSize) : m_DefaultDSPBufferLength;
    if (!CheckFMODResult(system.setDSPBufferSize(blockLength, bufferCount), "FMOD failed to set DSP Buffer size ... "))
        return false;

    int rate = 0;
    SoundFormat format = SOUND_FORMAT_NONE;
    ResamplerQuality resampler = RESAMPLER_LINEAR;
    if (!CheckFMODResult(system.getSoftwareFormat(&rate, &format, nullptr, nullptr, &resampler, nullptr), kDriverCapsFailed))
        return false;
    // A setting of 0 takes the rate that the kit reported. When the kit refuses the requested rate
    // as invalid, the second call repeats the format with the kit's rate; other errors are not
    // retried.
    Result formatted = system.setSoftwareFormat(m_ActiveSampleRate != 0 ? m_ActiveSampleRate : rate, format, 0, 8, resampler);
    if (formatted == ERR_INVALID_PARAM)
        formatted = system.setSoftwareFormat(rate, format, 0, 8, resampler);
    if (!CheckFMODResult(formatted, kDriverCapsFailed))
        return false;
    if (!CheckFMODResult(system.setSoftwareChannels(m_RealVoiceCount), "FMOD failed to set software channel count ... "))
        return false;

    // A device that does not open is not fatal: the output switches to the silent one and init is
    // tried once more with the same voice count.
    if (system.init(m_VirtualVoiceCount, 0, nullptr) != OK)
    {
        ErrorString("FMOD failed to initialize the output device, attempting to initialize the null output.");
        system.setOutput(OUTPUT_NOSOUND);
        if (!CheckFMODResult(system.init(m_VirtualVoiceCount, 0, nullptr), kInitializeFailed))
            return false;
    }

    // Asked after init, because the fallback above may have changed the output.
    OutputType output = OUTPUT_AUTODETECT;
    system.getOutput(&output);
    char driverName[8192] = {};
    system.getDriverInfo(driver, driverName, sizeof(driverName), nullptr);
    // A device also says the format it was opened with, so that what it plays or records can be
    // read back; the outputs without a device keep their plain name ("No sound").
    char backend[32] = {};
    system.getOutputBackend(backend, sizeof(backend));
    if (backend[0] == '\0')
    {
        PrintConsole("AudioManager: Using %s: %s\n", OutputName(output), driverName);
        return true;
    }
    int outputRate = 0, outputChannels = 0;
    system.getSoftwareFormat(&outputRate, nullptr, &outputChannels, nullptr, nullptr, nullptr);
    char outputName[64];
    // SDL is logged together with the backend it runs on, as "SDL " and the backend's name;
    // another output goes through OutputName.
    std::snprintf(outputName, sizeof(outputName), output == OUTPUT_SDL ? "SDL %s" : "%s", output == OUTPUT_SDL ? backend : OutputName(output));
    PrintConsole("AudioManager: Using %s: %s, %d Hz, %d channels, float32\n", outputName, driverName, outputRate, outputChannels);
    return true;
}

// Releases the four groups and the master unit and clears their pointers, so a second call finds
// nothing to do. The master group belongs to the kit: its pointer is dropped without a release.
void AudioManager::ClearRuntimeGroups()
{
    ChannelGroup** groups[] = {&m_ChannelGroup_FX_IgnoreVolume, &m_ChannelGroup_NoFX_IgnoreVolume, &m_ChannelGroup_FX_UseVolume,
                               &m_ChannelGroup_NoFX_UseVolume};
    for (ChannelGroup** group : groups)
    {
        if (*group)
            (*group)->release();
        *group = nullptr;
    }
    if (m_MasterDSP)
        m_MasterDSP->release();
    m_MasterDSP = nullptr;
    m_ChannelGroup_FMODMaster = nullptr;
}

// Takes down what was built on the system but keeps the System object: ResetSoundSystem can start
// it again, while MainThreadCleanup and FailStartUp release it afterwards. The order runs from
// users to owners: sources, listener filters, zones, remaining filters, mixers, groups, sound
// manager, and then the kit's own close.
void AudioManager::CloseFMOD()
{
    if (!m_FMODSystem)
        return;
    // Done while the script filters still have their units; ResetSoundSystem calls
    // RestoreScriptFilters once a new system runs.
    SaveScriptFilterBypassStates();
    // Every source, playing or not, lets go of its groups and channels before the system they
    // belong to closes.
    dynamic_array<Object*, 16> sources(kMemTempAlloc);
    Object::FindObjectsOfType(AudioSource::GetTypeStatic(), sources);
    for (Object* source : sources)
        static_cast<AudioSource*>(source)->Cleanup();
    dynamic_array<Object*, 16> listeners(kMemTempAlloc);
    Object::FindObjectsOfType(AudioListener::GetTypeStatic(), listeners);
    for (Object* listener : listeners)
        static_cast<AudioListener*>(listener)->ReleaseFilterDSPs();
    // A filter on a game object without source or listener has no owner to release its unit:
    // every filter lets go here, or it would keep a unit of the closed system.
    dynamic_array<Object*, 16> zones(kMemTempAlloc);
    Object::FindObjectsOfType(AudioReverbZone::GetTypeStatic(), zones);
    for (Object* zone : zones)
        static_cast<AudioReverbZone*>(zone)->Cleanup();
    dynamic_array<Object*, 16> filters(kMemTempAlloc);
    Object::FindObjectsOfType(AudioFilter::GetTypeStatic(), filters);
    for (Object* filter : filters)
        static_cast<AudioFilter*>(filter)->Cleanup();
    ReleaseMixerRuntimes();
    ClearRuntimeGroups();
    if (m_SoundManager)
        TOVAN_DELETE(m_SoundManager, kMemAudio);
    m_SoundManager = nullptr;
    m_FMODSystem->close();
}

// Restarts the system with the current settings and attaches again what outlived the close:
// listener filters, reverb zones and script filters. Listeners and zones stay linked in their
// lists meanwhile, which is how they are found here. The notification comes last, so that its
// receivers meet the finished system, or none if the restart failed.
void AudioManager::ResetSoundSystem()
{
    if (!m_FMODSystem)
        return;
    CloseFMOD();
    if (m_DisableAudio)
    {
        // Switched off while running: the closed system is not started again.
        m_FMODSystem->release();
        m_FMODSystem = nullptr;
    }
    else
        InitFMOD();
    for (AudioListener* listener = m_Listeners.front(); listener; listener = m_Listeners.next(listener->GetManagerNode()))
        listener->ApplyFilters();
    for (AudioReverbZone* zone = m_ReverbZones.front(); zone; zone = m_ReverbZones.next(zone->GetManagerNode()))
        zone->Init();
    if (m_FMODSystem)
        RestoreScriptFilters();
    // NotifyAudioConfigurationChanged clears this flag, so Update, which tests it right after a
    // reset, does not notify a second time.
    m_ConfigurationChanged = true;
    NotifyAudioConfigurationChanged();
}

// Moves the kit's "SFX Reverb" units from beside the master group's head unit to a unit that feeds
// it, so that the reverb passes the head unit as the rest of the mix does.
void AudioManager::RerouteReverbDSPs()
{
    if (!m_FMODSystem || !m_ChannelGroup_FMODMaster)
        return;
    AUDIO_KIT_CHECK(m_FMODSystem->update());
    DSP* dspMaster = nullptr;
    DSP* dspMasterParent = nullptr;
    DSP* dspTarget = nullptr;
    // dspTarget is stepped twice: to the head's first input, then to that unit's own first input.
    // If a step fails, no connection has been changed yet.
    if (!AUDIO_KIT_CHECK(m_ChannelGroup_FMODMaster->getDSPHead(&dspMaster)) ||
        !AUDIO_KIT_CHECK(dspMaster->getOutput(0, &dspMasterParent, nullptr)) ||
        !AUDIO_KIT_CHECK(dspMaster->getInput(0, &dspTarget, nullptr)) || !AUDIO_KIT_CHECK(dspTarget->getInput(0, &dspTarget, nullptr)))
        return;
    int numInputs = 0;
    AUDIO_KIT_CHECK(dspMasterParent->getNumInputs(&numInputs));
    for (int n = 0; n < numInputs; ++n)
    {
        DSP* dspToBeRerouted = nullptr;
        if (!AUDIO_KIT_CHECK(dspMasterParent->getInput(n, &dspToBeRerouted, nullptr)))
            continue;
        char namebuf[32] = {};
        if (!AUDIO_KIT_CHECK(dspToBeRerouted->getInfo(namebuf, nullptr, nullptr, nullptr, nullptr)) || std::strcmp(namebuf, "SFX Reverb") != 0)
            continue;
        // Drops the unit's outputs and keeps its inputs, so that what feeds the reverb stays
        // connected.
        AUDIO_KIT_CHECK(dspToBeRerouted->disconnectAll(false, true));
        AUDIO_KIT_CHECK(dspTarget->addInput(dspToBeRerouted, nullptr));
        // The unit left the parent's inputs: the next one moved into this index.
        AUDIO_KIT_CHECK(dspMasterParent->getNumInputs(&numInputs));
        // With 3 inputs and a reverb at index 1, the count is now 2 and the former input 2 sits at
        // index 1. Stepping back cancels the loop's ++n, so that unit is looked at instead of
        // skipped.
        --n;
    }
}

void AudioManager::Update()
{
    if (!m_FMODSystem)
        return;
    AudioEffectHostState& host = GetAudioEffectHostState();
    host.sampleRate = GetOutputSampleRate();
    // The flags are put together in a local value and stored once, so that a reader does not see
    // the paused bit halfway through the change.
    uint32_t flags = host.flags.load() | kAudioHostPlaying;
    flags = m_PlayerPaused ? (flags | kAudioHostPlayerPaused) : (flags & ~uint32_t(kAudioHostPlayerPaused));
    host.flags = flags;
    UpdateMixers();
    // Runs before the source loop, so a source that leaves the scheduled list gets its first
    // update in the same frame.
    StartScheduledSources();
    // Listeners come before the sources, which measure against the active one. The next listener
    // is taken first, in case this one leaves the list during its update.
    for (AudioListener* listener = m_Listeners.front(); listener;)
    {
        AudioListener* next = m_Listeners.next(listener->GetManagerNode());
        listener->Update();
        listener = next;
    }
    for (AudioReverbZone* zone = m_ReverbZones.front(); zone; zone = m_ReverbZones.next(zone->GetManagerNode()))
        zone->Update();
    TakeSourceOrder();
    // A source may leave the list during its own update: the next one is taken first.
    for (AudioSource* source = m_Sources.front(); source;)
    {
        AudioSource* next = m_Sources.next(source->GetSourceNode());
        source->Update();
        source = next;
    }
    m_FMODSystem->update();
    // A device callback asks for a reset through this flag, and the system is closed here, after
    // the kit's update has returned. Clearing the flag first keeps a request made during the reset
    // for the next frame.
    if (m_ResetRequested)
    {
        m_ResetRequested = false;
        ResetSoundSystem();
    }
    // Covers changes without a reset, such as a switched driver.
    if (m_ConfigurationChanged)
        NotifyAudioConfigurationChanged();
    InvokeOnAudioManagerUpdate();
}

// The physics-step counterpart of Update, again with the listeners ahead of the sources. It does
// not advance the kit, which is left to Update.
void AudioManager::FixedUpdate()
{
    if (!m_FMODSystem)
        return;
    for (AudioListener* listener = m_Listeners.front(); listener;)
    {
        AudioListener* next = m_Listeners.next(listener->GetManagerNode());
        listener->FixedUpdate();
        listener = next;
    }
    for (AudioSource* source = m_Sources.front(); source;)
    {
        AudioSource* next = m_Sources.next(source->GetSourceNode());
        source->FixedUpdate();
        source = next;
    }
}

void AudioManager::TakeSourceOrder()
{
    // Walking the list reads every source's record: done only after the list has changed.
    if (m_SourceOrderChanges == m_Sources.changes())
        return;
    m_SourceOrder.clear();
    m_SourceOrder.reserve(m_Sources.size());
    for (AudioSource* source = m_Sources.front(); source; source = m_Sources.next(source->GetSourceNode()))
    {
        // Each source learns its place in m_SourceOrder. A source that joins or leaves afterwards
        // changes the list's counter, and the next Update numbers them all again.
        source->SetSourceOrderIndex(uint32_t(m_SourceOrder.size()));
        m_SourceOrder.push_back(source);
    }
    m_SourceOrderChanges = m_Sources.changes();
}

// Empties the scheduled list into the list of updated sources. The loop relies on push_back taking
// the node out of the list it was in; otherwise front would not move on. The start clock is set
// before UpdatePauseState, so a source that is let go there already has it.
void AudioManager::StartScheduledSources()
{
    while (AudioSource* source = m_ScheduledSources.front())
    {
        uint64_t clock = 0;
        // A request of 0, NaN or infinity has no clock to wait for and starts now.
        if (GetScheduledStartClock(source->GetScheduledStartRequest(), &clock))
            source->SetStartClock(clock);
        m_Sources.push_back(source->GetSourceNode());
        source->UpdatePauseState();
    }
}

// Keeps the request in its original form; StartScheduledSources turns it into a clock at the next
// Update, with the paused ticks of that moment. A source that was already in the updated list
// leaves it until then.
void AudioManager::ScheduleSource(AudioSource& source, double startRequest)
{
    source.SetScheduledStartRequest(startRequest);
    SoundList<AudioSource>::Remove(source.GetSourceNode());
    m_ScheduledSources.push_back(source.GetSourceNode());
}

// A source in the scheduled list stays there: moving it would lose the start clock it is waiting
// to be given.
void AudioManager::AddSource(AudioSource& source)
{
    if (source.GetSourceNode().list != &m_ScheduledSources)
        m_Sources.push_back(source.GetSourceNode());
}

void AudioManager::RemoveSource(AudioSource& source)
{
    SoundList<AudioSource>::Remove(source.GetSourceNode());
}

bool AudioManager::IsSourceScheduled(const AudioSource& source) const
{
    return source.GetSourceNode().list == &m_ScheduledSources;
}

void AudioManager::AddAudioReverbZone(AudioReverbZone& zone)
{
    m_ReverbZones.push_back(zone.GetManagerNode());
}

void AudioManager::RemoveAudioReverbZone(AudioReverbZone& zone)
{
    SoundList<AudioReverbZone>::Remove(zone.GetManagerNode());
}

void AudioManager::AddAudioListener(AudioListener& listener)
{
    m_Listeners.push_back(listener.GetManagerNode());
}

void AudioManager::RemoveAudioListener(AudioListener& listener)
{
    SoundList<AudioListener>::Remove(listener.GetManagerNode());
}

// Answers fixed when the object or one of its ancestors has a rigid body. Such an object moves in
// physics steps; measured per frame, its velocity would read zero in frames without a step and too
// high in others.
int32_t AudioManager::GetVelocityUpdateMode(GameObject* gameObject)
{
    // The physics module may be absent: without its body class nothing has a rigid body.
    static const RTTI* s_RigidbodyType = FindTypeByName("Rigidbody");
    if (!gameObject || !s_RigidbodyType)
        return kVelocityUpdateDynamic;
    if (gameObject->QueryComponentByType(s_RigidbodyType))
        return kVelocityUpdateFixed;
    Transform* transform = gameObject->QueryComponent<Transform>();
    for (Transform* parent = transform ? transform->GetParent() : nullptr; parent; parent = parent->GetParent())
        if (parent->GetGameObjectPtr() && parent->GetGameObjectPtr()->QueryComponentByType(s_RigidbodyType))
            return kVelocityUpdateFixed;
    return kVelocityUpdateDynamic;
}

void AudioManager::UpdateListener(const Vector3f& position, const Vector3f& velocity, const Vector3f& up, const Vector3f& forward)
{
    if (!m_FMODSystem)
        return;
    const SoundKit::Vector p{position.x, position.y, position.z}, v{velocity.x, velocity.y, velocity.z};
    const SoundKit::Vector f{forward.x, forward.y, forward.z}, u{up.x, up.y, up.z};
    // The kit wants forward before up, while this method takes up before forward. All are of one
    // vector type, so the compiler would not notice a swap.
    AUDIO_KIT_CHECK(m_FMODSystem->set3DListenerAttributes(0, &p, &v, &f, &u));
}

void AudioManager::SetPause(bool paused)
{
    if (paused == m_PlayerPaused)
        return;
    m_PlayerPaused = paused;
    UpdatePauseState();
}

void AudioManager::SetListenerPause(bool paused)
{
    if (paused == m_ListenerPaused)
        return;
    m_ListenerPaused = paused;
    UpdatePauseState();
}

// Changes the volume in use and leaves the stored m_Volume alone; the next AwakeFromLoad on a
// running system puts m_Volume back. Without a system the value is dropped.
void AudioManager::SetListenerVolume(float volume)
{
    if (!m_FMODSystem)
        return;
    AUDIO_KIT_CHECK(m_ChannelGroup_FX_UseVolume->setVolume(volume));
    AUDIO_KIT_CHECK(m_ChannelGroup_NoFX_UseVolume->setVolume(volume));
    m_MasterVolume = volume;
}

// The player's pause holds any source, while the listener's pause spares a source that ignores it.
bool AudioManager::ShouldPauseSource(bool ignoreListenerPause) const
{
    return m_PlayerPaused || (m_ListenerPaused && !ignoreListenerPause);
}

// Accounts for the paused ticks and then tells each source in the updated list. A pause from tick
// 1000 to 1600 adds 600 to m_PausedTicks. m_PauseClockHeld marks a pause in progress: when player
// and listener pauses overlap, it begins with the first and ends with the last, so the overlap
// counts once.
void AudioManager::UpdatePauseState()
{
    if (!m_FMODSystem)
        return;
    const uint64_t clock = GetDSPClock();
    const bool paused = m_PlayerPaused || m_ListenerPaused;
    if (!paused && m_PauseClockHeld)
    {
        m_PausedTicks += clock - m_PauseStartClock;
        m_PauseStartClock = 0;
        m_PauseClockHeld = false;
    }
    else if (paused && !m_PauseClockHeld)
    {
        m_PauseStartClock = clock;
        m_PauseClockHeld = true;
    }
    for (AudioSource* source = m_Sources.front(); source; source = m_Sources.next(source->GetSourceNode()))
        source->UpdatePauseState();
}

// Turns a start request in seconds into a clock of the kit. A positive request is a point on the
// time line of GetDSPTime, so the paused ticks are added back; a negative one is a delay from now.
// False means that there is no clock to wait for.
bool AudioManager::GetScheduledStartClock(double request, uint64_t* clock) const
{
    if (request == 0.0 || !std::isfinite(request) || !m_FMODSystem)
        return false;
    // Clamped before the cast: a float beyond the integer range has no defined conversion.
    static constexpr double kLastClock = 18446744073709549568.0; // the largest double below 2^64
    auto frames = [](double value) { return uint64_t(value < 0.0 ? 0.0 : value > kLastClock ? kLastClock : value); };
    const double rate = double(GetOutputSampleRate());
    const uint64_t base = request > 0.0 ? m_PausedTicks : GetDSPClock();
    // At 48000 Hz with 24000 paused ticks, a request of 2.0 gives 96000 + 24000 = 120000. A
    // request of -0.5 gives the current clock plus 24000.
    const uint64_t offset = frames(request > 0.0 ? rate * request : -request * rate);
    // Saturates instead of wrapping round to a clock in the past.
    *clock = offset > UINT64_MAX - base ? UINT64_MAX : base + offset;
    return true;
}

// Joins the kit's two 32-bit halves: high 1 and low 5 give 4294967301. The high half is widened
// before the shift, since shifting a 32-bit value by 32 is undefined.
uint64_t AudioManager::GetDSPClock() const
{
    if (!m_FMODSystem)
        return 0;
    unsigned int high = 0, low = 0;
    m_FMODSystem->getDSPClock(&high, &low);
    return (uint64_t(high) << 32) | low;
}

double AudioManager::GetDSPTime() const
{
    const int32_t rate = GetOutputSampleRate();
    if (rate <= 0)
        return 0.0;
    const uint64_t ticks = (m_PlayerPaused || m_ListenerPaused) ? m_PauseStartClock : GetDSPClock();
    return double(ticks - m_PausedTicks) / double(rate);
}

// The rate in use as the kit reports it, which differs from m_SampleRate when that is 0 or was
// refused. 0 means no system; GetDSPTime tests for it before dividing.
int32_t AudioManager::GetOutputSampleRate() const
{
    if (!m_FMODSystem)
        return 0;
    int rate = 0;
    m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    return rate;
}

int32_t AudioManager::GetDSPBufferSize() const
{
    if (!m_FMODSystem)
        return 0;
    unsigned int length = 0;
    if (!AUDIO_KIT_CHECK(m_FMODSystem->getDSPBufferSize(&length, nullptr)))
        return 0;
    return int32_t(length);
}

// Modes 1 to 6 index the table: mode 3 gives 4 channels, mode 6 gives 8. Another mode, or no
// running system, gives 2.
int32_t AudioManager::GetSpeakerModeChannelCount() const
{
    static const int32_t kChannels[] = {1, 2, 4, 5, 6, 8};
    if (!m_FMODSystem || m_ActiveSpeakerMode < 1 || m_ActiveSpeakerMode > 6)
        return 2;
    return kChannels[m_ActiveSpeakerMode - 1];
}

int32_t AudioManager::GetNumOutputDrivers() const
{
    if (!m_FMODSystem)
        return 0;
    int count = 0;
    AUDIO_KIT_CHECK(m_FMODSystem->getNumDrivers(&count));
    return count;
}

// Rate and block length come from the kit, because the settings may hold 0 for them. Without a
// system all fields are zero.
AudioManager::Configuration AudioManager::GetConfiguration() const
{
    Configuration configuration = {};
    if (!m_FMODSystem)
        return configuration;
    configuration.speakerMode = m_ActiveSpeakerMode;
    configuration.dspBufferSize = GetDSPBufferSize();
    configuration.sampleRate = GetOutputSampleRate();
    configuration.realVoiceCount = m_ActiveRealVoiceCount;
    configuration.virtualVoiceCount = m_ActiveVirtualVoiceCount;
    return configuration;
}

// Overwrites the settings in memory, clamps them and restarts the system, which also runs the
// configuration callbacks before this returns. The second null test is needed because a failed
// restart releases the system. At the end just ERR_UNINITIALIZED counts as failure; another error
// from update still returns true.
bool AudioManager::SetConfiguration(const Configuration& configuration)
{
    if (!m_FMODSystem)
        return false;
    m_DefaultSpeakerMode = configuration.speakerMode;
    m_DSPBufferSize = configuration.dspBufferSize;
    m_SampleRate = configuration.sampleRate;
    m_RealVoiceCount = configuration.realVoiceCount;
    m_VirtualVoiceCount = configuration.virtualVoiceCount;
    CheckConsistency();
    ResetSoundSystem();
    if (!m_FMODSystem)
        return false;
    return m_FMODSystem->update() != ERR_UNINITIALIZED;
}

// Finds the driver by its GUID, since an index can belong to another device once devices come or
// go. A null or zero GUID selects driver 0. A device that is already current gives true without
// raising the change flags, and a new GUID is stored after its switch succeeded.
bool AudioManager::SetOutputDevice(const uint8_t* guid)
{
    if (!m_FMODSystem)
        return false;
    System& system = *m_FMODSystem;
    if (IsZeroGuid(guid))
    {
        std::memset(m_OutputDeviceGUID, 0, sizeof(m_OutputDeviceGUID));
        return system.setDriver(0) == OK;
    }
    int count = 0, current = 0;
    if (system.getNumDrivers(&count) != OK || system.getDriver(&current) != OK)
        return false;
    char name[64];
    Guid found = {};
    if (system.getDriverInfo(current, name, sizeof(name), &found) == OK && std::memcmp(found.bytes, guid, 16) == 0)
        return true;
    for (int index = 0; index < count; ++index)
    {
        if (system.getDriverInfo(index, name, sizeof(name), &found) != OK || std::memcmp(found.bytes, guid, 16) != 0)
            continue;
        Result result = system.setDriver(index);
        // The device was found but could not be opened: the former driver is selected again before
        // giving up.
        if (result == ERR_OUTPUT_INIT)
        {
            system.setDriver(current);
            return false;
        }
        if (result == OK)
        {
            m_DeviceWasChanged = true;
            m_ConfigurationChanged = true;
            std::memcpy(m_OutputDeviceGUID, guid, 16);
            return true;
        }
    }
    return false;
}

void AudioManager::SetPreferredRecordDeviceGUID(const uint8_t* guid)
{
    if (guid)
        std::memcpy(m_PreferredRecordDeviceGUID, guid, 16);
    else
        std::memset(m_PreferredRecordDeviceGUID, 0, 16);
}

// Reacts to a change of devices reported by the kit. With no driver left it changes nothing;
// otherwise it tries the stored device, or driver 0 when no GUID was stored.
Result AudioManager::OnDeviceCallback(int, void*)
{
    int count = 0;
    Result counted = m_FMODSystem->getNumDrivers(&count);
    if (counted != OK)
        return counted;
    if (count == 0)
        return OK;
    if (SetOutputDevice(m_OutputDeviceGUID))
    {
        // Set here as well, because SetOutputDevice raises neither flag for driver 0 or for a
        // device that is already current. The next Update sends the notification.
        m_DeviceWasChanged = true;
        m_ConfigurationChanged = true;
    }
    else
    {
        WarningStringFormat("Default audio device was changed, but the audio system failed to initialize it (%s). Attempting to reset sound system.",
            (SoundKit::ErrorString)(OK));
        // Left to Update, because closing the system here would take it away from the kit in the
        // middle of its own callback.
        m_ResetRequested = true;
    }
    return OK;
}

// Takes and clears both flags before calling out, so a change made by a receiver raises them anew.
// A receiver that calls SetConfiguration comes back here at depth 2 and is still served; a third
// level is logged and refused, which ends an endless chain. Both ways out lower the depth again.
void AudioManager::NotifyAudioConfigurationChanged()
{
    const bool deviceWasChanged = m_DeviceWasChanged;
    m_DeviceWasChanged = false;
    m_ConfigurationChanged = false;
    if (++m_ConfigurationChangedDepth > 2)
    {
        ErrorString("It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls have been aborted after "
                    "two recursions. Use the deviceWasChanged argument to only call AudioSettings.SetConfiguration in response to device "
                    "changes.");
        --m_ConfigurationChangedDepth;
        return;
    }
    GetGlobalCallbacks().didChangeAudioConfiguration.Invoke();
    InvokeOnAudioConfigurationChanged(deviceWasChanged);
    --m_ConfigurationChangedDepth;
}
