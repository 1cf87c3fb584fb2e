#pragma once
// The one global object of the playables: it owns the lists of every graph, applies play, stop
// and destroy requests at safe points (the start of each update pass and after the last), and
// prepares every playing graph in one of seven update passes from the player loop (graphs that
// allow it on job threads, one job per graph), then runs the outputs' process functions batched
// per function in the pass bucket they name. It keeps the clocks graphs run on, among them a
// smoothed clock that follows the audio DSP position.
//
// What it needs of the layers above (the time manager, the player loop's flags, the device, the
// audio module) arrives through the clocks and audio records that the director module fills.
// Main thread, except the prepare jobs of multi-threaded graphs.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Director/PlayableHandles.h"
#include "Runtime/Director/PlayableList.h"
#include "Runtime/Director/PlayableOutput.h"
#include "Runtime/Jobs/AtomicStack.h"

class PlayableGraph;

struct DirectorFrameTime
{
    float timeScale = 0.0f;
    float deltaTime = 0.0f;
    float unscaledDeltaTime = 0.0f;
    float dspDeltaTime = 0.0f;
    uint64_t dspClock = 0;
    double dspClockFraction = 0.0;
    // The smoothed difference between the device's clock and dspClock, in samples.
    double dspDrift = 0.0;
    uint64_t predictedClock = 0;
    double predictedFraction = 0.0;
    uint32_t sampleRate = 0;
    uint32_t bufferSize = 0;
    uint64_t lastDspClock = 0;
};

// The frame values of the layers above; a null function answers 0 or false.
struct DirectorClocks
{
    float (*deltaTime)() = nullptr;
    float (*unscaledDeltaTime)() = nullptr;
    float (*fixedDeltaTime)() = nullptr;
    float (*timeScale)() = nullptr;
    bool (*isWorldPlayingThisFrame)() = nullptr;
    bool (*isRenderingStageEnabled)() = nullptr;
    // The calling thread's device is in a state to render a frame.
    bool (*isDeviceFrameReady)() = nullptr;
};

// The DSP clock a manager reads; tests and benchmarks put in their own (SetAudioClock).
struct DirectorAudioClock
{
    uint32_t (*sampleRate)() = nullptr;
    uint32_t (*bufferSize)() = nullptr;
    uint64_t (*dspClock)() = nullptr;
};

// The audio module's clock, read through its interface: every DSP value is 0 while the module
// does not run. A manager takes this clock when it is made.
DirectorAudioClock GetAudioModuleClock();

enum GraphCommandKind : int32_t
{
    kGraphCommandPlay = 0,
    kGraphCommandStop = 1,
    kGraphCommandDestroy = 2,
};

const int32_t kDirectorUpdatePassCount = 7;

// The callbacks a script behaviour class may declare, in method-table order.
enum ScriptPlayableMethod : int32_t
{
    kScriptPrepareFrame = 0,
    kScriptProcessFrame,
    kScriptOnPlayableDestroy,
    kScriptOnPlayableCreate,
    kScriptOnBehaviourPlay,
    kScriptOnBehaviourPause,
    kScriptOnGraphStart,
    kScriptOnGraphStop,
    kScriptPlayableMethodCount
};

// One behaviour class's managed methods (null where the class lacks one). The scripting side
// fills them; here they are opaque.
struct ScriptPlayableMethods
{
    void* methods[kScriptPlayableMethodCount];
    // Each method's declared parameter count, so a call passes only what it declares.
    int8_t parameterCounts[kScriptPlayableMethodCount];
};
// How often one call applies the commands that applying commands queued.
const int32_t kMaxCommandCycles = 10;

class DirectorManager
{
public:
    DirectorManager();
    ~DirectorManager();
    DirectorManager(const DirectorManager&) = delete;
    DirectorManager& operator=(const DirectorManager&) = delete;

    void SetClocks(const DirectorClocks& clocks) { m_Clocks = clocks; }
    void SetAudioClock(const DirectorAudioClock& audio) { m_Audio = audio; }

