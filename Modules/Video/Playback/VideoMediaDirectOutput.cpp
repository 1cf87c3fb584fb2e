/*
 * Answers the playback's questions about frames from the medium's current frame, as there is no
 * buffer of its own. SelectFrame hands out the output itself as the handle, which GetFrameAudio
 * later checks.
 */
#include "Modules/Video/Playback/VideoMediaDirectOutput.h"

#include "Modules/Video/Media/VideoMediaDescription.h"
#include "Modules/Video/Playback/VideoMediaMemoryOutput.h"
#include "Modules/Video/Playback/VideoMediaPlayback.h"
#include "Runtime/Memory/MemoryMacros.h"

VideoMediaDirectOutput::VideoMediaDirectOutput(DirectlyPresentedVideoMedia* media) : m_Media(media), m_Audio(kMemVideo)
{
}

bool VideoMediaDirectOutput::SelectFrame(VideoMediaPlayback& playback, VideoFrameHandle* frame, double time)
{
    *frame = this;
    int64_t current = 0;
    if (m_Media->GetCurrentFrame(&current))
    {
        const bool late = m_Media->FrameToSeconds(current) + VideoOutputLateLimit(playback, m_Media) < time;
        // The last frame stays however late it is, as nothing follows it: of 100 frames that is
        // index 99. A frame count of 0 makes every frame count as last, so nothing is skipped.
        const bool last = current >= int64_t(playback.GetFrameCount()) - 1;
        if (late && !last)
        {
            VideoOutputSkipAhead(playback, time);
            return false;
        }
    }
    return true;
}

dynamic_array<float>* VideoMediaDirectOutput::GetFrameAudio(VideoFrameHandle frame, uint16_t track, uint64_t maxSampleFrames)
{
    if (frame != nullptr && frame != this)
        return nullptr;
    const uint64_t channels = m_Media->GetDescription()->GetAudioChannelCount(track);
    // One buffer serves all tracks, so the returned samples last only until the next call. For
    // 1024 sample frames of 2 channels it holds 2048 floats.
    m_Audio.resize_uninitialized(size_t(maxSampleFrames * channels));
    m_Media->TakeAudioSamples(track, m_Audio);
    return &m_Audio;
}

bool VideoMediaDirectOutput::PresentFrame(Texture* target, VideoFrameHandle, VideoMediaPlayback&, bool loopRestartPending, int64_t* frameIndex)
{
    if (loopRestartPending)
        return false;
    return m_Media->PresentFrame(target, frameIndex);
}

bool VideoMediaDirectOutput::GetEarliestReadyTime(double* time)
{
    int64_t current = 0;
    if (!m_Media->GetCurrentFrame(&current))
        return false;
    *time = m_Media->FrameToSeconds(current);
    return true;
}
