// The script calls of the mixer assets: AudioMixer, AudioMixerSnapshot and AudioMixerGroup.
// Strings are converted in inner scopes so that every raise happens with nothing left to free.
#include <cstdio>
#include <vector>
#include "Modules/Audio/mixer/AudioMixer.h"
#include "Modules/Audio/mixer/AudioMixerGroup.h"
#include "Modules/Audio/mixer/AudioMixerSnapshot.h"
#include "Modules/Audio/scripting/AudioBindingSupport.h"
#include "Runtime/Mono/Bindings/ObjectModelBindingSupport.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/PPtr.h"

namespace
{
AudioMixer& Mixer(ScriptingObjectPtr self)
{
    return BoundSelf<AudioMixer>(self);
}

// A null script string becomes an empty one, so the mixer is still given a valid C string. The
// result owns its text: a c_str() pointer taken from it lasts only as long as the string does.
core::string Utf8(ScriptingStringPtr text)
{
    return text ? ScriptingStringToUtf8(text) : core::string();
}

ScriptingObjectPtr AudioMixer_Get_OutputAudioMixerGroup(ScriptingObjectPtr self)
{
    return InstanceIDToScriptingObject(Mixer(self).GetOutputAudioMixerGroupID());
}

// Only the group's instance ID crosses over; the group itself is not looked up here.
void AudioMixer_Set_OutputAudioMixerGroup(ScriptingObjectPtr self, ScriptingObjectPtr group)
{
    PPtr<AudioMixerGroup> target;
    target.SetInstanceID(GetInstanceIDFromScriptingObject(group));
    Mixer(self).SetOutputAudioMixerGroup(target);
}

ScriptingArrayPtr AudioMixer_CUSTOM_FindMatchingGroups(ScriptingObjectPtr self, ScriptingStringPtr subPath)
{
    AudioMixer& mixer = Mixer(self);
    dynamic_array<InstanceID> ids;
    // The temporary string lives until the end of this statement, which covers the whole call
    // using its pointer.
    mixer.FindMatchingGroups(Utf8(subPath).c_str(), ids);
    // Elements are object references, hence the pointer size. With no match the script gets an
    // array of length 0, not null.
    ScriptingArrayPtr groups = CreateScriptingArray(GetScriptingClassForType(AudioMixerGroup::GetTypeStatic()), sizeof(void*), int32_t(ids.size()));
    for (size_t i = 0; i < ids.size(); ++i)
        SetScriptingArrayObjectElement(groups, int32_t(i), InstanceIDToScriptingObject(ids[i]));
    return groups;
}

ScriptingObjectPtr AudioMixer_CUSTOM_FindSnapshot(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    AudioMixer& mixer = Mixer(self);
    // Declared outside the block so that the ID outlives the string, which is freed before the
    // script object is requested.
    InstanceID id = 0;
    {
        const core::string utf8 = Utf8(name);
        id = mixer.FindSnapshot(utf8.c_str());
    }
    return InstanceIDToScriptingObject(id);
}

// Each snapshot must be one of this mixer's, checked in order; then the weights must pair with
// them. No transition starts when a check fails.
void AudioMixer_CUSTOM_TransitionToSnapshots(ScriptingObjectPtr self, ScriptingArrayPtr snapshots, ScriptingArrayPtr weights, float timeToReach)
{
    // A null array counts as empty. If the weights are null or empty too, both checks pass and the
    // mixer is called with a count of 0.
    const int32_t count = snapshots ? GetScriptingArrayLength(snapshots) : 0;
    std::vector<InstanceID> ids(size_t(count > 0 ? count : 0));
    for (int32_t i = 0; i < count; ++i)
        ids[size_t(i)] = GetInstanceIDFromScriptingObject(GetScriptingArrayObjectElement(snapshots, i));
    // Errors are collected here instead of raised at once, because the raise would leave this
    // frame while the ID list still holds memory. For the same reason the receiver is resolved
    // through ResolveReceiver and not through Mixer.
    PendingScriptingException pending;
    AudioMixer* mixer = static_cast<AudioMixer*>(ResolveReceiver(self, pending));
    if (!pending.IsSet())
    {
        char message[1024] = {};
        // The first bad snapshot ends the loop. An empty message means no error so far, so a
        // snapshot error also keeps the weight check from replacing it.
        for (InstanceID id : ids)
        {
            AudioMixerSnapshot* snapshot = PPtr<AudioMixerSnapshot>::FromInstanceID(id).Get();
            // An ID of 0 and an ID that no longer leads to an object are reported alike, as a null
            // snapshot.
            if (id == 0 || snapshot == nullptr)
            {
                snprintf(message, sizeof(message), "null Snapshot passed to AudioMixer.TransitionToSnapshots of AudioMixer '%s'", mixer->GetName());
                break;
            }
            // Ownership is compared by instance ID, so a snapshot with the same name from another
            // mixer is refused.
            if (snapshot->GetAudioMixerID() != mixer->GetInstanceID())
            {
                snprintf(message, sizeof(message), "Snapshot '%s' passed to AudioMixer.TransitionToSnapshots is not a snapshot from AudioMixer '%s'",
                         snapshot->GetName(), mixer->GetName());
                break;
            }
        }
        const int32_t weightCount = weights ? GetScriptingArrayLength(weights) : 0;
        // Three snapshots with two weights fail here, as 2 != 3; null weights count as 0.
        if (message[0] == 0 && size_t(weightCount) != ids.size())
            snprintf(message, sizeof(message), "Number of items in name and weight lists don't match!");
        if (message[0] == 0)
        {
            // The address of element 0 is taken only when there is one.
            const float* weightData = weightCount > 0 ? static_cast<const float*>(GetScriptingArrayElementPtr(weights, 0, sizeof(float))) : nullptr;
            mixer->TransitionToSnapshots(ids.data(), weightData, uint32_t(ids.size()), timeToReach);
            return;
        }
        // Builds the exception object without raising it. Names too long for the buffer were cut
        // off by snprintf.
        pending.exception = CreateArgumentException("%s", message);
    }
    // The id list is gone before the raise unwinds past this frame.
    std::vector<InstanceID>().swap(ids);
    // Reached both when the receiver could not be resolved and when a check failed; in either case
    // the exception is already set.
    RaisePending(pending);
}

int32_t AudioMixer_Get_UpdateMode(ScriptingObjectPtr self)
{
    return Mixer(self).GetUpdateMode();
}

void AudioMixer_Set_UpdateMode(ScriptingObjectPtr self, int32_t mode)
{
    Mixer(self).SetUpdateMode(mode);
}

bool AudioMixer_CUSTOM_SetFloat(ScriptingObjectPtr self, ScriptingStringPtr name, float value)
{
    // Resolved before the name is converted, so a bad receiver is met while no string is held.
    // ClearFloat and GetFloat keep the same order.
    AudioMixer& mixer = Mixer(self);
    const core::string utf8 = Utf8(name);
    return mixer.SetFloat(utf8.c_str(), value);
}

bool AudioMixer_CUSTOM_ClearFloat(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    AudioMixer& mixer = Mixer(self);
    const core::string utf8 = Utf8(name);
    return mixer.ClearFloat(utf8.c_str());
}

// The value is read into a local first and stored through the script's pointer only on success, so
// a false answer leaves the script's variable as it was.
bool AudioMixer_CUSTOM_GetFloat(ScriptingObjectPtr self, ScriptingStringPtr name, float* value)
{
    AudioMixer& mixer = Mixer(self);
    const core::string utf8 = Utf8(name);
    float read = 0.0f;
    if (!mixer.GetFloat(utf8.c_str(), &read))
        return false;
    *value = read;
    return true;
}

// The snapshot refers to its mixer by instance ID, which is turned into a script object here.
ScriptingObjectPtr AudioMixerSnapshot_Get_AudioMixer(ScriptingObjectPtr self)
{
    return InstanceIDToScriptingObject(BoundSelf<AudioMixerSnapshot>(self).GetAudioMixerID());
}

void AudioMixerSnapshot_CUSTOM_TransitionTo(ScriptingObjectPtr self, float timeToReach)
{
    BoundSelf<AudioMixerSnapshot>(self).TransitionTo(timeToReach);
}

ScriptingObjectPtr AudioMixerGroup_Get_AudioMixer(ScriptingObjectPtr self)
{
    return InstanceIDToScriptingObject(BoundSelf<AudioMixerGroup>(self).GetAudioMixerID());
}

// Fixes the AudioMixer class prefix, so the snapshot and group tables below write their entries in
// full.
#define MIXER_CALL(name, function) {"TovanEngine.Audio.AudioMixer::" name, reinterpret_cast<const void*>(function)}
} // namespace

