// The two phases of evaluating a graph: the prepare traversal from every output (time steps,
// state notifications, PrepareFrame, at most once per playable per frame id) and the process
// functions of the output kinds, batched per function.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableFrame.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableOutput.h"
#include "Runtime/Director/PlayableScripts.h"

namespace
{
// Delivers the pending state callbacks in a fixed order: graph start, play or pause, graph stop.
// The start and stop flags clear each other, so the two callbacks alternate however often a
// playable is visited.
void Notify(PlayableFrameVisit& visit)
{
    Playable& playable = *visit.playable;
    const PlayableFrameInfo& frame = *visit.frame;
    // A manual evaluation counts as a start too, because a graph can be evaluated without having
    // been played.
    if ((frame.kind == kFrameGraphStarted || frame.kind == kFrameManualEvaluation) && (playable.GetFlags() & kPlayableGraphStartDelivered) == 0)
    {
        InvokePlayableBehaviour(playable, kBehaviourGraphStart, visit);
        playable.SetFlag(kPlayableGraphStartDelivered, true);
        playable.SetFlag(kPlayableGraphStopDelivered, false);
        playable.SetFlag(kPlayableDone, false);
    }
    // Compared with the state last delivered, so the callbacks come on a change and not on each
    // frame. The new state is stored before they run.
    if (frame.effectivePlayState != playable.GetLastEffectivePlayState())
    {
        playable.SetLastEffectivePlayState(frame.effectivePlayState);
        playable.OnPlayStateChanged(frame.effectivePlayState);
        InvokePlayableBehaviour(playable, frame.effectivePlayState == kPlayStatePlaying ? kBehaviourPlay : kBehaviourPause, visit);
    }
    // Only a playable that was told of the start hears of the stop. Stop frames begin paused, so
    // one that was playing gets its pause callback first.
    if (frame.kind == kFrameGraphStopped && (playable.GetFlags() & kPlayableGraphStartDelivered) != 0 &&
        (playable.GetFlags() & kPlayableGraphStopDelivered) == 0)
    {
        InvokePlayableBehaviour(playable, kBehaviourGraphStop, visit);
        playable.SetFlag(kPlayableGraphStopDelivered, true);
        playable.SetFlag(kPlayableGraphStartDelivered, false);
    }
}

// Steps one playable; the answer tells the walk whether to go on into its inputs.
bool PrepareVisit(PlayableFrameVisit& visit)
{
    Playable& playable = *visit.playable;
    PlayableFrameInfo& frame = *visit.frame;
    // Start, stop and destroy passes only notify. They leave the last frame id alone, so an update
    // with the same id still steps the playable.
    if (frame.kind != kFrameUpdate && frame.kind != kFrameManualEvaluation)
    {
        Notify(visit);
        return true;
    }
    // Reached again in the same frame through another output or parent: stepped once only.
    if (playable.GetLastFrameId() == frame.frameId)
        return false;
    playable.SetLastFrameId(frame.frameId);
    const bool playing = frame.effectivePlayState == kPlayStatePlaying;
    if (playing)
    {
        // The effective speed scales the step: a delta of 0.02 at speed 0.5 advances the time by
        // 0.01.
        playable.AdvanceTime(frame.deltaTime * double(frame.effectiveSpeed));
        // Only the playable without a parent sets the root time, after its own time has moved. The
        // frame record is shared down the walk, so the playables below read the new value.
        if (visit.parent == nullptr)
            frame.rootTime = playable.GetTime();
    }
    // Comes after the time step and before PrepareFrame, so a behaviour hears that it started and
    // plays before it prepares its first frame.
    Notify(visit);
    if (playing)
        playable.PrepareFrame(visit);
    // Cleared as it is read, so one change of connections is reported by one visit. It is looked
    // at after PrepareFrame, which may itself change connections.
    if ((playable.GetFlags() & kPlayableConnectionsChanged) != 0)
    {
        visit.changed = true;
        playable.SetFlag(kPlayableConnectionsChanged, false);
    }
    return true;
}

// There is no frame id test as in PrepareVisit: a playable reached along two paths is processed on
// both.
bool ProcessVisit(PlayableFrameVisit& visit)
{
    Playable& playable = *visit.playable;
    // The walk only descends below playing playables, so the effective state it computed is the
    // playable's own.
    if (visit.frame->effectivePlayState != kPlayStatePlaying)
        return false;
    playable.ProcessFrame(visit.processTag, visit.frame, visit.processUserData);
    return true;
}

// As types of their own, so that the recursive walk calls them directly.
struct PrepareVisitor
{
    bool operator()(PlayableFrameVisit& visit) const { return PrepareVisit(visit); }
};
struct ProcessVisitor
{
    bool operator()(PlayableFrameVisit& visit) const { return ProcessVisit(visit); }
};

// The kind settles the state the walk begins with: paused for stop and destroy, playing for the
// rest. Weights and speed keep their defaults of 1.
PlayableFrameInfo MakeFrame(uint64_t frameId, int32_t kind, uint64_t dspClock, uint32_t dspSampleRate, double deltaTime)
{
    PlayableFrameInfo frame;
    frame.frameId = frameId;
    frame.deltaTime = deltaTime;
    frame.dspClock = dspClock;
    frame.dspSampleRate = dspSampleRate;
    frame.effectivePlayState = kind == kFrameGraphStopped || kind == kFrameGraphDestroyed ? kPlayStatePaused : kPlayStatePlaying;
    frame.kind = kind;
    return frame;
}

const char kNoOutputsWarning[] = "PlayableGraph being evaluated with no outputs. Playables will not be updated";
}

