/*
 * Implements a graph node that links to other nodes, steps its own local time and forwards frame
 * events to an attached script behaviour. A connection is stored twice, as a pointer in the
 * source's output port and one in the destination's input port; Connect and Disconnect keep both
 * sides in step, while the virtual Set...Connection and Disconnect...put functions change one side
 * only. Each such change raises the connections-changed flag and marks the graph's roots stale.
 * SetTime and AdvanceTime cooperate through the time-set flag, so that a time set explicitly is
 * not stepped past at once.
 */
#include "Runtime/Director/Playable.h"
#include <cmath>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Director/PlayableFrame.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableScripts.h"

double WrapPlayableTime(int32_t mode, double time, double delta, double duration)
{
    const double t = time + delta;
    // Only the upper end is clamped; a negative delta can take the time below 0.
    if (mode == kDirectorWrapHold)
        return std::fmin(duration, t);
    if (mode != kDirectorWrapLoop)
        return t;
    // Times below the duration are returned as they are, negative ones included: time 0.25 with
    // delta -0.5 gives -0.25 rather than wrapping backwards.
    if (t < duration)
        return t;
    // A remainder by zero is NaN, and AdvanceTime would store it as the local time, from which no
    // later step recovers.
    if (std::fabs(duration) <= 1e-6)
        return 0.0;
    // Extended precision keeps long loops from drifting; a NaN there falls back to doubles.
    const long double wrapped = std::fmod((long double)t, (long double)duration);
    // With duration 2, time 1.75 and delta 0.5, t is 2.25 and the result 0.25.
    return std::isnan(wrapped) ? std::fmod(t, duration) : double(wrapped);
}

Playable::Playable(int32_t outputKind) : m_OutputKind(outputKind)
{
    m_Link.owner = this;
    m_Ports = TakePlayablePorts(0);
    // One unconnected output exists from the start, so SetOutputConnection finds a port 0 when it
    // is asked for port -1.
    m_Ports->outputs.push_back(PlayablePort{0.0f, nullptr});
}

Playable::~Playable()
{
    m_Link.Unlink();
    // A playable deleted without BeforeDestroy must not keep its behaviour alive.
    m_ScriptInstance.Release();
    ReturnPlayablePorts(m_Ports);
    if (m_HandleNode != nullptr)
        ReleasePlayableHandleNode(kPlayableHandleKind, m_HandleNode);
}

bool Playable::CanRunMultithreaded() const
{
    // Index 0 is held without a behaviour, or before its class is resolved. Any other value
    // answers false, even the -1 of a class that has no callbacks.
    return m_ScriptMethods == 0;
}

namespace
{
void ResizePorts(dynamic_array<PlayablePort>& ports, int32_t count)
{
    const size_t old = ports.size();
    ports.resize_uninitialized(size_t(count));
    // The resize leaves new ports with undefined content, so they are filled here: growing from 2
    // to 4 writes ports 2 and 3. When shrinking, the loop does not run.
    for (size_t i = old; i < size_t(count); ++i)
        ports[i] = PlayablePort{0.0f, nullptr};
}

bool InRange(int32_t port, const dynamic_array<PlayablePort>& ports)
{
    return port >= 0 && size_t(port) < ports.size();
}
}

void Playable::SetInputCount(int32_t count)
{
    if (count < 0 || count > kMaxPlayablePortCount)
        return RaisePlayableScriptException(kPlayableArgumentException, "Playable Input Count cannot be a negative number.");
    // Moves up through the port block size classes until the capacity exceeds count or the largest
    // class is reached. Growing can hand back another block, so m_Ports must be reassigned and no
    // reference into the old ports kept.
    while (size_t(count) >= m_Ports->inputs.capacity() && m_Ports->sizeClass < kPlayablePortClassCount - 1)
        m_Ports = GrowPlayablePorts(m_Ports);
    ResizePorts(m_Ports->inputs, count);
}

void Playable::SetOutputCount(int32_t count)
{
    if (count < 0 || count > kMaxPlayablePortCount)
        return RaisePlayableScriptException(kPlayableArgumentException, "Playable Output Count cannot be a negative number.");
    ResizePorts(m_Ports->outputs, count);
}

void Playable::SetInputWeight(int32_t port, float weight)
{
    if (!InRange(port, m_Ports->inputs) || weight < 0.0f)
        return;
    m_Ports->inputs[size_t(port)].weight = weight;
}

float Playable::GetInputWeight(int32_t port) const
{
    return InRange(port, m_Ports->inputs) ? m_Ports->inputs[size_t(port)].weight : -1.0f;
}

void Playable::PrepareFrame(const PlayableFrameVisit& visit)
{
    if (m_ScriptInstance.HasHandle())
        InvokePlayableBehaviour(*this, kBehaviourPrepareFrame, visit);
}

