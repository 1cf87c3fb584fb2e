#pragma once
// Where a playback's decoded frames go between the medium and the player's texture. The buffered
// output decodes ahead of the clock on a decoding thread into a small pool of frames and, on the
// main thread, presents the frame due at a time. A frame handle is the output's own record.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

class Texture;
class VideoMedia;
class VideoMediaPlayback;

typedef void* VideoFrameHandle;

enum VideoMediaOutputStatus : int32_t
{
    kVideoOutputOk = 0,
    // Texture planes were wanted and the decode shader is not there to composite them.
    kVideoOutputNoDecodeShader = 8,
};

class VideoMediaOutput
{
public:
    virtual ~VideoMediaOutput() = default;
    // Drops every decoded frame.
    virtual void Flush() {}
    virtual bool HasRoom() = 0;
    virtual bool IsHalfFull() = 0;
    virtual uint32_t GetReadyCount() = 0;
    // The frame to show at `time`, or false; may ask the playback to skip ahead when decoding lags.
    virtual bool SelectFrame(VideoMediaPlayback& playback, VideoFrameHandle* frame, double time) = 0;
    // The samples of one track decoded with the frame; null when there are none.
    virtual dynamic_array<float>* GetFrameAudio(VideoFrameHandle frame, uint16_t track, uint64_t maxSampleFrames) = 0;
    virtual bool PresentFrame(Texture* target, VideoFrameHandle frame, VideoMediaPlayback& playback, bool loopRestartPending, int64_t* frameIndex) = 0;
    virtual bool DecodesAhead() = 0;
    virtual bool GetEarliestReadyTime(double* time) = 0;
    // Stepping: frees the frames the clock has passed going from `time` to `newTime`.
    virtual void ReleaseFramesBefore(VideoMediaPlayback& playback, double time, double newTime) = 0;
    // Decoding thread. False when there is no free frame to decode into.
    virtual bool DecodeNextFrame(VideoMediaPlayback& playback, int64_t* frameIndex) = 0;
    // Main thread, after the open.
    virtual void Start() = 0;
    virtual void ReleaseFrames() = 0;
    virtual VideoMedia* GetMedia() = 0;

    int32_t GetStatus() const { return m_Status; }

protected:
    int32_t m_Status = kVideoOutputOk;
};
