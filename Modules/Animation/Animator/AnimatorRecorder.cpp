/*
 * Copies evaluation state into blocks owned by a frame array, with three indices marking the
 * oldest, newest and current frame. Allocate has to run before Record, which refuses to work while
 * the frame count is still -1. Record steps one slot on from the current index and moves the
 * indices only after CopyInto succeeds. FindFrame moves the current index too, so a later Record
 * continues from the frame that was found.
 */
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

AnimatorRecorder::AnimatorRecorder(MemLabelIdentifier label) : m_Frames(label), m_Allocator(label), m_Scratch(label)
{
}

AnimatorRecorder::~AnimatorRecorder()
{
    // Frame has no destructor, so its blocks must be returned here while m_Allocator still exists.
    FreeFrames();
}

void AnimatorRecorder::FreeFrame(Frame& frame)
{
    m_Allocator.Deallocate(frame.rootState);
    m_Allocator.Deallocate(frame.controllerMemory);
    frame.rootState = nullptr;
    frame.controllerMemory = nullptr;
    frame.controllerCapacity = 0;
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
    // A count of 0 marks the unbounded list, which starts empty; a ring gets all its slots now,
    // with null blocks that CopyInto fills on first use.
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

bool AnimatorRecorder::CopyInto(Frame& frame, const AvatarMemory& rootState, const ControllerMemory* controllerMemory, uint64_t controllerBlockSize)
{
    const void* controllerSource = controllerMemory;
    uint64_t controllerSize = controllerBlockSize;
    // Size 0 means the memory is not one block yet, so it is serialized into m_Scratch, whose
    // bytes then serve as the source.
    if (controllerMemory != nullptr && controllerSize == 0)
    {
        m_Scratch.clear();
        BlobWrite writer(m_Scratch);
        writer.Transfer(*const_cast<ControllerMemory*>(controllerMemory), "Base");
        controllerSource = m_Scratch.data();
        controllerSize = m_Scratch.size();
    }
    // Every block is had before anything is overwritten, so a failure leaves the frame as it was.
    if (frame.rootState == nullptr)
        frame.rootState = static_cast<AvatarMemory*>(m_Allocator.Allocate(sizeof(AvatarMemory), 16));
    if (frame.rootState == nullptr)
        return false;
    // A block that is large enough is reused. Otherwise the new one is obtained before the old one
    // is released; the old contents need no copying, as they are overwritten below.
    if (controllerMemory != nullptr && frame.controllerCapacity < controllerSize)
    {
        void* grown = m_Allocator.Allocate(size_t(controllerSize), 16);
        if (grown == nullptr)
            return false;
        m_Allocator.Deallocate(frame.controllerMemory);
        frame.controllerMemory = static_cast<ControllerMemory*>(grown);
        frame.controllerCapacity = controllerSize;
    }
    // The root state is laid out as its blob form: its bytes are its position-independent copy.
    std::memcpy(static_cast<void*>(frame.rootState), &rootState, sizeof(AvatarMemory));
    // Dropping the old block keeps a reused slot from handing out an earlier frame's controller
    // memory.
    if (controllerMemory == nullptr)
    {
        m_Allocator.Deallocate(frame.controllerMemory);
        frame.controllerMemory = nullptr;
        frame.controllerCapacity = 0;
    }
    else
        std::memcpy(static_cast<void*>(frame.controllerMemory), controllerSource, size_t(controllerSize));
    return true;
}

int32_t AnimatorRecorder::NextIndex(int32_t index) const
{
    // In a ring of 3, index 2 wraps to 0; from -1 both modes give 0, the first slot.
    return m_FrameCount > 0 ? (index + 1) % m_FrameCount : index + 1;
}

void AnimatorRecorder::Record(const AvatarMemory& rootState, const ControllerMemory* controllerMemory, uint64_t controllerBlockSize, float deltaTime)
{
    if (m_FrameCount == -1)
    {
        WarningString(kFrameAllocationFailed);
        return;
    }
    const float time = m_StartIndex == -1 ? 0.0f : m_Frames[size_t(m_CurrentIndex)].time + deltaTime;
    const int32_t index = NextIndex(m_CurrentIndex);
    // A list found back into its middle appends after its end, as its stop index says.
    const bool append = m_FrameCount == 0 && size_t(index) >= m_Frames.size();
    // An appended frame is built outside the list, so a failed copy adds no entry.
    Frame scratch;
    Frame& frame = append ? scratch : m_Frames[size_t(index)];
    if (!CopyInto(frame, rootState, controllerMemory, controllerBlockSize))
    {
        // The frames recorded so far stay as they were.
        if (append)
            FreeFrame(scratch);
        WarningString(kFrameAllocationFailed);
        return;
    }
    frame.time = time;
    // The list entry takes over the block pointers; scratch going out of scope frees nothing.
    if (append)
        m_Frames.push_back(frame);
    // The first frame moves the start from -1 to 0. In a full ring of 3, the fourth frame
    // overwrites slot 0, so the oldest becomes slot 1.
    if (index == m_StartIndex || m_StartIndex == -1)
        m_StartIndex = NextIndex(m_StartIndex);
    m_CurrentIndex = m_StopIndex = index;
    if (!m_WarnedUnbounded && m_FrameCount == 0 && m_Frames.size() > size_t(kUnboundedWarningFrameCount))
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
        // Walks from oldest to newest, relying on times that do not decrease. With frames at 0,
        // 0.1 and 0.2, a time of 0.15 picks 0.1; a time before the first frame keeps the first.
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