void Playable::SetTime(double time)
{
    m_Time = time;
    // Makes the next AdvanceTime keep this time instead of adding its delta.
    m_Flags |= kPlayableTimeSet;
    if ((m_Flags & kPlayablePropagateSetTime) == 0)
        return;
    for (const PlayablePort& port : m_Ports->inputs)
    {
        // The call is virtual and each input decides by its own propagate flag whether the time
        // travels further up.
        if (HoldsPlayable(port.playable))
            port.playable->SetTime(time);
    }
}

// The base version does nothing with the two values except hand them on, so they reach every
// playable upstream and an override can act on them. An input reachable by two paths receives them
// twice.
void Playable::BroadcastToInputs(uint64_t first, uint64_t second)
{
    for (const PlayablePort& port : m_Ports->inputs)
    {
        if (HoldsPlayable(port.playable))
            port.playable->BroadcastToInputs(first, second);
    }
}

void Playable::ProcessFrame(int32_t tag, const void* frameInfo, void* userData)
{
    if (!m_ScriptInstance.HasHandle() || frameInfo == nullptr)
        return;
    // The frame info arrives untyped, so the caller must pass a PlayableFrameInfo; any other type
    // would be misread here.
    PlayableFrameInfo* frame = const_cast<PlayableFrameInfo*>(static_cast<const PlayableFrameInfo*>(frameInfo));
    const PlayableFrameVisit visit = {frame, this, nullptr, tag, userData, 1.0f, false};
    InvokePlayableBehaviour(*this, kBehaviourProcessFrame, visit);
}

void Playable::SetScriptInstance(void* managedObject)
{
    // The old behaviour is let go without a destroy callback; BeforeDestroy is where that one is
    // sent.
    m_ScriptInstance.Release();
    // Without an object the index goes too: a stale index would send callbacks to no target.
    m_ScriptMethods = 0;
    if (managedObject == nullptr)
        return;
    m_ScriptInstance.AcquireStrong(managedObject);
    m_ScriptMethods = GetPlayableScripts().RegisterScriptClass(managedObject);
    // A class without callbacks has index -1 and is not called. The object and index are stored
    // before the call, so the create callback already finds them in place. It runs outside any
    // frame, hence the null frame in the visit.
    if (m_ScriptMethods > 0)
    {
        const PlayableFrameVisit visit = {nullptr, this, nullptr, 0, nullptr, 1.0f, false};
        InvokePlayableBehaviour(*this, kBehaviourPlayableCreate, visit);
    }
}

void Playable::OnApplicationPaused(bool)
{
}

void Playable::OnPlayStateChanged(int32_t)
{
}

void Playable::BeforeDestroy()
{
    if (m_ScriptInstance.HasHandle())
    {
        const PlayableFrameVisit visit = {nullptr, this, nullptr, 0, nullptr, 1.0f, false};
        // The callback has to come before the release, because it needs the behaviour as its
        // target. Once the handle is released, a second call of this function does nothing.
        InvokePlayableBehaviour(*this, kBehaviourPlayableDestroy, visit);
        m_ScriptInstance.Release();
        m_ScriptMethods = 0;
        if (m_HandleNode != nullptr)
            InvalidatePlayableHandleNode(m_HandleNode);
    }
}

// Steps the local time by delta as given; m_Speed is not applied here. If the time was set since
// the last step, both the time and the previous time stay untouched.
void Playable::AdvanceTime(double delta)
{
    // Cleared even when the step is skipped, so the bits never describe an earlier step.
    m_TimeFlags = 0;
    const bool timeWasSet = (m_Flags & kPlayableTimeSet) != 0;
    if (!timeWasSet)
    {
        m_PreviousTime = m_Time;
        if (m_WrapMode == kDirectorWrapNone)
        {
            // Unlike WrapPlayableTime, this mode also stops at the duration and marks the playable
            // done: time 0.9, delta 0.2 and duration 1 give 1 and done. The flag is not cleared
            // here; SetDone(false) does that. With the default duration of DBL_MAX, ordinary times
            // never get there.
            m_Time = std::fmin(m_Time + delta, m_Duration);
            if (std::fabs(m_Time - m_Duration) <= 1e-30)
                m_Flags |= kPlayableDone;
        }
        else
        {
            const double t = WrapPlayableTime(m_WrapMode, m_Time, delta, m_Duration);
            // A wrap shows as a time that did not move forward: from 1.75 to 0.25 in a loop of 2.
            if (m_WrapMode == kDirectorWrapLoop && m_Time >= t)
                m_TimeFlags |= kPlayableTimeLooped;
            // The exact comparison works because the clamp returns the duration itself. The bit is
            // set again on each further forward step while the time is held at the end.
            if (m_WrapMode == kDirectorWrapHold && t == m_Duration)
                m_TimeFlags |= kPlayableTimeReachedEnd;
            m_Time = t;
        }
    }
    // An explicitly set time survives exactly one step, which reports no advance.
    SetFlag(kPlayableTimeAdvanced, !timeWasSet);
    m_Flags &= uint8_t(~kPlayableTimeSet);
}

