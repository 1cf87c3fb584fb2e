// The per-frame work of a mixer's runtime: transitions, overrides, pushing changed values into
// the kit, bypass states and suspension.
#include "Modules/Audio/mixer/AudioMixerRuntime.h"

#include <cmath>
#include <limits>
#include "Modules/Audio/mixer/MixerKitCheck.h"
#include "Modules/Audio/mixer/MixerLevels.h"

using namespace SoundKit;

namespace
{
// The least value an override may hold; anything below (negative infinity) means unset.
constexpr float kLowestOverride = -3.4028235e38f;

// An override equal to the lowest finite float still counts as set. NaN fails the comparison and
// so counts as unset, like negative infinity.
bool IsOverrideSet(float value)
{
    return value >= kLowestOverride;
}
}

// Blends one parameter from start to target at progress t. From 0 to 10 at t = 0.25 the linear
// curve gives 2.5, the smooth one 1.5625, the squared one 0.625 and the square root 5.
float EvaluateTransitionCurve(uint32_t code, float start, float target, float t)
{
    // Besides saving work, this keeps equal infinities intact: with both ends at negative
    // infinity, target - start would be NaN. It also means that an unknown curve leaves an
    // unchanging parameter alone.
    if (start == target)
        return target;
    switch (code)
    {
        case kMixerCurveLinear: return start + (target - start) * t;
        case kMixerCurveSmooth:
        {
            const float x = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
            return start + (target - start) * (3.0f * x * x - 2.0f * x * x * x);
        }
        case kMixerCurveSquared: return start + (target - start) * t * t;
        case kMixerCurveSquareRoot: return start + (target - start) * std::sqrt(t);
        case kMixerCurveSwitchAtStart: return t > 1e-9f ? target : start;
        case kMixerCurveSwitchAtEnd: return t < 1.0f ? start : target;
        default:
            // Kept as authored data defines it: an unknown curve drives its parameter to 0.
            return 0.0f;
    }
}

