#include "Modules/Video/Playback/VideoFramePool.h"

#include <cfloat>
#include <cmath>
#include "Runtime/Memory/MemoryMacros.h"

VideoFrameBuffer::VideoFrameBuffer() : audio(kMemVideo) {}

VideoFrameBuffer::~VideoFrameBuffer()
{
    TOVAN_DELETE(u, kMemVideo);
    TOVAN_DELETE(v, kMemVideo);
    for (dynamic_array<float>* samples : audio)
        TOVAN_DELETE(samples, kMemDynamicArray);
}

namespace
{
Image* NewPlane(int32_t width, int32_t height)
{
    return width > 0 ? TOVAN_NEW(Image, kMemVideo)(width, height, TextureFormat::Alpha8) : nullptr;
}

bool HasPixels(const Image* image)
{
    return image == nullptr || image->GetImageData() != nullptr;
}

// How far `time` lies behind `t` going back round a loop of `length` (> 0): in [0, length).
double BehindAroundTheLoop(double t, double time, double length)
{
    const double d = std::fmod(t - time, length);
    return d < 0.0 ? d + length : d;
}
} // namespace

void VideoFramePool::Allocate(uint32_t count, const VideoFrameLayout& layout)
{
    DeleteAll();
    Mutex::AutoLock lock(m_Mutex);
    if (count > kMaxFrames)
        count = kMaxFrames;
    for (uint32_t i = 0; i < count; ++i)
    {
        VideoFrameBuffer* frame = TOVAN_NEW(VideoFrameBuffer, kMemVideo)();
        frame->picture.ReformatImage(layout.width, layout.height, layout.format);
        frame->u = NewPlane(layout.uWidth, layout.uHeight);
        frame->v = NewPlane(layout.vWidth, layout.vHeight);
        // A zero or refused size gets no pixels: such a frame could never hold a picture.
        if (frame->picture.GetImageData() == nullptr || !HasPixels(frame->u) || !HasPixels(frame->v))
        {
            TOVAN_DELETE(frame, kMemVideo);
            break;
        }
        m_Frames.push_back(frame);
    }
}

VideoFrameBuffer* VideoFramePool::AcquireFree()
{
    Mutex::AutoLock lock(m_Mutex);
    for (VideoFrameBuffer* frame : m_Frames)
    {
        if (!frame->busy)
        {
            frame->busy = true;
            frame->ready = false;
            return frame;
        }
    }
    return nullptr;
}

void VideoFramePool::Release(VideoFrameBuffer* frame)
{
    Mutex::AutoLock lock(m_Mutex);
    frame->busy = false;
    frame->ready = false;
}

void VideoFramePool::MarkReady(VideoFrameBuffer* frame)
{
    Mutex::AutoLock lock(m_Mutex);
    frame->ready = true;
}

void VideoFramePool::ResetAll()
{
    Mutex::AutoLock lock(m_Mutex);
    for (VideoFrameBuffer* frame : m_Frames)
    {
        frame->busy = false;
        frame->ready = false;
    }
}

uint32_t VideoFramePool::CountReady()
{
    Mutex::AutoLock lock(m_Mutex);
    uint32_t count = 0;
    for (const VideoFrameBuffer* frame : m_Frames)
        count += frame->ready ? 1 : 0;
    return count;
}

uint32_t VideoFramePool::GetFrameCount()
{
    Mutex::AutoLock lock(m_Mutex);
    return uint32_t(m_Frames.size());
}

VideoFrameBuffer* VideoFramePool::FirstReady()
{
    Mutex::AutoLock lock(m_Mutex);
    for (VideoFrameBuffer* frame : m_Frames)
        if (frame->ready)
            return frame;
    return nullptr;
}

void VideoFramePool::ReadyTimes(double* first, double* last) const
{
    *first = -1.0;
    *last = -1.0;
    bool any = false;
    for (const VideoFrameBuffer* frame : m_Frames)
    {
        if (!frame->ready)
            continue;
        if (!any)
            *first = frame->time;
        *last = frame->time;
        any = true;
    }
}

VideoFrameBuffer* VideoFramePool::FindBest(double* first, double* last, double t, double length, bool looping)
{
    Mutex::AutoLock lock(m_Mutex);
    ReadyTimes(first, last);
    // Across the loop point (a looping clip, or ready frames that wrap round it) how far a frame
    // lies behind t is measured round the loop, from the difference of the two times. Wrapping
    // each time on its own would break a run that crosses the wrap point: with a clip shorter
    // than about twice the pool, the frame due at t could then count as a whole loop ahead.
    const bool aroundTheLoop = length > 0.0 && (looping || *first > *last);
    VideoFrameBuffer* best = nullptr;
    double bestDistance = DBL_MAX;
    for (VideoFrameBuffer* frame : m_Frames)
    {
        if (!frame->ready)
            continue;
        const double d = aroundTheLoop ? BehindAroundTheLoop(t, frame->time, length) : t - frame->time;
        const bool ahead = d < 0.0 || (looping && length - d <= d);
        if (ahead)
            break;
        if (d < bestDistance && length - d > d)
        {
            best = frame;
            bestDistance = d;
        }
    }
    return best;
}

void VideoFramePool::RecycleUpTo(VideoFrameBuffer* frame)
{
    Mutex::AutoLock lock(m_Mutex);
    bool listed = false;
    for (const VideoFrameBuffer* f : m_Frames)
        listed |= f == frame;
    if (!listed)
        return;
    for (;;)
    {
        VideoFrameBuffer* front = m_Frames.front();
        m_Frames.erase(m_Frames.begin());
        front->busy = false;
        front->ready = false;
        m_Frames.push_back(front);
        if (front == frame)
            return;
    }
}

void VideoFramePool::DeleteAll()
{
    Mutex::AutoLock lock(m_Mutex);
    for (VideoFrameBuffer* frame : m_Frames)
        TOVAN_DELETE(frame, kMemVideo);
    m_Frames.clear();
}
