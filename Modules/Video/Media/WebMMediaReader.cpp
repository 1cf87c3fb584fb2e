#include "Modules/Video/Media/WebMMediaReader.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>
#include "Modules/Video/Conversion/YCbCrToRGBAConverter.h"
#include "Modules/Video/Media/MkvReaderAdapter.h"
#include "Modules/Video/Media/VideoMediaByteSource.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringCompare.h"
#include "Runtime/Image/ImageBlitting.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
std::atomic<int32_t> s_LiveWebMReaders{0};
const double kNanosecondsPerSecond = 1000000000.0;
// Rates outside (0, kMaxDeclaredFrameRate] are estimated from the frames' times.
const float kMaxDeclaredFrameRate = 120.0f;
const float kFallbackFrameRate = 30.0f;

bool StartsWithFileScheme(const core::string& path)
{
    return path.size() >= 7 && EqualBytesIgnoreCase(path.c_str(), "file://", 7);
}

// The codec named in messages: without its "V_" prefix when something follows.
const char* VideoCodecNameForMessage(const std::string& id)
{
    return (id.size() > 2 && id.compare(0, 2, "V_") == 0) ? id.c_str() + 2 : id.c_str();
}

// An unsigned 32-bit value from the file, or 0 when it does not fit.
uint32_t ToDimension(uint64_t value)
{
    return value <= 0xFFFFFFFFull ? static_cast<uint32_t>(value) : 0;
}

bool DecodeInto(vpx_codec_ctx* decoder, const dynamic_array<uint8_t>& data)
{
    if (data.empty() || data.size() > 0xFFFFFFFFull)
        return false;
    return vpx_codec_decode(decoder, data.data(), static_cast<unsigned int>(data.size()), nullptr, 0) == VPX_CODEC_OK;
}

// The picture size a key frame's header names, read before the decoder sees the frame: the
// decoder sizes its buffers by it, so a few hundred bytes could claim tens of megabytes. False
// for a key frame of another size than the track's; frames that name no size (inter frames, or
// bytes the peek cannot read and the decoder then refuses) pass.
bool FrameSizeMatches(const dynamic_array<uint8_t>& data, uint32_t width, uint32_t height, uint32_t& frameWidth, uint32_t& frameHeight)
{
    if (data.empty() || data.size() > 0xFFFFFFFFull)
        return true;
    vpx_codec_stream_info_t info = {};
    info.sz = sizeof(info);
    if (vpx_codec_peek_stream_info(vpx_codec_vp8_dx(), data.data(), static_cast<unsigned int>(data.size()), &info) != VPX_CODEC_OK || !info.is_kf)
        return true;
    frameWidth = info.w;
    frameHeight = info.h;
    return info.w == width && info.h == height;
}

vpx_image_t* FetchPicture(vpx_codec_ctx* decoder)
{
    vpx_codec_iter_t iterator = nullptr;
    return vpx_codec_get_frame(decoder, &iterator);
}

// A view of one plane of a picture (top row first, as the decoder holds it).
ImageReference PlaneView(const vpx_image_t& picture, int plane, uint32_t width, uint32_t height)
{
    uint32_t w = width, h = height;
    if (plane > 0)
    {
        if (picture.x_chroma_shift)
            w = (width + 1) >> picture.x_chroma_shift;
        if (picture.y_chroma_shift)
            h = (height + 1) >> picture.y_chroma_shift;
    }
    return ImageReference(static_cast<int>(w), static_cast<int>(h), picture.stride[plane], TextureFormat::Alpha8, picture.planes[plane]);
}
// Turns a picture upside down in place, each plane by its own row count, so that row 0 of every
// plane is the picture's bottom row. A subsampled plane of an odd-height picture has one row more
// than half the height: flipping it by the halved height would start it one row short.
void FlipPicture(vpx_image_t& picture)
{
    for (int plane = 0; plane < 4; ++plane)
    {
        if (!picture.planes[plane])
            continue;
        const bool subsampled = plane == 1 || plane == 2;
        const uint32_t rows = subsampled ? (picture.d_h + picture.y_chroma_shift) >> picture.y_chroma_shift : picture.d_h;
        if (rows == 0)
            continue;
        picture.planes[plane] += static_cast<ptrdiff_t>(rows - 1) * picture.stride[plane];
        picture.stride[plane] = -picture.stride[plane];
    }
}