namespace
{
// Recomputes every current value from startValues, never from the previous frame's result, so
// rounding does not build up and the curve depends on the progress alone.
void InterpolateSnapshots(const AudioMixerConstant& c, AudioMixerRuntime& r)
{
    const float t = r.transitionProgress;
    if (r.weightedMode)
    {
        // Weighted blends are linear throughout; the transition types stored in snapshots play no
        // part, because the target is a mix of several.
        for (uint64_t p = 0; p < r.valueCount; ++p)
            r.currentValues[p] = r.startValues[p] + (r.blendTargets[p] - r.startValues[p]) * t;
        return;
    }
    const SnapshotConstant& target = c.snapshots[r.targetSnapshot];
    const uint32_t code = uint32_t(target.defaultTransitionType);
    for (uint64_t p = 0; p < r.valueCount; ++p)
        r.currentValues[p] = EvaluateTransitionCurve(code, r.startValues[p], target.values[p], t);
    // Second pass for parameters with a transition type of their own. It must follow the loop
    // above, whose result from the default type it overwrites.
    for (uint32_t i = 0; i < target.transitionCount; ++i)
    {
        const uint32_t p = target.transitionIndices[i];
        r.currentValues[p] = EvaluateTransitionCurve(target.transitionTypes[i], r.startValues[p], target.values[p], t);
    }
}

bool IsChanged(const AudioMixerRuntime& r, uint32_t index)
{
    return index != kMixerNoIndex && index < r.valueCount && r.changed[index];
}

// Works out whether the unit should be bypassed from its wet level, its group's flag and its own
// flag. The unit is used unchecked, so callers must test it for null first.
void ApplyBypass(const AudioMixerConstant& c, const AudioMixerRuntime& r, uint32_t index)
{
    const EffectConstant& e = c.effects[index];
    DSP* unit = r.effects[index].unit;
    const float w = r.effects[index].wetLevel.Get();
    const bool bypass = w == 0.0f || c.groups[e.groupConstantIndex].bypassEffects || e.bypass;
    // Effects with a negative type stay active whatever the flags say, except a send at wet level
    // 0. A send at 0.5 in a group with bypassEffects therefore keeps sending.
    const bool allowed = e.type >= 0 || (e.type == kMixerEffectSend && w == 0.0f);
    bool current = false;
    if (MIXER_KIT_CHECK(unit->getBypass(&current)) && current != (bypass && allowed))
        MIXER_KIT_CHECK(unit->setBypass(bypass && allowed));
}

void ApplyGroupValues(const AudioMixerConstant& c, AudioMixerRuntime& r)
{
    for (uint32_t i = 0; i < c.groupCount; ++i)
    {
        const GroupConstant& g = c.groups[i];
        ChannelGroup* group = r.channelGroups[i];
        if (IsChanged(r, g.volumeIndex))
        {
            const float gain = DecibelToLinear(r.currentValues[g.volumeIndex]);
            // The group's fader and its attenuation unit are both candidates; whichever carries
            // the apply-gain flag takes the volume. FaderProcess then ramps to it over its next
            // block, so the step made here is not heard as a jump.
            for (MixerFaderState* state : {&r.faderStates[i], &r.attenuationStates[i]})
                if (state->flags.Get() & kMixerFaderApplyGain)
                {
                    state->targetGain.Set(gain);
                    if (group)
                        MIXER_KIT_CHECK(group->setAudibilityFactor(gain));
                }
        }
        if (IsChanged(r, g.pitchIndex) && group)
            group->setPitch(r.currentValues[g.pitchIndex]);
    }
}

void ApplyWetLevels(const AudioMixerConstant& c, AudioMixerRuntime& r)
{
    for (uint32_t i = 0; i < c.effectCount; ++i)
    {
        const EffectConstant& e = c.effects[i];
        MixerEffectRuntime& effect = r.effects[i];
        if (!effect.unit || !IsChanged(r, e.wetMixLevelIndex))
            continue;
        const float w = DecibelToLinear(r.currentValues[e.wetMixLevelIndex]);
        // SendProcess reads this word as the level to ramp to, so for a send this is already the
        // whole hand-over to the mixer thread.
        effect.wetLevel.Set(w);
        if (effect.wetConnection)
        {
            MIXER_KIT_CHECK(effect.wetConnection->setMix(w));
            if (effect.dryConnection)
            {
                // The dry path gets what the wet path leaves, scaled by the previous effect's wet
                // level if that effect has a dry connection too. With w = 0.25 and a previous
                // level of 0.5 the dry mix is 0.75 * 0.5 = 0.375.
                float g = 1.0f;
                if (e.prevEffectIndex != kMixerNoIndex && r.effects[e.prevEffectIndex].dryConnection)
                    g = r.effects[e.prevEffectIndex].wetLevel.Get();
                MIXER_KIT_CHECK(effect.dryConnection->setMix((1.0f - w) * g));
            }
        }
        // A level reaching or leaving 0 changes the bypass decision, so it is taken again after
        // wetLevel is stored.
        ApplyBypass(c, r, i);
    }
}

void ApplyEffectParameters(const AudioMixerConstant& c, AudioMixerRuntime& r)
{
    for (uint32_t i = 0; i < c.effectCount; ++i)
    {
        const EffectConstant& e = c.effects[i];
        DSP* unit = r.effects[i].unit;
        if (!unit)
            continue;
        for (uint32_t j = 0; j < e.parameterCount; ++j)
        {
            const uint32_t p = e.parameterIndices[j];
            if (!IsChanged(r, p))
                continue;
            // A value that is not a finite number is refused by the unit without a report.
            const Result result = unit->setParameter(int(j), r.currentValues[p]);
            if (result != ERR_INVALID_FLOAT)
                MIXER_KIT_CHECK(result);
        }
    }
}

// Pushes the values marked in r.changed, then makes them the baseline for the next comparison.
// Copying earlier would not disturb this frame, but skipping the copy would push the same values
// again every frame.
void ApplyMixerValues(const AudioMixerConstant& c, AudioMixerRuntime& r)
{
    ApplyGroupValues(c, r);
    ApplyWetLevels(c, r);
    ApplyEffectParameters(c, r);
    for (uint64_t p = 0; p < r.valueCount; ++p)
        r.previousValues[p] = r.currentValues[p];
}

// Channel groups form a tree in the kit; the depth bound only guards against a kit fault.
bool AnyChannelPlaying(ChannelGroup* group, int depth)
{
    if (!group || depth > 256)
        return false;
    // A failed query counts as no channels, and the search goes on with the child groups. It ends
    // at the first playing channel found.
    int channels = 0;
    if (group->getNumChannels(&channels) == OK)
        for (int i = 0; i < channels; ++i)
        {
            Channel* channel = nullptr;
            bool playing = false;
            if (group->getChannel(i, &channel) == OK && channel && channel->isPlaying(&playing) == OK && playing)
                return true;
        }
    int groups = 0;
    if (group->getNumGroups(&groups) == OK)
        for (int i = 0; i < groups; ++i)
        {
            ChannelGroup* child = nullptr;
            if (group->getGroup(i, &child) == OK && AnyChannelPlaying(child, depth + 1))
                return true;
        }
    return false;
}
}

