#pragma once
// The asset that stands for one snapshot of a mixer; its values live in the mixer's constant
// and are found by the name hash of this asset's name.
#include "Runtime/Core/Guid/GUID.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"

class AudioMixer;

class AudioMixerSnapshot : public NamedObject
{
    DECLARE_OBJECT_CLASS(AudioMixerSnapshot, NamedObject)
public:
    AudioMixerSnapshot(MemLabelIdentifier label, ObjectCreationMode mode);

    // Snapshots made at run time draw a new GUID; loaded ones keep theirs.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Asks the owning mixer to move to this snapshot; nothing without a mixer.
    void TransitionTo(float timeToReach);

    AudioMixer* GetAudioMixer() const;
    InstanceID GetAudioMixerID() const { return m_AudioMixer.GetInstanceID(); }
    void SetAudioMixer(InstanceID mixer) { m_AudioMixer.SetInstanceID(mixer); }
    const GUID& GetSnapshotID() const { return m_SnapshotID; }
    void SetSnapshotID(const GUID& id) { m_SnapshotID = id; }


private:
    PPtr<AudioMixer> m_AudioMixer;
    GUID m_SnapshotID;
};
