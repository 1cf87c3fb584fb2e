/*
 * Owns the playable graphs and drives them through the update passes of a frame. Play, stop and
 * destroy requests go onto a command stack and take effect in ProcessCommands, which moves graphs
 * between the playing and stopped lists and then rebuilds the per-pass lists. FrameStart and
 * FixedStepStart set the times that the passes after them hand to the graphs; each pass prepares
 * its graphs, notifies their outputs and then calls the batched output functions. The variable
 * time also follows the audio device's sample clock. A separate table maps script classes to their
 * method tables through small indexes that expire when the classes are cleared.
 */
#include "Runtime/Director/DirectorManager.h"
#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdlib>
#include "Runtime/Director/PlayableFrame.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayablePorts.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
DirectorManager* s_Manager = nullptr;

// Adds a non-negative sample count to a clock kept as an integer and a fraction.
void AdvanceClock(uint64_t& clock, double& fraction, double samples)
{
    // The whole samples go to the integer so that precision does not fade as the clock grows.
    // Adding 735.6 to a fraction of 0.7 adds 735, then the fraction 1.3 carries one more and
    // leaves 0.3.
    double whole = 0.0;
    const double part = std::modf(samples, &whole);
    clock += uint64_t(whole);
    fraction += part;
    if (fraction > 1.0)
    {
        clock += 1;
        fraction -= std::floor(fraction);
    }
}

// A command node carries the graph in data[0] and the command kind, stored as an integer in a
// pointer, in data[1]. DestroyGraph and QueueCommand must write the same layout.
PlayableGraph* GraphOfCommand(AtomicNode* node) { return static_cast<PlayableGraph*>(node->data[0]); }
int32_t KindOfCommand(AtomicNode* node) { return int32_t(reinterpret_cast<intptr_t>(node->data[1])); }
}

DirectorManager* GetDirectorManagerPtr() { return s_Manager; }

void CreateDirectorManager()
{
    if (s_Manager == nullptr)
        s_Manager = TOVAN_NEW(DirectorManager, kMemDirector)();
}

void DestroyDirectorManager()
{
    if (s_Manager == nullptr)
        return;
    TOVAN_DELETE(s_Manager, kMemDirector);
    s_Manager = nullptr;
}

DirectorManager::DirectorManager() : m_DeferredEvaluations(kMemDynamicArray), m_ScriptClasses(kMemDynamicArray), m_ScriptMethodTables(kMemDynamicArray)
{
    m_Audio = GetAudioModuleClock();
    for (int32_t pass = 0; pass < kDirectorUpdatePassCount; ++pass)
    {
        m_MultithreadedGraphs[pass].set_memory_label(kMemDynamicArray);
        m_SingleThreadedGraphs[pass].set_memory_label(kMemDynamicArray);
    }
    for (dynamic_array<OutputBatch*>& bucket : m_OutputBatches)
        bucket.set_memory_label(kMemDynamicArray);
    m_DeferredEvaluations.reserve(10);
    CreatePlayablePortPool();
    CreatePlayableHandlePools();
}

DirectorManager::~DirectorManager()
{
    // Queued commands run first, so that graphs already marked for destruction go the usual way.
    // The pools are destroyed last, after the graphs and their playables.
    if (!m_CommandsBusy)
        ProcessCommands();
    // Graphs still alive go with the manager, as at the end of a game.
    for (PlayableList<PlayableGraph>* list : {&m_PlayingGraphs, &m_StoppedGraphs})
        list->ForEach([this](PlayableGraph* graph) { DeleteGraph(graph); });
    for (dynamic_array<OutputBatch*>& bucket : m_OutputBatches)
    {
        for (OutputBatch* batch : bucket)
            TOVAN_DELETE(batch, kMemDirector);
    }
    // Commands still left are freed without being applied: the graphs they point to were deleted
    // above.
    AtomicNode* node = m_Commands.PopAll();
    while (node != nullptr)
    {
        AtomicNode* next = node->next;
        TOVAN_DELETE(node, kMemTempJobAlloc);
        node = next;
    }
    DestroyPlayablePortPool();
    DestroyPlayableHandlePools();
}

bool DirectorManager::IsWorldPlayingThisFrame() const
{
    return m_Clocks.isWorldPlayingThisFrame == nullptr || m_Clocks.isWorldPlayingThisFrame();
}

