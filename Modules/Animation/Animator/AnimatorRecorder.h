#pragma once
// Snapshots of an Animator's evaluation state (its root state and its controller memory) with
// their time stamps, kept in a ring of at most kMaxFrameCount frames or in an unbounded list.
// Recording appends a frame per evaluation; playback finds the frame recorded at a time and hands
// out its copies. Every copy is position-independent (offset pointers only), so a found copy can
// be copied anywhere as it stands. Main thread.
#include <cstdint>
#include "Runtime/Animation/AnimationAllocator.h"
#include "Runtime/Core/Containers/DynamicArray.h"

struct AvatarMemory;
struct ControllerMemory;

class AnimatorRecorder
{
public:
    static const int32_t kMaxFrameCount = 10000;
    // An unbounded recording warns once when it grows past this many frames.
    static const int32_t kUnboundedWarningFrameCount = 10000;

    explicit AnimatorRecorder(MemLabelIdentifier label);
    virtual ~AnimatorRecorder();
    AnimatorRecorder(const AnimatorRecorder&) = delete;
    AnimatorRecorder& operator=(const AnimatorRecorder&) = delete;

    // Clears the recorder; 0 or less records without limit, otherwise into a ring of
    // min(frameCount, kMaxFrameCount) frames.
    void Allocate(int32_t frameCount);
    // Appends a frame; the first frame after Allocate has time 0, every later one the time of the
    // current frame plus deltaTime. `controllerMemory` may be null; a memory that already is one
    // position-independent block of `controllerBlockSize` bytes is copied as it stands, otherwise
    // (size 0) it is written out record by record.
    void Record(const AvatarMemory& rootState, const ControllerMemory* controllerMemory, uint64_t controllerBlockSize, float deltaTime);
    // Selects the frame recorded at `time` (the latest one not after it, clamped to the recorded
    // range) and answers its time; 0 and the outputs untouched when nothing is recorded. The
    // found controller memory asks its state machines to rebuild their graphs.
    float FindFrame(float time, const AvatarMemory*& rootState, const ControllerMemory*& controllerMemory);

    // -1 while nothing is recorded.
    float GetStartTime() const { return TimeAt(m_StartIndex); }
    float GetStopTime() const { return TimeAt(m_StopIndex); }
    float GetCurrentTime() const { return TimeAt(m_CurrentIndex); }

    int32_t GetFrameCount() const { return m_FrameCount; }
    size_t GetStoredFrameCount() const { return m_Frames.size(); }

private:
    struct Frame
    {
        AvatarMemory* rootState = nullptr;
        ControllerMemory* controllerMemory = nullptr;
        // Bytes the controller memory block can hold: a ring slot keeps its blocks for the frames
        // that overwrite it.
        uint64_t controllerCapacity = 0;
        float time = 0.0f;
    };

    float TimeAt(int32_t index) const;
    void FreeFrame(Frame& frame);
    void FreeFrames();
    // Copies the snapshot into the frame's blocks, growing them when needed; false when a block
    // cannot be had (the frame then holds nothing of the snapshot).
    bool CopyInto(Frame& frame, const AvatarMemory& rootState, const ControllerMemory* controllerMemory, uint64_t controllerBlockSize);
    int32_t NextIndex(int32_t index) const;

    dynamic_array<Frame> m_Frames;
    int32_t m_FrameCount = -1;
    int32_t m_StartIndex = -1;
    int32_t m_StopIndex = -1;
    int32_t m_CurrentIndex = -1;
    bool m_WarnedUnbounded = false;
    LabelAllocator m_Allocator;
    dynamic_array<uint8_t> m_Scratch;
};
