#pragma once
// Plays one clip on a channel whose start and end are scheduled on the DSP clock. Its start and
// pause delays count down in graph time; an explicit time set restarts the channel at the new
// position in the next update.
#include "Modules/Audio/Director/AudioPlayable.h"
#include "Modules/Audio/sound/SoundChannel.h"

class AudioClip;

class AudioClipPlayable final : public AudioPlayable
{
public:
    PlayableManagedClass GetManagedClass() const override { return {"TovanEngine.AudioModule.dll", "TovanEngine.Audio", "AudioClipPlayable"}; }
    ~AudioClipPlayable() override;

    void Attach(SoundKit::System* system) override;
    void Update(SoundKit::System* system, AudioSource* target, bool playing, uint64_t dspClock, uint32_t sampleRate) override;
    void Detach(SoundKit::System* system) override;
    void ApplyWeight(float weight) override;

    void PrepareFrame(const PlayableFrameVisit& visit) override;
    void SetTime(double time) override;
    void OnApplicationPaused(bool paused) override;
    void OnPlayStateChanged(int32_t effectiveState) override;
    void BeforeDestroy() override;
    void AdvanceTime(double delta) override;
    // A clip playable has no inputs.
    bool SetInputConnection(Playable* source, int32_t port) override;

    // Stops the channel (the handle stays) and stores the clip; the next start plays it.
    void SetClip(AudioClip* clip);
    // Null when the clip is gone.
    AudioClip* GetClip() const;
    int32_t GetClipInstanceID() const { return m_Clip; }
    void SetLooped(bool looped);
    bool GetLooped() const { return m_Looped; }
    bool IsPlaying() const;
    void SetStartDelay(double delay);
    double GetStartDelay() const { return m_StartDelay; }
    void SetPauseDelay(double delay);
    double GetPauseDelay() const { return m_PauseDelay; }
    const SoundChannel& GetChannel() const { return m_Channel; }
    float GetWeight() const { return m_Weight; }

private:
    void Start(uint64_t dspClock, uint32_t sampleRate);
    void StopChannel();

    int32_t m_Clip = 0;
    bool m_Looped = false;
    bool m_WasPlaying = false;
    bool m_RestartRequested = false;
    bool m_SettingsChanged = false;
    double m_StartDelay = 0.0;
    double m_PauseDelay = 0.0;
    float m_Speed = 1.0f;
    float m_Weight = 1.0f;
    SoundChannel m_Channel;
};
