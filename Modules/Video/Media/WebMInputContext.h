#pragma once
// The demultiplexer inside a WebM reader: walks the file's blocks in file order from the index,
// hands out the video track's frames one at a time (with their alpha data), and decodes the
// Vorbis audio blocks it passes on the way into each track's pending samples.
#include <cstdint>
#include "Modules/Video/Media/WebMFileIndex.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

class MkvReaderAdapter;
struct WebMAudioTrack;

enum WebMReadResult : int32_t
{
    kWebMReadFrame = 0,
    kWebMReadEnd = 1,
    kWebMReadError = -1,
};

class WebMInputContext
{
public:
    WebMInputContext();
    ~WebMInputContext();
    WebMInputContext(const WebMInputContext&) = delete;
    WebMInputContext& operator=(const WebMInputContext&) = delete;

    // Owned; made by the reader's open.
    MkvReaderAdapter* reader = nullptr;
    WebMFileIndex index;
    int64_t videoTrackNumber = -1;
    // Time of the last video frame read, nanoseconds.
    int64_t timeStamp = 0;

    // One frame into `video` (and its BlockAdditional into `alpha`, else empty), then the audio
    // blocks up to the next video block.
    WebMReadResult ReadNextVideoFrame(dynamic_array<uint8_t>& video, dynamic_array<uint8_t>& alpha);
    // The walk continues at the block (its first frame).
    void ContinueAt(size_t block);

    // One entry per audio track of the file, in file order; null for a track that is not Vorbis
    // or whose headers are unusable (an unsupported codec is logged with the path).
    void SetUpAudioTracks(const core::string& path);
    uint16_t GetAudioTrackCount() const { return static_cast<uint16_t>(m_AudioTracks.size()); }
    // Null for an empty entry or an index out of range.
    const WebMAudioTrack* GetAudioTrack(uint16_t track) const;
    void SetAudioTrackEnabled(uint16_t track, bool enabled);
    bool TakeAudioSamples(uint16_t track, dynamic_array<float>& out);
    uint16_t GetAudioChannelCount(uint16_t track) const;
    uint32_t GetAudioSampleRate(uint16_t track) const;
    core::string GetAudioLanguage(uint16_t track) const;
    // Seeks and skips decode no audio; resuming restarts each re-enabled track's decoder.
    void SuspendAudio();
    void ResumeAudio();
    // Every track's decoder restarts and its pending samples are dropped.
    void RestartAudio();

    // Frees the tracks, the adapter (with its byte source) and the index.
    void Release();

private:
    bool ReadFrame(const WebMFrameRange& frame, dynamic_array<uint8_t>& into);
    void DecodeAudioBlock(WebMAudioTrack& track, const WebMBlockRecord& block);

    dynamic_array<WebMAudioTrack*> m_AudioTracks;
    dynamic_array<uint8_t> m_SuspendedFlags;
    size_t m_Block = 0;
    uint32_t m_BlockFrame = 0;
};