// Copies a plane into the destination at column x, bottom row first. A same-format destination
// with room for it takes one row copy per row; anything else goes through the blitter.
void CopyPlaneFlipped(ImageReference& destination, const ImageReference& plane, int x)
{
    uint8_t* out = destination.GetImageData();
    const uint8_t* in = plane.GetImageData();
    const int w = plane.GetWidth(), h = plane.GetHeight();
    if (out && in && destination.GetFormat() == TextureFormat::Alpha8 && destination.GetHeight() == h && x >= 0 && x + w <= destination.GetWidth())
    {
        for (int row = 0; row < h; ++row)
            std::memcpy(out + static_cast<size_t>(h - 1 - row) * destination.GetRowBytes() + x, in + static_cast<size_t>(row) * plane.GetRowBytes(), w);
        return;
    }
    if (x == 0)
        BlitImageFlipped(destination, plane, kImageBlitCopy);
    else
        BlitImageFlippedAt(destination, x, 0, plane);
}
} // namespace

WebMMediaReader::WebMMediaReader() : m_Path(kMemVideo), m_VideoData(kMemVideo), m_AlphaData(kMemDynamicArray)
{
    s_LiveWebMReaders.fetch_add(1, std::memory_order_relaxed);
}

WebMMediaReader::~WebMMediaReader()
{
    Close();
    s_LiveWebMReaders.fetch_sub(1, std::memory_order_relaxed);
}

int32_t GetLiveWebMReaderCount()
{
    return s_LiveWebMReaders.load(std::memory_order_relaxed);
}

double WebMMediaReader::Rate() const
{
    return static_cast<double>(m_Description.GetFrameRate());
}

double WebMMediaReader::GetLength()
{
    const double rate = Rate();
    // A medium without a usable rate has no length: nothing divides by 0.
    if (!(rate > 0.0) || m_FrameCount <= 0)
        return 0.0;
    return static_cast<double>(m_FrameCount) / rate;
}

void WebMMediaReader::GetFrameRange(int64_t& first, int64_t& count)
{
    first = 0;
    count = m_FrameCount;
}

int64_t WebMMediaReader::SecondsToFrame(double seconds)
{
    const double frame = Rate() * seconds + 0.5;
    // A NaN or out-of-range time must not reach the integer conversion.
    if (!(frame >= -9.0e18 && frame <= 9.0e18))
        return frame > 0.0 ? INT64_MAX : 0;
    return static_cast<int64_t>(frame);
}

double WebMMediaReader::FrameToSeconds(int64_t frame)
{
    const double rate = Rate();
    return rate > 0.0 ? static_cast<double>(frame) / rate : 0.0;
}

bool WebMMediaReader::OpenRange(const core::string& path, uint64_t offset, uint64_t size, char mode, const VideoMediaDescription* request)
{
    if (mode != 'r' || m_Open)
        return false;
    m_Path = StartsWithFileScheme(path) ? core::string(path.c_str() + 7, kMemVideo) : core::string(path.c_str(), kMemVideo);
    // A refused path is reported once, as itself, not as an unreadable header.
    if (!IsVideoMediaUrl(m_Path.c_str()) && !IsVideoMediaPathAllowed(m_Path.c_str()))
        return false;
    m_Input.reader = TOVAN_NEW(MkvReaderAdapter, kMemVideo)();
    // A source that could not be opened reads as empty: the header parse reports it.
    (void)OpenVideoMediaByteSource(*m_Input.reader, m_Path.c_str(), offset, size);
    return OpenWithSource(m_Path, request);
}

