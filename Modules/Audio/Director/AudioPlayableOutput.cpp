/*
 * Mirrors the graph below an audio output as a tree of kit channel groups and drives its audio
 * nodes once per prepared frame. PrepareFrameHook stores the DSP clock, OnApplyFMOD calls Apply,
 * and Apply uses the clock up. A dirty output is walked three times: to assign groups and attach
 * nodes, to connect units, and to update; a clean one gets only the update walk. Each step down
 * copies the walk's record and adjusts parent, weights and play state. Groups being moved stay
 * silent until the connecting walk leaves their owner.
 */
#include "Modules/Audio/Director/AudioPlayableOutput.h"

#include "Modules/Audio/AudioKitCallbacks.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioSource.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"

namespace
{
// The graph mode that advances the graph by no time.
const int32_t kManualTimeUpdateMode = 3;

// What the walk hands from node to node.
struct AudioWalkRecord
{
    AudioSource* target;
    SoundKit::System* system;
    Playable* node;
    // The nearest audio node above, or null before the walk has passed one; other playables leave
    // it as it is.
    AudioPlayable* parent;
    // The one input to follow, or -1 for all of them.
    int32_t port;
    // The product of the connection weights since the nearest audio node above.
    float weight;
    // Starts again from weight below a node with several inputs and multiplies through single
    // inputs: 0.5 under a two-input audio node, then 0.8 below that, gives 0.4 here where weight
    // is 0.8.
    float chainWeight;
    bool needsOwnGroup;
    bool restructuring;
    bool playing;
    uint64_t dspClock;
    uint32_t sampleRate;
    dynamic_array<SoundKit::ChannelGroup*>* discard;
};

// Enter runs before a node's inputs and leave after them. AssignGroup relies on the first, as it
// reads the parent's group; Refresh relies on the second, as a group's owner must come after its
// borrowers.
template <class Enter, class Leave>
void Walk(const AudioWalkRecord& record, const Enter& enter, const Leave& leave, int depth = 0)
{
    if (depth > kMaxPlayableTraversalDepth)
        return;
    Playable& node = *record.node;
    AudioPlayable* audio = AsAudioPlayable(&node);
    if (audio != nullptr)
        enter(*audio, record);
    const int32_t inputCount = node.GetInputCount();
    for (int32_t i = 0; i < inputCount; ++i)
    {
        if (record.port != -1 && record.port != i)
            continue;
        Playable* input = node.GetInput(i);
        if (input == nullptr)
            continue;
        const float w = node.GetInputWeight(i);
        AudioWalkRecord child = record;
        child.node = input;
        // An input with several outputs is entered through the output that leads here, and only
        // its input of the same index is followed: if its output 1 is this node, the walk takes
        // its input 1.
        child.port = input->GetOutputCount() > 1 ? [&] {
            for (int32_t o = 0; o < input->GetOutputCount(); ++o)
                if (input->GetOutput(o) == &node)
                    return o;
            return int32_t(-1);
        }() : -1;
        if (audio != nullptr)
        {
            child.parent = audio;
            child.weight = w;
            child.needsOwnGroup = inputCount > 1;
        }
        else
        {
            child.weight = record.weight * w;
            // A playable that is no audio node has no group of its own, so a need for separate
            // groups passes through it to the audio nodes below.
            child.needsOwnGroup = record.needsOwnGroup || inputCount > 1;
        }
        child.chainWeight = inputCount > 1 ? child.weight : record.chainWeight * w;
        child.playing = record.playing && input->GetPlayState() == kPlayStatePlaying;
        Walk(child, enter, leave, depth + 1);
    }
    if (audio != nullptr)
        leave(*audio, record);
}

void SetRefreshRequired(SoundKit::ChannelGroup* group)
{
    if (group != nullptr)
        AUDIO_KIT_CHECK(group->setUserData(reinterpret_cast<void*>(kChannelGroupRefreshRequired)));
}

// Chooses the group to sit under, the parent's or else the target's dry group or the manager's,
// then creates, borrows, gives up or moves a group to fit. Each change of a node's group silences
// the groups involved and flags the new one for Refresh.
void AssignGroup(AudioPlayable& node, const AudioWalkRecord& record)
{
    AudioManager& manager = GetAudioManager();
    SoundKit::ChannelGroup* targetChannelGroup = nullptr;
    if (record.parent != nullptr && record.parent->GetChannelGroup() != nullptr)
        targetChannelGroup = record.parent->GetChannelGroup();
    else
    {
        if (record.target != nullptr)
        {
            if (record.target->GetDryGroup() == nullptr)
                record.target->SetupGroups();
            targetChannelGroup = record.target->GetDryGroup();
        }
        if (targetChannelGroup == nullptr)
            targetChannelGroup = manager.GetChannelGroup_NoFX_UseVolume();
    }
    if (targetChannelGroup == nullptr)
        return;
    if (record.parent != nullptr)
        record.parent->SetInputsNeedOwnGroups(record.needsOwnGroup);
    SoundKit::ChannelGroup* current = node.GetChannelGroup();
    if (!node.OwnsChannelGroup() && record.needsOwnGroup)
    {
        SetAudioGroupOutputLevel(current, 0.0f);
        SoundKit::ChannelGroup* newGroup = nullptr;
        AUDIO_KIT_CHECK(record.system->createChannelGroup("AudioPlayable Group", &newGroup));
        if (newGroup == nullptr)
            return;
        AUDIO_KIT_CHECK(targetChannelGroup->addGroup(newGroup));
        node.SetChannelGroup(newGroup, true);
        SetAudioGroupOutputLevel(newGroup, 0.0f);
        SetRefreshRequired(newGroup);
    }
    else if (!node.OwnsChannelGroup())
    {
        // Still borrowing the right group: nothing is silenced or attached again.
        if (current == targetChannelGroup)
            return;
        SetAudioGroupOutputLevel(current, 0.0f);
        SetAudioGroupOutputLevel(targetChannelGroup, 0.0f);
        node.SetChannelGroup(targetChannelGroup, false);
        SetRefreshRequired(targetChannelGroup);
    }
    else if (!record.needsOwnGroup)
    {
        SetAudioGroupOutputLevel(current, 0.0f);
        // Release waits for the end of the connecting walk, because nodes below may still use this
        // group until their own turn.
        record.discard->push_back(current);
        node.SetChannelGroup(targetChannelGroup, false);
        SetAudioGroupOutputLevel(targetChannelGroup, 0.0f);
        SetRefreshRequired(targetChannelGroup);
    }
    else
    {
        SoundKit::ChannelGroup* existingParent = nullptr;
        AUDIO_KIT_CHECK(current->getParentGroup(&existingParent));
        if (existingParent != targetChannelGroup)
            AUDIO_KIT_CHECK(targetChannelGroup->addGroup(current));
    }
}

void Refresh(AudioPlayable& node, const AudioWalkRecord& record)
{
    SoundKit::ChannelGroup* group = node.GetChannelGroup();
    if (group == nullptr)
        return;
    void* check = nullptr;
    AUDIO_KIT_CHECK(group->getUserData(&check));
    if (reinterpret_cast<uintptr_t>(check) != kChannelGroupRefreshRequired)
        return;
    node.Attach(record.system);
    node.ClearConnection(record.system);
    // Only the owner clears the flag. It is left last, so every borrower below has seen the flag
    // by then.
    if (node.OwnsChannelGroup())
        AUDIO_KIT_CHECK(group->setUserData(reinterpret_cast<void*>(kChannelGroupRefreshCleared)));
}

void ApplyWeights(AudioPlayable& node, const AudioWalkRecord& record)
{
    node.ApplyWeight(record.weight);
    SoundKit::ChannelGroup* group = node.GetChannelGroup();
    if (group == nullptr)
        return;
    if (node.InputsNeedOwnGroups())
        AUDIO_KIT_CHECK(group->setAudibilityFactor(record.chainWeight));
    // The owner is left after its whole subtree is connected, so the group sounds again only once
    // it is complete.
    if (record.restructuring && node.OwnsChannelGroup())
        SetAudioGroupOutputLevel(group, 1.0f);
}
}

