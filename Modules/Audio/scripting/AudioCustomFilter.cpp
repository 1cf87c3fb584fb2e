/*
 * Runs a script's audio message inside a mixer unit. CreateDSP stores the filter object as the
 * unit's user data; on the mixer thread ReadCallback gets it back from there, attaches the thread
 * to the scripting domain, locks the shared script array and lets RunScript copy the samples
 * through it. The free functions reach a filter through its MonoBehaviour. Around a sound-system
 * restart, the bypass states must be saved while the old units still exist, because they are read
 * from the units and kept in the filter objects.
 */
#include "Modules/Audio/scripting/AudioCustomFilter.h"

#include <algorithm>
#include <cstring>
#include "Modules/Audio/AudioKitCallbacks.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioSource.h"
#include "Modules/Audio/scripting/ScriptBufferManager.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache/ScriptMessageTable.h"
#include "Runtime/Mono/ScriptingExceptionLogging.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Mono/ScriptingThreadAttachment.h"

using namespace SoundKit;

namespace
{
// Null covers three cases at once: no manager, audio disabled, or no sound system to make units
// with.
AudioManager* EnabledAudioManager()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager && !manager->IsAudioDisabled() && manager->GetFMODSystem() ? manager : nullptr;
}

// The count is in floats, not frames. When both pointers are equal the samples are already in
// place, and memcpy must not be given overlapping ranges.
void PassThrough(const float* in, float* out, size_t count)
{
    if (in != out)
        std::memcpy(out, in, count * sizeof(float));
}

// Runs the script over `frames` frames, in pieces the shared array holds; false after the script
// threw (the rest of the block is then passed on).
bool RunScript(ScriptBufferManager& buffers, ScriptingMethodPtr method, ScriptingObjectPtr instance, int32_t instanceId, const float* in, float* out,
    size_t frames, int channels)
{
    // Whole frames per piece: a capacity of 2048 with 6 channels gives 341, so a block of 1024
    // frames runs as 341, 341, 341 and 1. The caller must ensure capacity >= channels, since a
    // piece of 0 would never advance the loop.
    const size_t piece = size_t(buffers.GetDSPFilterArrayCapacity()) / size_t(channels);
    for (size_t done = 0; done < frames;)
    {
        const size_t count = std::min(piece, frames - done) * size_t(channels);
        const float* from = in + done * size_t(channels);
        float* to = out + done * size_t(channels);
        ScriptingArrayPtr array = buffers.GetDSPFilterArray(int32_t(count));
        float* elements = static_cast<float*>(GetScriptingArrayElementPtr(array, 0, sizeof(float)));
        std::memcpy(elements, from, count * sizeof(float));
        int32_t channelCount = channels;
        // Mono takes a reference argument as the object itself and a value argument as a pointer
        // to it.
        void* arguments[] = {array, &channelCount};
        MonoObject* exception = nullptr;
        g_ScriptingRuntime.mono_runtime_invoke(method, instance, arguments, &exception);
        // Comes before the exception test so that both outcomes give the array back.
        buffers.RestoreDSPFilterArray();
        if (exception)
        {
            LogScriptingException(reinterpret_cast<ScriptingExceptionPtr>(exception), instanceId, nullptr, true);
            // Pieces already processed keep the script's output. A throw at done = 341 of 1024
            // passes on the remaining 683 frames, starting with the piece that failed.
            PassThrough(from, to, (frames - done) * size_t(channels));
            return false;
        }
        std::memcpy(to, elements, count * sizeof(float));
        done += count / size_t(channels);
    }
    return true;
}

AudioCustomFilter* FilterOfDSP(DSP* dsp)
{
    void* userData = nullptr;
    return dsp && dsp->getUserData(&userData) == OK ? static_cast<AudioCustomFilter*>(userData) : nullptr;
}

} // namespace

AudioCustomFilter::AudioCustomFilter(MonoBehaviour* behaviour) : m_Behaviour(behaviour)
{
    if (EnabledAudioManager())
        CreateDSP();
}

AudioCustomFilter::~AudioCustomFilter()
{
    Cleanup();
}

// Callers must have checked EnabledAudioManager, as the manager is used here without a null test.
void AudioCustomFilter::CreateDSP()
{
    AudioManager* manager = EnabledAudioManager();
    // The shared arrays are made here, on the main thread, never by the first block.
    manager->GetScriptBufferManager();
    DSPDescription description{};
    description.read = ReadCallback;
    description.userData = this;
    DSP* made = nullptr;
    // On failure m_DSP stays null, so a later GetOrCreateDSP tries again.
    if (!AUDIO_KIT_CHECK(manager->GetFMODSystem()->createDSP(&description, &made)))
        return;
    m_DSP = made;
    m_DSP->setBypass(true);
    // Remembered here because the mixer thread has to be attached to this domain before it can
    // call the script.
    m_ScriptingDomain = g_ScriptingRuntime.mono_domain_get ? GetCurrentScriptingDomain() : nullptr;
}

