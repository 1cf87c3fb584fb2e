/*
 * Keeps three inputs in one of two orders, tracked by m_SnapshotInput: current, next, snapshot
 * when it is 2, and snapshot, next, former current when it is 0. BeginInterruption leads to the
 * second order and EndTransition to the first, both through Reorder, which moves the children
 * while the weights stay with their input index.
 */
#include "Modules/Animation/Animator/StateMachineMixerPlayable.h"
#include "Modules/Animation/Animator/AnimationCachedPosePlayable.h"
#include "Modules/Animation/Animator/AnimationClipPlayable.h"
#include "Runtime/Memory/Prefetch.h"

void StateMachineMixerPlayable::PrefetchFields() const
{
    PrefetchLine(this);
    PrefetchBytes(&m_SnapshotInput, sizeof(m_SnapshotInput) + sizeof(m_StateMixers) + sizeof(m_Snapshot));
}

void StateMachineMixerPlayable::SetChildren(AnimationMixerPlayable* current, AnimationMixerPlayable* next, AnimationCachedPosePlayable* snapshot)
{
    m_StateMixers[0] = current;
    m_StateMixers[1] = next;
    m_Snapshot = snapshot;
}

AnimationCachedPosePlayable* StateMachineMixerPlayable::GetSnapshot() const
{
    // The remembered child counts only while it is really connected at the tracked input.
    return m_Snapshot != nullptr && SubtreeInput(*this, m_SnapshotInput) == m_Snapshot ? m_Snapshot : nullptr;
}

void StateMachineMixerPlayable::Reorder(Playable* first, Playable* second, Playable* third)
{
    if (GetInputCount() < 3)
        return;
    float weights[3];
    for (int32_t i = 0; i < 3; ++i)
        weights[i] = GetInputWeight(i);
    // All inputs are disconnected before any is connected, as a child changing its index would
    // otherwise still be attached at the old one.
    for (int32_t i = 0; i < 3; ++i)
        if (GetInput(i) != nullptr)
            Playable::Disconnect(this, i);
    Playable* order[3] = {first, second, third};
    for (int32_t i = 0; i < 3; ++i)
    {
        if (order[i] != nullptr)
            (void)Playable::Connect(order[i], 0, this, i);
        SetInputWeight(i, weights[i]);
    }
    ClearConnectionsChanged();
}

void StateMachineMixerPlayable::EndTransition()
{
    Playable* inputs[3] = {GetInput(0), GetInput(1), GetInput(2)};
    if (m_SnapshotInput != 0)
    {
        // Inputs A, B, S become B, A, S: the next state takes over input 0.
        Reorder(inputs[1], inputs[0], inputs[2]);
        // The former current state's clips play nothing until a state binds them again.
        if (AnimationMixerPlayable* former = GetStateMixer(false))
            for (int32_t k = 0; k + 1 < former->GetInputCount(); ++k)
            {
                former->SetInputWeight(k, 0.0f);
                if (AnimationClipPlayable* clip = GetStateClip(*former, k))
                    clip->SetClip(nullptr);
            }
    }
    else
    {
        // Inputs S, B, A become B, A, S, the same order as after an uninterrupted transition.
        Reorder(inputs[1], inputs[2], inputs[0]);
        m_SnapshotInput = 2;
        if (m_Snapshot != nullptr)
            m_Snapshot->footIK = false;
    }
    SetInputWeight(1, 0.0f);
    SetInputWeight(2, 0.0f);
}

void StateMachineMixerPlayable::BeginInterruption(bool footIK)
{
    if (AnimationCachedPosePlayable* snapshot = GetSnapshot())
        snapshot->footIK = footIK;
    if (m_SnapshotInput == 0)
        return;
    Playable* inputs[3] = {GetInput(0), GetInput(1), GetInput(2)};
    // Inputs A, B, S become S, B, A: the snapshot takes over input 0 with its weight.
    Reorder(inputs[m_SnapshotInput], inputs[1], inputs[0]);
    SetInputWeight(2, 0.0f);
    m_SnapshotInput = 0;
}

void StateMachineMixerPlayable::RestoreLayout(bool interrupted, bool footIK)
{
    // Each call is guarded by the present order, since EndTransition run with the snapshot already
    // last would swap the two states.
    if (m_SnapshotInput != 0 && interrupted)
        BeginInterruption(footIK);
    else if (m_SnapshotInput == 0 && !interrupted)
        EndTransition();
}