PlayableGraph* DirectorManager::CreateGraph()
{
    // A new graph starts in the stopped list and enters no pass until a play command is applied.
    PlayableGraph* graph = TOVAN_NEW(PlayableGraph, kMemDirector)();
    m_StoppedGraphs.PushBack(graph->m_Link);
    return graph;
}

PlayableGraphHandle DirectorManager::CreateGraphHandle()
{
    return CreateGraph()->GetHandle();
}

void DirectorManager::DestroyGraph(PlayableGraphHandle handle)
{
    PlayableGraph* graph = static_cast<PlayableGraph*>(handle.Target());
    if (graph == nullptr)
        return;
    graph->m_Resolver.Release();
    // The handle dies at once but the graph object lives on until the command is applied. Commands
    // queued earlier can still use their raw pointer, because they are applied before this one.
    InvalidatePlayableHandleNode(handle.node);
    AtomicNode* command = TOVAN_NEW(AtomicNode, kMemTempJobAlloc)();
    command->next = nullptr;
    command->data[0] = graph;
    command->data[1] = reinterpret_cast<void*>(intptr_t(kGraphCommandDestroy));
    m_Commands.Push(command);
}

void DirectorManager::QueueCommand(PlayableGraphHandle handle, GraphCommandKind kind)
{
    PlayableGraph* graph = static_cast<PlayableGraph*>(handle.Target());
    if (graph == nullptr)
        return;
    AtomicNode* command = TOVAN_NEW(AtomicNode, kMemTempJobAlloc)();
    command->next = nullptr;
    command->data[0] = graph;
    command->data[1] = reinterpret_cast<void*>(intptr_t(kind));
    m_Commands.Push(command);
}

void DirectorManager::QueueDeferredEvaluation(PlayableGraphHandle handle)
{
    // The handle is kept rather than the graph pointer, since the graph may be destroyed before
    // the deferred stage; the target is looked up again there.
    if (handle.IsValid())
        m_DeferredEvaluations.push_back(handle);
}

void DirectorManager::DeleteGraph(PlayableGraph* graph)
{
    // Outputs hear of the destruction while the playables still exist; only then are the playables
    // and the graph deleted.
    graph->PrepareOutputs(kFrameGraphDestroyed, 0, 0, 0.0);
    graph->DestroyAllPlayables();
    TOVAN_DELETE(graph, kMemDirector);
}

void DirectorManager::ApplyCommand(PlayableGraph* graph, int32_t kind)
{
    // Unlinking first keeps a graph in one list at a time, even when it is played twice in a row.
    // A destroyed graph must also be off its list before it is deleted.
    graph->m_Link.Unlink();
    ++graph->m_FrameCounter;
    switch (kind)
    {
        case kGraphCommandPlay:
            graph->PrepareOutputs(kFrameGraphStarted, 0, 0, 0.0);
            m_PlayingGraphs.PushBack(graph->m_Link);
            break;
        case kGraphCommandStop:
            graph->PrepareOutputs(kFrameGraphStopped, 0, 0, 0.0);
            m_StoppedGraphs.PushBack(graph->m_Link);
            break;
        case kGraphCommandDestroy:
            DeleteGraph(graph);
            break;
        default:
            break;
    }
}

void DirectorManager::ProcessCommands()
{
    // Applying a command can reach code that queues more commands. The callers test this flag so
    // that they do not enter here again; the new commands are picked up by the next cycle.
    // kMaxCommandCycles bounds commands that keep queuing others, and the rest wait for the next
    // call.
    m_CommandsBusy = true;
    bool applied = false;
    dynamic_array<AtomicNode*> taken(kMemTempAlloc);
    for (int32_t cycle = 0; cycle < kMaxCommandCycles; ++cycle)
    {
        taken.clear();
        // The whole chain is copied before any node is deleted, as the loop below could not follow
        // next through freed nodes.
        for (AtomicNode* node = m_Commands.PopAll(); node != nullptr; node = node->next)
            taken.push_back(node);
        if (taken.empty())
            break;
        // The stack gives the newest first: applying from the end restores the queued order.
        for (size_t i = taken.size(); i-- > 0;)
        {
            PlayableGraph* graph = GraphOfCommand(taken[i]);
            const int32_t kind = KindOfCommand(taken[i]);
            TOVAN_DELETE(taken[i], kMemTempJobAlloc);
            ApplyCommand(graph, kind);
            applied = true;
        }
    }
    // Pass entries and batches hold raw graph and output pointers, so they must be rebuilt before
    // anything uses them after a command. One rebuild covers all the commands.
    if (applied)
        RebuildPassLists();
    m_CommandsBusy = false;
}

