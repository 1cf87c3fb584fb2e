/*
 * Stores a medium's properties and copies them between descriptions of different kinds. CopyFrom
 * reads the other object through its virtual getters, so it does not depend on how that object
 * stores its values. Both Clone methods create an object of their own concrete type and let
 * CopyFrom fill it. Track setters act only on tracks that exist, so the track count has to be set
 * before any track's values.
 */
#include "Modules/Video/Media/VideoMediaDescription.h"

#include "Runtime/Memory/MemoryMacros.h"

// The track array is always under the video label, even in a clone that was itself allocated under
// another one.
VideoMediaDescription::VideoMediaDescription() : m_AudioTracks(kMemVideo) {}

VideoMediaDescription::~VideoMediaDescription() = default;

void VideoMediaDescription::CopyFrom(const VideoMediaDescription& other)
{
    m_Format = other.GetFormat();
    other.GetSize(m_Width, m_Height);
    other.GetVisibleRect(m_VisibleRect[0], m_VisibleRect[1], m_VisibleRect[2], m_VisibleRect[3]);
    other.GetPixelAspectRatio(m_PixelAspect[0], m_PixelAspect[1]);
    // The getter answers a float, so the copy holds the rate in float precision although the field
    // is a double.
    m_FrameRate = other.GetFrameRate();
    m_Reserved = other.GetReservedValue();
    m_FrameCount = other.GetFrameCount();
    m_AlphaLayout = other.GetAlphaLayout();
    m_ReservedPair[0] = other.GetFirstReservedPair();
    m_ReservedPair[1] = other.GetSecondReservedPair();
    const uint16_t tracks = other.GetAudioTrackCount();
    // Must come before the loop: the setters below ignore a track index that is not there yet, and
    // its values would be lost.
    SetAudioTrackCount(tracks);
    for (uint16_t track = 0; track < tracks; ++track)
    {
        SetAudioChannelCount(track, other.GetAudioChannelCount(track));
        SetAudioSampleRate(track, other.GetAudioSampleRate(track));
        SetAudioLanguage(track, other.GetAudioLanguage(track));
    }
}

void VideoMediaDescription::GetSize(uint32_t& width, uint32_t& height) const
{
    width = m_Width;
    height = m_Height;
}

void VideoMediaDescription::SetSize(uint32_t width, uint32_t height)
{
    m_Width = width;
    m_Height = height;
    // Resets any earlier rectangle, so a smaller visible part has to be set after the size.
    // SetSize(640, 360) leaves the rectangle at 0, 0, 640, 360.
    SetVisibleRect(0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height));
}

void VideoMediaDescription::GetVisibleRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const
{
    x = m_VisibleRect[0];
    y = m_VisibleRect[1];
    width = m_VisibleRect[2];
    height = m_VisibleRect[3];
}

void VideoMediaDescription::SetVisibleRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    m_VisibleRect[0] = x;
    m_VisibleRect[1] = y;
    m_VisibleRect[2] = width;
    m_VisibleRect[3] = height;
}

void VideoMediaDescription::GetPixelAspectRatio(int32_t& numerator, int32_t& denominator) const
{
    numerator = m_PixelAspect[0];
    denominator = m_PixelAspect[1];
}

void VideoMediaDescription::SetPixelAspectRatio(int32_t numerator, int32_t denominator)
{
    m_PixelAspect[0] = numerator;
    m_PixelAspect[1] = denominator;
}

void VideoMediaDescription::SetAudioTrackCount(uint16_t count)
{
    // The fill value for new tracks: no channels, rate 0 and an empty language, until the setters
    // run.
    VideoAudioTrackInfo empty;
    m_AudioTracks.resize_initialized(count, empty);
}

void VideoMediaDescription::SetAudioChannelCount(uint16_t track, uint16_t count)
{
    if (track < m_AudioTracks.size())
        m_AudioTracks[track].channelCount = count;
}

uint16_t VideoMediaDescription::GetAudioChannelCount(uint16_t track) const
{
    // The index is checked before the access, so asking a medium without audio for track 0 gives 0
    // channels.
    return track < m_AudioTracks.size() ? m_AudioTracks[track].channelCount : 0;
}

void VideoMediaDescription::SetAudioSampleRate(uint16_t track, uint32_t rate)
{
    if (track < m_AudioTracks.size())
        m_AudioTracks[track].sampleRate = rate;
}

uint32_t VideoMediaDescription::GetAudioSampleRate(uint16_t track) const
{
    return track < m_AudioTracks.size() ? m_AudioTracks[track].sampleRate : 0;
}

void VideoMediaDescription::SetAudioLanguage(uint16_t track, const core::string& text)
{
    if (track < m_AudioTracks.size())
        m_AudioTracks[track].language = text;
}

core::string VideoMediaDescription::GetAudioLanguage(uint16_t track) const
{
    return track < m_AudioTracks.size() ? m_AudioTracks[track].language : core::string();
}

VideoMediaDescription* PlainVideoMediaDescription::Clone(MemLabelIdentifier label) const
{
    // The caller owns the result and must delete it under the same label.
    PlainVideoMediaDescription* copy = TOVAN_NEW(PlainVideoMediaDescription, label)();
    copy->CopyFrom(*this);
    return copy;
}

VideoMediaDescription* WebMVideoMediaDescription::Clone(MemLabelIdentifier label) const
{
    WebMVideoMediaDescription* copy = TOVAN_NEW(WebMVideoMediaDescription, label)();
    copy->CopyFrom(*this);
    return copy;
}