// Runs once per frame in a fixed order: advance the progress, interpolate, lay overrides on top,
// mark changes, push them, then decide on suspension. Marking has to come after the overrides, or
// an overridden value would be compared in its snapshot form.
void UpdateAudioMixerRuntime(const AudioMixerConstant& c, AudioMixerRuntime& r, float deltaTime, float suspendThreshold)
{
    // With a transition time of 0.5 s, a frame of 0.02 s adds 0.04. A time of zero or less
    // completes the transition in this call.
    if (r.transitionTime > 0.0f)
        r.transitionProgress = std::min(1.0f, r.transitionProgress + deltaTime / r.transitionTime);
    else
        r.transitionProgress = 1.0f;
    InterpolateSnapshots(c, r);
    // Overrides replace the interpolated value in currentValues itself, so a transition begun
    // later starts from the overridden value.
    for (uint32_t i = 0; i < c.exposedParameterCount; ++i)
        if (IsOverrideSet(r.exposedOverrides[i]))
            r.currentValues[c.exposedParameterIndices[i]] = r.exposedOverrides[i];
    for (uint64_t p = 0; p < r.valueCount; ++p)
    {
        // The comparison is exact, so the smallest movement is pushed. NaN on either side counts
        // as a change, which means that a value staying NaN is pushed again each frame.
        const float current = r.currentValues[p], previous = r.previousValues[p];
        r.changed[p] = current != previous || std::isnan(current) || std::isnan(previous);
    }
    ApplyMixerValues(c, r);

    // Group 0 is the master. While anything plays in its tree, the mixer is resumed on every
    // update, which also keeps re-arming the countdown. Suspension needs silence, a smoothed level
    // below the threshold and a countdown that has run down to exactly 0.
    MixerFaderState& master = r.faderStates[0];
    if (AnyChannelPlaying(r.channelGroups[0], 0))
        SetMixerSuspended(r, false);
    else if ((master.flags.Get() & kMixerFaderSuspendDetection) && master.suspendLevel.Get() < suspendThreshold &&
             master.suspendCountdown.Get() == 0)
    {
        // With -1 the test for 0 above fails, so a suspended mixer is not suspended again on each
        // frame.
        master.suspendCountdown.Set(-1);
        SetMixerSuspended(r, true);
    }
}

// Sets up the move that UpdateAudioMixerRuntime then carries out. An index out of range selects
// snapshot 0.
void BeginSnapshotTransition(AudioMixerRuntime& r, int32_t snapshot, float timeToReach)
{
    const AudioMixerConstant& c = *r.constant;
    if (snapshot < 0 || uint32_t(snapshot) >= c.snapshotCount)
        snapshot = 0;
    // Asking again for the current target keeps the progress and changes just the pace: halfway
    // there, a new time of 2 s leaves 1 s to go. A weighted blend always gives way to a fresh
    // start.
    if (snapshot != r.targetSnapshot || r.weightedMode)
    {
        // Starting from the present values rather than the old snapshot's lets a transition be
        // interrupted without a jump.
        for (uint64_t p = 0; p < r.valueCount; ++p)
            r.startValues[p] = r.currentValues[p];
        r.transitionProgress = 0.0f;
        r.weightedMode = false;
        r.targetSnapshot = snapshot;
    }
    r.transitionTime = timeToReach;
}