void DirectorManager::AddGraphToPassLists(PlayableGraph& graph)
{
    // A pass outside the valid range falls back to the default pass instead of indexing past the
    // lists.
    const int32_t pass = graph.GetUpdatePass() >= 0 && graph.GetUpdatePass() < kDirectorUpdatePassCount ? graph.GetUpdatePass() : PlayableGraph::kDefaultUpdatePass;
    (graph.IsMultithreaded() ? m_MultithreadedGraphs : m_SingleThreadedGraphs)[pass].push_back(PassEntry{DirectorFrameTime(), &graph});
    dynamic_array<OutputProcessCallback> callbacks(kMemTempAlloc);
    graph.m_Outputs.ForEach([&](PlayableOutput* output) {
        callbacks.clear();
        output->GetProcessCallbacks(callbacks);
        for (const OutputProcessCallback& callback : callbacks)
        {
            if (callback.bucket < 0 || callback.bucket >= kOutputProcessBucketCount)
                continue;
            // Outputs sharing a function within a bucket are gathered into one batch, across
            // graphs too. Three outputs with the same callback lead to one call with three
            // outputs, in the order of the playing list.
            dynamic_array<OutputBatch*>& bucket = m_OutputBatches[callback.bucket];
            OutputBatch* batch = nullptr;
            for (OutputBatch* existing : bucket)
            {
                if (existing->function == callback.function)
                    batch = existing;
            }
            if (batch == nullptr)
            {
                batch = TOVAN_NEW(OutputBatch, kMemDirector)(OutputBatch{callback.function, dynamic_array<PlayableOutput*>(kMemDynamicArray)});
                bucket.push_back(batch);
            }
            batch->outputs.push_back(output);
        }
    });
}

void DirectorManager::RebuildPassLists()
{
    for (int32_t pass = 0; pass < kDirectorUpdatePassCount; ++pass)
    {
        m_MultithreadedGraphs[pass].clear_dealloc();
        m_SingleThreadedGraphs[pass].clear_dealloc();
    }
    for (dynamic_array<OutputBatch*>& bucket : m_OutputBatches)
    {
        // The buckets own their batches, so clearing the arrays alone would leak them.
        for (OutputBatch* batch : bucket)
            TOVAN_DELETE(batch, kMemDirector);
        bucket.clear_dealloc();
    }
    m_PlayingGraphs.ForEach([this](PlayableGraph* graph) { AddGraphToPassLists(*graph); });
}

void DirectorManager::PrepareGraph(PlayableGraph& graph, const DirectorFrameTime& time)
{
    double delta = 0.0;
    // Only graphs on the DSP clock use the drift-corrected position; the others get the predicted
    // one. A mode not handled below is still prepared, with a step of 0.
    uint64_t position = time.predictedClock;
    switch (graph.GetTimeUpdateMode())
    {
        case kDirectorUpdateGameTime:
            delta = time.deltaTime;
            break;
        case kDirectorUpdateUnscaledGameTime:
            delta = time.unscaledDeltaTime;
            break;
        case kDirectorUpdateDSPClock:
            delta = time.dspDeltaTime;
            position = time.dspClock;
            break;
        default:
            break;
    }
    graph.PrepareOutputs(kFrameUpdate, position, time.sampleRate, delta);
}

void DirectorManager::PrepareEntryJob(void* userData, uint32_t index)
{
    PassEntry& entry = static_cast<PassEntry*>(userData)[index];
    PrepareGraph(*entry.graph, entry.time);
}

