#pragma once
// A node of a playable graph: inputs from the playables it reads, outputs to the playables (or
// graph outputs) it feeds, and a local time stepped by the graph's passes. Animation, audio and
// script playables derive from it. Structure and connections change on the main thread only;
// job threads of multi-threaded graphs step and prepare playables that allow it.
//
// Connections never form a cycle: Connect refuses a destination that already feeds the source, so
// every walk through the inputs ends.
#include <cfloat>
#include <cstdint>
#include "Runtime/Director/PlayableHandles.h"
#include "Runtime/Director/PlayableList.h"
#include "Runtime/Director/PlayablePorts.h"
#include "Runtime/Objects/ScriptingGCHandle.h"

class PlayableGraph;
struct PlayableFrameVisit;

enum PlayState : int32_t
{
    kPlayStatePaused = 0,
    kPlayStatePlaying = 1,
};

enum DirectorWrapMode : int32_t
{
    kDirectorWrapHold = 0,
    kDirectorWrapLoop = 1,
    kDirectorWrapNone = 2,
};

// Bits of Playable::GetFlags.
enum PlayableStateFlags : uint8_t
{
    kPlayableDestroyed = 1u << 0,
    kPlayableTimeSet = 1u << 1,
    kPlayablePropagateSetTime = 1u << 2,
    kPlayableGraphStartDelivered = 1u << 3,
    kPlayableGraphStopDelivered = 1u << 4,
    kPlayableDone = 1u << 5,
    kPlayableTimeAdvanced = 1u << 6,
    kPlayableConnectionsChanged = 1u << 7,
};

// Bits of Playable::GetTimeFlags: what the last time step did.
enum PlayableTimeFlags : uint8_t
{
    kPlayableTimeLooped = 1u << 0,
    kPlayableTimeReachedEnd = 1u << 1,
};

// The most ports a script may ask for on either side: a larger count is refused like a negative
// one, so that a stray value cannot grow the port arrays without bound.
const int32_t kMaxPlayablePortCount = 65535;

// An output kind that accepts any playable.
const int32_t kPlayableOutputKindAny = 3;

// The time after a step of delta: hold clamps at the duration, loop wraps (0 for a duration of at
// most 1e-6), other modes just add.
double WrapPlayableTime(int32_t mode, double time, double delta, double duration);

// The managed struct that scripts see for a playable's class: the assembly file, namespace and
// name a type lookup needs.
struct PlayableManagedClass
{
    const char* assembly;
    const char* nameSpace;
    const char* name;
};

class Playable
{
public:
    explicit Playable(int32_t outputKind = kPlayableOutputKindAny);
    Playable(const Playable&) = delete;
    Playable& operator=(const Playable&) = delete;
    virtual ~Playable();

    virtual bool CanRunMultithreaded() const;
    // The core module's plain Playable unless a kind has a managed struct of its own.
    virtual PlayableManagedClass GetManagedClass() const { return {"TovanEngine.CoreModule.dll", "TovanEngine.Playables", "Playable"}; }
    // From scripts: a negative count, or one above kMaxPlayablePortCount, raises ArgumentException
    // and changes nothing.
    virtual void SetInputCount(int32_t count);
    virtual void SetOutputCount(int32_t count);
    // Ignored for a port outside the inputs or a negative weight.
    virtual void SetInputWeight(int32_t port, float weight);
    // -1 for a port outside the inputs.
    virtual float GetInputWeight(int32_t port) const;
    virtual void PrepareFrame(const PlayableFrameVisit& visit);
    virtual void SetTime(double time);
    virtual double GetTime() const { return m_Time; }
    virtual void SetPlayState(int32_t state) { m_PlayState = state; }
    virtual int32_t GetPlayState() const { return m_PlayState; }
    virtual void BroadcastToInputs(uint64_t first, uint64_t second);
    virtual void ProcessFrame(int32_t tag, const void* frameInfo, void* userData);
    virtual void OnApplicationPaused(bool paused);
    virtual void OnPlayStateChanged(int32_t effectiveState);
    virtual void BeforeDestroy();
    virtual void AdvanceTime(double delta);
    virtual bool SetInputConnection(Playable* source, int32_t port);
    virtual bool SetOutputConnection(Playable* target, int32_t port);
    virtual void DisconnectInput(int32_t port);
    virtual void DisconnectOutput(int32_t port);

    PlayableHandle GetHandle();
    // Source output port to destination input port (-1 appends an input). Either may be null; the
    // destination may be the reserved port value. A destination that already feeds the source is
    // refused. False, with the source's output undone, when the destination refuses.
    static bool Connect(Playable* source, int32_t sourceOutputPort, Playable* destination, int32_t destinationInputPort);
    static void Disconnect(Playable* playable, int32_t inputPort);
    void DisconnectAllInputs();
    void DisconnectAllOutputs();
    int32_t GetInputIndex(const Playable* playable) const;
    void ClearInputs(bool recursive);
    void ResetPorts();

