#pragma once
// The output of a medium that decodes and presents its frames itself: every question about
// buffered frames goes to the medium, and presenting lets the medium draw into the target. No
// medium of this player presents directly, so playbacks always use the buffered output.
#include "Modules/Video/Media/VideoMedia.h"
#include "Modules/Video/Playback/VideoMediaOutput.h"

// The operations a medium able to present directly adds to a reader.
class DirectlyPresentedVideoMedia : public VideoMediaReader
{
public:
    bool CanPresentDirectly() override { return true; }
    virtual bool HasRoom() = 0;
    virtual bool IsHalfFull() = 0;
    virtual uint32_t GetReadyCount() = 0;
    virtual bool DecodeNextFrame(VideoMediaPlayback& playback, int64_t* frameIndex) = 0;
    // Draws the current frame into the target; `frameIndex` (may be null) receives its index.
    virtual bool PresentFrame(Texture* target, int64_t* frameIndex) = 0;
    // The index of the frame the medium shows now; false while it has none.
    virtual bool GetCurrentFrame(int64_t* frame) = 0;
};

class VideoMediaDirectOutput final : public VideoMediaOutput
{
public:
    explicit VideoMediaDirectOutput(DirectlyPresentedVideoMedia* media);

    bool HasRoom() override { return m_Media->HasRoom(); }
    bool IsHalfFull() override { return m_Media->IsHalfFull(); }
    uint32_t GetReadyCount() override { return m_Media->GetReadyCount(); }
    // The handle is the output itself. A current frame later than the late limit, other than the
    // clip's last, asks the playback to skip ahead and answers false.
    bool SelectFrame(VideoMediaPlayback& playback, VideoFrameHandle* frame, double time) override;
    // The samples the medium decoded since the last call, for the output's own handle or none;
    // null for any other handle.
    dynamic_array<float>* GetFrameAudio(VideoFrameHandle frame, uint16_t track, uint64_t maxSampleFrames) override;
    // False while a loop restart is pending; otherwise the medium presents into the target.
    bool PresentFrame(Texture* target, VideoFrameHandle frame, VideoMediaPlayback& playback, bool loopRestartPending, int64_t* frameIndex) override;
    bool DecodesAhead() override { return false; }
    // The medium's current frame in seconds.
    bool GetEarliestReadyTime(double* time) override;
    void ReleaseFramesBefore(VideoMediaPlayback&, double, double) override {}
    bool DecodeNextFrame(VideoMediaPlayback& playback, int64_t* frameIndex) override { return m_Media->DecodeNextFrame(playback, frameIndex); }
    void Start() override {}
    void ReleaseFrames() override {}
    VideoMedia* GetMedia() override { return m_Media; }

private:
    DirectlyPresentedVideoMedia* m_Media;
    dynamic_array<float> m_Audio;
};
