// What the mixer asset, sources and scripts ask of a runtime: groups and effects by GUID,
// snapshots and exposed parameters by name, group names and paths, overrides and meters.
#include "Modules/Audio/mixer/AudioMixerRuntime.h"

#include <cmath>
#include <limits>
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/mixer/MixerLevels.h"

using namespace SoundKit;

namespace
{
// Answers questions about a mixer by turning a GUID or a name into an index with a linear scan of
// the constant. That index then serves for the matching arrays of the runtime, which are laid out
// in the same order. A scan that finds nothing gives -1, and the queries built on it return an
// empty, null, zero or false result. Overrides are only stored here and take effect through the
// runtime's update, while the level queries read figures that the units leave in the fader states.
int32_t FindGuid(const GUID* guids, uint32_t count, const GUID& id)
{
    for (uint32_t i = 0; i < count; ++i)
        if (guids[i] == id)
            return int32_t(i);
    return -1;
}

// Only hashes are compared, so two names with the same hash cannot be told apart and the lower
// index wins.
int32_t FindHash(const uint32_t* hashes, uint32_t count, uint32_t hash)
{
    for (uint32_t i = 0; i < count; ++i)
        if (hashes[i] == hash)
            return int32_t(i);
    return -1;
}
}

int32_t FindGroupIndex(const AudioMixerConstant& c, const GUID& id)
{
    return FindGuid(c.groupGUIDs.Get(), c.groupCount, id);
}

int32_t FindEffectIndex(const AudioMixerConstant& c, const GUID& id)
{
    return FindGuid(c.effectGUIDs.Get(), c.effectCount, id);
}

int32_t FindSnapshotIndex(const AudioMixerConstant& c, const char* name)
{
    // Snapshots keep a hash inside each record, so this scan cannot go through FindHash, which
    // needs a plain array of hashes.
    const uint32_t hash = MixerNameHash(name);
    for (uint32_t i = 0; i < c.snapshotCount; ++i)
        if (c.snapshots[i].nameHash == hash)
            return int32_t(i);
    return -1;
}

int32_t FindExposedParameterIndex(const AudioMixerConstant& c, const char* name)
{
    // Despite its name, `exposedParameterNames` holds name hashes, not text.
    return FindHash(c.exposedParameterNames.Get(), c.exposedParameterCount, MixerNameHash(name));
}

bool IsValidSnapshotIndex(const AudioMixerConstant& c, int32_t index)
{
    return index >= 0 && uint32_t(index) < c.snapshotCount;
}

SoundKit::ChannelGroup* GetGroupChannelGroup(const AudioMixerConstant& c, const AudioMixerRuntime& r, const GUID& group)
{
    const int32_t index = FindGroupIndex(c, group);
    if (index < 0)
        return nullptr;
    // A muted group answers with the mute group, so whatever is routed by this result falls
    // silent. The choice is made per call; a caller that keeps the pointer does not see later mute
    // changes.
    return r.groupMuted[index] ? r.muteGroup : r.channelGroups[index];
}

core::string GetGroupName(const AudioMixerConstant& c, const GUID& group)
{
    const int32_t index = FindGroupIndex(c, group);
    return index < 0 ? core::string() : core::string(GetGroupNameOf(c, uint32_t(index)));
}

// Climbs from the group to the root and puts each name in front of the path so far: "/Drums", then
// "/Music/Drums", then "/Master/Music/Drums". An unknown GUID never enters the loop and gives an
// empty path.
core::string GetGroupPath(const AudioMixerConstant& c, const GUID& group)
{
    core::string path;
    int32_t index = FindGroupIndex(c, group);
    // Parent chains of a validated constant end at the root; the step bound keeps any other ending.
    for (uint32_t steps = 0; index >= 0 && uint32_t(index) < c.groupCount && steps <= c.groupCount; ++steps)
    {
        core::string step("/");
        step += GetGroupNameOf(c, uint32_t(index));
        step += path;
        path = step;
        index = c.groups[index].parentConstantIndex;
    }
    return path;
}

