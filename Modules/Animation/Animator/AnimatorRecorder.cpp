#include "Modules/Animation/Animator/AnimatorRecorder.h"

#include <cstring>
#include "Runtime/Animation/AvatarRecords.h"
#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Transfer/BlobWrite.h"

namespace
{
const char* const kFrameAllocationFailed = "Could not record Animator. Frame allocation has failed.";
}

AnimatorRecorder::AnimatorRecorder(MemLabelIdentifier label) : m_Frames(label), m_Allocator(label)
{
}

AnimatorRecorder::~AnimatorRecorder()
{
    FreeFrames();
}

void AnimatorRecorder::FreeFrame(Frame& frame)
{
    m_Allocator.Deallocate(frame.rootState);
    m_Allocator.Deallocate(frame.controllerMemory);
    frame.rootState = nullptr;
    frame.controllerMemory = nullptr;
}

void AnimatorRecorder::FreeFrames()
{
    for (Frame& frame : m_Frames)
        FreeFrame(frame);
    m_Frames.clear_dealloc();
}

void AnimatorRecorder::Allocate(int32_t frameCount)
{
    FreeFrames();
    m_WarnedUnbounded = false;
    if (frameCount <= 0)
        m_FrameCount = 0;
    else
    {
        if (frameCount > kMaxFrameCount)
            WarningString("Could not allocate requested frameCount for Animator Recording. 10000 frames where allocated.");
        m_FrameCount = frameCount < kMaxFrameCount ? frameCount : kMaxFrameCount;
        m_Frames.resize_initialized(size_t(m_FrameCount), Frame());
    }
    m_StartIndex = m_StopIndex = m_CurrentIndex = -1;
}

void* AnimatorRecorder::CopyBlob(const void* root, bool isController)
{
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    BlobWrite writer(blob);
    if (isController)
        writer.Transfer(*const_cast<ControllerMemory*>(static_cast<const ControllerMemory*>(root)), "Base");
    else
        writer.Transfer(*const_cast<AvatarMemory*>(static_cast<const AvatarMemory*>(root)), "Base");
    void* block = m_Allocator.Allocate(blob.size(), 16);
    if (block != nullptr)
        std::memcpy(block, blob.data(), blob.size());
    return block;
}

int32_t AnimatorRecorder::NextIndex(int32_t index) const
{
    return m_FrameCount > 0 ? (index + 1) % m_FrameCount : index + 1;
}

void AnimatorRecorder::Record(const AvatarMemory& rootState, const ControllerMemory* controllerMemory, float deltaTime)
{
    if (m_FrameCount == -1)
    {
        WarningString(kFrameAllocationFailed);
        return;
    }
    const float time = m_StartIndex == -1 ? 0.0f : m_Frames[size_t(m_CurrentIndex)].time + deltaTime;

    Frame frame;
    frame.time = time;
    frame.rootState = static_cast<AvatarMemory*>(CopyBlob(&rootState, false));
    if (controllerMemory != nullptr)
        frame.controllerMemory = static_cast<ControllerMemory*>(CopyBlob(controllerMemory, true));
    if (frame.rootState == nullptr || (controllerMemory != nullptr && frame.controllerMemory == nullptr))
    {
        // The frames recorded so far stay usable.
        FreeFrame(frame);
        WarningString(kFrameAllocationFailed);
        return;
    }

    const int32_t index = NextIndex(m_CurrentIndex);
    if (index == m_StartIndex || m_StartIndex == -1)
        m_StartIndex = NextIndex(m_StartIndex);
    m_CurrentIndex = m_StopIndex = index;
    if (m_FrameCount > 0)
    {
        FreeFrame(m_Frames[size_t(index)]);
        m_Frames[size_t(index)] = frame;
        return;
    }
    // A list found back into its middle appends after its end, as its stop index says.
    if (size_t(index) < m_Frames.size())
    {
        FreeFrame(m_Frames[size_t(index)]);
        m_Frames[size_t(index)] = frame;
    }
    else
        m_Frames.push_back(frame);
    if (!m_WarnedUnbounded && m_Frames.size() > size_t(kUnboundedWarningFrameCount))
    {
        m_WarnedUnbounded = true;
        WarningString("Animator Recording without a frame limit has passed 10000 frames; call StopRecording to end it.");
    }
}

float AnimatorRecorder::TimeAt(int32_t index) const
{
    return index < 0 || size_t(index) >= m_Frames.size() || m_CurrentIndex == -1 ? -1.0f : m_Frames[size_t(index)].time;
}

float AnimatorRecorder::FindFrame(float time, const AvatarMemory*& rootState, const ControllerMemory*& controllerMemory)
{
    if (m_StartIndex == -1)
        return 0.0f;
    int32_t chosen = m_StartIndex;
    for (int32_t index = m_StartIndex;;)
    {
        if (m_Frames[size_t(index)].time > time)
            break;
        chosen = index;
        if (index == m_StopIndex)
            break;
        index = NextIndex(index);
    }
    m_CurrentIndex = chosen;
    Frame& frame = m_Frames[size_t(chosen)];
    rootState = frame.rootState;
    controllerMemory = frame.controllerMemory;
    if (ControllerMemory* memory = frame.controllerMemory)
        for (uint32_t s = 0; s < memory->m_StateMachineCount; ++s)
            memory->m_StateMachineMemory[s]->m_ResetPlayableGraph = true;
    return frame.time;
}