// Each string must match the script's declaration and each function its signature, since the cast
// to a plain pointer hides any mismatch from the compiler.
const InternalCallEntry kAudioMixerCalls[] = {
    MIXER_CALL("get_outputAudioMixerGroup", AudioMixer_Get_OutputAudioMixerGroup),
    MIXER_CALL("set_outputAudioMixerGroup", AudioMixer_Set_OutputAudioMixerGroup),
    MIXER_CALL("FindMatchingGroups", AudioMixer_CUSTOM_FindMatchingGroups),
    MIXER_CALL("FindSnapshot", AudioMixer_CUSTOM_FindSnapshot),
    MIXER_CALL("TransitionToSnapshots", AudioMixer_CUSTOM_TransitionToSnapshots),
    MIXER_CALL("get_updateMode", AudioMixer_Get_UpdateMode),
    MIXER_CALL("set_updateMode", AudioMixer_Set_UpdateMode),
    MIXER_CALL("SetFloat", AudioMixer_CUSTOM_SetFloat),
    MIXER_CALL("ClearFloat", AudioMixer_CUSTOM_ClearFloat),
    MIXER_CALL("GetFloat", AudioMixer_CUSTOM_GetFloat),
    {nullptr, nullptr},
};

const InternalCallEntry kAudioMixerSnapshotCalls[] = {
    {"TovanEngine.Audio.AudioMixerSnapshot::get_audioMixer", reinterpret_cast<const void*>(AudioMixerSnapshot_Get_AudioMixer)},
    {"TovanEngine.Audio.AudioMixerSnapshot::TransitionTo", reinterpret_cast<const void*>(AudioMixerSnapshot_CUSTOM_TransitionTo)},
    {nullptr, nullptr},
};

// Even a table with a single call needs the closing null pair.
const InternalCallEntry kAudioMixerGroupCalls[] = {
    {"TovanEngine.Audio.AudioMixerGroup::get_audioMixer", reinterpret_cast<const void*>(AudioMixerGroup_Get_AudioMixer)},
    {nullptr, nullptr},
};