void DirectorManager::RunPass(int32_t pass)
{
    // Commands come first because they rebuild the very lists this pass walks. The order after
    // that matters too: every graph is prepared before any output is notified, and the batch
    // functions run last.
    if (!m_CommandsBusy)
        ProcessCommands();
    // Passes 0 and 1 belong to the fixed step; the later ones use the variable frame time.
    const DirectorFrameTime& time = pass >= 2 ? m_VariableTime : m_FixedTime;
    dynamic_array<PassEntry>& multithreaded = m_MultithreadedGraphs[pass];
    for (PassEntry& entry : multithreaded)
        entry.time = time;
    if (!multithreaded.empty())
    {
        if (JobSystemExists())
        {
            JobFence fence;
            ScheduleJobForEach(fence, &PrepareEntryJob, multithreaded.data(), uint32_t(multithreaded.size()));
            // Waits for all the jobs, because notifying outputs below needs every graph prepared.
            SyncJobFence(fence);
        }
        else
        {
            for (uint32_t i = 0; i < multithreaded.size(); ++i)
                PrepareEntryJob(multithreaded.data(), i);
        }
    }
    for (PassEntry& entry : m_SingleThreadedGraphs[pass])
        PrepareGraph(*entry.graph, time);
    for (PassEntry& entry : multithreaded)
        entry.graph->NotifyOutputs();
    for (PassEntry& entry : m_SingleThreadedGraphs[pass])
        entry.graph->NotifyOutputs();
    for (OutputBatch* batch : m_OutputBatches[pass])
        batch->function(batch->outputs.data(), int32_t(batch->outputs.size()));
}

void DirectorManager::RunDeferredEvaluations()
{
    // Evaluations may queue more: the length is read again at every step.
    for (size_t i = 0; i < m_DeferredEvaluations.size(); ++i)
    {
        // The graph may be gone, or no longer flagged as queued, by the time its turn comes; both
        // are skipped. Indexing also stays valid when an evaluation makes the array grow.
        PlayableGraph* graph = static_cast<PlayableGraph*>(m_DeferredEvaluations[i].Target());
        if (graph != nullptr && (graph->GetFlags() & kPlayableGraphDeferredQueued) != 0)
            graph->Evaluate(0.0);
    }
    m_DeferredEvaluations.clear();
    if (!m_CommandsBusy)
        ProcessCommands();
}

void DirectorManager::SetApplicationPaused(bool paused)
{
    m_PlayingGraphs.ForEach([paused](PlayableGraph* graph) { graph->SetApplicationPaused(paused); });
}

bool DirectorManager::IsGraphPlayingListed(const PlayableGraph& graph) const
{
    bool found = false;
    m_PlayingGraphs.ForEach([&](PlayableGraph* playing) { found = found || playing == &graph; });
    return found;
}

int32_t DirectorManager::GetPassGraphCount(int32_t pass, bool multithreaded) const
{
    return int32_t((multithreaded ? m_MultithreadedGraphs : m_SingleThreadedGraphs)[pass].size());
}

namespace
{
float CallOrZero(float (*function)())
{
    return function != nullptr ? function() : 0.0f;
}
}

void DirectorManager::FrameStart()
{
    TopUpPlayablePorts();
    SetDirectorFrameTime(m_VariableTime, false, CallOrZero(m_Clocks.deltaTime), CallOrZero(m_Clocks.unscaledDeltaTime), CallOrZero(m_Clocks.timeScale));
    // Only graphs in the current pass lists are counted. One that starts later in the frame had
    // its counter raised in ApplyCommand instead.
    for (int32_t pass = 2; pass < kDirectorUpdatePassCount; ++pass)
    {
        for (PassEntry& entry : m_MultithreadedGraphs[pass])
            ++entry.graph->m_FrameCounter;
        for (PassEntry& entry : m_SingleThreadedGraphs[pass])
            ++entry.graph->m_FrameCounter;
    }
}

void DirectorManager::FixedStepStart()
{
    SetDirectorFrameTime(m_FixedTime, true, CallOrZero(m_Clocks.fixedDeltaTime), CallOrZero(m_Clocks.unscaledDeltaTime), CallOrZero(m_Clocks.timeScale));
    // Counts only the fixed passes; FrameStart counts the others, so no pass is counted by both.
    for (int32_t pass = 0; pass < 2; ++pass)
    {
        for (PassEntry& entry : m_MultithreadedGraphs[pass])
            ++entry.graph->m_FrameCounter;
        for (PassEntry& entry : m_SingleThreadedGraphs[pass])
            ++entry.graph->m_FrameCounter;
    }
}

