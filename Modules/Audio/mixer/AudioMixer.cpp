// The mixer asset's life, stored form, runtime and routing.
#include "Modules/Audio/mixer/AudioMixer.h"

#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/mixer/AudioMixerRuntime.h"
#include "Modules/Audio/mixer/MixerLevels.h"
#include "Runtime/Animation/BlobTransfer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(AudioMixer, {.persistentTypeID = 240})

AudioMixer::AudioMixer(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_Allocator(label), m_Snapshots(label)
{
    // Ties the list node back to its mixer, so that code holding a node can reach the object.
    m_AudioManagerNode.owner = this;
}

// Frees neither the runtime nor the constant: MainThreadCleanup has to run first, as both are raw
// pointers.
AudioMixer::~AudioMixer() = default;

void AudioMixer::Reset()
{
    Super::Reset();
    m_SuspendThreshold = -80.0f;
    m_EnableSuspend = true;
}

void AudioMixer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AddMixer(*this);
}

void AudioMixer::CheckConsistency()
{
    Super::CheckConsistency();
    // A start snapshot that still resolves is kept. Otherwise the first of the list takes its
    // place, or a null reference if the list is empty.
    if (m_StartSnapshot.Get())
        return;
    m_StartSnapshot = m_Snapshots.empty() ? PPtr<AudioMixerSnapshot>() : m_Snapshots[0];
}

void AudioMixer::MainThreadCleanup()
{
    AudioManager* manager = GetAudioManagerPtr();
    // The runtime goes first because its destruction still reads the constant, which is freed just
    // below, and needs the kit's system.
    if (m_Runtime && m_MixerConstant && manager && manager->GetFMODSystem())
        DestroyAudioMixerRuntime(m_Runtime, *m_MixerConstant, *manager->GetFMODSystem(), m_Allocator);
    m_Runtime = nullptr;
    ReleaseAudioMixerConstant(m_MixerConstant, m_Allocator);
    m_MixerConstant = nullptr;
    if (manager)
    {
        // Mixers whose output leads into this one are dealt with before it leaves the manager's
        // list.
        manager->ReleaseMixersRoutedInto(*this);
        manager->RemoveMixer(*this);
    }
    // Done outside the manager test, so the node is also removed when the manager is already gone.
    SoundList<AudioMixer>::Remove(m_AudioManagerNode);
    Super::MainThreadCleanup();
}

AudioMixerConstant& AudioMixer::GetOrCreateConstant()
{
    if (!m_MixerConstant)
        m_MixerConstant = CreateAudioMixerConstant(m_Allocator);
    return *m_MixerConstant;
}

template<class TransferFunction>
void AudioMixer::TransferConstant(TransferFunction& transfer)
{
    // Only these transfers carry the constant. For any other kind the function compiles to nothing
    // and the constant is left untouched.
    constexpr bool kBlobKind = std::is_same_v<TransferFunction, StreamedBinaryRead> || std::is_same_v<TransferFunction, StreamedBinaryWrite> ||
                               std::is_same_v<TransferFunction, SafeBinaryRead> || std::is_same_v<TransferFunction, GenerateTypeTreeTransfer>;
    if constexpr (std::is_same_v<TransferFunction, GenerateTypeTreeTransfer>)
    {
        // The type tree needs only the layout, so an empty local stands in and the mixer's own
        // constant is neither created nor changed.
        AudioMixerConstant layout;
        transfer.Transfer(layout, "m_MixerConstant");
    }
    else if constexpr (kBlobKind)
    {
        void* previous = transfer.GetUserData();
        // Blob reads take their arrays from this allocator, which is also the one that later frees
        // them. The cast to the base class comes before the pointer turns into a void*, which
        // keeps no type. The previous user data is put back at the end, since the transfer goes on
        // to serve other code.
        transfer.SetUserData(static_cast<AnimationAllocator*>(&m_Allocator));
        if constexpr (TransferFunction::kIsReading)
        {
            AudioMixerConstant& constant = GetOrCreateConstant();
            // Arrays from an earlier read must be freed first, as reading into a filled constant
            // would lose them.
            ClearAudioMixerConstant(constant, m_Allocator);
            transfer.Transfer(constant, "m_MixerConstant");
            // Validation has to follow directly: the runtime indexes the arrays without checks of
            // its own. A constant that fails is left empty.
            AcceptReadAudioMixerConstant(constant, m_Allocator, GetName(), transfer.HasReadError());
        }
        else
        {
            if (!m_MixerConstant)
                m_MixerConstant = GenerateConstant();
            if (!m_MixerConstant)
            {
                ErrorStringFormat("Unable to generate valid runtime data for serialization of AudioMixer: %s.", GetName());
                // An empty constant is written in place of the missing one, so the stored fields
                // keep their layout.
                GetOrCreateConstant();
            }
            transfer.Transfer(*m_MixerConstant, "m_MixerConstant");
        }
        transfer.SetUserData(previous);
    }
}

