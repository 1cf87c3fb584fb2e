/*
 * Holds a graph's playables and outputs and takes them from creation to deletion. Play, stop and
 * deferred evaluation are queued with the DirectorManager under the graph's handle instead of
 * being carried out here. Destroying a playable cuts its edges at once and leaves the deletion to
 * DestroyPendingPlayables, while outputs are deleted directly. Changes only mark the cached roots
 * or process batches stale, and the next use rebuilds them.
 */
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableOutput.h"
#include "Runtime/Memory/MemoryMacros.h"

PlayableGraph::PlayableGraph() : m_PendingDestroy(kMemDirector), m_ProcessBatches(kMemDirector), m_ProcessOutputs(kMemDirector), m_Roots(kMemDirector)
{
    m_Link.owner = this;
}

PlayableGraph::~PlayableGraph()
{
    // The contents go first, so that their teardown still finds the graph with its link, resolver
    // and handle node in place.
    DestroyAllPlayables();
    m_Link.Unlink();
    m_Resolver.Release();
    if (m_HandleNode != nullptr)
        ReleasePlayableHandleNode(kPlayableGraphHandleKind, m_HandleNode);
}

PlayableGraphHandle PlayableGraph::GetHandle()
{
    return GetHandleOf<kPlayableGraphHandleKind>(m_HandleNode, this);
}

namespace
{
void Queue(PlayableGraph& graph, GraphCommandKind kind)
{
    // Without a manager the command is dropped, but Play and Stop still change the playing flag.
    if (DirectorManager* manager = GetDirectorManagerPtr())
        manager->QueueCommand(graph.GetHandle(), kind);
}
}

void PlayableGraph::Play()
{
    if (IsPlaying())
        return;
    if (IsMultithreaded())
    {
        bool multithreaded = true;
        // One playable that must stay on the main thread decides for the whole graph. Once the bit
        // is cleared, later plays skip this scan.
        m_Playables.ForEach([&multithreaded](Playable* playable) { multithreaded = multithreaded && playable->CanRunMultithreaded(); });
        if (!multithreaded)
            m_Flags &= uint8_t(~kPlayableGraphMultithreaded);
    }
    // A manual graph gets no play command, as its owner evaluates it; it is still marked as
    // playing below.
    if (m_TimeUpdateMode != kDirectorUpdateManual)
        Queue(*this, kGraphCommandPlay);
    m_Flags |= kPlayableGraphPlaying;
}

void PlayableGraph::Stop()
{
    if (!IsPlaying())
        return;
    Queue(*this, kGraphCommandStop);
    m_Flags &= uint8_t(~kPlayableGraphPlaying);
}

void PlayableGraph::SetTimeUpdateMode(int32_t mode)
{
    if (mode == kDirectorUpdateManual)
        Queue(*this, kGraphCommandStop);
    m_TimeUpdateMode = mode;
}

void PlayableGraph::SetUpdatePass(int32_t pass)
{
    if (IsPlaying() || pass == m_UpdatePass)
        return;
    m_UpdatePass = pass;
}

void PlayableGraph::DeferredEvaluate()
{
    // The bit stays set until EndManualEvaluation clears it, so repeated requests before then lead
    // to one evaluation.
    if ((m_Flags & kPlayableGraphDeferredQueued) != 0)
        return;
    DirectorManager* manager = GetDirectorManagerPtr();
    if (manager != nullptr && manager->IsWorldPlayingThisFrame() && IsPlaying())
        return;
    m_Flags |= kPlayableGraphDeferredQueued;
    if (manager != nullptr)
        manager->QueueDeferredEvaluation(GetHandle());
}

void PlayableGraph::AddPlayable(Playable& playable)
{
    m_Playables.PushBack(playable.m_Link);
    ++m_PlayableCount;
    playable.m_Graph = this;
    // A playable that feeds nothing yet counts as a root, so the cached list is out of date.
    MarkRootsStale();
}

// The edges are cut now, so neighbours no longer reach the playable, but its memory stays until
// the queue is worked off and a walk in progress can finish. The queue holds handles, not
// pointers, so an entry whose playable is already gone can be recognised.
void PlayableGraph::FlagAndQueue(Playable& playable)
{
    playable.DisconnectAllInputs();
    playable.DisconnectAllOutputs();
    playable.m_Flags |= kPlayableDestroyed;
    m_PendingDestroy.push_back(playable.GetHandle());
    MarkRootsStale();
}

void PlayableGraph::DestroyPlayable(PlayableHandle handle)
{
    if (Playable* playable = static_cast<Playable*>(handle.Target()))
        FlagAndQueue(*playable);
}

// Goes through the inputs before the playable itself, because FlagAndQueue cuts the edges the walk
// needs to find them. The destroyed test keeps an input shared by two readers from being queued
// twice.
void PlayableGraph::DestroyRecursively(Playable* playable)
{
    if (playable == nullptr || playable->IsDestroyed())
        return;
    for (int32_t port = 0; port < playable->GetInputCount(); ++port)
        DestroyRecursively(playable->GetInput(port));
    FlagAndQueue(*playable);
}

void PlayableGraph::DestroySubgraph(PlayableHandle handle)
{
    Playable* playable = static_cast<Playable*>(handle.Target());
    if (playable == nullptr || playable->IsDestroyed())
        return;
    playable->DisconnectAllOutputs();
    DestroyRecursively(playable);
    MarkRootsStale();
}

