/*
 * Turns a short, plain description of a mixer into an AudioMixerConstant. A test fills a
 * MixerLayout, or takes the ready one from ThreeGroupMixer, and BuildConstant copies it through
 * the caller's allocator, using Fill for arrays and FillNames for packed names. Groups, effects
 * and snapshot values are referred to by position, so the order of the vectors is part of the
 * data, and indices are copied without range checks.
 */
#pragma once
// Mixer constants described in a few lines and built through the mixer's allocator, and the
// three-group constant that the independent Python writer also writes.
#include <cstring>
#include <string>
#include <vector>
#include "Modules/Audio/mixer/AudioMixerConstant.h"

namespace mixertests
{
struct GroupLayout
{
    std::string name;
    int32_t parent;
    // Slots in each snapshot's values, not levels: Drums has 4 and 5, so the first snapshot of
    // ThreeGroupMixer gives it -6 and 1.
    uint32_t volume, pitch;
    bool mute = false, solo = false, bypassEffects = false;
};
struct EffectLayout
{
    int32_t type;
    uint32_t group;
    uint32_t sendTarget = kMixerNoIndex;
    uint32_t wet = kMixerNoIndex;
    // Position of the effect before it in the same group, or kMixerNoIndex for the first: the send
    // in Music names 1, the low-pass.
    uint32_t prev = kMixerNoIndex;
    bool bypass = false;
    std::vector<uint32_t> parameters = {};
};
struct SnapshotLayout
{
    std::string name;
    std::vector<float> values;
    // Parallel lists: BuildConstant takes the count from transitionTypes alone, so both must have
    // the same length.
    std::vector<uint32_t> transitionTypes, transitionIndices;
};
struct MixerLayout
{
    std::vector<GroupLayout> groups;
    std::vector<EffectLayout> effects;
    uint32_t sideChainBuffers = 0;
    std::vector<SnapshotLayout> snapshots;
    std::vector<std::string> pluginNames;
    std::vector<std::pair<std::string, uint32_t>> exposed;
};

// Fixed GUIDs come out the same in every build of a layout. The kinds start 0x100 apart, so they
// stay distinct for up to 256 entries of a kind: group 2 starts with 0x102, effect 2 with 0x202.
inline GUID GroupGuid(uint32_t i) { return GUID(0x100 + i, 1, 2, 3); }
inline GUID EffectGuid(uint32_t i) { return GUID(0x200 + i, 1, 2, 3); }
inline GUID SnapshotGuid(uint32_t i) { return GUID(0x300 + i, 1, 2, 3); }

// Copies the values into a new array and points the field at it. The length is not stored, so the
// caller must write the matching count itself.
template<class T>
T* Fill(MemoryLabelAllocator& allocator, OffsetPtr<T>& field, const std::vector<T>& values)
{
    T* array = allocator.NewArray<T>(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        array[i] = values[i];
    field.Set(array);
    return array;
}

inline void FillNames(MemoryLabelAllocator& allocator, OffsetPtr<char>& field, uint32_t& size, const std::vector<std::string>& names)
{
    std::vector<char> bytes;
    // Names lie one after another, each with its closing zero, and size counts the zeros: Master
    // and Music take 7 + 6 = 13 bytes. An empty name still takes one byte, so later names keep
    // their place.
    for (const std::string& name : names)
        bytes.insert(bytes.end(), name.c_str(), name.c_str() + name.size() + 1);
    size = uint32_t(bytes.size());
    Fill(allocator, field, bytes);
}

inline AudioMixerConstant* BuildConstant(const MixerLayout& layout, MemoryLabelAllocator& allocator)
{
    AudioMixerConstant* c = CreateAudioMixerConstant(allocator);
    c->groupCount = uint32_t(layout.groups.size());
    GroupConstant* groups = allocator.NewArray<GroupConstant>(c->groupCount);
    c->groups.Set(groups);
    std::vector<GUID> guids;
    std::vector<std::string> names;
    for (uint32_t i = 0; i < c->groupCount; ++i)
    {
        const GroupLayout& g = layout.groups[i];
        groups[i] = GroupConstant{g.parent, g.volume, g.pitch, g.mute, g.solo, g.bypassEffects};
        guids.push_back(GroupGuid(i));
        names.push_back(g.name);
    }
    Fill(allocator, c->groupGUIDs, guids);
    FillNames(allocator, c->groupNameBuffer, c->groupNameBufferSize, names);

    c->effectCount = uint32_t(layout.effects.size());
    EffectConstant* effects = allocator.NewArray<EffectConstant>(c->effectCount, 8);
    c->effects.Set(effects);
    // The list is reused; without the clear, the effects' GUID array would start with the groups'
    // GUIDs.
    guids.clear();
    for (uint32_t i = 0; i < c->effectCount; ++i)
    {
        const EffectLayout& e = layout.effects[i];
        effects[i].type = e.type;
        effects[i].groupConstantIndex = e.group;
        effects[i].sendTargetEffectIndex = e.sendTarget;
        effects[i].wetMixLevelIndex = e.wet;
        effects[i].prevEffectIndex = e.prev;
        effects[i].bypass = e.bypass;
        effects[i].parameterCount = uint32_t(e.parameters.size());
        Fill(allocator, effects[i].parameterIndices, e.parameters);
        guids.push_back(EffectGuid(i));
    }
    Fill(allocator, c->effectGUIDs, guids);
    c->numSideChainBuffers = layout.sideChainBuffers;

    c->snapshotCount = uint32_t(layout.snapshots.size());
    SnapshotConstant* snapshots = allocator.NewArray<SnapshotConstant>(c->snapshotCount, 8);
    c->snapshots.Set(snapshots);
    guids.clear();
    names.clear();
    for (uint32_t i = 0; i < c->snapshotCount; ++i)
    {
        const SnapshotLayout& s = layout.snapshots[i];
        snapshots[i].nameHash = MixerNameHash(s.name.c_str());
        snapshots[i].valueCount = uint32_t(s.values.size());
        Fill(allocator, snapshots[i].values, s.values);
        snapshots[i].transitionCount = uint32_t(s.transitionTypes.size());
        Fill(allocator, snapshots[i].transitionTypes, s.transitionTypes);
        Fill(allocator, snapshots[i].transitionIndices, s.transitionIndices);
        guids.push_back(SnapshotGuid(i));
        names.push_back(s.name);
    }
    Fill(allocator, c->snapshotGUIDs, guids);
    FillNames(allocator, c->snapshotNameBuffer, c->snapshotNameBufferSize, names);
    FillNames(allocator, c->pluginEffectNameBuffer, c->pluginEffectNameBufferSize, layout.pluginNames);
    c->exposedParameterCount = uint32_t(layout.exposed.size());
    std::vector<uint32_t> hashes, indices;
    // Hash and value slot go to the same position in two lists, which ties a name to its slot:
    // MusicVolume gets 2, the volume of Music.
    for (const auto& [name, index] : layout.exposed)
    {
        hashes.push_back(MixerNameHash(name.c_str()));
        indices.push_back(index);
    }
    Fill(allocator, c->exposedParameterNames, hashes);
    Fill(allocator, c->exposedParameterIndices, indices);
    return c;
}

// Master, Music below it and Drums below Music; an attenuation on the master, a low-pass with
// two parameters and a send in Music, the send's receive in Drums; two snapshots of ten values.
// The independent Python writer (Tests/mixer_constant_writer.py) writes the same constant.
inline MixerLayout ThreeGroupMixer()
{
    MixerLayout layout;
    layout.groups = {{"Master", -1, 0, 1}, {"Music", 0, 2, 3}, {"Drums", 1, 4, 5, true, false, false}};
    // The send at position 2 targets the receive at 3. The groups take value slots 0 to 5 and the
    // effects 6 to 9, hence the ten values in each snapshot.
    layout.effects = {
        {-2, 0},
        {3, 1, kMixerNoIndex, 6, kMixerNoIndex, false, {7, 8}},
        {-3, 1, 3, 9, 1},
        {-4, 2},
    };
    layout.sideChainBuffers = 1;
    layout.snapshots = {
        {"Snapshot", {0.0f, 1.0f, 0.0f, 1.0f, -6.0f, 1.0f, 0.0f, 5000.0f, 1.0f, -80.0f}, {2}, {4}},
        {"Quiet", {-10.0f, 1.0f, -20.0f, 0.5f, -30.0f, 1.0f, -3.0f, 800.0f, 2.0f, 0.0f}, {}, {}},
    };
    layout.exposed = {{"MusicVolume", 2}, {"DrumsPitch", 5}};
    return layout;
}
} // namespace mixertests