void AudioPlayableOutput::GetProcessCallbacks(dynamic_array<OutputProcessCallback>& callbacks) const
{
    callbacks.push_back(OutputProcessCallback{&AudioPlayableOutput::OnApplyFMOD, kAudioOutputProcessBucket});
}

bool AudioPlayableOutput::SetSourcePlayable(Playable* playable)
{
    const bool accepted = PlayableOutput::SetSourcePlayable(playable);
    // A refused playable leaves the tree as it was, so no rebuild is needed.
    if (accepted)
        m_Dirty = true;
    return accepted;
}

void AudioPlayableOutput::SetSourceInputPort(int32_t port)
{
    // The port selects which input of the source the walks follow, so changing it changes the
    // tree.
    PlayableOutput::SetSourceInputPort(port);
    m_Dirty = true;
}

void AudioPlayableOutput::PrepareFrameHook(const PlayableFrameInfo& frame)
{
    m_DSPClock = frame.dspClock;
    m_SampleRate = frame.dspSampleRate;
}

void AudioPlayableOutput::SetTargetID(int32_t instanceID)
{
    // The target is kept as an id and looked up at each Apply, so a destroyed source is noticed
    // instead of leaving a stale pointer.
    m_Target = instanceID;
    PlayableOutput::SetTarget(nullptr);
    m_Dirty = true;
}

