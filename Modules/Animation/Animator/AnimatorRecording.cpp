// Recording an Animator's controller and root state each frame, and playing the recording back:
// seeking to a recorded time, or running backwards through it with a negative speed.
#include <cmath>
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/AnimatorControllerPlayable.h"
#include "Modules/Animation/Animator/RuntimeAnimatorController.h"
#include "Runtime/Animation/AvatarRecords.h"
#include "Runtime/Animation/ControllerMemory.h"


void Animator::StartRecording(int32_t frameCount)
{
    if (!IsAvatarBound())
        return;
    // The root state is one flat record already; the controller memory moves into one block,
    // which each recorded frame copies as bytes.
    if (m_ControllerPlayable != nullptr && m_Controller.Get() != nullptr)
        AsController(m_ControllerPlayable).MakeMemoryRelocatable();
    if (m_RecorderMode == kRecorderPlayback)
        return;
    m_Recorder.Allocate(frameCount);
    m_RecorderMode = kRecorderRecord;
}

void Animator::StartPlayback()
{
    if (m_RecorderMode == kRecorderRecord)
        return;
    m_RecorderMode = kRecorderPlayback;
    if (m_ControllerPlayable != nullptr)
        if (ControllerMemory* memory = AsController(m_ControllerPlayable).GetControllerMemory())
            memory->m_InPlayback = true;
}

void Animator::StopPlayback()
{
    m_RecorderMode = kRecorderOffline;
    if (m_Speed < 0.0f)
        m_Speed = 0.0f;
    if (m_ControllerPlayable != nullptr)
        if (ControllerMemory* memory = AsController(m_ControllerPlayable).GetControllerMemory())
            memory->m_InPlayback = false;
}

void Animator::SetPlaybackTime(float time)
{
    // A script's NaN or infinite time names no recorded frame.
    if (!std::isfinite(time))
        return;
    if (!IsBoundWithCurves() || m_ControllerPlayable == nullptr || m_RecorderMode != kRecorderPlayback)
        return;
    if (!EnsureInitialized())
        return;
    SeekRecording(time);
}

void Animator::SeekRecording(float time)
{
    const AvatarMemory* root = nullptr;
    const ControllerMemory* memory = nullptr;
    const float frameTime = m_Recorder.FindFrame(time, root, memory);
    if (root == nullptr || m_AvatarBinding.rootState == nullptr)
    {
        m_PlaybackDeltaTime = 0.0f;
        m_PlaybackTime = 0.0f;
        return;
    }
    m_PlaybackTime = time;
    *m_AvatarBinding.rootState = *root;
    m_PlaybackDeltaTime = time - frameTime;
    if (m_ControllerPlayable != nullptr && memory != nullptr)
        (void)AsController(m_ControllerPlayable).SetMemory(*memory);
}

float Animator::PrepareRecorderFrame(float deltaTime)
{
    // Running backwards through a recording restores the frame one step back.
    if (m_RecorderMode == kRecorderRecord && m_Speed < 0.0f)
        SeekRecording(m_Recorder.GetCurrentTime() + m_Speed * deltaTime);
    if (!IsReplayingRecording())
        return deltaTime;
    const float replayed = m_PlaybackDeltaTime;
    m_PlaybackDeltaTime = 0.0f;
    return replayed;
}

void Animator::UpdatePlaybackStateMachines(float deltaTime)
{
    if (!IsReplayingRecording() || m_ControllerPlayable == nullptr)
        return;
    AnimatorControllerPlayable& controller = AsController(m_ControllerPlayable);
    ControllerMemory* memory = controller.GetControllerMemory();
    if (memory == nullptr)
        return;
    if (memory->m_FirstEval == 0 && (deltaTime != 0.0f || !GetEnabled()))
        memory->m_FirstEval = 1;
    controller.UpdateStateMachines(deltaTime);
}

void Animator::RecordFrame()
{
    if (m_RecorderMode != kRecorderRecord || m_ControllerPlayable == nullptr || m_Speed < 0.0f || m_AvatarBinding.rootState == nullptr)
        return;
    const AnimatorControllerPlayable& controller = AsController(m_ControllerPlayable);
    m_Recorder.Record(*m_AvatarBinding.rootState, controller.GetControllerMemory(), controller.GetMemoryBlockSize(), m_Speed * m_FrameDeltaTime);
}
