#pragma once
// A playable graph as the director creates it: empty lists, not playing, filed in the first family
// of the director's per-index lists at index 2. Evaluation, playables and outputs come with the
// director itself; this is the state they start from.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Objects/Object.h"

struct PlayableGraphHandleNode;
struct PlayableHandleNode;

// A playable as scripts hold it: its handle node and the node's version when the handle was made.
struct PlayableHandle
{
    PlayableHandleNode* node = nullptr;
    uint32_t version = 0;

    // Whether scripts may change the input weights or destroy the playable (PlayableFlags.h).
    bool CanSetWeights() const;
    bool CanDestroy() const;
};
static_assert(sizeof(PlayableHandle) == 16, "root-playable entries are 16 bytes");

// Links of an intrusive list; an empty list's head points at itself.
struct PlayableGraphListNode
{
    PlayableGraphListNode* previous = nullptr;
    PlayableGraphListNode* next = nullptr;
};

struct PlayableGraphList
{
    PlayableGraphList() { head.previous = head.next = &head; }
    PlayableGraphList(const PlayableGraphList&) = delete;
    PlayableGraphList& operator=(const PlayableGraphList&) = delete;
    bool empty() const { return head.next == &head; }

    PlayableGraphListNode head;
};

class PlayableGraph
{
public:
    // The frame counter's start value; nothing compares with it.
    static constexpr uint64_t kInitialFrameCounter = 0xdeadbeefull;
    static constexpr int32_t kInitialListIndex = 2;

    PlayableGraph();
    PlayableGraph(const PlayableGraph&) = delete;
    PlayableGraph& operator=(const PlayableGraph&) = delete;

    const PlayableGraphListNode& GetGraphListLink() const { return m_GraphListLink; }
    const PlayableGraphHandleNode* GetHandleNode() const { return m_HandleNode; }
    int32_t GetTimeUpdateMode() const { return m_TimeUpdateMode; }
    uint64_t GetFrameCounter() const { return m_FrameCounter; }
    int32_t GetListIndex() const { return m_ListIndex; }
    int32_t GetPlayableCount() const { return m_PlayableCount; }
    double GetLastTimeStep() const { return m_LastTimeStep; }
    const PlayableGraphList& GetPlayables() const { return m_Playables; }
    const dynamic_array<PlayableHandle>& GetPlayablesToDestroy() const { return m_PlayablesToDestroy; }
    const PlayableGraphList& GetOutputs() const { return m_Outputs; }
    const dynamic_array<PlayableHandle>& GetRootPlayables() const { return m_RootPlayables; }
    bool IsPlaying() const { return m_IsPlaying; }
    bool IsDestructionRequested() const { return m_DestructionRequested; }
    // Set: the director files the graph in its first family of per-index lists.
    bool IsInFirstListFamily() const { return m_FirstListFamily; }
    bool AreRootPlayablesDirty() const { return m_RootPlayablesDirty; }
    const ScriptingGCHandle& GetManagedHandle() const { return m_ManagedHandle; }

private:
    PlayableGraphListNode m_GraphListLink;
    PlayableGraphHandleNode* m_HandleNode = nullptr;
    int32_t m_TimeUpdateMode = 0;
    uint64_t m_FrameCounter = kInitialFrameCounter;
    int32_t m_ListIndex = kInitialListIndex;
    int32_t m_PlayableCount = 0;
    double m_LastTimeStep = 0.0;
    PlayableGraphList m_Playables;
    dynamic_array<PlayableHandle> m_PlayablesToDestroy;
    PlayableGraphList m_Outputs;
    dynamic_array<PlayableHandle> m_RootPlayables;
    bool m_IsPlaying : 1;
    bool m_DestructionRequested : 1;
    bool m_FirstListFamily : 1;
    bool m_RootPlayablesDirty : 1;
    ScriptingGCHandle m_ManagedHandle;
};