void DirectorManager::UpdatePass(int32_t pass)
{
    if (pass == kDirectorUpdatePassCount - 1)
    {
        // The last pass depends on rendering and not on whether the world is playing. A callback
        // that was not supplied counts as yes.
        const bool rendering = m_Clocks.isRenderingStageEnabled == nullptr || m_Clocks.isRenderingStageEnabled();
        const bool ready = m_Clocks.isDeviceFrameReady == nullptr || m_Clocks.isDeviceFrameReady();
        if (rendering && ready)
            RunPass(pass);
        return;
    }
    if (IsWorldPlayingThisFrame())
        RunPass(pass);
    // This clean-up runs even when the world is not playing and the pass itself was skipped.
    if (pass == kDirectorUpdatePassCount - 2)
    {
        // Stopped graphs too: nothing else deletes what a script destroyed in a graph that is
        // neither playing nor evaluated, and its handles would stay valid.
        m_PlayingGraphs.ForEach([](PlayableGraph* graph) { graph->DestroyPendingPlayables(); });
        m_StoppedGraphs.ForEach([](PlayableGraph* graph) { graph->DestroyPendingPlayables(); });
        if (!m_CommandsBusy)
            ProcessCommands();
    }
}

void DirectorManager::DeferredEvaluationStage()
{
    RunDeferredEvaluations();
}

void DirectorManager::SetDirectorFrameTime(DirectorFrameTime& time, bool fixed, float deltaTime, float unscaledDeltaTime, float timeScale)
{
    time.deltaTime = deltaTime;
    time.unscaledDeltaTime = unscaledDeltaTime;
    time.timeScale = timeScale;
    // The audio clocks advance once per FrameStart; fixed steps leave the DSP fields alone.
    if (!fixed)
        UpdateDspFrameTime(time);
}

namespace
{
// Every DSP field back to 0: the sample rate, buffer length and clocks are fetched and seeded again.
void ResetDspFields(DirectorFrameTime& time)
{
    // Starting from a fresh object resets every field except the three restored here. A new field
    // that is not about DSP must be restored here as well, or it is lost on each reset.
    const DirectorFrameTime kept = time;
    time = DirectorFrameTime();
    time.timeScale = kept.timeScale;
    time.deltaTime = kept.deltaTime;
    time.unscaledDeltaTime = kept.unscaledDeltaTime;
}
}

void DirectorManager::ResetFrameTimes()
{
    ResetDspFields(m_VariableTime);
    ResetDspFields(m_FixedTime);
}

void DirectorManager::UpdateDspFrameTime(DirectorFrameTime& time)
{
    // A sample rate of 0 is no audio module: a division by it would give every DSP graph an
    // infinite step.
    const uint32_t rate = m_Audio.sampleRate != nullptr ? m_Audio.sampleRate() : 0;
    // A sample rate, once taken, is kept until the DSP fields are reset, so later changes on the
    // device are not noticed before ResetFrameTimes.
    if (m_Audio.dspClock == nullptr || (time.sampleRate == 0 && rate == 0))
    {
        ResetDspFields(time);
        return;
    }
    if (time.sampleRate == 0)
        time.sampleRate = rate;
    if (time.bufferSize == 0 && m_Audio.bufferSize != nullptr)
        time.bufferSize = m_Audio.bufferSize();
    const uint64_t device = m_Audio.dspClock();
    if (time.lastDspClock == 0)
        time.lastDspClock = device;

    // At 48000 samples per second, a step of 0.02 seconds is 960 samples.
    double samples = double(time.sampleRate) * double(time.unscaledDeltaTime);
    AdvanceClock(time.predictedClock, time.predictedFraction, samples);
    // The unsigned difference wraps when the prediction is ahead, and the cast restores the sign:
    // device 1000 and prediction 1500 give -500. Beyond two buffers, either way, the prediction
    // jumps to the device clock.
    const int64_t predictedGap = int64_t(device - time.predictedClock);
    if (uint64_t(std::llabs(predictedGap)) > 2ull * time.bufferSize)
    {
        time.predictedClock = device;
        time.predictedFraction = 0.0;
    }
    // 0 means not started. The clock is placed on the device and samples is cleared, so the first
    // step is 0.
    if (time.dspClock == 0)
    {
        time.dspClock = device;
        time.dspClockFraction = 0.0;
        time.dspDrift = 0.0;
        samples = 0.0;
    }
    // The drift is a running average, half new and half old: gaps of 400 and 400 give 200, then
    // 300. While the device clock stands still there is no new reading to compare with, so the
    // drift is kept.
    if (device != time.lastDspClock)
        time.dspDrift = 0.5 * double(int32_t(device - time.dspClock)) + 0.5 * time.dspDrift;
    // Drift up to half a buffer is tolerated. Past that, half of it is worked off per second: with
    // a buffer of 1024, a drift of 800 and a step of 0.02 seconds, 8 samples are added.
    const double correction = std::fabs(time.dspDrift) > double(time.bufferSize / 2) ? time.dspDrift * double(time.unscaledDeltaTime) * 0.5 : 0.0;
    // A large negative correction may hold the clock still but never turn it back; AdvanceClock
    // also needs a non-negative count.
    const double advance = std::fmax(0.0, samples + correction);
    AdvanceClock(time.dspClock, time.dspClockFraction, advance);
    time.lastDspClock = device;
    // Taken from the corrected advance, so the step given to DSP graphs matches the clock: 968
    // samples at 48000 are about 0.02017 seconds. The rate cannot be 0 here.
    time.dspDeltaTime = float(advance / double(time.sampleRate));
}

