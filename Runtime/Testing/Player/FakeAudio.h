/*
 * Stands in for the audio interface with inline overrides whose only state is one public integer.
 * Creation and lookup calls hand back null, clocks and sizes are zero, and format or device
 * requests are refused, so the calling layer has to cope with an audio module that yields nothing.
 * A test sets the driver count directly, or derives from the class and overrides the calls it
 * wants to watch.
 */
#pragma once
// An audio module for tests of what the layers below audio ask of it: every operation does
// nothing and answers neutrally, with `outputDrivers` output drivers; tests override what they
// observe.
#include "Runtime/Core/Modules/AudioInterface.h"

namespace playertests
{
class FakeAudio : public IAudio
{
public:
    void SetListenerPause(bool) override {}
    void SetPause(bool) override {}
    void FixedUpdate() override {}
    void Update() override {}
    uint64_t GetDSPClock() override { return 0; }
    int32_t GetOutputSampleRate() override { return 0; }
    int32_t GetDSPBufferSize() override { return 0; }
    void StopAllVideoTextures() override {}
    void UpdateAllVideoTextures() override {}
    void PauseAllVideoTextures() override {}
    void VideoTexturesNotifyFirst() override {}
    void VideoTexturesNotifySecond() override {}
    MovieTexture* CreateMovieTextureFromStream(AudioDownloadStream*) override { return nullptr; }
    AudioClip* CreateAudioClipFromStream(AudioDownloadStream*, const char*, bool, bool, SoundKit::SoundType) override { return nullptr; }
    bool IsFormatSupported(const char*) override { return false; }
    SoundKit::DSP* GetOrCreateDSPFromCustomFilter(AudioCustomFilter*) override { return nullptr; }
    AudioCustomFilter* CreateAudioCustomFilter(MonoBehaviour*) override { return nullptr; }
    void DestroyAudioCustomFilter(AudioCustomFilter*) override {}
    SoundKit::DSP* GetDSPFromAudioCustomFilter(AudioCustomFilter*) override { return nullptr; }
    SoundKit::Result SetBypassOnDSP(SoundKit::DSP*, bool) override { return SoundKit::Result(0); }
    void AwakeAudioManagerFromLoad(int32_t) override {}
    bool SetOutputDevice(const uint8_t*) override { return false; }
    void SetPreferredRecordDeviceGUID(const uint8_t*) override {}
    int32_t GetNumOutputDrivers() override { return outputDrivers; }
    // Stays true even when outputDrivers is above zero, so a test of the enabled path has to
    // override this as well.
    bool IsAudioDisabled() override { return true; }

    // Read afresh on each GetNumOutputDrivers call: after a test sets it to 2, the next call
    // returns 2.
    int32_t outputDrivers = 0;
};
}