namespace
{
// Visits a group and then its children, handing the path down so that it need not be rebuilt from
// the root each time. Every visit scans all groups for children, so the cost grows with the square
// of the group count.
void CollectMatching(const AudioMixerConstant& c, uint32_t group, const core::string& parentPath, const char* text, uint8_t* visited,
    dynamic_array<GUID>& out)
{
    // Ends the recursion should parent links ever form a loop, and keeps a group from being listed
    // twice.
    if (visited[group])
        return;
    visited[group] = 1;
    core::string path(parentPath);
    path += "/";
    path += GetGroupNameOf(c, group);
    // The whole path is searched, not just the last name, so "Music" finds "/Master/Music" and
    // also "/Master/Music/Drums". Adding the group before its children puts parents first in the
    // result.
    if (path.find(text) != core::string::npos)
        out.push_back(c.groupGUIDs[group]);
    // Starts at 1 because group 0 is the root and nobody's child.
    for (uint32_t child = 1; child < c.groupCount; ++child)
        if (c.groups[child].parentConstantIndex == int32_t(group))
            CollectMatching(c, child, path, text, visited, out);
}
}

void FindMatchingGroupIDs(const AudioMixerConstant& c, const char* text, dynamic_array<GUID>& out)
{
    out.clear();
    if (c.groupCount == 0)
        return;
    // One flag per group, shared by the whole recursion.
    dynamic_array<uint8_t> visited(c.groupCount, uint8_t(0), kMemTempAlloc);
    CollectMatching(c, 0, core::string(), text ? text : "", visited.data(), out);
}

// Only the override is written; `currentValues` stays as it is here. Storing negative infinity is
// the same as clearing, which is how ClearExposedParameter works.
void SetExposedParameter(AudioMixerRuntime& r, uint32_t index, float value)
{
    if (index < r.constant->exposedParameterCount)
        r.exposedOverrides[index] = value;
}

void ClearExposedParameter(AudioMixerRuntime& r, uint32_t index)
{
    SetExposedParameter(r, index, -std::numeric_limits<float>::infinity());
}

float GetExposedParameter(const AudioMixerRuntime& r, uint32_t index)
{
    const AudioMixerConstant& c = *r.constant;
    if (index >= c.exposedParameterCount)
        return std::numeric_limits<float>::quiet_NaN();
    const float value = r.exposedOverrides[index];
    // The constant is the lowest finite float. An override of -80 passes the test and is returned;
    // negative infinity fails it, as does NaN, and the parameter's current value is returned
    // instead.
    return value >= -3.4028235e38f ? value : r.currentValues[c.exposedParameterIndices[index]];
}

void ClearExposedParameters(const AudioMixerConstant& c, AudioMixerRuntime& r)
{
    for (uint32_t i = 0; i < c.exposedParameterCount; ++i)
        r.exposedOverrides[i] = -std::numeric_limits<float>::infinity();
}

// Copies the raw overrides, with negative infinity for unset ones, so passing the array back to
// SetExposedParameters restores the unset state as well. `count` must match exactly; otherwise
// nothing is written.
bool GetExposedParameters(const AudioMixerConstant& c, const AudioMixerRuntime& r, float* values, uint32_t count)
{
    if (count != c.exposedParameterCount)
        return false;
    for (uint32_t i = 0; i < count; ++i)
        values[i] = r.exposedOverrides[i];
    return true;
}

bool SetExposedParameters(const AudioMixerConstant& c, AudioMixerRuntime& r, const float* values, uint32_t count)
{
    if (count != c.exposedParameterCount)
        return false;
    // Values are stored unchecked, and negative infinity clears the override at that index.
    for (uint32_t i = 0; i < count; ++i)
        r.exposedOverrides[i] = values[i];
    return true;
}

float GetParameterValue(const AudioMixerRuntime& r, uint32_t index)
{
    // An index out of range gives 0 here, where GetExposedParameter gives NaN.
    return index < r.valueCount ? r.currentValues[index] : 0.0f;
}

