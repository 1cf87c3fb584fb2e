#pragma once
// The WebM reader: one VP8 video track (with an optional VP8 alpha stream in each block's
// BlockAdditional) and Vorbis audio tracks, over a byte source of a file range or a URL.
// Container parsing is libwebm's parser (through the file index), VP8 decoding libvpx, Vorbis
// decoding libvorbis. Pictures are delivered bottom row first.
#include <cstdint>
#include "Modules/Video/Media/VideoMedia.h"
#include "Modules/Video/Media/VideoMediaDescription.h"
#include "Modules/Video/Media/WebMInputContext.h"

struct vpx_codec_ctx;
struct vpx_image;

class WebMMediaReader final : public VideoMediaReader
{
public:
    WebMMediaReader();
    ~WebMMediaReader() override;

    VideoMediaDescription* GetDescription() override { return &m_Description; }
    void SetAudioTrackEnabled(uint16_t track, bool enabled) override { m_Input.SetAudioTrackEnabled(track, enabled); }
    bool DecodeFrameToImage(ImageReference& image) override { return DecodeToRGBA(&image, nullptr); }
    bool TakeAudioSamples(uint16_t track, dynamic_array<float>& samples) override;
    bool SeekToTime(double seconds) override { return SeekToFrame(SecondsToFrame(seconds)); }
    bool SeekToFrame(int64_t frame) override;
    bool SeekToFrameAndDecode(int64_t frame, ImageReference& image) override { return SeekToFrame(frame) && DecodeFrameToImage(image); }
    bool SeekToTimeAndDecode(ImageReference& image, double seconds) override { return SeekToTime(seconds) && DecodeFrameToImage(image); }
    // Seconds; 0 for a medium without frames or rate.
    double GetLength() override;
    int64_t GetFrameCount() override { return m_FrameCount; }
    void GetFrameRange(int64_t& first, int64_t& count) override;
    int64_t SecondsToFrame(double seconds) override;
    double FrameToSeconds(int64_t frame) override;
    core::string GetPath() override { return m_Path; }

    bool OpenPath(const core::string& path, char mode, const VideoMediaDescription* request) override { return OpenRange(path, 0, 0, mode, request); }
    bool OpenRange(const core::string& path, uint64_t offset, uint64_t size, char mode, const VideoMediaDescription* request) override;
    // As OpenRange over bytes the caller already holds (copied).
    bool OpenBytes(const core::string& path, const uint8_t* data, uint64_t size, const VideoMediaDescription* request);
    bool Close() override;
    // At the end of the stream the image keeps its content and the answer is true.
    bool DecodeToRGBA(ImageReference* image, VideoFrameInfo* info) override;
    // Y (with the alpha picture to its right when the file carries alpha), U and V, Alpha8.
    bool DecodeToPlanes(ImageReference* y, ImageReference* u, ImageReference* v, VideoFrameInfo* info) override;
    bool SkipFrames(uint64_t count) override;
    bool Rewind() override;
    void CloseMedia() override { Close(); }

    int64_t GetCurrentFrame() const { return m_CurrentFrame; }
    double GetCurrentTime() const { return m_CurrentTime; }
    bool IsOpen() const { return m_Open; }

private:
    bool OpenWithSource(const core::string& path, const VideoMediaDescription* request);
    bool ReadIndex();
    bool SetUpDecoders();
    float ComputeFrameRate(const WebMTrackRecord& video) const;
    float EstimateFrameRate() const;
    uint64_t ComputeFrameCount(float rate) const;
    void FillDescription(const VideoMediaDescription* request, float rate);
    // Decodes the next frame's data; the picture (or null at the end) in `picture`.
    WebMReadResult DecodeNext(vpx_image** picture, bool wantPicture);
    bool DecodeAlpha(vpx_image** picture);
    // Hands a frame to its decoder; a key frame that names another size than the track's is
    // refused (logged once per file) before the decoder sizes anything by it.
    bool Decode(vpx_codec_ctx* decoder, const dynamic_array<uint8_t>& data);
    void DestroyDecoders();
    void Advance(VideoFrameInfo* info);
    double Rate() const;

    int64_t m_CurrentFrame = -1;
    double m_CurrentTime = -1.0;
    int64_t m_FrameCount = -1;
    uint32_t m_OutputWidth = 0;
    uint32_t m_OutputHeight = 0;
    WebMVideoMediaDescription m_Description;
    char m_Mode = 0;
    bool m_Open = false;
    bool m_HasAlphaStream = false;
    bool m_RefusedFrameLogged = false;
    core::string m_Path;
    vpx_codec_ctx* m_VideoDecoder = nullptr;
    vpx_codec_ctx* m_AlphaDecoder = nullptr;
    uint32_t m_CodedWidth = 0, m_CodedHeight = 0, m_DisplayWidth = 0, m_DisplayHeight = 0;
    int64_t m_DurationNs = -1;
    WebMInputContext m_Input;
    dynamic_array<uint8_t> m_VideoData;
    dynamic_array<uint8_t> m_AlphaData;
};
