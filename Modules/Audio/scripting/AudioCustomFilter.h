#pragma once
// The filter of a script that defines "OnAudioFilterRead": one kit unit that the source or
// listener on the script's game object chains with the built-in filters, calling the script on the
// mixer thread with each block. Made through the audio module interface by the script behaviour,
// which owns it. The unit is bypassed while the behaviour is not in its manager.
//
// Threads: everything but ReadCallback runs on the main thread. The callback reads the behaviour
// without a lock: the kit never runs a unit's callback after DSP::release returned, and the unit
// is bypassed before the behaviour can be destroyed.
#include "External/SoundKit/SoundKit.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

class AudioListener;
class AudioSource;
class MonoBehaviour;

class AudioCustomFilter
{
public:
    explicit AudioCustomFilter(MonoBehaviour* behaviour);
    virtual ~AudioCustomFilter();
    AudioCustomFilter(const AudioCustomFilter&) = delete;
    AudioCustomFilter& operator=(const AudioCustomFilter&) = delete;

    // The unit, made (bypassed) when there is none and audio is enabled.
    SoundKit::DSP* GetOrCreateDSP();
    SoundKit::DSP* GetDSP() const { return m_DSP; }
    // Releases the unit (stopping the source that plays it directly).
    void Cleanup();

    MonoBehaviour* GetBehaviour() const { return m_Behaviour; }
    bool GetSavedBypassState() const { return m_SavedBypassState; }
    void SetSavedBypassState(bool bypass) { m_SavedBypassState = bypass; }
    AudioSource* GetPlayingSource() const { return m_PlayingSource; }
    void SetPlayingSource(AudioSource* source) { m_PlayingSource = source; }
    AudioListener* GetListener() const { return m_Listener; }
    void SetListener(AudioListener* listener) { m_Listener = listener; }

    // The unit's read callback (mixer thread). A block the script does not process is passed on
    // unchanged, and a block longer than the shared array is served in pieces.
    static SoundKit::Result ReadCallback(SoundKit::DSPState* state, float* in, float* out, unsigned int length, int inChannels, int outChannels);

private:
    void CreateDSP();

    ScriptingDomainPtr m_ScriptingDomain = nullptr;
    SoundKit::DSP* m_DSP = nullptr;
    MonoBehaviour* m_Behaviour;
    bool m_SavedBypassState = false;
    AudioSource* m_PlayingSource = nullptr;
    AudioListener* m_Listener = nullptr;
};

// The script filter of a component when it is a script behaviour that has one (creating it, when
// asked, for a script with the message on an active game object); null otherwise.
SoundKit::DSP* GetScriptFilterDSP(class Component& component, bool create);
// Releases the unit of a script behaviour's filter, when it has one.
void CleanupScriptFilter(class Component& component);
// Around a sound-system restart: every script filter's bypass is saved before the units are
// released, and after the restart each behaviour's unit is made again with that bypass (or, when
// the unit cannot tell its filter, bypassed as the behaviour is disabled).
void SaveScriptFilterBypassStates();
void RestoreScriptFilters();