namespace
{
// Turns a mean square into decibels by way of its root: 0.25 becomes 0.5, or about -6 dB.
// Amplitudes under the floor of about 0.0001 (-80 dB) give the fixed silence level, which also
// keeps zero away from the logarithm.
float MeterDecibels(float meanSquare)
{
    static const float floor = FastPow(10.0f, -4.0f);
    const float v = std::sqrt(meanSquare);
    return v < floor ? kMixerSilenceDecibels : 20.0f * std::log10(v);
}

// Tells whether the master group's chain is running. If its head unit cannot be had the answer is
// true, so the stored levels are still shown; if the active query itself fails the answer is
// false.
bool IsProcessing(const AudioMixerRuntime& r)
{
    DSP* head = nullptr;
    if (!r.channelGroups[0] || r.channelGroups[0]->getDSPHead(&head) != OK || !head)
        return true;
    bool active = false;
    return head->getActive(&active) == OK && active;
}
}

int32_t GetGroupLevels(const AudioMixerConstant& c, const AudioMixerRuntime& r, const GUID& group, bool useAttenuationMeter, float* levels)
{
    const int32_t index = FindGroupIndex(c, group);
    if (index < 0)
        return 0;
    const MixerFaderState& attenuation = r.attenuationStates[index];
    // The attenuation meter is used only if the caller wants it and the group has an attenuation
    // effect, recognised by the gain flag that CreateEffectUnit sets. Otherwise the group's fader
    // state answers.
    const MixerFaderState& state =
        useAttenuationMeter && (attenuation.flags.Get() & kMixerFaderApplyGain) ? attenuation : r.faderStates[index];
    // Units in an idle chain do not refresh their figures, so silence is reported instead of stale
    // levels.
    const bool processing = IsProcessing(r);
    for (int32_t ch = 0; ch < kMixerMeteredChannels; ++ch)
    {
        levels[ch] = processing ? MeterDecibels(state.channels[ch].meanSquare.Get()) : kMixerSilenceDecibels;
        // Holds sit 9 places after their means: channel 2 has its mean at 2 and its hold at 11.
        // Places 8 and 17 are left for the overall figures.
        levels[9 + ch] = processing ? MeterDecibels(state.channels[ch].heldMeanSquare.Get()) : kMixerSilenceDecibels;
    }
    levels[8] = processing ? MeterDecibels(state.overallMeanSquare.Get()) : kMixerSilenceDecibels;
    levels[17] = processing ? MeterDecibels(state.overallHeldLevel.Get()) : kMixerSilenceDecibels;
    AudioManager* manager = GetAudioManagerPtr();
    // Without an audio manager stereo is assumed, so a known group is not mistaken for an unknown
    // one.
    return manager ? manager->GetSpeakerModeChannelCount() : 2;
}

// Fetches data from a plugin effect through the plugin's own callback. False means that the
// callback was not reached and `buffer` is unchanged.
bool GetEffectFloatBuffer(const AudioMixerConstant& c, const AudioMixerRuntime& r, const GUID& effect, const char* name, float* buffer,
    int32_t samples)
{
    const int32_t index = FindEffectIndex(c, effect);
    void* data = nullptr;
    // Built-in units carry no effect state.
    if (index < 0 || (c.effects[index].type >= 0 && c.effects[index].type < kMixerEffectFirstPlugin))
        return false;
    if (!r.effects[index].unit || r.effects[index].unit->getUserData(&data) != OK || !data)
        return false;
    // The cast relies on the user data being an AudioEffectState, which is why built-in types are
    // turned away first.
    AudioEffectState* state = static_cast<AudioEffectState*>(data);
    if (!state->record || !state->record->definition.getFloatBuffer)
        return false;
    // The callback's own outcome is not passed on; true only says that it was called.
    state->record->definition.getFloatBuffer(state, name, buffer, samples);
    return true;
}

float GetEffectUnitFigure(const AudioMixerConstant&, const AudioMixerRuntime&, const GUID&)
{
    // The kit keeps no per-unit figure.
    return 0.0f;
}