template<class TransferFunction>
void AudioMixer::Transfer(TransferFunction& transfer)
{
    // This sequence, alignment included, is the stored layout. Moving a line changes how existing
    // binary data is read.
    Super::Transfer(transfer);
    TRANSFER(m_OutputGroup);
    TRANSFER(m_MasterGroup);
    TRANSFER(m_Snapshots);
    transfer.Align();
    TRANSFER(m_StartSnapshot);
    TRANSFER(m_SuspendThreshold);
    TRANSFER(m_EnableSuspend);
    transfer.Align();
    int32_t updateMode = m_UpdateMode;
    transfer.Transfer(updateMode, "m_UpdateMode");
    m_UpdateMode = updateMode;
    transfer.Align();
    TransferConstant(transfer);
    transfer.Align();
}

IMPLEMENT_TRANSFERS(AudioMixer)

bool AudioMixer::AudioDisabled() const
{
    AudioManager* manager = GetAudioManagerPtr();
    // Without a kit system nothing can be built, so that counts as disabled just like a missing
    // manager.
    return !manager || manager->IsAudioDisabled() || !manager->GetFMODSystem();
}

// Makes the runtime on first need; later calls return at the m_Runtime test. The operations that
// need a runtime call this first. It fails while audio is disabled, when there is neither a loaded
// nor a generated constant, or when creation fails.
bool AudioMixer::EnsureRuntime()
{
    if (AudioDisabled())
        return false;
    if (m_Runtime)
        return true;
    if (!m_MixerConstant)
        m_MixerConstant = GenerateConstant();
    if (!m_MixerConstant)
        return false;
    return CreateRuntime();
}

bool AudioMixer::CreateRuntime()
{
    const int32_t start = GetStartSnapshotIndex();
    // The member is set before the routing below runs, because ConnectOutput calls EnsureRuntime
    // again: it must find the runtime there or it would start creating a second one.
    m_Runtime = CreateAudioMixerRuntime(*m_MixerConstant, *GetAudioManager().GetFMODSystem(), m_Allocator, start, m_EnableSuspend);
    if (!m_Runtime)
        return false;
    OnRuntimeCreated();
    ApplyGroupStatesAndRouting();
    if (!AudioDisabled())
        ApplyEffectBypassStates(*m_MixerConstant, *m_Runtime);
    return true;
}

namespace
{
// Whether the group or an ancestor has the flag; chains of a validated constant end at the root.
bool InheritsFlag(const AudioMixerConstant& c, uint32_t group, bool GroupConstant::*flag)
{
    // The step limit ends the walk even if parent links formed a loop: with 3 groups at most 4 are
    // visited. A parent of -1 marks the root.
    for (uint32_t steps = 0; group < c.groupCount && steps <= c.groupCount; ++steps)
    {
        if (c.groups[group].*flag)
            return true;
        const int32_t parent = c.groups[group].parentConstantIndex;
        if (parent < 0)
            break;
        group = uint32_t(parent);
    }
    return false;
}
}