bool WebMMediaReader::OpenBytes(const core::string& path, const uint8_t* data, uint64_t size, const VideoMediaDescription* request)
{
    if (m_Open)
        return false;
    m_Path = core::string(path.c_str(), kMemVideo);
    m_Input.reader = TOVAN_NEW(MkvReaderAdapter, kMemVideo)();
    VideoMediaBufferSource* source = TOVAN_NEW(VideoMediaBufferSource, kMemVideo)();
    source->Assign(data, size);
    m_Input.reader->SetSource(source);
    return OpenWithSource(m_Path, request);
}

bool WebMMediaReader::ReadIndex()
{
    const char* path = m_Path.c_str();
    switch (m_Input.index.Build(*m_Input.reader))
    {
        case kWebMIndexNoHeader:
            ErrorStringFormat("Error: Unable to read movie header for %s\n\nmkvparser::EBMLHeader::Parse() failed", path);
            return false;
        case kWebMIndexNoSegment:
            ErrorStringFormat("Error: Unable to read movie header for %s\n\nmkvparser::Segment::CreateInstance() failed", path);
            return false;
        case kWebMIndexSegmentUnreadable:
            ErrorStringFormat("Error: Unable to read movie header for %s\n\nmkvparser::Segment::Load() failed", path);
            return false;
        case kWebMIndexOk:
            break;
    }
    const WebMTrackRecord* video = m_Input.index.FindVideoTrack();
    if (!video)
    {
        ErrorStringFormat("Error: No video tracks were found in %s", path);
        return false;
    }
    if (!video->hasCodecId || video->codecId.compare(0, 5, "V_VP8") != 0)
    {
        ErrorStringFormat("Error: Unsupported video codec '%s' found in %s", VideoCodecNameForMessage(video->codecId), path);
        return false;
    }
    return true;
}

float WebMMediaReader::ComputeFrameRate(const WebMTrackRecord& video) const
{
    double rate = video.frameRate;
    if (!(rate > 0.0) && video.defaultDuration > 0)
        rate = kNanosecondsPerSecond / static_cast<double>(video.defaultDuration);
    if (!std::isfinite(rate))
        rate = 0.0;
    return static_cast<float>(rate);
}

float WebMMediaReader::EstimateFrameRate() const
{
    // The frames from the first with a non-zero time up to the first past one second (at most
    // 50): their intervals over the time they span.
    const WebMFileIndex& index = m_Input.index;
    uint64_t j = 0, firstIndex = 0;
    int64_t firstTime = 0, time = 0;
    for (const WebMBlockRecord& block : index.blocks)
    {
        if (static_cast<int64_t>(block.track) != m_Input.videoTrackNumber)
            continue;
        for (uint32_t f = 0; f < block.frameCount && time <= 999999999 && j <= 49; ++f)
        {
            time = block.timeNs;
            if (firstTime == 0)
            {
                firstTime = time;
                if (firstTime != 0)
                    firstIndex = j;
            }
            ++j;
        }
        if (time > 999999999 || j > 49)
            break;
    }
    // Fewer than two timed frames, or times that do not grow, give no estimate: the track's
    // default duration or 30 frames per second stand in.
    if (j < firstIndex + 2 || time <= firstTime || firstTime <= 0)
    {
        const WebMTrackRecord* video = index.FindVideoTrack();
        if (video && video->defaultDuration > 0)
            return static_cast<float>(kNanosecondsPerSecond / static_cast<double>(video->defaultDuration));
        return kFallbackFrameRate;
    }
    const double rate = (static_cast<double>(j - firstIndex) * kNanosecondsPerSecond - kNanosecondsPerSecond) /
                        static_cast<double>(static_cast<uint64_t>(time - firstTime));
    return std::isfinite(rate) && rate > 0.0 ? static_cast<float>(rate) : kFallbackFrameRate;
}

