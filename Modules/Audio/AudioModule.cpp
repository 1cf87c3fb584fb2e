// The audio module's registration: the interface every other subsystem reaches audio through,
// and the three player-loop functions that exist only while the interface does.
#include "External/SoundKit/SoundKit.h"
#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioClipLegacyData.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioSettingsBindings.h"
#include "Modules/Audio/AudioSource.h"
#include "Modules/Audio/Video/BaseVideoTexture.h"
#include "Modules/Audio/Video/MovieTexture.h"
#include "Modules/Audio/Video/VideoTextureBindings.h"
#include "Modules/Audio/Director/AudioPlayableOutput.h"
#include "Modules/Audio/scripting/AudioBindingSupport.h"
#include "Modules/Audio/scripting/AudioCustomFilter.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Modules/Audio/sound/SoundManager.h"
#include "Runtime/Core/Modules/AudioInterface.h"
#include "Runtime/Core/Modules/EngineModules.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"

namespace
{
// The stage slots of the frame's order table.
const int32_t kAudioFixedUpdateSlot = 41;
// SetAudioPlayerLoopSlots must install and clear the same slots, so a slot added here needs a line
// in both of its branches.
const int32_t kAudioUpdateSlot = 79;
const int32_t kVideoTexturesUpdateSlot = 92;

// A game whose data holds no audio manager has no audio: every call is then answered neutrally.
class AudioInterfaceImpl : public IAudio
{
public:
    void SetListenerPause(bool paused) override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->SetListenerPause(paused);
    }
    void SetPause(bool paused) override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->SetPause(paused);
    }
    void FixedUpdate() override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->FixedUpdate();
    }
    // The two managers are looked up separately, so the sound manager is updated even when there
    // is no audio manager.
    void Update() override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->Update();
        if (SoundManager* sounds = GetSoundManager())
            sounds->Update();
    }
    // A clock of 0 is also the answer without an audio manager, so callers cannot take 0 as proof
    // of a running output.
    uint64_t GetDSPClock() override
    {
        AudioManager* manager = GetAudioManagerPtr();
        return manager ? manager->GetDSPClock() : 0;
    }
    int32_t GetOutputSampleRate() override
    {
        AudioManager* manager = GetAudioManagerPtr();
        return manager ? manager->GetOutputSampleRate() : 0;
    }
    int32_t GetDSPBufferSize() override
    {
        AudioManager* manager = GetAudioManagerPtr();
        return manager ? manager->GetDSPBufferSize() : 0;
    }
    // Video textures need no audio manager: a game without sound still plays its movies' pictures.
    void StopAllVideoTextures() override { StopVideoTextures(); }
    void UpdateAllVideoTextures() override { UpdateVideoTextures(); }
    void PauseAllVideoTextures() override { PauseVideoTextures(); }
    void VideoTexturesNotifyFirst() override { NotifyVideoTexturesFirst(); }
    void VideoTexturesNotifySecond() override { NotifyVideoTexturesSecond(); }
    MovieTexture* CreateMovieTextureFromStream(AudioDownloadStream* stream) override { return CreateMovieTexture(stream); }
    // Returns a clip ready for use or null, never a half-made one. The arguments are checked
    // before the object is created, so a refused call has nothing to undo.
    AudioClip* CreateAudioClipFromStream(AudioDownloadStream* stream, const char* path, bool streamed, bool compressed,
        SoundKit::SoundType audioType) override
    {
        if (!stream || !path)
            return nullptr;
        AudioClip* clip = NewObject<AudioClip>();
        if (!clip)
            return nullptr;
        // The legacy data has to be requested before InitStream, which starts the clip on its
        // download.
        clip->CreateLegacyData();
        if (!clip->InitStream(stream, path, nullptr, streamed, compressed, audioType))
        {
            // The caller gets no pointer to this clip, so it must be destroyed here or it would
            // stay behind.
            DestroySingleObject(clip);
            return nullptr;
        }
        return clip;
    }
    // MPEG is decoded only from whole files, never from downloads.
    bool IsFormatSupported(const char* path) override
    {
        // Judged by the path's extension alone, without opening anything. A null path counts as an
        // unknown type and is therefore unsupported.
        const int32_t type = path ? AudioClipTypeFromExtension(AudioUrlExtension(path)) : kLegacyAudioUnknown;
        return type != kLegacyAudioUnknown && type != kLegacyAudioMPEG;
    }
    SoundKit::DSP* GetOrCreateDSPFromCustomFilter(AudioCustomFilter* filter) override { return filter ? filter->GetOrCreateDSP() : nullptr; }
    // A filter belongs to a script behaviour: without one there is nothing to make.
    AudioCustomFilter* CreateAudioCustomFilter(MonoBehaviour* behaviour) override
    {
        return behaviour ? TOVAN_NEW(AudioCustomFilter, kMemAudio)(behaviour) : nullptr;
    }
    // The filter must come from CreateAudioCustomFilter: allocation and deletion have to name the
    // same memory label. Null is accepted.
    void DestroyAudioCustomFilter(AudioCustomFilter* filter) override
    {
        if (filter)
            TOVAN_DELETE(filter, kMemAudio);
    }
    // Unlike GetOrCreateDSPFromCustomFilter this only asks for an existing DSP, so the result can
    // be null for a valid filter.
    SoundKit::DSP* GetDSPFromAudioCustomFilter(AudioCustomFilter* filter) override { return filter ? filter->GetDSP() : nullptr; }
    // A null DSP is reported as an invalid parameter, so the result of the two DSP getters can be
    // passed on unchecked.
    SoundKit::Result SetBypassOnDSP(SoundKit::DSP* dsp, bool bypass) override
    {
        return dsp != nullptr ? dsp->setBypass(bypass) : SoundKit::ERR_INVALID_PARAM;
    }
    void AwakeAudioManagerFromLoad(int32_t mode) override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->AwakeFromLoad(AwakeFromLoadMode(mode));
    }
    // False covers both a missing manager and a manager that refused the device.
    bool SetOutputDevice(const uint8_t* guid) override
    {
        AudioManager* manager = GetAudioManagerPtr();
        return manager && manager->SetOutputDevice(guid);
    }
    void SetPreferredRecordDeviceGUID(const uint8_t* guid) override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->SetPreferredRecordDeviceGUID(guid);
    }
    int32_t GetNumOutputDrivers() override
    {
        AudioManager* manager = GetAudioManagerPtr();
        return manager ? manager->GetNumOutputDrivers() : 0;
    }
    // A missing manager counts as disabled, so one call is enough to learn whether sound can be
    // expected.
    bool IsAudioDisabled() override
    {
        AudioManager* manager = GetAudioManagerPtr();
        return !manager || manager->IsAudioDisabled();
    }
    const RTTI* GetAudioSourceType() override { return AudioSource::GetTypeStatic(); }
    // The director calls this only for outputs of the audio kind, which are all of this class.
    void SetPlayableOutputTarget(PlayableOutput& output, int32_t instanceId) override
    {
        // For an output of another class the cast gives null and the call does nothing.
        if (AudioPlayableOutput* audio = dynamic_cast<AudioPlayableOutput*>(&output))
            audio->SetTargetID(instanceId);
    }
};