void AudioMixer::ApplyGroupStatesAndRouting()
{
    const AudioMixerConstant& c = *m_MixerConstant;
    bool anySolo = false;
    for (uint32_t i = 0; i < c.groupCount; ++i)
        anySolo |= c.groups[i].solo;
    for (uint32_t i = 0; i < c.groupCount; ++i)
    {
        // One solo anywhere switches the rule, and mute flags stop counting. With group 1 soloed,
        // its child 2 stays unmuted through inheritance, while its sibling 3 is muted whatever its
        // own flag says.
        const bool muted = anySolo ? !InheritsFlag(c, i, &GroupConstant::solo) : InheritsFlag(c, i, &GroupConstant::mute);
        SetGroupIsMuted(c, *m_Runtime, i, muted);
    }
    AudioManager& manager = GetAudioManager();
    AudioMixerGroup* output = m_OutputGroup.Get();
    AudioMixer* outputMixer = output ? output->GetAudioMixer() : nullptr;
    // The mixer this one feeds is brought up and connected first. A chain that leads back here is
    // skipped, as following it would have the mixers start each other in a circle; ConnectOutput
    // then picks the fallback target.
    if (outputMixer && outputMixer != this && !OutputChainReaches(output, this))
    {
        if (!outputMixer->EnsureRuntime())
            ErrorString("Mixer is not initialized");
        else
        {
            outputMixer->ConnectOutput();
            manager.UpdateMixerRouting(*outputMixer);
        }
    }
    ConnectOutput();
    manager.UpdateMixerRouting(*this);
}

// Follows the chain one mixer at a time, comparing before it records. A group of `mixer` itself
// therefore counts as reaching it, while a loop that does not contain `mixer` ends with false at
// the first repeat.
bool AudioMixer::OutputChainReaches(AudioMixerGroup* group, const AudioMixer* mixer)
{
    if (!group || !mixer)
        return false;
    dynamic_array<const AudioMixer*> visited(kMemTempAlloc);
    for (AudioMixer* current = group->GetAudioMixer(); current; )
    {
        if (current == mixer)
            return true;
        for (const AudioMixer* seen : visited)
            if (seen == current)
                return false;
        visited.push_back(current);
        AudioMixerGroup* next = current->m_OutputGroup.Get();
        current = next ? next->GetAudioMixer() : nullptr;
    }
    return false;
}

SoundKit::ChannelGroup* AudioMixer::GetGroupChannelGroup(const GUID& group)
{
    if (AudioDisabled())
        return nullptr;
    if (!EnsureRuntime())
    {
        ErrorString("Mixer is not initialized");
        return nullptr;
    }
    // The leading :: picks the free function; without it the member of the same name would hide
    // it.
    return ::GetGroupChannelGroup(*m_MixerConstant, *m_Runtime, group);
}

void AudioMixer::ConnectOutput()
{
    if (AudioDisabled())
        return;
    if (!EnsureRuntime())
    {
        ErrorString("Mixer is not initialized");
        return;
    }
    // This is the default target. It stays in place when no output group is set, when the chain is
    // circular, or when the other mixer yields no channel group; the last two also log an error.
    SoundKit::ChannelGroup* target = GetAudioManager().GetChannelGroup_FX_UseVolume();
    if (AudioMixerGroup* group = m_OutputGroup.Get())
    {
        AudioMixer* mixer = group->GetAudioMixer();
        // A stored routing cycle would hang the kit's group tree: it goes to the device instead.
        const bool circular = mixer && OutputChainReaches(group, this);
        SoundKit::ChannelGroup* channelGroup = mixer && !circular ? mixer->GetGroupChannelGroup(group->GetGroupID()) : nullptr;
        if (channelGroup)
            target = channelGroup;
        else
            ErrorStringFormat("Invalid AudioMixerGroup output for mixer: %s, routing directly to device output.", GetName());
    }
    if (target)
        AttachMixerOutput(*m_Runtime, *target);
}

void AudioMixer::SetOutputAudioMixerGroup(PPtr<AudioMixerGroup> group)
{
    if (AudioDisabled() || group == m_OutputGroup)
        return;
    // Tested before the new group is stored. If A already outputs to B, giving B a group of A
    // walks from A to B, finds this mixer and refuses. A null group passes and clears the output.
    if (OutputChainReaches(group.Get(), this))
    {
        ErrorStringFormat("Cannot set Output Mixer for AudioMixer: %s, creates curcular routing.", GetName());
        return;
    }
    m_OutputGroup = group;
    // If this fails, the new group remains stored and is used once a runtime can be made.
    if (!EnsureRuntime())
    {
        ErrorString("Mixer is not initialized");
        return;
    }
    ConnectOutput();
    GetAudioManager().UpdateMixerRouting(*this);
}