bool Playable::SetInputConnection(Playable* source, int32_t port)
{
    if (port == -1)
    {
        // Grows one slot early: with capacity 4 and 3 inputs, the block is exchanged before the
        // fourth is added. The push must therefore go through m_Ports again.
        if (m_Ports->inputs.size() + 1 >= m_Ports->inputs.capacity())
            m_Ports = GrowPlayablePorts(m_Ports);
        m_Ports->inputs.push_back(PlayablePort{1.0f, source});
    }
    else
    {
        if (!InRange(port, m_Ports->inputs) || m_Ports->inputs[size_t(port)].playable == kReservedPlayablePort)
            return false;
        // The port keeps its weight, which is 0 for one fresh from SetInputCount, whereas an
        // appended input starts at 1.
        m_Ports->inputs[size_t(port)].playable = source;
    }
    SetConnectionsChanged();
    return true;
}

bool Playable::SetOutputConnection(Playable* target, int32_t port)
{
    // For outputs -1 means the first port; nothing is appended as it is for inputs.
    if (port == -1)
        port = 0;
    if (!InRange(port, m_Ports->outputs))
    {
        ErrorString("attempting to explicitely set an output connection to a non-existing port");
        return false;
    }
    if (HoldsPlayable(m_Ports->outputs[size_t(port)].playable))
    {
        ErrorStringFormat("Cannot connect output %d, it is already connected, the tree topology will be invalid. Disconnect it first", port);
        return false;
    }
    m_Ports->outputs[size_t(port)].playable = target;
    SetConnectionsChanged();
    return true;
}

// Clears this side only; the source's output still names this playable. Disconnect clears both.
void Playable::DisconnectInput(int32_t port)
{
    if (!InRange(port, m_Ports->inputs))
    {
        ErrorStringFormat("Attempt to disconnect invalid input (%d)", port);
        return;
    }
    m_Ports->inputs[size_t(port)] = PlayablePort{1.0f, nullptr};
    SetConnectionsChanged();
}

void Playable::DisconnectOutput(int32_t port)
{
    if (!InRange(port, m_Ports->outputs))
    {
        ErrorStringFormat("Attempt to disconnect invalid output (%d)", port);
        return;
    }
    m_Ports->outputs[size_t(port)] = PlayablePort{1.0f, nullptr};
    SetConnectionsChanged();
}

PlayableHandle Playable::GetHandle()
{
    return GetHandleOf<kPlayableHandleKind>(m_HandleNode, this);
}

bool Playable::Reads(const Playable* target) const
{
    // A playable counts as reading itself, which makes Connect refuse to join one to itself.
    if (this == target)
        return true;
    for (const PlayablePort& port : m_Ports->inputs)
    {
        // Connections are kept acyclic, so this walk ends.
        if (HoldsPlayable(port.playable) && port.playable->Reads(target))
            return true;
    }
    return false;
}

bool Playable::Connect(Playable* source, int32_t sourceOutputPort, Playable* destination, int32_t destinationInputPort)
{
    if (source != nullptr && source->m_Graph != nullptr && source->m_Graph->IsPlaying() && source->m_Graph->IsMultithreaded() &&
        !source->CanRunMultithreaded())
    {
        RaisePlayableScriptException(kPlayableInvalidOperationException,
                                     "Connecting a single-threaded Playable to a running multi-threaded PlayableGraph is not supported.  Stop the "
                                     "PlayableGraph first, then connect the Playable.");
    }
    // A null or reserved destination has no input side, so only the source's output is written.
    if (!HoldsPlayable(destination))
        return source != nullptr ? source->SetOutputConnection(destination, sourceOutputPort) : true;
    // A destination that already feeds the source would close a cycle, which every walk through
    // the inputs (time steps, evaluation) would follow forever.
    if (source != nullptr && source->Reads(destination))
    {
        ErrorString("Cannot connect the playables: the destination already feeds the source, and the connection would make a cycle");
        return false;
    }
    // The output side goes first because it refuses a port already in use, and the destination is
    // then still unchanged.
    if (source != nullptr && !source->SetOutputConnection(destination, sourceOutputPort))
        return false;
    if (destination->SetInputConnection(source, destinationInputPort))
        return true;
    if (source != nullptr)
    {
        // Undoes the output just written, using the same mapping of -1 to port 0 as
        // SetOutputConnection.
        const int32_t port = sourceOutputPort == -1 ? 0 : sourceOutputPort;
        source->m_Ports->outputs[size_t(port)].playable = nullptr;
    }
    return false;
}