// Unlike AudioUpdate this is tied to the world: in a frame where the world does not play, the
// fixed step of audio is skipped.
void AudioFixedUpdate()
{
    if (!IsWorldPlayingThisFrame())
        return;
    if (IAudio* audio = GetAudioInterface())
        audio->FixedUpdate();
}

void AudioUpdate()
{
    // Audio keeps running while the world does not play.
    if (IAudio* audio = GetAudioInterface())
        audio->Update();
}

// Goes straight to the video textures, without the interface, and only when there is a device able
// to take their pictures. The tests run left to right: GetGfxDevice is reached only after
// IsGfxDevice has confirmed that a device exists. IAudio::UpdateAllVideoTextures makes none of
// these tests.
void UpdateVideoTexturesHook()
{
    if (!IsRenderingStageEnabled() || !IsGfxDevice() || !GetGfxDevice().IsValidState())
        return;
    UpdateVideoTextures();
}

// Fills or clears the three slots together, so that the player loop holds all of the module's
// functions or none. CreateAudioInterface and DestroyAudioInterface are its two callers.
void SetAudioPlayerLoopSlots(bool fill)
{
    if (fill)
    {
        (void)INSTALL_PLAYER_LOOP_SLOT(kAudioFixedUpdateSlot, AudioFixedUpdate, "Audio");
        (void)INSTALL_PLAYER_LOOP_SLOT(kAudioUpdateSlot, AudioUpdate, "Audio");
        (void)INSTALL_PLAYER_LOOP_SLOT(kVideoTexturesUpdateSlot, UpdateVideoTexturesHook, "Audio");
        return;
    }
    ClearPlayerLoopSlot(kAudioFixedUpdateSlot);
    ClearPlayerLoopSlot(kAudioUpdateSlot);
    ClearPlayerLoopSlot(kVideoTexturesUpdateSlot);
}

// The main block first (with the mixer and playable blocks), then the video textures' blocks.
void RegisterAudioInternalCalls()
{
    RegisterAudioMainCalls();
    RegisterVideoTextureCalls();
}

// A reloaded scripting domain needs its own shared arrays.
void ReinitScriptBuffersAfterReload()
{
    // The callback stays registered for as long as the interface exists, which can include times
    // without an audio manager; there are then no buffers to renew.
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->ReinitScriptBuffers();
}

// The interface is published before the slots are filled, so the loop functions find it from their
// first call.
void CreateAudioInterface()
{
    SetAudioInterface(TOVAN_NEW(AudioInterfaceImpl, kMemAudio)());
    SetAudioPlayerLoopSlots(true);
    GetGlobalCallbacks().didReloadScriptDomain.RegisterOnce(&ReinitScriptBuffersAfterReload);
}

// Undoes CreateAudioInterface in reverse order: callback, slots, then the interface, so nothing is
// left that could call into audio while it is taken down.
void DestroyAudioInterface()
{
    GetGlobalCallbacks().didReloadScriptDomain.Unregister(&ReinitScriptBuffersAfterReload);
    SetAudioPlayerLoopSlots(false);
    // The pointer is fetched before it is cleared, and the object deleted only afterwards. Whoever
    // asks for the interface in between gets null, which the callers here already handle, and not
    // a dying object.
    IAudio* audio = GetAudioInterface();
    SetAudioInterface(nullptr);
    TOVAN_DELETE(audio, kMemAudio);
}
} // namespace

// Hands the module its script registration, start and stop functions. The last two are a pair: the
// stop function expects the interface made by the start function.
DEFINE_ENGINE_MODULE(Audio, RegisterAudioInternalCalls, CreateAudioInterface, DestroyAudioInterface)
