#pragma once
// Mixes its inputs through a mixer unit on its group; the unit's output connection carries the
// node's weight.
#include "Modules/Audio/Director/AudioPlayable.h"

class AudioMixerPlayable final : public AudioPlayable
{
public:
    PlayableManagedClass GetManagedClass() const override { return {"TovanEngine.AudioModule.dll", "TovanEngine.Audio", "AudioMixerPlayable"}; }
    void Attach(SoundKit::System* system) override;
    void ConnectUnits(SoundKit::System* system) override;
    void ClearConnection(SoundKit::System*) override { m_DSPConnection = nullptr; }
    void Detach(SoundKit::System* system) override;
    void ApplyWeight(float weight) override;
    void BeforeDestroy() override;

    // Kept for scripts; the mixing does not read it.
    bool GetAutoNormalize() const { return m_AutoNormalize; }
    void SetAutoNormalize(bool normalize) { m_AutoNormalize = normalize; }
    SoundKit::DSP* GetDSP() const { return m_DSP; }
    SoundKit::DSPConnection* GetDSPConnection() const { return m_DSPConnection; }

private:
    SoundKit::DSP* m_DSP = nullptr;
    SoundKit::DSPConnection* m_DSPConnection = nullptr;
    bool m_AutoNormalize = false;
};
