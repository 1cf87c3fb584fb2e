// Snapshots and exposed parameters of the mixer asset: names are matched by hash on every call.
#include "Modules/Audio/mixer/AudioMixer.h"

#include <cstring>
#include <limits>
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/mixer/AudioMixerRuntime.h"
#include "Runtime/Core/Logging/LogAssert.h"

// Index 0 is the fallback for whatever cannot be resolved. A null snapshot or a constant that
// could not be generated gives 0 with found true; only a name absent from the constant gives 0
// with found false and an error.
int32_t AudioMixer::SnapshotIndexOf(AudioMixerSnapshot* snapshot, bool* found)
{
    *found = true;
    if (!m_MixerConstant)
        m_MixerConstant = GenerateConstant();
    if (!m_MixerConstant || !snapshot)
        return 0;
    const int32_t index = FindSnapshotIndex(*m_MixerConstant, snapshot->GetName());
    if (index >= 0)
        return index;
    ErrorStringFormat("Snapshot name does not exist: %s", snapshot->GetName());
    *found = false;
    return 0;
}

int32_t AudioMixer::GetStartSnapshotIndex()
{
    // A start snapshot that is not set or does not resolve gives index 0 without an error.
    bool found = false;
    return SnapshotIndexOf(m_StartSnapshot.Get(), &found);
}

void AudioMixer::TransitionToSnapshot(PPtr<AudioMixerSnapshot> snapshot, float timeToReach)
{
    if (AudioDisabled())
        return;
    // This must come before m_Runtime is dereferenced below. When it fails, an error is logged and
    // no transition begins.
    if (!EnsureRuntime())
    {
        ErrorString("Mixer is not initialized");
        return;
    }
    if (!CanChangeParameters())
        return;
    bool found = false;
    BeginSnapshotTransition(*m_Runtime, SnapshotIndexOf(snapshot.Get(), &found), timeToReach);
    OnSnapshotTransition(snapshot);
}

void AudioMixer::TransitionToSnapshots(const InstanceID* snapshots, const float* weights, uint32_t count, float timeToReach)
{
    if (AudioDisabled())
        return;
    if (!EnsureRuntime())
    {
        ErrorString("Mixer is not initialized");
        return;
    }
    if (!CanChangeParameters())
        return;
    dynamic_array<int32_t> indices(kMemTempAlloc);
    // All entries are resolved before the transition begins, so one unknown or unresolved snapshot
    // starts nothing. Each index keeps its place beside its weight, which is why a bad entry
    // cannot simply be skipped.
    for (uint32_t i = 0; i < count; ++i)
    {
        AudioMixerSnapshot* snapshot = PPtr<AudioMixerSnapshot>::FromInstanceID(snapshots[i]).Get();
        const int32_t index = snapshot ? FindSnapshotIndex(*m_MixerConstant, snapshot->GetName()) : -1;
        if (index < 0)
        {
            ErrorStringFormat("Snapshot name does not exist: %s", snapshot ? snapshot->GetName() : "");
            return;
        }
        indices.push_back(index);
    }
    BeginWeightedTransition(*m_MixerConstant, *m_Runtime, indices.data(), weights, count, timeToReach);
}

namespace
{
// Marks an exposed parameter as not set. ClearFloat stores it and GetFloat tests for it, so
// SetFloat with negative infinity does the same as clearing.
constexpr float kUnset = -std::numeric_limits<float>::infinity();

void WarnUnknownExposedName(const AudioMixer& mixer, const char* name)
{
    LogFormatted(kLogScriptingWarning, __FILE__, __LINE__, mixer.GetInstanceID(), "Exposed name does not exist: %s", name ? name : "");
}
}

bool AudioMixer::SetFloat(const char* name, float value)
{
    if (AudioDisabled())
        return false;
    if (!EnsureRuntime())
    {
        ErrorString("Mixer is not initialized");
        return false;
    }
    if (!CanChangeParameters())
        return false;
    const int32_t index = FindExposedParameterIndex(*m_MixerConstant, name ? name : "");
    // The index stays signed until this test, as a negative one means the name was not found; only
    // then is it cast.
    if (index < 0)
    {
        WarnUnknownExposedName(*this, name);
        return false;
    }
    SetExposedParameter(*m_Runtime, uint32_t(index), value);
    return true;
}

bool AudioMixer::ClearFloat(const char* name)
{
    if (AudioDisabled())
        return false;
    if (!EnsureRuntime())
    {
        ErrorString("Mixer is not initialized");
        return false;
    }
    const int32_t index = FindExposedParameterIndex(*m_MixerConstant, name ? name : "");
    if (index < 0)
    {
        WarnUnknownExposedName(*this, name);
        return false;
    }
    SetExposedParameter(*m_Runtime, uint32_t(index), kUnset);
    return true;
}

bool AudioMixer::GetFloat(const char* name, float* value)
{
    if (!value || AudioDisabled())
        return false;
    if (!EnsureRuntime())
    {
        ErrorString("Mixer is not initialized");
        return false;
    }
    const int32_t index = FindExposedParameterIndex(*m_MixerConstant, name ? name : "");
    if (index < 0)
    {
        WarnUnknownExposedName(*this, name);
        return false;
    }
    const float result = GetExposedParameter(*m_Runtime, uint32_t(index));
    // The exact comparison works because infinity equals itself. The caller's value is left
    // untouched on this and every other false return.
    if (result == kUnset)
        return false;
    *value = result;
    return true;
}

void AudioMixer::ClearAllFloats()
{
    // EnsureRuntime is not called here: without a runtime there is nothing to clear, so none is
    // created for it.
    if (m_Runtime && m_MixerConstant)
        ClearExposedParameters(*m_MixerConstant, *m_Runtime);
}

void AudioMixer::ResetToStartSnapshot()
{
    if (AudioDisabled())
        return;
    ClearAllFloats();
    if (!EnsureRuntime())
    {
        ErrorString("Mixer is not initialized");
        return;
    }
    // The transition time of 0 and the update that follows carry out the reset within this call,
    // with no mixer time passing.
    BeginSnapshotTransition(*m_Runtime, GetStartSnapshotIndex(), 0.0f);
    OnSnapshotTransition(m_StartSnapshot);
    Update(0.0f);
}

InstanceID AudioMixer::FindSnapshot(const char* name) const
{
    // Compares the names themselves and not their hashes; the first match in list order wins.
    // Unresolved entries are skipped, and a null name is compared as an empty one.
    for (const PPtr<AudioMixerSnapshot>& entry : m_Snapshots)
        if (AudioMixerSnapshot* snapshot = entry.Get())
            if (std::strcmp(snapshot->GetName(), name ? name : "") == 0)
                return snapshot->GetInstanceID();
    return kInstanceIDNone;
}

bool AudioMixer::SetSnapshotValue(uint32_t snapshot, uint32_t value, float newValue)
{
    // The constant must exist and the snapshot index be in range before that snapshot's valueCount
    // can be read. With 2 snapshots of 10 values, snapshot 1 with value 9 is accepted and snapshot
    // 2 is refused.
    if (!m_MixerConstant || snapshot >= m_MixerConstant->snapshotCount || value >= m_MixerConstant->snapshots[snapshot].valueCount)
        return false;
    // Only the constant is changed; nothing is passed to the runtime here.
    m_MixerConstant->snapshots[snapshot].values[value] = newValue;
    return true;
}