void PlayableOutput::PrepareFrame(const PlayableFrameInfo& frame)
{
    PrepareFrameHook(frame);
    Playable* source = GetSourcePlayable();
    if (source == nullptr)
        return;
    // The walk updates the effective values in place, so each output works on a copy of its own;
    // otherwise the next output would begin with the values this one left behind.
    PlayableFrameInfo copy = frame;
    PlayableFrameVisit start = {&copy, source, nullptr, 0, nullptr, 1.0f, false};
    TraversePlayablesWith(start, PrepareVisitor(), nullptr);
    if (start.changed)
        m_Changed = 1;
}

// Uses the frame counter as it stands. A second update pass at the same count would find the
// playables already stepped and stop at them, so the counter has to move between frames.
void PlayableGraph::PrepareOutputs(int32_t kind, uint64_t dspClock, uint32_t dspSampleRate, double deltaTime)
{
    const PlayableFrameInfo frame = MakeFrame(m_FrameCounter, kind, dspClock, dspSampleRate, deltaTime);
    m_LastDeltaTime = deltaTime;
    if (m_Outputs.empty())
        WarningString(kNoOutputsWarning);
    m_Outputs.ForEach([&frame](PlayableOutput* output) { output->PrepareFrame(frame); });
}

// Groups the outputs by bucket and function so that a function is called once with all its
// outputs. If outputs A, B and C bring functions f, g and f in one bucket, m_ProcessOutputs
// becomes A, C, B, with a batch for f (first 0, count 2) and one for g (first 2, count 1).
void PlayableGraph::RebuildProcessBatches()
{
    dynamic_array<OutputProcessCallback> callbacks(kMemTempAlloc);
    dynamic_array<PlayableOutput*> owners(kMemTempAlloc);
    m_Outputs.ForEach([&](PlayableOutput* output) {
        const size_t before = callbacks.size();
        output->GetProcessCallbacks(callbacks);
        // An output may add no callback or several; owners gets one entry for each, so both arrays
        // keep the same index.
        for (size_t i = before; i < callbacks.size(); ++i)
            owners.push_back(output);
    });
    m_ProcessBatches.clear();
    m_ProcessOutputs.clear();
    // Bucket by bucket; within a bucket one batch per function, its outputs in list order.
    for (int32_t bucket = 0; bucket < kOutputProcessBucketCount; ++bucket)
    {
        for (size_t i = 0; i < callbacks.size(); ++i)
        {
            const OutputProcessFunction function = callbacks[i].function;
            if (function == nullptr || callbacks[i].bucket != bucket)
                continue;
            ProcessBatch batch = {function, bucket, int32_t(m_ProcessOutputs.size()), 0};
            for (size_t j = i; j < callbacks.size(); ++j)
            {
                if (callbacks[j].bucket == bucket && callbacks[j].function == function)
                {
                    m_ProcessOutputs.push_back(owners[j]);
                    // Marks the entry as taken, so the outer loop passes over it later. The
                    // batch's function was copied beforehand, since this also clears the entry at
                    // i.
                    callbacks[j].function = nullptr;
                    ++batch.count;
                }
            }
            m_ProcessBatches.push_back(batch);
        }
    }
    m_ProcessBatchesStale = false;
}