namespace
{
// Positions 1..kMaxScriptTables fit the index's 14 bits above the generation.
const int32_t kMaxScriptTables = 8191;
}

bool DirectorManager::FindScriptClass(const void* klass, int16_t& index) const
{
    // The array is sorted by class pointer, and std::less gives unrelated pointers a consistent
    // order. AddScriptClass must search with the same comparison.
    const ScriptClassEntry* found = std::lower_bound(m_ScriptClasses.begin(), m_ScriptClasses.end(), klass,
        [](const ScriptClassEntry& entry, const void* wanted) { return std::less<const void*>()(entry.klass, wanted); });
    if (found == m_ScriptClasses.end() || found->klass != klass)
        return false;
    // True with index -1 means the class is known but has no table, which differs from a class
    // never added.
    index = found->index;
    return true;
}

int16_t DirectorManager::AddScriptClass(const void* klass, const ScriptPlayableMethods& methods)
{
    bool any = false;
    for (void* method : methods.methods)
        any = any || method != nullptr;
    int16_t index = -1;
    if (any && int32_t(m_ScriptMethodTables.size()) < kMaxScriptTables)
    {
        m_ScriptMethodTables.push_back(methods);
        // The low two bits hold the generation and the rest a position counted from 1. The first
        // table in generation 1 gets 1 | 1 << 2 = 5; the largest value, 8191 << 2 | 3 = 32767,
        // just fits int16.
        index = int16_t(m_ScriptGeneration | int32_t(m_ScriptMethodTables.size()) << 2);
    }
    const ScriptClassEntry* at = std::lower_bound(m_ScriptClasses.begin(), m_ScriptClasses.end(), klass,
        [](const ScriptClassEntry& entry, const void* wanted) { return std::less<const void*>()(entry.klass, wanted); });
    // The position is kept as a number because push_back below may move the array and leave the
    // pointer dangling.
    const size_t position = size_t(at - m_ScriptClasses.begin());
    if (position < m_ScriptClasses.size() && m_ScriptClasses[position].klass == klass)
    {
        m_ScriptClasses[position].index = index;
        return index;
    }
    // Grows the array by one, then shifts the tail up to open the slot that keeps it sorted.
    m_ScriptClasses.push_back(ScriptClassEntry{klass, index});
    for (size_t i = m_ScriptClasses.size() - 1; i > position; --i)
        m_ScriptClasses[i] = m_ScriptClasses[i - 1];
    m_ScriptClasses[position] = ScriptClassEntry{klass, index};
    return index;
}

const ScriptPlayableMethods& DirectorManager::GetScriptMethods(int16_t index) const
{
    // An index of -1, or one handed out before the classes were last cleared, gets the empty
    // table. The reference returned points into the array, so adding or clearing classes can
    // invalidate it.
    if (index <= 0 || (index & 3) != m_ScriptGeneration)
        return m_EmptyMethodTable;
    const int32_t position = (index >> 2) - 1;
    return position < int32_t(m_ScriptMethodTables.size()) ? m_ScriptMethodTables[size_t(position)] : m_EmptyMethodTable;
}

void DirectorManager::ClearScriptClasses()
{
    m_ScriptClasses.clear_dealloc();
    m_ScriptMethodTables.clear_dealloc();
    // The generation runs from 0 to 3 and wraps, so indexes from the last three clears are told
    // apart from current ones.
    m_ScriptGeneration = int16_t((m_ScriptGeneration + 1) & 3);
}