uint64_t WebMMediaReader::ComputeFrameCount(float rate) const
{
    if (!(rate > 0.0f))
        return 0;
    if (m_DurationNs > 0)
    {
        const double frames = (static_cast<double>(m_DurationNs) + 500000000.0 / rate) * rate / kNanosecondsPerSecond;
        if (frames >= 0.0 && frames < 9.0e18)
            return static_cast<uint64_t>(frames);
        return 0;
    }
    // No duration (a file written to a pipe): the last video frame's time gives the count.
    int64_t last = -1;
    const WebMFileIndex& index = m_Input.index;
    for (const WebMBlockRecord& block : index.blocks)
    {
        if (static_cast<int64_t>(block.track) == m_Input.videoTrackNumber && block.frameCount > 0 && block.timeNs > last)
            last = block.timeNs;
    }
    for (const WebMCueRecord& cue : index.cues)
        last = cue.timeNs > last ? cue.timeNs : last;
    if (last < 0)
        return 0;
    const double frames = static_cast<double>(last) * rate / kNanosecondsPerSecond + 0.5;
    return frames < 9.0e18 ? static_cast<uint64_t>(frames) + 1 : 0;
}

bool WebMMediaReader::SetUpDecoders()
{
    vpx_codec_dec_cfg_t config = {1, m_CodedWidth, m_CodedHeight};
    m_VideoDecoder = TOVAN_NEW(vpx_codec_ctx_t, kMemVideo)();
    if (vpx_codec_dec_init(m_VideoDecoder, vpx_codec_vp8_dx(), &config, 0) != VPX_CODEC_OK)
    {
        TOVAN_DELETE(m_VideoDecoder, kMemVideo);
        m_VideoDecoder = nullptr;
        return false;
    }
    if (!m_HasAlphaStream)
        return true;
    m_AlphaDecoder = TOVAN_NEW(vpx_codec_ctx_t, kMemVideo)();
    if (vpx_codec_dec_init(m_AlphaDecoder, vpx_codec_vp8_dx(), &config, 0) != VPX_CODEC_OK)
    {
        TOVAN_DELETE(m_AlphaDecoder, kMemVideo);
        m_AlphaDecoder = nullptr;
        return false;
    }
    return true;
}

void WebMMediaReader::DestroyDecoders()
{
    for (vpx_codec_ctx** decoder : {&m_VideoDecoder, &m_AlphaDecoder})
    {
        if (!*decoder)
            continue;
        vpx_codec_destroy(*decoder);
        TOVAN_DELETE(*decoder, kMemVideo);
        *decoder = nullptr;
    }
}

void WebMMediaReader::FillDescription(const VideoMediaDescription* request, float rate)
{
    const int32_t asked = request ? request->GetAlphaLayout() : kVideoAlphaNone;
    const bool splitAsked = asked == kVideoAlphaSeparateStream || asked == kVideoAlphaSplit;
    m_OutputWidth = m_CodedWidth;
    m_OutputHeight = m_CodedHeight;
    if (!m_HasAlphaStream && splitAsked)
        m_OutputWidth = m_CodedWidth >> 1;
    m_Description.SetSize(m_OutputWidth, m_OutputHeight);
    m_Description.SetVisibleRect(0, 0, static_cast<int32_t>(m_OutputWidth), static_cast<int32_t>(m_OutputHeight));
    m_Description.SetFrameRate(rate);
    const int32_t numerator = (m_DisplayWidth && m_OutputWidth) ? static_cast<int32_t>(static_cast<float>(m_DisplayWidth) / static_cast<float>(m_OutputWidth)) : 1;
    const int32_t denominator =
        (m_DisplayHeight && m_OutputHeight) ? static_cast<int32_t>(static_cast<float>(m_DisplayHeight) / static_cast<float>(m_OutputHeight)) : 1;
    m_Description.SetPixelAspectRatio(numerator, denominator);
    m_Description.SetFrameCount(static_cast<uint64_t>(m_FrameCount));
    m_Description.SetAlphaLayout(splitAsked ? asked : (m_HasAlphaStream ? kVideoAlphaSeparateStream : kVideoAlphaNone));
    const uint16_t tracks = m_Input.GetAudioTrackCount();
    m_Description.SetAudioTrackCount(tracks);
    for (uint16_t t = 0; t < tracks; ++t)
    {
        m_Description.SetAudioChannelCount(t, m_Input.GetAudioChannelCount(t));
        m_Description.SetAudioSampleRate(t, m_Input.GetAudioSampleRate(t));
        m_Description.SetAudioLanguage(t, m_Input.GetAudioLanguage(t));
    }
}

