/*
 * Holds the description of an imported movie and counts the clips that are alive. The fields are
 * filled either by Transfer or, for clips built in code, by SetDefinition, which leaves the audio
 * tracks alone. Those are sized with SetAudioTrackCount and then set one by one, since the track
 * setters ignore an index that has no entry yet.
 */
#include "Modules/Video/VideoClip.h"

#include <atomic>
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(VideoClip, {.persistentTypeID = 329})

namespace
{
// Clips are made by loading threads as well as the main thread.
std::atomic<int32_t> s_LiveVideoClips{0};
} // namespace

VideoClip::VideoClip(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_OriginalPath(kMemVideo), m_AudioChannelCount(kMemVideo), m_AudioSampleRate(kMemVideo), m_AudioLanguage(kMemVideo)
{
    // Relaxed order is enough because the counter is only a number; no other data is published
    // through it.
    s_LiveVideoClips.fetch_add(1, std::memory_order_relaxed);
}

VideoClip::~VideoClip()
{
    s_LiveVideoClips.fetch_sub(1, std::memory_order_relaxed);
}

int32_t VideoClip::GetLiveClipCount()
{
    return s_LiveVideoClips.load(std::memory_order_relaxed);
}

double VideoClip::GetLength() const
{
    // Written so that a NaN rate fails the test as well.
    if (!(m_FrameRate > 0.0))
        return 0.0;
    // For example, 300 frames at 25 per second give 12 seconds.
    return static_cast<double>(m_FrameCount) / m_FrameRate;
}

uint16_t VideoClip::GetAudioChannelCount(uint16_t track) const
{
    return track < m_AudioChannelCount.size() ? m_AudioChannelCount[track] : 0;
}

uint32_t VideoClip::GetAudioSampleRate(uint16_t track) const
{
    // Each getter tests the size of the array it reads, not the shared track count, because
    // Transfer handles the three arrays separately and their lengths could differ.
    return track < m_AudioSampleRate.size() ? m_AudioSampleRate[track] : 0;
}

core::string VideoClip::GetAudioLanguage(uint16_t track) const
{
    return track < m_AudioLanguage.size() ? m_AudioLanguage[track] : core::string();
}

void VideoClip::SetAudioChannelCount(uint16_t track, uint16_t count)
{
    if (track < m_AudioChannelCount.size())
        m_AudioChannelCount[track] = count;
}

void VideoClip::SetAudioSampleRate(uint16_t track, uint32_t rate)
{
    if (track < m_AudioSampleRate.size())
        m_AudioSampleRate[track] = rate;
}

void VideoClip::SetAudioLanguage(uint16_t track, const core::string& text)
{
    if (track < m_AudioLanguage.size())
        m_AudioLanguage[track] = text;
}

void VideoClip::SetAudioTrackCount(uint16_t count)
{
    m_AudioChannelCount.resize_initialized(count, 0);
    m_AudioSampleRate.resize_initialized(count, 0);
    // The fill value is built with the video memory label, matching the label given to the array
    // itself.
    m_AudioLanguage.resize_initialized(count, core::string(kMemVideo));
}

void VideoClip::SetDefinition(const Definition& d)
{
    m_OriginalPath = d.originalPath;
    // GetWidth and GetHeight return the proxy size, so a definition that sets just width and
    // height leaves them at 0.
    m_ProxyWidth = d.proxyWidth;
    m_ProxyHeight = d.proxyHeight;
    Width = d.width;
    Height = d.height;
    m_PixelAspecRatioNum = d.pixelAspectNumerator;
    m_PixelAspecRatioDen = d.pixelAspectDenominator;
    m_FrameRate = d.frameRate;
    m_FrameCount = d.frameCount;
    m_Format = d.format;
    m_ExternalResources = d.resource;
    m_HasSplitAlpha = d.hasSplitAlpha;
}

// One body serves each transfer function it is instantiated with, so a field added to the class
// has to be listed here to be carried along.
template<class TransferFunction>
void VideoClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The description fields are hidden in the editor; the resource and the alpha flag are not.
    TRANSFER_WITH_FLAGS(m_OriginalPath, kHideInEditorMask);
    TRANSFER_WITH_FLAGS(m_ProxyWidth, kHideInEditorMask);
    TRANSFER_WITH_FLAGS(m_ProxyHeight, kHideInEditorMask);
    TRANSFER_WITH_FLAGS(Width, kHideInEditorMask);
    TRANSFER_WITH_FLAGS(Height, kHideInEditorMask);
    TRANSFER_WITH_FLAGS(m_PixelAspecRatioNum, kHideInEditorMask);
    TRANSFER_WITH_FLAGS(m_PixelAspecRatioDen, kHideInEditorMask);
    TRANSFER_WITH_FLAGS(m_FrameRate, kHideInEditorMask);
    TRANSFER_WITH_FLAGS(m_FrameCount, kHideInEditorMask);
    TRANSFER_WITH_FLAGS(m_Format, kHideInEditorMask);
    TRANSFER_WITH_FLAGS(m_AudioChannelCount, kHideInEditorMask);
    TRANSFER_WITH_FLAGS(m_AudioSampleRate, kHideInEditorMask);
    TRANSFER_WITH_FLAGS(m_AudioLanguage, kHideInEditorMask);
    // This carries the location of the encoded bytes, not the bytes themselves.
    TRANSFER(m_ExternalResources);
    TRANSFER(m_HasSplitAlpha);
}

IMPLEMENT_TRANSFERS(VideoClip)
