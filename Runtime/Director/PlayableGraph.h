#pragma once
// A graph of playables as scripts and modules build it: the playables and outputs it owns (each
// appended in creation order), the handles of playables waiting to be deleted, the cached roots,
// and the flags and clock settings the director's passes read. Playables die in two steps: flagged and queued
// (DestroyPlayable), then deleted by DestroyPendingPlayables, which the director runs after
// manual evaluations and at the end of each frame's passes. Main thread only.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Director/PlayableHandles.h"
#include "Runtime/Director/PlayableList.h"
#include "Runtime/Director/PlayableOutput.h"
#include "Runtime/Objects/ScriptingGCHandle.h"

class Playable;
class PlayableOutput;

enum DirectorUpdateMode : int32_t
{
    kDirectorUpdateDSPClock = 0,
    kDirectorUpdateGameTime = 1,
    kDirectorUpdateUnscaledGameTime = 2,
    kDirectorUpdateManual = 3,
};

// Bits of PlayableGraph::GetFlags.
enum PlayableGraphFlags : uint8_t
{
    kPlayableGraphPlaying = 1u << 0,
    kPlayableGraphDeferredQueued = 1u << 1,
    // Every playable allows evaluation off the main thread; once cleared it stays cleared.
    kPlayableGraphMultithreaded = 1u << 2,
    kPlayableGraphRootsStale = 1u << 3,
};

class PlayableGraph
{
public:
    // The first frame id; nothing compares with it.
    static constexpr uint64_t kInitialFrameCounter = 3735928559ull;
    static constexpr int32_t kDefaultUpdatePass = 2;

    PlayableGraph();
    ~PlayableGraph();
    PlayableGraph(const PlayableGraph&) = delete;
    PlayableGraph& operator=(const PlayableGraph&) = delete;

    PlayableGraphHandle GetHandle();

    // Queues a play command unless the graph plays or is manual (it is marked playing either way);
    // the first play settles whether the graph may be prepared off the main thread.
    void Play();
    void Stop();
    // Manual mode (3) queues a stop, whether or not the graph plays.
    void SetTimeUpdateMode(int32_t mode);
    // Ignored while playing; takes effect when the director next rebuilds its lists.
    void SetUpdatePass(int32_t pass);
    // Queues a manual evaluation of delta 0 at the director's late point, unless one is queued or
    // the graph's own pass updates it this frame.
    void DeferredEvaluate();

    void AddPlayable(Playable& playable);
    int32_t GetPlayableCount() const { return m_PlayableCount; }
    // Disconnects the playable on both sides, flags it destroyed and queues it; nothing for an
    // invalid handle.
    void DestroyPlayable(PlayableHandle handle);
    // The playable and, first, every playable it reads from.
    void DestroySubgraph(PlayableHandle handle);
    // Deletes the queued playables whose handles are still valid.
    void DestroyPendingPlayables();
    void DestroyAllPlayables();

    // Takes ownership of an output made with TOVAN_NEW under the Director label; appended at the end.
    void AddOutput(PlayableOutput& output);
    // A script output named `name` (its id is the name's CRC-32).
    PlayableOutputHandle CreateScriptOutput(const char* name);
    void DestroyOutput(PlayableOutputHandle handle);
    int32_t GetOutputCount() const { return m_OutputCount; }
    // Null outside 0..count-1.
    PlayableOutput* GetOutput(int32_t index) const;
    int32_t GetOutputCountByKind(int32_t kind) const;
    // The index-th output of the kind, null when there is none.
    PlayableOutput* GetOutputByKind(int32_t kind, int32_t index) const;
    // False without outputs; otherwise whether every output is done.
    bool IsDone() const;
    // Each output whose connections changed hears of it once.
    void NotifyOutputs();

    // One prepare pass over the outputs in list order, at the current frame counter.
    void PrepareOutputs(int32_t kind, uint64_t dspClock, uint32_t dspSampleRate, double deltaTime);
    // The output kinds' process functions, bucket by bucket, once per function with its batch.
    void ProcessOutputs();
    // A manual evaluation: a new frame id, prepare, process, then the queued playables go.
    void Evaluate(double deltaTime);
    // A manual evaluation whose process phase the caller runs itself for the outputs it owns:
    // Begin gives a new frame id and runs the prepare phase, End lets the queued playables go.
    void BeginManualEvaluation(double deltaTime);
    void EndManualEvaluation();

    // The playables that are not destroyed and feed nothing (a reserved port counts as fed),
    // rebuilt on the first query after a change.
    int32_t GetRootPlayableCount();
    // The null handle outside 0..count-1.
    PlayableHandle GetRootPlayable(int32_t index);

    int32_t GetTimeUpdateMode() const { return m_TimeUpdateMode; }
    int32_t GetUpdatePass() const { return m_UpdatePass; }
    uint64_t GetFrameCounter() const { return m_FrameCounter; }
    double GetLastDeltaTime() const { return m_LastDeltaTime; }
    const dynamic_array<PlayableHandle>& GetPendingDestroy() const { return m_PendingDestroy; }
    uint8_t GetFlags() const { return m_Flags; }
    bool IsPlaying() const { return (m_Flags & kPlayableGraphPlaying) != 0; }
    bool IsMultithreaded() const { return (m_Flags & kPlayableGraphMultithreaded) != 0; }
    void MarkRootsStale() { m_Flags |= kPlayableGraphRootsStale; }
    const ScriptingGCHandle& GetResolver() const { return m_Resolver; }
    // The managed object scripts resolve the graph's exposed references through; null clears it.
    void SetResolver(void* managedObject)
    {
        m_Resolver.Release();
        if (managedObject != nullptr)
            m_Resolver.AcquireStrong(managedObject);
    }
    void SetApplicationPaused(bool paused);

    // Visits the playables in list order.
    template <class F>
    void ForEachPlayable(F visit) const { m_Playables.ForEach(visit); }

private:
    friend class DirectorManager;
    void FlagAndQueue(Playable& playable);
    void DeleteOutput(PlayableOutput& output);
    void DestroyRecursively(Playable* playable);
    void RebuildRoots();

    PlayableListNode<PlayableGraph> m_Link;
    PlayableHandleNode* m_HandleNode = nullptr;
    int32_t m_TimeUpdateMode = kDirectorUpdateDSPClock;
    uint64_t m_FrameCounter = kInitialFrameCounter;
    int32_t m_UpdatePass = kDefaultUpdatePass;
    int32_t m_PlayableCount = 0;
    double m_LastDeltaTime = 0.0;
    PlayableList<Playable> m_Playables;
    dynamic_array<PlayableHandle> m_PendingDestroy;
    PlayableList<PlayableOutput> m_Outputs;
    int32_t m_OutputCount = 0;
    // The outputs' process functions grouped by bucket and function, rebuilt after the outputs
    // change, so that a manual evaluation allocates nothing for them.
    struct ProcessBatch
    {
        OutputProcessFunction function;
        int32_t bucket;
        int32_t first;
        int32_t count;
    };
    void RebuildProcessBatches();
    dynamic_array<ProcessBatch> m_ProcessBatches;
    dynamic_array<PlayableOutput*> m_ProcessOutputs;
    bool m_ProcessBatchesStale = true;
    dynamic_array<PlayableHandle> m_Roots;
    uint8_t m_Flags = kPlayableGraphMultithreaded | kPlayableGraphRootsStale;
    ScriptingGCHandle m_Resolver;
};