    // A new graph in the stopped list.
    PlayableGraph* CreateGraph();
    PlayableGraphHandle CreateGraphHandle();
    // Invalidates the graph's handles at once; the graph goes when the destroy command is applied.
    void DestroyGraph(PlayableGraphHandle handle);
    // Dropped for an invalid handle. Any thread.
    void QueueCommand(PlayableGraphHandle handle, GraphCommandKind kind);
    void QueueDeferredEvaluation(PlayableGraphHandle handle);

    void ProcessCommands();
    void RebuildPassLists();
    void RunPass(int32_t pass);
    void RunDeferredEvaluations();
    void SetApplicationPaused(bool paused);

    // The player-loop stages.
    void FrameStart();
    void FixedStepStart();
    void UpdatePass(int32_t pass);
    void DeferredEvaluationStage();

    bool IsWorldPlayingThisFrame() const;
    const DirectorFrameTime& GetVariableTime() const { return m_VariableTime; }
    const DirectorFrameTime& GetFixedTime() const { return m_FixedTime; }
    bool IsGraphPlayingListed(const PlayableGraph& graph) const;
    int32_t GetPassGraphCount(int32_t pass, bool multithreaded) const;
    void SetDirectorFrameTime(DirectorFrameTime& time, bool fixed, float deltaTime, float unscaledDeltaTime, float timeScale);
    void UpdateDspFrameTime(DirectorFrameTime& time);
    // The clocks after a reset of the audio device: fetched and seeded again.
    void ResetFrameTimes();

    // Script behaviour classes. An index is -1 (no callbacks), 0 (unresolved, only ever stored in
    // playables) or generation | (table position + 1) << 2; the two generation bits advance with
    // each clear, so indices cached before it look up the empty table.
    // The index the class (a managed class pointer) is mapped to; false when it is not mapped.
    bool FindScriptClass(const void* klass, int16_t& index) const;
    // Maps the class to a new table holding the methods, or to -1 when every method is null (or
    // the tables are full); answers the index.
    int16_t AddScriptClass(const void* klass, const ScriptPlayableMethods& methods);
    // The table of a current index; the empty table for any other value.
    const ScriptPlayableMethods& GetScriptMethods(int16_t index) const;
    void ClearScriptClasses();
    int32_t GetScriptMethodTableCount() const { return int32_t(m_ScriptMethodTables.size()); }

private:
    struct PassEntry
    {
        DirectorFrameTime time;
        PlayableGraph* graph;
    };
    struct OutputBatch
    {
        OutputProcessFunction function;
        dynamic_array<PlayableOutput*> outputs;
    };
    static void PrepareGraph(PlayableGraph& graph, const DirectorFrameTime& time);
    static void PrepareEntryJob(void* userData, uint32_t index);
    void ApplyCommand(PlayableGraph* graph, int32_t kind);
    void DeleteGraph(PlayableGraph* graph);
    void AddGraphToPassLists(PlayableGraph& graph);

    DirectorClocks m_Clocks;
    DirectorAudioClock m_Audio;
    DirectorFrameTime m_VariableTime;
    DirectorFrameTime m_FixedTime;
    dynamic_array<PassEntry> m_MultithreadedGraphs[kDirectorUpdatePassCount];
    dynamic_array<PassEntry> m_SingleThreadedGraphs[kDirectorUpdatePassCount];
    dynamic_array<OutputBatch*> m_OutputBatches[kOutputProcessBucketCount];
    PlayableList<PlayableGraph> m_PlayingGraphs;
    PlayableList<PlayableGraph> m_StoppedGraphs;
    dynamic_array<PlayableGraphHandle> m_DeferredEvaluations;
    bool m_CommandsBusy = false;
    AtomicStack m_Commands;

    struct ScriptClassEntry
    {
        const void* klass;
        int16_t index;
    };
    // Sorted by class pointer.
    dynamic_array<ScriptClassEntry> m_ScriptClasses;
    dynamic_array<ScriptPlayableMethods> m_ScriptMethodTables;
    ScriptPlayableMethods m_EmptyMethodTable = {};
    int16_t m_ScriptGeneration = 0;
};

// Null before the director module starts and after it stops.
DirectorManager* GetDirectorManagerPtr();
void CreateDirectorManager();
void DestroyDirectorManager();