bool WebMMediaReader::OpenWithSource(const core::string& path, const VideoMediaDescription* request)
{
    if (!ReadIndex())
    {
        m_Input.Release();
        return false;
    }
    const WebMTrackRecord& video = *m_Input.index.FindVideoTrack();
    m_Input.videoTrackNumber = static_cast<int64_t>(video.number & 0x7FFFFFFFFFFFFFFFull);
    m_CodedWidth = ToDimension(video.width);
    m_CodedHeight = ToDimension(video.height);
    m_DisplayWidth = ToDimension(video.displayWidth);
    m_DisplayHeight = ToDimension(video.displayHeight);
    m_HasAlphaStream = video.alphaMode != 0;
    m_DurationNs = m_Input.index.durationNs;
    m_Input.SetUpAudioTracks(path);
    m_Input.ContinueAt(0);
    float rate = ComputeFrameRate(video);
    if (!(rate > 0.0f && rate <= kMaxDeclaredFrameRate))
        rate = EstimateFrameRate();
    if (!SetUpDecoders())
    {
        DestroyDecoders();
        m_Input.Release();
        return false;
    }
    m_FrameCount = static_cast<int64_t>(ComputeFrameCount(rate) & 0x7FFFFFFFFFFFFFFFull);
    FillDescription(request, rate);
    m_Mode = 'r';
    m_Open = true;
    m_RefusedFrameLogged = false;
    m_CurrentFrame = 0;
    m_CurrentTime = 0.0;
    return true;
}

bool WebMMediaReader::Close()
{
    if (!m_Open)
    {
        m_Input.Release();
        return true;
    }
    DestroyDecoders();
    m_Input.Release();
    PlainVideoMediaDescription fresh;
    m_Description.CopyFrom(fresh);
    m_CurrentFrame = 0;
    m_CurrentTime = 0.0;
    m_FrameCount = -1;
    m_Open = false;
    m_Mode = 0;
    return true;
}

bool WebMMediaReader::TakeAudioSamples(uint16_t track, dynamic_array<float>& samples)
{
    return m_Open && m_Mode == 'r' && m_Input.TakeAudioSamples(track, samples);
}

WebMReadResult WebMMediaReader::DecodeNext(vpx_image** picture, bool wantPicture)
{
    *picture = nullptr;
    const WebMReadResult result = m_Input.ReadNextVideoFrame(m_VideoData, m_AlphaData);
    if (result != kWebMReadFrame)
        return result;
    if (!Decode(m_VideoDecoder, m_VideoData))
        return kWebMReadError;
    if (wantPicture)
    {
        *picture = FetchPicture(m_VideoDecoder);
        if (!*picture)
            return kWebMReadError;
    }
    return kWebMReadFrame;
}

bool WebMMediaReader::Decode(vpx_codec_ctx* decoder, const dynamic_array<uint8_t>& data)
{
    uint32_t width = 0, height = 0;
    if (FrameSizeMatches(data, m_CodedWidth, m_CodedHeight, width, height))
        return DecodeInto(decoder, data);
    // Once per file: seeking and skipping meet the same frames again.
    if (!m_RefusedFrameLogged)
        ErrorStringFormat("WebM: a frame of %u x %u in a %u x %u video track is refused.", width, height, m_CodedWidth, m_CodedHeight);
    m_RefusedFrameLogged = true;
    return false;
}

bool WebMMediaReader::DecodeAlpha(vpx_image** picture)
{
    *picture = nullptr;
    if (!Decode(m_AlphaDecoder, m_AlphaData))
        return false;
    *picture = FetchPicture(m_AlphaDecoder);
    return *picture != nullptr;
}

void WebMMediaReader::Advance(VideoFrameInfo* info)
{
    if (info)
    {
        info->frame = m_CurrentFrame;
        info->time = m_CurrentTime;
    }
    ++m_CurrentFrame;
    const double rate = Rate();
    if (rate > 0.0)
        m_CurrentTime += 1.0 / rate;
}