AudioSource* AudioPlayableOutput::GetTargetSource() const
{
    return m_Target != 0 ? dynamic_cast<AudioSource*>(FindObjectInIdMap(m_Target)) : nullptr;
}

void AudioPlayableOutput::Apply(SoundKit::System& system)
{
    Playable* source = GetSourcePlayable();
    // A zero clock means no frame was prepared since the last Apply; a dirty flag then waits for
    // the next one.
    if (m_DSPClock == 0 || source == nullptr)
        return;
    PlayableGraph* graph = GetGraph();
    if (graph == nullptr || source->GetLastFrameId() != graph->GetFrameCounter())
    {
        m_DSPClock = 0;
        m_SampleRate = 0;
        m_Dirty = false;
        return;
    }
    AudioSource* target = GetTargetSource();
    // A target that went away leaves its groups behind: the tree is rebuilt into the manager's.
    if (target == nullptr && m_Target != 0)
    {
        m_Target = 0;
        m_Dirty = true;
    }
    const bool playing = IsWorldPlayingThisFrame() && graph->IsPlaying() && graph->GetTimeUpdateMode() != kManualTimeUpdateMode &&
                         source->GetPlayState() == kPlayStatePlaying;
    dynamic_array<SoundKit::ChannelGroup*> discard(kMemTempAlloc);
    // Starting with needsOwnGroup true gives the topmost audio nodes groups of their own, so
    // borrowed groups are always those of an audio node above.
    AudioWalkRecord root = {target, &system, source, nullptr, GetSourceInputPort(), 1.0f, 1.0f, true, true, playing, m_DSPClock, m_SampleRate, &discard};
    if (m_Dirty)
    {
        if (target != nullptr)
            GetAudioManager().AddSource(*target);
        // All groups are placed and nodes attached before the next walk connects any units.
        Walk(root, &AssignGroup, &Refresh);
        Walk(root, [](AudioPlayable& node, const AudioWalkRecord& record) { node.ConnectUnits(record.system); }, &ApplyWeights);
        for (SoundKit::ChannelGroup* group : discard)
            AUDIO_KIT_CHECK(group->release());
    }
    // The update walk sets weights again but leaves the groups' output levels alone.
    root.restructuring = false;
    Walk(
        root, [](AudioPlayable& node, const AudioWalkRecord& record) { node.Update(record.system, record.target, record.playing, record.dspClock, record.sampleRate); },
        &ApplyWeights);
    // Using up the clock makes a second call without a new PrepareFrameHook do nothing.
    m_DSPClock = 0;
    m_SampleRate = 0;
    m_Dirty = false;
}

void AudioPlayableOutput::OnApplyFMOD(PlayableOutput* const* outputs, int32_t count)
{
    AudioManager* manager = GetAudioManagerPtr();
    SoundKit::System* system = manager != nullptr ? manager->GetFMODSystem() : nullptr;
    if (system == nullptr)
    {
        // No output is applied here, so a dirty one stays dirty until a system exists.
        ErrorString("AudioPlayableOutput::OnApplyFMOD: Could not get FMOD System.");
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        if (AudioPlayableOutput* output = dynamic_cast<AudioPlayableOutput*>(outputs[i]))
            output->Apply(*system);
}

AudioPlayableOutput* CreateAudioPlayableOutput(PlayableGraph& graph, const char* name, size_t nameLength)
{
    AudioPlayableOutput* output = TOVAN_NEW(AudioPlayableOutput, kMemDirector)(ComputeCRC32(name, nameLength), &graph);
    graph.AddOutput(*output);
    return output;
}
