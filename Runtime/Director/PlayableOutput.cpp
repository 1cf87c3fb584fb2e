/*
 * Ties an output to its source playable, its target and its script-side user data. The source is
 * held as a handle, so lookups give null once the playable's node is invalidated. A new source or
 * target sets the changed flag, which NotifyIfChanged turns into one OnConnectionsChanged call.
 * The output's own handle node is made on first request and released by BeforeDestroy or, failing
 * that, by the destructor.
 */
#include "Runtime/Director/PlayableOutput.h"
#include <cstring>
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableGraph.h"

PlayableOutput::PlayableOutput(uint32_t id, PlayableGraph* graph) : m_Graph(graph), m_Id(id)
{
    m_Link.owner = this;
}

PlayableOutput::~PlayableOutput()
{
    m_Link.Unlink();
    // Null when no handle was ever requested or BeforeDestroy already gave the node back.
    if (m_HandleNode != nullptr)
        ReleasePlayableHandleNode(kPlayableOutputHandleKind, m_HandleNode);
    m_UserData.Release();
}

PlayableOutputHandle PlayableOutput::GetHandle()
{
    return GetHandleOf<kPlayableOutputHandleKind>(m_HandleNode, this);
}

bool PlayableOutput::SetSourcePlayable(Playable* playable)
{
    if (playable == nullptr)
    {
        m_Source = PlayableHandle();
        return true;
    }
    // Either the playable accepts any output kind or its kind must equal this output's; a refusal
    // leaves source and flag untouched.
    if (playable->GetOutputKind() != kPlayableOutputKindAny && playable->GetOutputKind() != GetOutputKind())
        return false;
    m_Changed = 1;
    m_Source = playable->GetHandle();
    return true;
}

Playable* PlayableOutput::GetSourcePlayableUnchecked() const
{
    return static_cast<Playable*>(m_Source.Target());
}

Playable* PlayableOutput::GetSourcePlayable() const
{
    Playable* source = GetSourcePlayableUnchecked();
    return source != nullptr && !source->IsDestroyed() ? source : nullptr;
}

void PlayableOutput::SetTarget(void* target)
{
    if (target == m_Target)
        return;
    m_Target = target;
    m_Changed = 1;
}

void PlayableOutput::SetUserData(void* managedObject)
{
    m_UserData.Release();
    if (managedObject != nullptr)
        m_UserData.AcquireStrong(managedObject);
}

bool PlayableOutput::IsDone() const
{
    const Playable* source = GetSourcePlayableUnchecked();
    // Uses the unchecked lookup, so a playable flagged destroyed still answers with its own done
    // flag while its handle is valid.
    return source == nullptr || source->IsDone();
}

void PlayableOutput::NotifyIfChanged()
{
    if (m_Changed == 0)
        return;
    OnConnectionsChanged();
    // Cleared after the callback, so a change marked inside OnConnectionsChanged is cleared too
    // and causes no second call.
    m_Changed = 0;
}

void PlayableOutput::ClearDeadSource()
{
    if (GetSourcePlayable() == nullptr)
        SetSourcePlayable(nullptr);
}

void PlayableOutput::BeforeDestroy()
{
    OnOutputDestroy();
    if (m_HandleNode != nullptr)
    {
        ReleasePlayableHandleNode(kPlayableOutputHandleKind, m_HandleNode);
        // Without this the destructor would release the same node again and push it onto the free
        // list twice.
        m_HandleNode = nullptr;
    }
    m_UserData.Release();
}

int32_t ScriptPlayableOutput::GetOutputKind() const
{
    return kPlayableOutputKindAny;
}

void ScriptPlayableOutput::GetProcessCallbacks(dynamic_array<OutputProcessCallback>& callbacks) const
{
    callbacks.push_back(OutputProcessCallback{&ProcessScriptOutputs, 2});
}

uint32_t ScriptOutputId(const char* name)
{
    return name != nullptr ? ComputeCRC32(name, std::strlen(name)) : ComputeCRC32("", 0);
}
