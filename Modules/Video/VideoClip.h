#pragma once
// The imported video asset: what one encoded movie holds (picture size, frame rate and count,
// container kind, audio tracks) and the byte range of a resource file where its encoded bytes
// lie. The bytes are never loaded into the object; a playback opens the range itself.
// Clips come only from serialized files; main thread.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Files/StreamedResource.h"
#include "Runtime/Objects/NamedObject.h"

class VideoClip final : public NamedObject
{
    DECLARE_OBJECT_CLASS(VideoClip, NamedObject)
public:
    VideoClip(MemLabelIdentifier label, ObjectCreationMode mode);
    ~VideoClip() override;

    core::string GetResourcePath() const { return m_ExternalResources.m_Source; }
    const StreamedResource& GetExternalResource() const { return m_ExternalResources; }
    const core::string& GetOriginalPath() const { return m_OriginalPath; }
    int32_t GetFormat() const { return m_Format; }
    bool HasSplitAlpha() const { return m_HasSplitAlpha; }

    uint32_t GetWidth() const { return m_ProxyWidth; }
    uint32_t GetHeight() const { return m_ProxyHeight; }
    uint32_t GetPixelAspectRatioNumerator() const { return m_PixelAspecRatioNum; }
    uint32_t GetPixelAspectRatioDenominator() const { return m_PixelAspecRatioDen; }
    double GetFrameRate() const { return m_FrameRate; }
    uint64_t GetFrameCount() const { return m_FrameCount; }
    // Seconds: the frame count over the frame rate; 0 for a rate that is not above 0 (or NaN).
    double GetLength() const;

    // Tracks are 16-bit indices; an index at or past the track count reads 0 or an empty text,
    // and a setter given one changes nothing.
    uint16_t GetAudioTrackCount() const { return static_cast<uint16_t>(m_AudioChannelCount.size()); }
    uint16_t GetAudioChannelCount(uint16_t track) const;
    uint32_t GetAudioSampleRate(uint16_t track) const;
    core::string GetAudioLanguage(uint16_t track) const;
    void SetAudioChannelCount(uint16_t track, uint16_t count);
    void SetAudioSampleRate(uint16_t track, uint32_t rate);
    void SetAudioLanguage(uint16_t track, const core::string& text);
    // Resizes the three per-track arrays together; new tracks are 0, 0 and empty.
    void SetAudioTrackCount(uint16_t count);

    // The fields a stored clip carries, for clips built in code (tests, tools).
    struct Definition
    {
        core::string originalPath;
        uint32_t proxyWidth = 0, proxyHeight = 0, width = 0, height = 0;
        uint32_t pixelAspectNumerator = 1, pixelAspectDenominator = 1;
        double frameRate = 0.0;
        uint64_t frameCount = 0;
        int32_t format = 6;
        StreamedResource resource;
        bool hasSplitAlpha = false;
    };
    void SetDefinition(const Definition& definition);

    static int32_t GetLiveClipCount();

private:
    core::string m_OriginalPath;
    uint32_t m_ProxyWidth = 0;
    uint32_t m_ProxyHeight = 0;
    uint32_t Width = 0;
    uint32_t Height = 0;
    uint32_t m_PixelAspecRatioNum = 1;
    uint32_t m_PixelAspecRatioDen = 1;
    double m_FrameRate = 0.0;
    uint64_t m_FrameCount = 0;
    int32_t m_Format = 6;
    dynamic_array<uint16_t> m_AudioChannelCount;
    dynamic_array<uint32_t> m_AudioSampleRate;
    dynamic_array<core::string> m_AudioLanguage;
    StreamedResource m_ExternalResources;
    bool m_HasSplitAlpha = false;
};