void PlayableGraph::ProcessOutputs()
{
    if (m_ProcessBatchesStale)
        RebuildProcessBatches();
    for (const ProcessBatch& batch : m_ProcessBatches)
        batch.function(m_ProcessOutputs.data() + batch.first, batch.count);
}

// The order matters: processing reads what the prepare phase set, and playables destroyed during
// either phase stay allocated until the end.
void PlayableGraph::Evaluate(double deltaTime)
{
    BeginManualEvaluation(deltaTime);
    ProcessOutputs();
    EndManualEvaluation();
}

void PlayableGraph::BeginManualEvaluation(double deltaTime)
{
    m_LastDeltaTime = deltaTime;
    // Without a new id PrepareVisit would take playables stepped in the last frame as done and
    // skip them.
    ++m_FrameCounter;
    const PlayableFrameInfo frame = MakeFrame(m_FrameCounter, kFrameManualEvaluation, 0, 0, deltaTime);
    if (m_Outputs.empty())
        WarningString(kNoOutputsWarning);
    m_Outputs.ForEach([&frame](PlayableOutput* output) { output->PrepareFrame(frame); });
}

void PlayableGraph::EndManualEvaluation()
{
    // Lets DeferredEvaluate queue the graph again.
    m_Flags &= uint8_t(~kPlayableGraphDeferredQueued);
    DestroyPendingPlayables();
}

// Runs the process walk for a batch of script outputs. The source port picks the start: with three
// inputs, port 1 starts at input 1 with the source as parent, while port -1 or 3 starts at the
// source itself.
void ProcessScriptOutputs(PlayableOutput* const* outputs, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        PlayableOutput& output = *outputs[i];
        Playable* source = output.GetSourcePlayable();
        if (source == nullptr)
            continue;
        Playable* start = source;
        Playable* parent = nullptr;
        const int32_t port = output.GetSourceInputPort();
        if (port >= 0 && port < source->GetInputCount())
        {
            start = source->GetInput(port);
            parent = source;
            // A valid port with nothing connected leaves this output without any processing; it
            // does not fall back to the source.
            if (start == nullptr)
                continue;
        }
        PlayableFrameInfo frame;
        // The prepare phase's frame record is gone by now, so the id and delta are taken from what
        // the start playable and its graph remember.
        frame.frameId = start->GetLastFrameId();
        frame.deltaTime = start->GetGraph() != nullptr ? start->GetGraph()->GetLastDeltaTime() : 0.0;
        frame.playerObject = output.GetUserData();
        // A walk started below the source begins without the root's set-up: the start playable's
        // own state decides whether it is processed.
        if (parent != nullptr)
            frame.effectivePlayState = start->GetPlayState();
        PlayableFrameVisit visit = {&frame, start, parent, 0, nullptr, 1.0f, false};
        TraversePlayablesWith(visit, ProcessVisitor(), nullptr);
    }
}