// Builds one blended target from several snapshots, with the weights scaled by their sum: weights
// 1 and 3 count as 0.25 and 0.75. Negative weights count as 0. Unlike BeginSnapshotTransition, it
// restarts the progress on every call.
void BeginWeightedTransition(const AudioMixerConstant& c, AudioMixerRuntime& r, const int32_t* snapshots, const float* weights, uint32_t count,
    float timeToReach)
{
    float sum = 0.0f;
    for (uint32_t i = 0; i < count; ++i)
        sum += std::max(weights[i], 0.0f);
    const float scale = sum > 0.0f ? 1.0f / sum : 0.0f;
    // The targets are accumulated below, so leftovers from an earlier blend must go first. Without
    // a positive weight they stay at 0.
    for (uint64_t p = 0; p < r.valueCount; ++p)
        r.blendTargets[p] = 0.0f;
    for (uint32_t i = 0; i < count && scale != 0.0f; ++i)
    {
        if (!IsValidSnapshotIndex(c, snapshots[i]))
            continue;
        const float w = std::max(weights[i], 0.0f) * scale;
        const float* values = c.snapshots[snapshots[i]].values.Get();
        for (uint64_t p = 0; p < r.valueCount; ++p)
            r.blendTargets[p] += values[p] * w;
    }
    for (uint64_t p = 0; p < r.valueCount; ++p)
        r.startValues[p] = r.currentValues[p];
    r.transitionProgress = 0.0f;
    r.weightedMode = true;
    r.transitionTime = timeToReach;
}

// ApplyWetLevels reconsiders bypass only where a wet level changed; this pass covers every built
// unit, so changes to the group or effect flags take hold as well.
void ApplyEffectBypassStates(const AudioMixerConstant& c, AudioMixerRuntime& r)
{
    for (uint32_t i = 0; i < c.effectCount; ++i)
        if (r.effects[i].unit)
            ApplyBypass(c, r, i);
}

// Switches the whole mixer by activating or deactivating the head unit of the master group.
// Without a master group or head it does nothing.
void SetMixerSuspended(AudioMixerRuntime& r, bool suspended)
{
    DSP* head = nullptr;
    if (!r.channelGroups[0] || r.channelGroups[0]->getDSPHead(&head) != OK || !head)
        return;
    bool active = false;
    // Applies just when the head is already active. On the call that wakes a suspended mixer the
    // countdown stays at -1, and a later call that finds the head active sets it.
    if (!suspended && head->getActive(&active) == OK && active)
    {
        // Re-armed: at least one second of processing before the next suspension.
        System* system = nullptr;
        // The countdown is in frames, so the sample rate equals one second; DetectSuspension
        // subtracts each block's length from it.
        int rate = 0;
        if (MIXER_KIT_CHECK(head->getSystemObject(&system)) && system &&
            MIXER_KIT_CHECK(system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr)))
            r.faderStates[0].suspendCountdown.Set(rate);
    }
    MIXER_KIT_CHECK(head->setActive(!suspended));
}

// Asks the kit rather than keeping a flag. A missing head counts as running, while a head whose
// state cannot be read counts as suspended.
bool IsMixerSuspended(const AudioMixerRuntime& r)
{
    DSP* head = nullptr;
    if (!r.channelGroups[0] || r.channelGroups[0]->getDSPHead(&head) != OK || !head)
        return false;
    bool active = false;
    if (head->getActive(&active) != OK)
        return true;
    return !active;
}

// Records the mute and passes it to the group's effects of type 0 and above, whose unit user data
// is their AudioEffectState. Effects without a unit or user data are skipped.
void SetGroupIsMuted(const AudioMixerConstant& c, AudioMixerRuntime& r, uint32_t group, bool muted)
{
    if (group >= c.groupCount)
        return;
    r.groupMuted[group] = muted;
    for (uint32_t i = 0; i < c.effectCount; ++i)
    {
        const EffectConstant& e = c.effects[i];
        void* data = nullptr;
        if (e.groupConstantIndex != group || e.type < 0 || !r.effects[i].unit || r.effects[i].unit->getUserData(&data) != OK || !data)
            continue;
        AudioEffectState* state = static_cast<AudioEffectState*>(data);
        // Only the muted bit changes; the other state flags keep their values.
        state->flags = muted ? (state->flags | kAudioEffectStateMuted) : (state->flags & ~uint32_t(kAudioEffectStateMuted));
    }
}

// Hangs the master group, and with it the mixer's whole group tree, under the target; nothing
// happens without a master group.
void AttachMixerOutput(AudioMixerRuntime& r, ChannelGroup& target)
{
    if (r.channelGroups[0])
        MIXER_KIT_CHECK(target.addGroup(r.channelGroups[0]));
}
