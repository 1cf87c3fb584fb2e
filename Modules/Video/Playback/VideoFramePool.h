#pragma once
// The frames a buffered output decodes into: allocated once per playback and recycled, never
// reallocated. The list is in decoding order; a frame is free (neither flag), busy (a decoder has
// it), or busy and ready (decoded, waiting to be shown).
//
// Threads: the pool's mutex guards the list order and the busy and ready flags. A frame's
// pictures, time and audio are written only while it is busy and not ready (by the decoding
// thread, without the lock), and read by the main thread only once it is ready.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Threads/Mutex.h"

struct VideoFrameBuffer
{
    // The Y plane in texture-plane mode, else the RGBA picture.
    Image picture;
    Image* u = nullptr;
    Image* v = nullptr;
    int64_t frameIndex = 0;
    // One entry per audio track of the playback: the samples decoded with this frame.
    dynamic_array<dynamic_array<float>*> audio;
    double time = 0.0;
    bool ready = false;
    bool busy = false;

    VideoFrameBuffer();
    ~VideoFrameBuffer();
};

struct VideoFrameLayout
{
    int32_t width = 0;
    int32_t height = 0;
    TextureFormat format = TextureFormat::RGBA32;
    // Chroma planes; a width of 0 means none.
    int32_t uWidth = 0, uHeight = 0;
    int32_t vWidth = 0, vHeight = 0;
};

class VideoFramePool
{
public:
    // The most frames a pool holds.
    static constexpr uint32_t kMaxFrames = 16;

    VideoFramePool() = default;
    ~VideoFramePool() { DeleteAll(); }
    VideoFramePool(const VideoFramePool&) = delete;
    VideoFramePool& operator=(const VideoFramePool&) = delete;

    // Replaces the frames with up to `count` new ones (at most kMaxFrames), stopping at the first
    // whose pictures get no pixel memory.
    void Allocate(uint32_t count, const VideoFrameLayout& layout);
    // The first free frame, made busy; null when none is free.
    VideoFrameBuffer* AcquireFree();
    // Gives an acquired frame back without a picture.
    void Release(VideoFrameBuffer* frame);
    // Makes an acquired, decoded frame ready.
    void MarkReady(VideoFrameBuffer* frame);
    void ResetAll();
    uint32_t CountReady();
    uint32_t GetFrameCount();
    VideoFrameBuffer* FirstReady();
    // The latest ready frame not after t within half the length (the list may wrap the loop
    // point, and a looping clip's distances are measured round it); the times of the first and
    // last ready frames (-1 when none) into first and last.
    // The frames are in decoding order, so none after the first that lies ahead of t is taken:
    // for a looping clip a frame more than half the length behind t lies ahead across the loop
    // point, and the frames decoded after it belong to the next pass.
    VideoFrameBuffer* FindBest(double* first, double* last, double t, double length, bool looping = false);
    // Frees the frame and every frame before it, moving them to the back in order.
    void RecycleUpTo(VideoFrameBuffer* frame);
    void DeleteAll();

private:
    void ReadyTimes(double* first, double* last) const;

    dynamic_array<VideoFrameBuffer*> m_Frames{kMemVideo};
    Mutex m_Mutex;
};
