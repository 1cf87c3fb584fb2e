/*
 * Carries a mixer group through creation, loading and storage, and searches the tree of groups
 * under it by GUID. The GUID restored by Transfer is the one searched for, unless AwakeFromLoad
 * has replaced it. Each search recurses through the children with one list of visited groups,
 * which is dropped when the search ends.
 */
#include "Modules/Audio/mixer/AudioMixerGroup.h"

#include "Modules/Audio/mixer/AudioMixer.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(AudioMixerGroup, {.persistentTypeID = 273})

AudioMixerGroup::AudioMixerGroup(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_Children(label) {}

void AudioMixerGroup::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (mode & kInstantiateOrCreateFromCodeAwakeFromLoad)
        GenerateGUID(m_GroupID.data);
}

AudioMixer* AudioMixerGroup::GetAudioMixer() const
{
    return m_AudioMixer.Get();
}

namespace
{
void CollectGroups(const AudioMixerGroup& group, const GUID* ids, size_t count, dynamic_array<InstanceID>& out,
    dynamic_array<InstanceID>& visited)
{
    for (InstanceID seen : visited)
        if (seen == group.GetInstanceID())
            return;
    // The group is marked before its children are visited, so a chain that leads back here returns
    // at once.
    visited.push_back(group.GetInstanceID());
    for (size_t i = 0; i < count; ++i)
        if (ids[i] == group.GetGroupID())
            out.push_back(group.GetInstanceID());
    // GetChildren has only a non-const form, hence the cast; the list is just read.
    for (const PPtr<AudioMixerGroup>& child : const_cast<AudioMixerGroup&>(group).GetChildren())
        if (AudioMixerGroup* resolved = child.Get())
            CollectGroups(*resolved, ids, count, out, visited);
}
}

void AudioMixerGroup::CollectGroupsByID(const GUID* ids, size_t count, dynamic_array<InstanceID>& out) const
{
    dynamic_array<InstanceID> visited(kMemTempAlloc);
    CollectGroups(*this, ids, count, out, visited);
}

template<class TransferFunction>
void AudioMixerGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_AudioMixer);
    TRANSFER(m_GroupID);
    TRANSFER(m_Children);
    transfer.Align();
}

IMPLEMENT_TRANSFERS(AudioMixerGroup)