    int32_t GetInputCount() const { return int32_t(m_Ports->inputs.size()); }
    int32_t GetOutputCount() const { return int32_t(m_Ports->outputs.size()); }
    // Null for a port outside the inputs, and for the reserved port value.
    Playable* GetInput(int32_t port) const;
    Playable* GetOutput(int32_t port) const;
    const PlayablePorts& GetPorts() const { return *m_Ports; }

    void SetSpeed(double speed) { m_Speed = speed; }
    double GetSpeed() const { return m_Speed; }
    void SetDuration(double duration) { m_Duration = duration; }
    double GetDuration() const { return m_Duration; }
    double GetPreviousTime() const { return m_PreviousTime; }
    void SetWrapMode(int32_t mode) { m_WrapMode = mode; }
    int32_t GetWrapMode() const { return m_WrapMode; }
    void SetDone(bool done) { SetFlag(kPlayableDone, done); }
    bool IsDone() const { return (m_Flags & kPlayableDone) != 0; }
    void SetPropagateSetTime(bool propagate) { SetFlag(kPlayablePropagateSetTime, propagate); }
    double GetNormalizedTime() const;
    void SetNormalizedTime(double normalized) { m_Time = normalized * m_Duration; }
    void DestroySelf();
    void SetConnectionsChanged();
    bool IsDestroyed() const { return (m_Flags & kPlayableDestroyed) != 0; }

    uint8_t GetFlags() const { return m_Flags; }
    void SetFlag(uint8_t flag, bool on) { m_Flags = uint8_t(on ? (m_Flags | flag) : (m_Flags & ~flag)); }
    uint8_t GetTimeFlags() const { return m_TimeFlags; }
    uint32_t GetRestrictions() const { return m_Restrictions; }
    int32_t GetOutputKind() const { return m_OutputKind; }
    uint64_t GetLastFrameId() const { return m_LastFrameId; }
    void SetLastFrameId(uint64_t id) { m_LastFrameId = id; }
    int32_t GetLastEffectivePlayState() const { return m_LastEffectivePlayState; }
    void SetLastEffectivePlayState(int32_t state) { m_LastEffectivePlayState = state; }
    PlayableGraph* GetGraph() const { return m_Graph; }

    // The managed behaviour the playable runs callbacks on. A new object takes a strong handle and
    // its class's method-table index, then hears OnPlayableCreate; null releases the behaviour
    // and forgets the index, so no later callback runs without a target.
    void SetScriptInstance(void* managedObject);
    void* GetScriptInstance() const { return m_ScriptInstance.GetTarget(); }
    bool HasScriptInstance() const { return m_ScriptInstance.HasHandle(); }
    // 0: not resolved yet; -1: the class has none of the callbacks; else a method-table index.
    int16_t GetScriptMethodIndex() const { return m_ScriptMethods; }
    void SetScriptMethodIndex(int16_t index) { m_ScriptMethods = index; }
    // The animation module's binding of clip values to the behaviour's fields; owned by that module.
    void* GetAnimatedProperties() const { return m_AnimatedProperties; }
    void SetAnimatedProperties(void* binding) { m_AnimatedProperties = binding; }

protected:
    // Derived classes fix what scripts may change (PlayableFlags.h bits).
    void SetRestrictions(uint32_t restrictions) { m_Restrictions = restrictions; }

private:
    friend class PlayableGraph;

    // Whether `target` is this playable or one it reads from, directly or through inputs.
    bool Reads(const Playable* target) const;
    void MarkRootsStale();

    PlayableListNode<Playable> m_Link;
    PlayablePorts* m_Ports = nullptr;
    void* m_AnimatedProperties = nullptr;
    uint64_t m_LastFrameId = ~uint64_t(0);
    double m_Time = 0.0;
    double m_PreviousTime = 0.0;
    double m_Duration = DBL_MAX;
    double m_Speed = 1.0;
    int32_t m_PlayState = kPlayStatePlaying;
    // -1 so that the first prepare pass always reports a change.
    int32_t m_LastEffectivePlayState = -1;
    int32_t m_OutputKind;
    PlayableHandleNode* m_HandleNode = nullptr;
    int16_t m_ScriptMethods = 0;
    ScriptingGCHandle m_ScriptInstance;
    uint32_t m_Restrictions = 0;
    PlayableGraph* m_Graph = nullptr;
    uint8_t m_Flags = kPlayableConnectionsChanged;
    uint8_t m_TimeFlags = 0;
    int32_t m_WrapMode = kDirectorWrapNone;
};
