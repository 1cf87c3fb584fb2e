#pragma once
// The sink of a playable graph: one source playable (and optionally one of its input ports) whose
// result the output carries to its target, with a weight. Evaluation starts at the outputs; each
// output kind contributes the process functions that apply the results, called once per function
// with every output that shares it.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Director/PlayableHandles.h"
#include "Runtime/Director/PlayableList.h"
#include "Runtime/Objects/ScriptingGCHandle.h"

class Playable;
class PlayableGraph;
class PlayableOutput;
struct PlayableFrameInfo;

// Applies the results of a batch of outputs sharing the function.
typedef void (*OutputProcessFunction)(PlayableOutput* const* outputs, int32_t count);

struct OutputProcessCallback
{
    OutputProcessFunction function;
    // 0..6: the order in which buckets run.
    int32_t bucket;
};
const int32_t kOutputProcessBucketCount = 7;

class PlayableOutput
{
public:
    PlayableOutput(uint32_t id, PlayableGraph* graph);
    PlayableOutput(const PlayableOutput&) = delete;
    PlayableOutput& operator=(const PlayableOutput&) = delete;
    virtual ~PlayableOutput();

    virtual void OnOutputDestroy() {}
    virtual int32_t GetOutputKind() const = 0;
    virtual void GetProcessCallbacks(dynamic_array<OutputProcessCallback>& callbacks) const = 0;
    // False, changing nothing, for a playable made for another output kind.
    virtual bool SetSourcePlayable(Playable* playable);
    virtual void OnGraphForward(uint64_t, uint64_t) {}
    virtual void SetSourceInputPort(int32_t port) { m_SourceInputPort = port; }
    virtual void OnConnectionsChanged() = 0;
    virtual void PrepareFrameHook(const PlayableFrameInfo&) {}

    PlayableOutputHandle GetHandle();
    // Null when the handle died or the playable is flagged destroyed.
    Playable* GetSourcePlayable() const;
    Playable* GetSourcePlayableUnchecked() const;
    const PlayableHandle& GetSourceHandle() const { return m_Source; }
    int32_t GetSourceInputPort() const { return m_SourceInputPort; }
    float GetWeight() const { return m_Weight; }
    void SetWeight(float weight) { m_Weight = weight; }
    void* GetTarget() const { return m_Target; }
    void SetTarget(void* target);
    uint32_t GetId() const { return m_Id; }
    PlayableGraph* GetGraph() const { return m_Graph; }
    void SetUserData(void* managedObject);
    void* GetUserData() const { return m_UserData.GetTarget(); }
    void SetReferenceObject(int32_t instanceID) { m_ReferenceObject = instanceID; }
    int32_t GetReferenceObject() const { return m_ReferenceObject; }
    bool IsChanged() const { return m_Changed != 0; }
    void MarkChanged() { m_Changed = 1; }
    // True without a live source, else the source's done flag.
    bool IsDone() const;
    void NotifyIfChanged();
    void ClearDeadSource();
    // The prepare traversal from the source, on a copy of the frame.
    void PrepareFrame(const PlayableFrameInfo& frame);

private:
    friend class PlayableGraph;
    void BeforeDestroy();

    PlayableListNode<PlayableOutput> m_Link;
    PlayableHandleNode* m_HandleNode = nullptr;
    PlayableGraph* m_Graph;
    PlayableHandle m_Source;
    float m_Weight = 1.0f;
    void* m_Target = nullptr;
    uint32_t m_Id;
    int32_t m_SourceInputPort = -1;
    int32_t m_ReferenceObject = 0;
    ScriptingGCHandle m_UserData;
    uint8_t m_Changed = 0;
};

// The output scripts create: any playable may feed it, and its processing runs the ProcessFrame of
// every playing playable below its source.
class ScriptPlayableOutput : public PlayableOutput
{
public:
    ScriptPlayableOutput(uint32_t id, PlayableGraph* graph) : PlayableOutput(id, graph) {}
    int32_t GetOutputKind() const override;
    void GetProcessCallbacks(dynamic_array<OutputProcessCallback>& callbacks) const override;
    void OnConnectionsChanged() override {}
};

// The script outputs' process function (bucket 2).
void ProcessScriptOutputs(PlayableOutput* const* outputs, int32_t count);
// The id of a script output: the CRC-32 of its name.
uint32_t ScriptOutputId(const char* name);
