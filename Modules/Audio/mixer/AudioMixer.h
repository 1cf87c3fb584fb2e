#pragma once
// The mixer asset: a tree of groups with effect chains and snapshots, described by its baked
// constant and brought to life by a runtime made on first need. Its output feeds the audio
// manager's "FX_UseVol" group or a group of another mixer, so mixers chain; output chains are
// walked with a visited set, so a stored routing cycle ends (and is routed to "FX_UseVol").
// While audio is disabled every runtime or routing operation returns at once, silently.
// Main thread only.
#include <cstdint>
#include "Modules/Audio/mixer/AudioMixerConstant.h"
#include "Modules/Audio/mixer/AudioMixerGroup.h"
#include "Modules/Audio/mixer/AudioMixerSnapshot.h"
#include "Modules/Audio/sound/SoundList.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"

namespace SoundKit
{
class ChannelGroup;
}
struct AudioMixerRuntime;

class AudioMixer : public NamedObject
{
    DECLARE_OBJECT_CLASS(AudioMixer, NamedObject)
public:
    AudioMixer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioMixer() override;

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void MainThreadCleanup() override;

    virtual void OnSnapshotTransition(PPtr<AudioMixerSnapshot>) {}
    virtual bool SetFloat(const char* name, float value);
    virtual bool ClearFloat(const char* name);
    virtual bool CanChangeParameters() const { return true; }
    virtual int32_t GetStartSnapshotIndex();
    virtual void OnRuntimeCreated() {}
    virtual void ResetToStartSnapshot();
    virtual void ClearAllFloats();
    // The source of a constant when none was loaded: none in the player.
    virtual AudioMixerConstant* GenerateConstant() { return nullptr; }

    bool EnsureRuntime();
    void ReleaseRuntime();
    void ReleaseRuntimeAndConstant();
    void ConnectOutput();
    SoundKit::ChannelGroup* GetGroupChannelGroup(const GUID& group);
    void SetOutputAudioMixerGroup(PPtr<AudioMixerGroup> group);
    InstanceID GetOutputAudioMixerGroupID() const { return m_OutputGroup.GetInstanceID(); }
    void Update(float deltaTime);
    void ResumeProcessing();
    void TransitionToSnapshot(PPtr<AudioMixerSnapshot> snapshot, float timeToReach);
    void TransitionToSnapshots(const InstanceID* snapshots, const float* weights, uint32_t count, float timeToReach);
    bool GetFloat(const char* name, float* value);
    InstanceID FindSnapshot(const char* name) const;
    void FindMatchingGroups(const char* subPath, dynamic_array<InstanceID>& out);
    int32_t GetGroupLevels(const GUID& group, bool useAttenuationMeter, float* levels);
    bool IsSuspended() const;
    bool SetSnapshotValue(uint32_t snapshot, uint32_t value, float newValue);

    // Whether following output groups from `group` reaches `mixer` (each mixer visited once).
    static bool OutputChainReaches(AudioMixerGroup* group, const AudioMixer* mixer);

    AudioMixerConstant* GetConstant() const { return m_MixerConstant; }
    AudioMixerRuntime* GetRuntime() const { return m_Runtime; }
    // The constant to read into (made empty on first use); for loaders and tests.
    AudioMixerConstant& GetOrCreateConstant();
    MemoryLabelAllocator& GetAllocator() { return m_Allocator; }
    void SetMasterGroup(InstanceID group) { m_MasterGroup.SetInstanceID(group); }
    dynamic_array<PPtr<AudioMixerSnapshot>>& GetSnapshots() { return m_Snapshots; }
    void SetStartSnapshot(InstanceID snapshot) { m_StartSnapshot.SetInstanceID(snapshot); }
    void SetUpdateMode(int32_t mode) { m_UpdateMode = mode; }
    int32_t GetUpdateMode() const { return m_UpdateMode; }
    void SetEnableSuspend(bool enable) { m_EnableSuspend = enable; }
    void SetSuspendThreshold(float decibels) { m_SuspendThreshold = decibels; }
    // The power ratio the runtime compares the output level with: 0 never suspends.
    float GetSuspendThresholdRatio() const;
    SoundListNode<AudioMixer>& GetManagerNode() { return m_AudioManagerNode; }


private:
    bool CreateRuntime();
    void ApplyGroupStatesAndRouting();
    int32_t SnapshotIndexOf(AudioMixerSnapshot* snapshot, bool* found);
    bool AudioDisabled() const;
    template<class TransferFunction> void TransferConstant(TransferFunction& transfer);

    MemoryLabelAllocator m_Allocator;
    PPtr<AudioMixerGroup> m_MasterGroup;
    dynamic_array<PPtr<AudioMixerSnapshot>> m_Snapshots;
    PPtr<AudioMixerSnapshot> m_StartSnapshot;
    AudioMixerConstant* m_MixerConstant = nullptr;
    AudioMixerRuntime* m_Runtime = nullptr;
    SoundListNode<AudioMixer> m_AudioManagerNode;
    PPtr<AudioMixerGroup> m_OutputGroup;
    float m_SuspendThreshold = -80.0f;
    bool m_EnableSuspend = true;
    int32_t m_UpdateMode = 0;
};
