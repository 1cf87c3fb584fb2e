#pragma once
// The buffered output: a decoding thread decodes ahead of the clock into a frame pool; the main
// thread picks the frame due at a time, and either copies an RGBA frame straight into the target
// texture or uploads the Y, U and V planes to one-byte textures and composites them into the
// target through the decode shader. When decoding falls behind it asks the playback to jump.
#include "Modules/Video/Playback/VideoFramePool.h"
#include "Modules/Video/Playback/VideoMediaOutput.h"

class VideoMediaReader;

class VideoMediaMemoryOutput final : public VideoMediaOutput
{
public:
    // Texture planes only when preferred and the medium's layout allows them; at most as many
    // frames as the medium has.
    VideoMediaMemoryOutput(VideoMediaReader* media, bool preferTexturePlanes, uint32_t framesWanted);
    ~VideoMediaMemoryOutput() override;

    void Flush() override { m_Pool.ResetAll(); }
    bool HasRoom() override;
    bool IsHalfFull() override;
    uint32_t GetReadyCount() override { return m_Pool.CountReady(); }
    bool SelectFrame(VideoMediaPlayback& playback, VideoFrameHandle* frame, double time) override;
    dynamic_array<float>* GetFrameAudio(VideoFrameHandle frame, uint16_t track, uint64_t maxSampleFrames) override;
    bool PresentFrame(Texture* target, VideoFrameHandle frame, VideoMediaPlayback& playback, bool loopRestartPending, int64_t* frameIndex) override;
    bool DecodesAhead() override { return true; }
    bool GetEarliestReadyTime(double* time) override;
    void ReleaseFramesBefore(VideoMediaPlayback& playback, double time, double newTime) override;
    bool DecodeNextFrame(VideoMediaPlayback& playback, int64_t* frameIndex) override;
    void Start() override;
    void ReleaseFrames() override { m_Pool.DeleteAll(); }
    VideoMedia* GetMedia() override;

    bool UsesTexturePlanes() const { return m_TexturePlanes; }
    bool HasAlphaBesideLuma() const { return m_AlphaBesideLuma; }
    uint32_t GetFrameCount() { return m_Pool.GetFrameCount(); }
    // The pool's frame layout (sizes of the Y or RGBA picture and the chroma planes).
    const VideoFrameLayout& GetLayout() const { return m_Layout; }
    int32_t GetPlaneTextureID(int plane) const { return m_PlaneTextures[plane]; }
    VideoFramePool& GetPool() { return m_Pool; }

private:
    bool PresentPlanes(Texture* target, VideoFrameBuffer& frame);
    void PresentRGBA(Texture* target, VideoFrameBuffer& frame);
    int32_t ChooseDecodePass() const;

    VideoMediaReader* m_Media;
    VideoFramePool m_Pool;
    VideoFrameLayout m_Layout;
    int32_t m_LayoutCode = 0;
    bool m_TexturePlanes = false;
    bool m_AlphaBesideLuma = false;
    bool m_SeparateChroma = true;
    int32_t m_PlaneTextures[3] = {0, 0, 0};
};

// The output's skip-ahead when decoding lags: a seek 20 frames (at 30 fps, scaled by speed and
// rate) past `time` that leaves the clock alone. Answers true.
bool VideoOutputSkipAhead(VideoMediaPlayback& playback, double time);
// How late a frame may still be shown: 5 frames at 30 fps, scaled by the playback's speed and rate.
double VideoOutputLateLimit(VideoMediaPlayback& playback, VideoMedia* media);