void PlayableGraph::DestroyPendingPlayables()
{
    // Done before the early return, so the outputs are looked after even when no playable is
    // waiting.
    m_Outputs.ForEach([](PlayableOutput* output) { output->ClearDeadSource(); });
    if (m_PendingDestroy.empty())
        return;
    // Works on a copy with the member already emptied: BeforeDestroy may queue more playables,
    // which would otherwise change the array during the loop. Those wait for the next call.
    dynamic_array<PlayableHandle> pending(kMemTempAlloc);
    pending.assign(m_PendingDestroy.begin(), m_PendingDestroy.end());
    m_PendingDestroy.clear_dealloc();
    for (const PlayableHandle& handle : pending)
    {
        Playable* playable = static_cast<Playable*>(handle.Target());
        // The same playable can be in the queue twice, as DestroyPlayable does not test the
        // destroyed flag; the second entry finds no target once the first has been handled.
        if (playable == nullptr)
            continue;
        playable->BeforeDestroy();
        playable->m_Link.Unlink();
        --m_PlayableCount;
        TOVAN_DELETE(playable, kMemDirector);
    }
}

void PlayableGraph::DestroyAllPlayables()
{
    m_Playables.ForEach([this](Playable* playable) {
        // Playables already flagged are in the queue, so the one pass below deletes them together
        // with the new ones.
        if (!playable->IsDestroyed())
            FlagAndQueue(*playable);
    });
    DestroyPendingPlayables();
    m_Outputs.ForEach([this](PlayableOutput* output) { DeleteOutput(*output); });
}

void PlayableGraph::AddOutput(PlayableOutput& output)
{
    m_Outputs.PushBack(output.m_Link);
    ++m_OutputCount;
    m_ProcessBatchesStale = true;
}

PlayableOutputHandle PlayableGraph::CreateScriptOutput(const char* name)
{
    ScriptPlayableOutput* output = TOVAN_NEW(ScriptPlayableOutput, kMemDirector)(ScriptOutputId(name), this);
    AddOutput(*output);
    return output->GetHandle();
}

void PlayableGraph::DeleteOutput(PlayableOutput& output)
{
    output.BeforeDestroy();
    output.m_Link.Unlink();
    --m_OutputCount;
    // m_ProcessOutputs may still hold this output's pointer; the mark makes ProcessOutputs rebuild
    // the list before reading it again.
    m_ProcessBatchesStale = true;
    TOVAN_DELETE(&output, kMemDirector);
}

void PlayableGraph::DestroyOutput(PlayableOutputHandle handle)
{
    PlayableOutput* output = static_cast<PlayableOutput*>(handle.Target());
    // An output of another graph is left alone, since deleting it here would lower the wrong
    // graph's count.
    if (output != nullptr && output->GetGraph() == this)
        DeleteOutput(*output);
}

PlayableOutput* PlayableGraph::GetOutput(int32_t index) const
{
    return GetOutputByKind(-1, index);
}

int32_t PlayableGraph::GetOutputCountByKind(int32_t kind) const
{
    int32_t count = 0;
    m_Outputs.ForEach([&count, kind](PlayableOutput* output) { count += output->GetOutputKind() == kind ? 1 : 0; });
    return count;
}

PlayableOutput* PlayableGraph::GetOutputByKind(int32_t kind, int32_t index) const
{
    // Kind -1 matches every output.
    PlayableOutput* found = nullptr;
    int32_t seen = 0;
    m_Outputs.ForEach([&](PlayableOutput* output) {
        // The order of the tests matters: seen goes up only for outputs of the kind. With kinds 1,
        // 2, 1 and a search for kind 1, index 1, the third output is found. A negative index
        // matches nothing.
        if (found == nullptr && (kind == -1 || output->GetOutputKind() == kind) && seen++ == index)
            found = output;
    });
    return found;
}

bool PlayableGraph::IsDone() const
{
    // Without this test an empty graph would count as done, because the loop below would leave
    // done at true.
    if (m_Outputs.empty())
        return false;
    bool done = true;
    m_Outputs.ForEach([&done](PlayableOutput* output) { done = done && output->IsDone(); });
    return done;
}

void PlayableGraph::NotifyOutputs()
{
    m_Outputs.ForEach([](PlayableOutput* output) { output->NotifyIfChanged(); });
}

void PlayableGraph::RebuildRoots()
{
    m_Roots.clear();
    m_Playables.ForEach([this](Playable* playable) {
        if (playable->IsDestroyed())
            return;
        // The ports have to be looked at one by one, as an output port may exist with nothing
        // connected. The returns leave only the visitor, so the walk goes on with the next
        // playable.
        for (const PlayablePort& port : playable->GetPorts().outputs)
        {
            if (port.playable != nullptr)
                return;
        }
        m_Roots.push_back(playable->GetHandle());
    });
    m_Flags &= uint8_t(~kPlayableGraphRootsStale);
}

int32_t PlayableGraph::GetRootPlayableCount()
{
    if ((m_Flags & kPlayableGraphRootsStale) != 0)
        RebuildRoots();
    return int32_t(m_Roots.size());
}

PlayableHandle PlayableGraph::GetRootPlayable(int32_t index)
{
    // Asking for the count also rebuilds a stale list, so the index is checked against the same
    // roots it then reads.
    if (index < 0 || index >= GetRootPlayableCount())
        return PlayableHandle();
    return m_Roots[size_t(index)];
}

void PlayableGraph::SetApplicationPaused(bool paused)
{
    // Also reaches playables flagged as destroyed, which stay in the list until
    // DestroyPendingPlayables unlinks them.
    m_Playables.ForEach([paused](Playable* playable) { playable->OnApplicationPaused(paused); });
}