bool WebMMediaReader::DecodeToPlanes(ImageReference* y, ImageReference* u, ImageReference* v, VideoFrameInfo* info)
{
    if (!m_Open || m_Mode != 'r')
        return false;
    vpx_image* picture = nullptr;
    if (DecodeNext(&picture, true) != kWebMReadFrame)
        return false;
    if (y && u && v)
    {
        // Row 0 of each plane is the picture's bottom row, the order textures use.
        CopyPlaneFlipped(*y, PlaneView(*picture, 0, picture->d_w, picture->d_h), 0);
        if (m_AlphaDecoder)
        {
            vpx_image* alpha = nullptr;
            if (!DecodeAlpha(&alpha))
                return false;
            CopyPlaneFlipped(*y, PlaneView(*alpha, 0, alpha->d_w, alpha->d_h), static_cast<int>(picture->d_w));
        }
        CopyPlaneFlipped(*u, PlaneView(*picture, 1, picture->d_w, picture->d_h), 0);
        CopyPlaneFlipped(*v, PlaneView(*picture, 2, picture->d_w, picture->d_h), 0);
    }
    Advance(info);
    return true;
}

bool WebMMediaReader::DecodeToRGBA(ImageReference* image, VideoFrameInfo* info)
{
    if (!m_Open || m_Mode != 'r' || !image)
        return false;
    vpx_image* picture = nullptr;
    const WebMReadResult result = DecodeNext(&picture, true);
    if (result == kWebMReadError)
        return false;
    if (result == kWebMReadFrame)
    {
        FlipPicture(*picture);
        YCbCrToRGBAConverter converter;
        converter.luma = picture->planes[0];
        converter.cb = picture->planes[1];
        converter.cr = picture->planes[2];
        converter.lumaStride = picture->stride[0];
        converter.cbStride = picture->stride[1];
        converter.crStride = picture->stride[2];
        converter.chromaRowOffset = picture->y_chroma_shift ? static_cast<int32_t>(picture->d_h & 1) : 0;
        const int32_t layout = m_Description.GetAlphaLayout();
        converter.hasAlpha = layout == kVideoAlphaSeparateStream || layout == kVideoAlphaSplit;
        if (m_AlphaDecoder)
        {
            vpx_image* alpha = nullptr;
            if (!DecodeAlpha(&alpha))
                return false;
            // The alpha stream codes its own picture size: one smaller than the colour picture
            // cannot cover it.
            if (alpha->d_w < picture->d_w || alpha->d_h < picture->d_h)
                return false;
            FlipPicture(*alpha);
            converter.alpha = alpha->planes[0];
            converter.alphaStride = alpha->stride[0];
            converter.alphaInOwnPlane = true;
        }
        // The converter never reads past the picture, whatever the image's size says.
        RGBAImageView view{image->GetWidth(), image->GetHeight(), image->GetRowBytes(), image->GetImageData()};
        const int32_t pictureWidth = static_cast<int32_t>(converter.hasAlpha && !m_AlphaDecoder ? picture->d_w / 2 : picture->d_w);
        view.width = view.width < pictureWidth ? view.width : pictureWidth;
        view.height = view.height < static_cast<int32_t>(picture->d_h) ? view.height : static_cast<int32_t>(picture->d_h);
        if (image->GetFormat() == TextureFormat::RGBA32 && view.pixels)
            converter.Convert(view);
    }
    Advance(info);
    return true;
}

