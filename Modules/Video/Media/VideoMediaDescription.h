#pragma once
// What an opened medium delivers: picture size and visible part, pixel shape, frame rate and
// count, how alpha is laid out, and its audio tracks. A value object reached through virtual
// operations so that readers of other kinds can supply their own; it has no lock: the reader
// fills it while opening and everybody only reads it afterwards.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

// How alpha reaches the outputs.
enum VideoAlphaLayout : int32_t
{
    kVideoAlphaNone = 0,
    // Alpha comes from a separate stream, delivered beside the luma.
    kVideoAlphaSeparateStream = 1,
    // Asked for by a playback that wants texture planes without split alpha.
    kVideoAlphaPlanesWithoutSplit = 2,
    // Each coded picture holds the colour image and the alpha image side by side.
    kVideoAlphaSplit = 3,
};

struct VideoAudioTrackInfo
{
    uint16_t channelCount = 0;
    uint32_t sampleRate = 0;
    core::string language;
};

class VideoMediaDescription
{
public:
    VideoMediaDescription();
    virtual ~VideoMediaDescription();
    VideoMediaDescription(const VideoMediaDescription&) = delete;
    VideoMediaDescription& operator=(const VideoMediaDescription&) = delete;

    // Copies every property of `other` through its getters; the rectangle is taken as it is
    // (no size setter runs), then the audio tracks through this description's setters.
    virtual void CopyFrom(const VideoMediaDescription& other);
    // A description of the same kind, allocated under `label`, holding a copy of this one.
    virtual VideoMediaDescription* Clone(MemLabelIdentifier label) const = 0;

    virtual int32_t GetFormat() const { return m_Format; }
    virtual void SetFormat(int32_t format) { m_Format = format; }
    virtual void GetSize(uint32_t& width, uint32_t& height) const;
    // Also makes the visible rectangle the whole picture.
    virtual void SetSize(uint32_t width, uint32_t height);
    virtual void GetVisibleRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const;
    virtual void SetVisibleRect(int32_t x, int32_t y, int32_t width, int32_t height);
    virtual void GetPixelAspectRatio(int32_t& numerator, int32_t& denominator) const;
    virtual void SetPixelAspectRatio(int32_t numerator, int32_t denominator);
    virtual float GetFrameRate() const { return static_cast<float>(m_FrameRate); }
    virtual void SetFrameRate(float rate) { m_FrameRate = rate; }
    // 6 for the plain description, 4 for a reader's.
    virtual int32_t GetLayoutCode() const = 0;
    virtual int32_t GetReservedValue() const { return m_Reserved; }
    virtual void SetReservedValue(int32_t value) { m_Reserved = value; }
    virtual uint64_t GetFrameCount() const { return m_FrameCount; }
    virtual void SetFrameCount(uint64_t count) { m_FrameCount = count; }
    virtual int32_t GetAlphaLayout() const { return m_AlphaLayout; }
    virtual void SetAlphaLayout(int32_t layout) { m_AlphaLayout = layout; }
    virtual int32_t GetFirstReservedPair() const { return m_ReservedPair[0]; }
    virtual void SetFirstReservedPair(int32_t value) { m_ReservedPair[0] = value; }
    virtual int32_t GetSecondReservedPair() const { return m_ReservedPair[1]; }
    virtual void SetSecondReservedPair(int32_t value) { m_ReservedPair[1] = value; }

    // Tracks are 16-bit indices; setters ignore an index out of range, getters answer 0 or an
    // empty text there.
    virtual void SetAudioTrackCount(uint16_t count);
    virtual uint16_t GetAudioTrackCount() const { return static_cast<uint16_t>(m_AudioTracks.size()); }
    virtual void SetAudioChannelCount(uint16_t track, uint16_t count);
    virtual uint16_t GetAudioChannelCount(uint16_t track) const;
    virtual void SetAudioSampleRate(uint16_t track, uint32_t rate);
    virtual uint32_t GetAudioSampleRate(uint16_t track) const;
    virtual void SetAudioLanguage(uint16_t track, const core::string& text);
    virtual core::string GetAudioLanguage(uint16_t track) const;

protected:
    int32_t m_Format = 0;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    int32_t m_VisibleRect[4] = {-1, -1, -1, -1};
    int32_t m_PixelAspect[2] = {1, 1};
    double m_FrameRate = 0.0;
    int32_t m_Reserved = 0;
    uint64_t m_FrameCount = 0;
    int32_t m_AlphaLayout = kVideoAlphaNone;
    int32_t m_ReservedPair[2] = {1, 2};
    dynamic_array<VideoAudioTrackInfo> m_AudioTracks;
};

// The description a playback builds to pass its wishes to a reader.
class PlainVideoMediaDescription final : public VideoMediaDescription
{
public:
    VideoMediaDescription* Clone(MemLabelIdentifier label) const override;
    int32_t GetLayoutCode() const override { return 6; }
};

// The description a WebM reader embeds and fills while opening.
class WebMVideoMediaDescription final : public VideoMediaDescription
{
public:
    VideoMediaDescription* Clone(MemLabelIdentifier label) const override;
    int32_t GetLayoutCode() const override { return 4; }
};