void Playable::Disconnect(Playable* playable, int32_t inputPort)
{
    if (playable == nullptr)
        return;
    if (!InRange(inputPort, playable->m_Ports->inputs))
    {
        ErrorStringFormat("Attempt to disconnect invalid input (%d)", inputPort);
        return;
    }
    // Must be read before DisconnectInput, which clears the pointer.
    Playable* source = playable->m_Ports->inputs[size_t(inputPort)].playable;
    playable->DisconnectInput(inputPort);
    // Only the source's ports that name this playable: another output of the source belongs to
    // another connection, and a port that kept this playable would point at it after it is gone.
    if (HoldsPlayable(source))
    {
        for (PlayablePort& port : source->m_Ports->outputs)
        {
            if (port.playable == playable)
                port = PlayablePort{1.0f, nullptr};
        }
    }
    // DisconnectInput is virtual; clearing again leaves the port empty whichever override ran.
    playable->m_Ports->inputs[size_t(inputPort)] = PlayablePort{1.0f, nullptr};
    playable->SetConnectionsChanged();
}

// Empties the ports but keeps their number, and leaves reserved ports as they are.
void Playable::DisconnectAllInputs()
{
    for (int32_t port = 0; port < GetInputCount(); ++port)
    {
        if (HoldsPlayable(m_Ports->inputs[size_t(port)].playable))
            Disconnect(this, port);
    }
}

void Playable::DisconnectAllOutputs()
{
    for (int32_t port = 0; port < GetOutputCount(); ++port)
    {
        Playable* target = m_Ports->outputs[size_t(port)].playable;
        if (!HoldsPlayable(target))
            continue;
        const int32_t input = target->GetInputIndex(this);
        // Going through the target clears both sides. If the target has no input naming this
        // playable, the link is one-sided and only the local port is cleared.
        if (input >= 0)
            Disconnect(target, input);
        else
            m_Ports->outputs[size_t(port)] = PlayablePort{1.0f, nullptr};
    }
}

// Answers the first match; a null argument finds the first empty input.
int32_t Playable::GetInputIndex(const Playable* playable) const
{
    for (size_t i = 0; i < m_Ports->inputs.size(); ++i)
    {
        if (m_Ports->inputs[i].playable == playable)
            return int32_t(i);
    }
    return -1;
}

Playable* Playable::GetInput(int32_t port) const
{
    return InRange(port, m_Ports->inputs) && HoldsPlayable(m_Ports->inputs[size_t(port)].playable) ? m_Ports->inputs[size_t(port)].playable : nullptr;
}

Playable* Playable::GetOutput(int32_t port) const
{
    return InRange(port, m_Ports->outputs) && HoldsPlayable(m_Ports->outputs[size_t(port)].playable) ? m_Ports->outputs[size_t(port)].playable : nullptr;
}

void Playable::ClearInputs(bool recursive)
{
    if (recursive)
    {
        for (int32_t port = 0; port < GetInputCount(); ++port)
        {
            Playable* input = GetInput(port);
            if (input == nullptr)
                continue;
            // Works from the deepest level up: an input clears and destroys its own inputs before
            // it is destroyed itself. One without a graph is cleared but not destroyed.
            input->ClearInputs(true);
            if (input->m_Graph != nullptr)
                input->m_Graph->DestroyPlayable(input->GetHandle());
        }
    }
    for (int32_t port = 0; port < GetInputCount(); ++port)
        Disconnect(this, port);
    m_Ports->inputs.resize_uninitialized(0);
}

void Playable::ResetPorts()
{
    // Has to precede the return of the block, since Disconnect reaches the inputs through m_Ports.
    for (int32_t port = 0; port < GetInputCount(); ++port)
        Disconnect(this, port);
    ReturnPlayablePorts(m_Ports);
    m_Ports = TakePlayablePorts(0);
}

double Playable::GetNormalizedTime() const
{
    // Time 1.5 of duration 6 gives 0.25. Durations of at most 1e-6, negative ones included, give
    // 0, which avoids dividing by zero.
    return m_Duration > 1e-6 ? m_Time / m_Duration : 0.0;
}

void Playable::DestroySelf()
{
    // Destruction goes through the owning graph by handle; without a graph nothing happens.
    if (m_Graph != nullptr)
        m_Graph->DestroyPlayable(GetHandle());
}

void Playable::SetConnectionsChanged()
{
    m_Flags |= kPlayableConnectionsChanged;
    MarkRootsStale();
}

void Playable::MarkRootsStale()
{
    if (m_Graph != nullptr)
        m_Graph->MarkRootsStale();
}
