#pragma once
// The asset that stands for one group of a mixer: sources name it as their output and mixers as
// theirs. It holds no mixing state; its GUID finds its entry in the owning mixer's constant.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Guid/GUID.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"

class AudioMixer;

class AudioMixerGroup : public NamedObject
{
    DECLARE_OBJECT_CLASS(AudioMixerGroup, NamedObject)
public:
    AudioMixerGroup(MemLabelIdentifier label, ObjectCreationMode mode);

    // Groups made or instantiated at run time draw a new GUID, matching no constant.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    AudioMixer* GetAudioMixer() const;
    InstanceID GetAudioMixerID() const { return m_AudioMixer.GetInstanceID(); }
    void SetAudioMixer(InstanceID mixer) { m_AudioMixer.SetInstanceID(mixer); }
    const GUID& GetGroupID() const { return m_GroupID; }
    void SetGroupID(const GUID& id) { m_GroupID = id; }
    dynamic_array<PPtr<AudioMixerGroup>>& GetChildren() { return m_Children; }

    // Appends the instance id of this group and each descendant once per equal entry of `ids`,
    // depth-first, a group before its children; unresolved children are skipped and a group met
    // twice (a stored cycle) is visited once.
    void CollectGroupsByID(const GUID* ids, size_t count, dynamic_array<InstanceID>& out) const;


private:
    dynamic_array<PPtr<AudioMixerGroup>> m_Children;
    PPtr<AudioMixer> m_AudioMixer;
    GUID m_GroupID;
};