DSP* AudioCustomFilter::GetOrCreateDSP()
{
    if (!m_DSP && EnabledAudioManager())
        CreateDSP();
    return m_DSP;
}

void AudioCustomFilter::Cleanup()
{
    if (!m_DSP)
        return;
    // The source is stopped while the unit it plays still exists.
    if (m_PlayingSource)
        m_PlayingSource->Stop(true);
    AUDIO_KIT_CHECK(m_DSP->release());
    // Makes a second Cleanup, such as the destructor's, do nothing, and lets GetOrCreateDSP make a
    // new unit.
    m_DSP = nullptr;
}

Result AudioCustomFilter::ReadCallback(DSPState* state, float* in, float* out, unsigned int length, int inChannels, int)
{
    // A negative channel count becomes 0 instead of wrapping to a huge size_t; 1024 frames of 2
    // channels give 2048 floats.
    const size_t count = size_t(length) * size_t(std::max(inChannels, 0));
    AudioCustomFilter* filter = FilterOfDSP(state->instance);
    MonoBehaviour* behaviour = filter ? filter->m_Behaviour : nullptr;
    AudioManager* manager = GetAudioManagerPtr();
    ScriptBufferManager* buffers = manager ? manager->GetScriptBufferManagerIfMade() : nullptr;
    // Whatever the script cannot process is heard unchanged, never as stale memory.
    if (!behaviour || !behaviour->GetEnabled() || !buffers || inChannels <= 0)
    {
        PassThrough(in, out, count);
        return OK;
    }
    AttachCurrentThreadToScripting(filter->m_ScriptingDomain);
    // Held for the whole block, so the pieces of two filters cannot mix in the shared array.
    // Nothing between here and the unlock may return early, or the lock and the thread attachment
    // would be left behind.
    buffers->GetDSPFilterArrayMutex().Lock();
    ScriptingObjectPtr instance = behaviour->GetInstance();
    ScriptingMethodPtr method = behaviour->GetMessageMethod(kScriptSlotOnAudioFilterRead);
    if (instance && method && buffers->GetDSPFilterArrayCapacity() >= inChannels)
        RunScript(*buffers, method, instance, behaviour->GetInstanceID(), in, out, length, inChannels);
    else
        PassThrough(in, out, count);
    buffers->GetDSPFilterArrayMutex().Unlock();
    DetachCurrentThreadFromScripting();
    return OK;
}

SoundKit::DSP* GetScriptFilterDSP(Component& component, bool create)
{
    if (!component.Is<MonoBehaviour>())
        return nullptr;
    MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
    if (create)
        return static_cast<DSP*>(behaviour.GetOrCreateAudioFilterDSP());
    const AudioCustomFilter* filter = static_cast<const AudioCustomFilter*>(behaviour.GetAudioFilter());
    return filter ? filter->GetDSP() : nullptr;
}

// Only the unit goes; the filter object stays with its behaviour and can make another.
void CleanupScriptFilter(Component& component)
{
    if (!component.Is<MonoBehaviour>())
        return;
    if (AudioCustomFilter* filter = static_cast<AudioCustomFilter*>(static_cast<MonoBehaviour&>(component).GetAudioFilter()))
        filter->Cleanup();
}

namespace
{
template<class Visit>
void ForEachScriptBehaviour(Visit visit)
{
    dynamic_array<Object*, 16> behaviours(kMemTempAlloc);
    Object::FindObjectsOfType(MonoBehaviour::GetTypeStatic(), behaviours);
    for (Object* object : behaviours)
        visit(*static_cast<MonoBehaviour*>(object));
}
} // namespace

void SaveScriptFilterBypassStates()
{
    // Asks without creating, so behaviours that have no unit are skipped. If the bypass cannot be
    // read, the previously saved value stays.
    ForEachScriptBehaviour([](MonoBehaviour& behaviour) {
        DSP* dsp = GetScriptFilterDSP(behaviour, false);
        void* userData = nullptr;
        if (!dsp || !AUDIO_KIT_CHECK(dsp->getUserData(&userData)) || !userData)
            return;
        AudioCustomFilter* filter = static_cast<AudioCustomFilter*>(userData);
        bool bypass = false;
        if (AUDIO_KIT_CHECK(dsp->getBypass(&bypass)))
            filter->SetSavedBypassState(bypass);
    });
}

void RestoreScriptFilters()
{
    ForEachScriptBehaviour([](MonoBehaviour& behaviour) {
        DSP* dsp = GetScriptFilterDSP(behaviour, true);
        if (!dsp)
            return;
        void* userData = nullptr;
        if (AUDIO_KIT_CHECK(dsp->getUserData(&userData)) && userData)
            dsp->setBypass(static_cast<AudioCustomFilter*>(userData)->GetSavedBypassState());
        else
            dsp->setBypass(!behaviour.GetEnabled());
    });
}