bool WebMMediaReader::SeekToFrame(int64_t frame)
{
    if (!m_Open || frame < 0 || frame >= m_FrameCount)
        return false;
    if (frame == m_CurrentFrame)
        return true;
    if (m_Input.index.cues.empty())
        return false;
    const double targetSeconds = FrameToSeconds(frame) * kNanosecondsPerSecond;
    if (!(targetSeconds >= 0.0 && targetSeconds < 9.0e18))
        return false;
    const int64_t target = static_cast<int64_t>(targetSeconds);
    const int64_t block = m_Input.index.FindCueBlock(target, static_cast<uint64_t>(m_Input.videoTrackNumber));
    if (block < 0)
        return false;
    const int64_t keyTime = m_Input.index.blocks[static_cast<size_t>(block)].timeNs;
    m_Input.SuspendAudio();
    m_Input.ContinueAt(static_cast<size_t>(block));
    const int64_t n = SecondsToFrame(static_cast<double>(target - keyTime) / kNanosecondsPerSecond);
    for (int64_t i = 0; i < n; ++i)
    {
        vpx_image* picture = nullptr;
        // Past the last frame nothing more reaches the decoder, however far the target lies.
        if (DecodeNext(&picture, false) != kWebMReadFrame)
            break;
        if (m_AlphaDecoder)
            (void)Decode(m_AlphaDecoder, m_AlphaData);
    }
    m_CurrentTime = FrameToSeconds(frame);
    m_CurrentFrame = frame;
    m_Input.ResumeAudio();
    return true;
}

bool WebMMediaReader::SkipFrames(uint64_t count)
{
    if (count == 0)
        return true;
    if (!m_Open)
        return false;
    m_Input.SuspendAudio();
    for (uint64_t i = 0; i < count; ++i)
    {
        const WebMReadResult result = m_Input.ReadNextVideoFrame(m_VideoData, m_AlphaData);
        if (result == kWebMReadError)
        {
            m_Input.ResumeAudio();
            return false;
        }
        if (result == kWebMReadEnd)
        {
            // Nothing is left to decode: the remaining frames only advance the counters.
            const uint64_t rest = count - i;
            const uint64_t room = static_cast<uint64_t>(INT64_MAX - m_CurrentFrame);
            m_CurrentFrame = rest > room ? INT64_MAX : m_CurrentFrame + static_cast<int64_t>(rest);
            m_CurrentTime = FrameToSeconds(m_CurrentFrame);
            break;
        }
        (void)Decode(m_VideoDecoder, m_VideoData);
        if (m_AlphaDecoder)
            (void)Decode(m_AlphaDecoder, m_AlphaData);
        Advance(nullptr);
    }
    m_Input.ResumeAudio();
    return true;
}

bool WebMMediaReader::Rewind()
{
    if (!m_Open)
        return false;
    const int64_t first = m_Input.index.FindFirstBlock(static_cast<uint64_t>(m_Input.videoTrackNumber));
    m_Input.ContinueAt(first < 0 ? 0 : static_cast<size_t>(first));
    m_CurrentTime = 0.0;
    m_CurrentFrame = 0;
    m_Input.RestartAudio();
    return true;
}

namespace
{
// Answers 4 decoding threads and ignores their notifications.
class DefaultVideoThreadHooks final : public VideoThreadHooks
{
public:
    int32_t GetMaxThreadCount() override { return 4; }
    void OnThreadStarted(const char*) override {}
    void OnThreadStopped() override {}
};

DefaultVideoThreadHooks s_DefaultHooks;
std::atomic<VideoThreadHooks*> s_Hooks{nullptr};
} // namespace

VideoThreadHooks* GetVideoThreadHooks()
{
    VideoThreadHooks* hooks = s_Hooks.load(std::memory_order_acquire);
    if (!hooks)
    {
        hooks = &s_DefaultHooks;
        s_Hooks.store(hooks, std::memory_order_release);
    }
    return hooks;
}

void SetVideoThreadHooks(VideoThreadHooks* hooks)
{
    s_Hooks.store(hooks, std::memory_order_release);
}

void ResetVideoThreadHooks()
{
    s_Hooks.store(nullptr, std::memory_order_release);
}

VideoMediaReader* CreateVideoMedia(int32_t kind)
{
    if (kind != 4)
        return nullptr;
    return TOVAN_NEW(WebMMediaReader, kMemVideo)();
}

void DestroyVideoMedia(VideoMedia* media)
{
    if (media)
        TOVAN_DELETE(media, kMemVideo);
}
