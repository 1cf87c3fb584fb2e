// The rules the runtime relies on, checked once after a constant is read, so that the runtime
// and the mixer may index its arrays and follow its parent chains without checks of their own.
#include "Modules/Audio/mixer/AudioMixerConstant.h"

#include <cstring>

namespace
{
// A link that may be absent passes as kMixerNoIndex or as a real index. With count 4, the values 0
// to 3 and the marker pass and nothing else does.
bool IsNoneOrBelow(uint32_t index, uint32_t count)
{
    return index == kMixerNoIndex || index < count;
}

// A buffer holds `count` names when each of them ends inside it.
bool HoldsNames(const char* buffer, uint32_t size, uint32_t count)
{
    // The last byte must be a terminator, or reading the last name could run past the buffer. The
    // size is tested first because an empty buffer has no last byte.
    if (size != 0 && buffer[size - 1] != '\0')
        return false;
    // Asking for the last name covers the others: with 3 groups, name 2 lies behind names 0 and 1.
    // Further names after it are not refused.
    return count == 0 || GetMixerBufferName(buffer, size, count - 1) != nullptr;
}

// Every parent chain reaches group 0 within groupCount steps.
bool GroupTreeIsSound(const AudioMixerConstant& c, const char** reason)
{
    // The comma expression stores the reason and then yields false, the form used for every
    // refusal here. Group 0 is where each parent walk ends, so it must hold -1.
    if (c.groups[0].parentConstantIndex != -1)
        return (*reason = "the master group has a parent"), false;
    // The whole table is range-checked first, because the walk below indexes groups with each
    // parent it meets. A parent may have a higher index than its child.
    for (uint32_t i = 1; i < c.groupCount; ++i)
    {
        const int32_t parent = c.groups[i].parentConstantIndex;
        if (parent < 0 || uint32_t(parent) >= c.groupCount)
            return (*reason = "a group's parent index is out of range"), false;
    }
    for (uint32_t i = 1; i < c.groupCount; ++i)
    {
        uint32_t group = i;
        uint32_t steps = 0;
        // The step limit ends a walk that never meets group 0. With 3 groups where 1 and 2 name
        // each other, the walk from 1 stops after 4 moves with group still not 0, while a chain
        // without a cycle needs at most 2.
        while (group != 0 && steps++ <= c.groupCount)
            group = uint32_t(c.groups[group].parentConstantIndex);
        if (group != 0)
            return (*reason = "the group parents form a cycle"), false;
    }
    return true;
}

bool GroupsAreSound(const AudioMixerConstant& c, uint32_t valueCount, const char** reason)
{
    // GroupTreeIsSound reads groups[0], so a constant without groups must be refused before it
    // runs.
    if (c.groupCount == 0)
        return (*reason = "it has no groups"), false;
    for (uint32_t i = 0; i < c.groupCount; ++i)
        if (c.groups[i].volumeIndex >= valueCount || c.groups[i].pitchIndex >= valueCount)
            return (*reason = "a group's parameter index is out of range"), false;
    if (!HoldsNames(c.groupNameBuffer.Get(), c.groupNameBufferSize, c.groupCount))
        return (*reason = "the group names do not match the groups"), false;
    return GroupTreeIsSound(c, reason);
}

bool EffectsAreSound(const AudioMixerConstant& c, uint32_t valueCount, const char** reason)
{
    uint32_t sideChainTargets = 0;
    uint32_t pluginNames = 0;
    for (uint32_t i = 0; i < c.effectCount; ++i)
    {
        const EffectConstant& e = c.effects[i];
        if (e.groupConstantIndex >= c.groupCount || !IsNoneOrBelow(e.sendTargetEffectIndex, c.effectCount) ||
            !IsNoneOrBelow(e.prevEffectIndex, c.effectCount) || !IsNoneOrBelow(e.wetMixLevelIndex, valueCount))
            return (*reason = "an effect index is out of range"), false;
        for (uint32_t p = 0; p < e.parameterCount; ++p)
            if (e.parameterIndices[p] >= valueCount)
                return (*reason = "an effect parameter index is out of range"), false;
        // Each duck-volume or receive effect counts as a target of its own, so 2 of them need
        // numSideChainBuffers to be at least 2. Surplus buffers pass.
        if (e.type == kMixerEffectDuckVolume || e.type == kMixerEffectReceive)
            ++sideChainTargets;
        // The offset from kMixerEffectFirstPlugin picks the name. Plug-in effects at offsets 0 and
        // 2 give pluginNames 3, so name 2 must exist; effects of the same type share one name.
        if (e.type >= kMixerEffectFirstPlugin && uint32_t(e.type - kMixerEffectFirstPlugin) + 1 > pluginNames)
            pluginNames = uint32_t(e.type - kMixerEffectFirstPlugin) + 1;
    }
    if (sideChainTargets > c.numSideChainBuffers)
        return (*reason = "more side-chain targets than side-chain buffers"), false;
    if (!HoldsNames(c.pluginEffectNameBuffer.Get(), c.pluginEffectNameBufferSize, pluginNames))
        return (*reason = "a plug-in effect has no name"), false;
    return true;
}

bool SnapshotsAreSound(const AudioMixerConstant& c, const char** reason)
{
    if (c.snapshotCount == 0)
        return (*reason = "it has no snapshots"), false;
    // The first snapshot sets the length that all others must match. A length of 0 passes here,
    // but GroupsAreSound then refuses the first group, as no index is below 0.
    const uint32_t valueCount = c.snapshots[0].valueCount;
    for (uint32_t i = 0; i < c.snapshotCount; ++i)
    {
        const SnapshotConstant& s = c.snapshots[i];
        if (s.valueCount != valueCount)
            return (*reason = "the snapshots hold different numbers of values"), false;
        for (uint32_t t = 0; t < s.transitionCount; ++t)
            if (s.transitionIndices[t] >= valueCount)
                return (*reason = "a transition index is out of range"), false;
    }
    if (!HoldsNames(c.snapshotNameBuffer.Get(), c.snapshotNameBufferSize, c.snapshotCount))
        return (*reason = "the snapshot names do not match the snapshots"), false;
    for (uint32_t i = 0; i < c.exposedParameterCount; ++i)
        if (c.exposedParameterIndices[i] >= valueCount)
            return (*reason = "an exposed parameter index is out of range"), false;
    return true;
}

// Every array of a count above 0 holds its elements (the reader lets go of a stored copy that
// disagrees with the count it shares).
bool ArraysAreWhole(const AudioMixerConstant& c, const char** reason)
{
    auto whole = [](uint32_t count, const auto& data) { return count == 0 || !data.IsNull(); };
    if (!whole(c.groupCount, c.groups) || !whole(c.groupCount, c.groupGUIDs))
        return (*reason = "its group records or identifiers are missing"), false;
    if (!whole(c.effectCount, c.effects) || !whole(c.effectCount, c.effectGUIDs))
        return (*reason = "its effect records or identifiers are missing"), false;
    if (!whole(c.snapshotCount, c.snapshots) || !whole(c.snapshotCount, c.snapshotGUIDs))
        return (*reason = "its snapshot records or identifiers are missing"), false;
    if (!whole(c.exposedParameterCount, c.exposedParameterNames) || !whole(c.exposedParameterCount, c.exposedParameterIndices))
        return (*reason = "its exposed parameter names or indices are missing"), false;
    if (!whole(c.groupNameBufferSize, c.groupNameBuffer) || !whole(c.snapshotNameBufferSize, c.snapshotNameBuffer) ||
        !whole(c.pluginEffectNameBufferSize, c.pluginEffectNameBuffer))
        return (*reason = "a name buffer is missing"), false;
    // The arrays inside the records can be looked at only now that the records themselves are
    // known to be there.
    for (uint32_t i = 0; i < c.effectCount; ++i)
        if (!whole(c.effects[i].parameterCount, c.effects[i].parameterIndices))
            return (*reason = "an effect's parameter indices are missing"), false;
    for (uint32_t i = 0; i < c.snapshotCount; ++i)
    {
        const SnapshotConstant& s = c.snapshots[i];
        if (!whole(s.valueCount, s.values) || !whole(s.transitionCount, s.transitionTypes) || !whole(s.transitionCount, s.transitionIndices))
            return (*reason = "a snapshot's values or transitions are missing"), false;
    }
    return true;
}

// Name buffers and numSideChainBuffers play no part: with these four counts at 0 the constant is
// empty whatever the others hold.
bool IsEmpty(const AudioMixerConstant& c)
{
    return c.groupCount == 0 && c.effectCount == 0 && c.snapshotCount == 0 && c.exposedParameterCount == 0;
}
}

bool ValidateAudioMixerConstant(const AudioMixerConstant& c, const char** reason)
{
    // The checks write through reason without testing it, so a caller that passes null gets this
    // local pointer as the target.
    const char* unused = nullptr;
    if (!reason)
        reason = &unused;
    *reason = nullptr;
    if (IsEmpty(c))
        return true;
    // The order matters: ArraysAreWhole lets the later checks index the arrays, and
    // SnapshotsAreSound proves that snapshots[0] exists before its valueCount is read below. The
    // first check to fail ends the run and supplies the reason.
    if (!ArraysAreWhole(c, reason) || !SnapshotsAreSound(c, reason))
        return false;
    const uint32_t valueCount = c.snapshots[0].valueCount;
    return GroupsAreSound(c, valueCount, reason) && EffectsAreSound(c, valueCount, reason);
}