float AudioMixer::GetSuspendThresholdRatio() const
{
    // Converts decibels to a power ratio, hence the factor 0.1: -80 dB gives 10^-8.
    return m_EnableSuspend ? FastPow(10.0f, m_SuspendThreshold * 0.1f) : 0.0f;
}

void AudioMixer::Update(float deltaTime)
{
    if (AudioDisabled())
        return;
    if (!EnsureRuntime())
    {
        // Kept: a mixer without constant data says so at every frame.
        ErrorString("Mixer is not initialized");
        return;
    }
    UpdateAudioMixerRuntime(*m_MixerConstant, *m_Runtime, deltaTime, GetSuspendThresholdRatio());
}

// Wakes this mixer and then each one along its output chain, since its sound has to pass through
// them. The walk stops at a repeated mixer, at one that cannot run, or at the end of the chain.
void AudioMixer::ResumeProcessing()
{
    dynamic_array<AudioMixer*> visited(kMemTempAlloc);
    for (AudioMixer* mixer = this; mixer;)
    {
        for (AudioMixer* seen : visited)
            if (seen == mixer)
                return;
        visited.push_back(mixer);
        if (mixer->AudioDisabled())
            return;
        if (!mixer->EnsureRuntime())
        {
            ErrorString("Mixer is not initialized");
            return;
        }
        SetMixerSuspended(*mixer->m_Runtime, false);
        AudioMixerGroup* output = mixer->m_OutputGroup.Get();
        mixer = output ? output->GetAudioMixer() : nullptr;
    }
}

void AudioMixer::FindMatchingGroups(const char* subPath, dynamic_array<InstanceID>& out)
{
    // Cleared before the early return, so a caller sees no old results when audio is disabled.
    out.clear();
    if (AudioDisabled() || !EnsureRuntime())
        return;
    dynamic_array<GUID> ids(kMemTempAlloc);
    // The constant knows paths and GUIDs only, so the matches are turned into object IDs through
    // the master group. Without a master group the result stays empty.
    FindMatchingGroupIDs(*m_MixerConstant, subPath, ids);
    if (AudioMixerGroup* master = m_MasterGroup.Get())
        master->CollectGroupsByID(ids.data(), ids.size(), out);
}

int32_t AudioMixer::GetGroupLevels(const GUID& group, bool useAttenuationMeter, float* levels)
{
    if (AudioDisabled())
        return 0;
    if (!EnsureRuntime())
    {
        ErrorString("Mixer is not initialized");
        return 0;
    }
    return ::GetGroupLevels(*m_MixerConstant, *m_Runtime, group, useAttenuationMeter, levels);
}

bool AudioMixer::IsSuspended() const
{
    // Asking does not create a runtime; a mixer that has none yet counts as suspended.
    if (AudioDisabled() || !m_Runtime)
        return true;
    return IsMixerSuspended(*m_Runtime);
}

void AudioMixer::ReleaseRuntime()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (m_Runtime && m_MixerConstant && manager && manager->GetFMODSystem())
        DestroyAudioMixerRuntime(m_Runtime, *m_MixerConstant, *manager->GetFMODSystem(), m_Allocator);
    // The constant is kept, so the next EnsureRuntime can rebuild from it.
    m_Runtime = nullptr;
}

void AudioMixer::ReleaseRuntimeAndConstant()
{
    // Already released: a stored routing cycle ends here.
    if (!m_Runtime && !m_MixerConstant)
        return;
    // The runtime is released while its constant still exists. Afterwards both pointers are null
    // before the manager turns to the mixers routed into this one, so a call that comes back here
    // returns at the test above. A later EnsureRuntime then depends on GenerateConstant, which
    // returns null in this class.
    ReleaseRuntime();
    ReleaseAudioMixerConstant(m_MixerConstant, m_Allocator);
    m_MixerConstant = nullptr;
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->ReleaseMixersRoutedInto(*this);
}
