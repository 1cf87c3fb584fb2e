#pragma once
// One pass of libwebm's callback parser over a WebM file, kept as an index: the EBML header's
// presence, the segment's info (timecode scale, duration), its tracks (with the video track's
// alpha mode and each track's codec private data), its cue points, and every whole block in file
// order with the byte ranges of its laced frames and its BlockAdditional payload. Frame bytes are
// read later, on demand, through the reader adapter.
// A file that ends inside a block keeps the blocks before it: the index stops at the last whole
// block. Element sizes are checked against the bytes the file holds before the parser reads them.
#include <cstdint>
#include <string>
#include <vector>

class MkvReaderAdapter;

enum WebMIndexResult
{
    kWebMIndexOk,
    kWebMIndexNoHeader,
    kWebMIndexNoSegment,
    kWebMIndexSegmentUnreadable,
};

struct WebMTrackRecord
{
    uint64_t number = 0;
    // 1 video, 2 audio, others as the file says.
    uint64_t type = 0;
    std::string codecId;
    bool hasCodecId = false;
    std::vector<uint8_t> codecPrivate;
    std::string language;
    uint64_t defaultDuration = 0;
    uint64_t width = 0, height = 0, displayWidth = 0, displayHeight = 0;
    double frameRate = 0.0;
    uint64_t alphaMode = 0;
};

struct WebMFrameRange
{
    uint64_t position;
    uint64_t size;
};

struct WebMBlockRecord
{
    uint64_t track;
    // Presentation time in nanoseconds (cluster time plus the block's offset, scaled).
    int64_t timeNs;
    uint32_t firstFrame;
    uint32_t frameCount;
    uint32_t cluster;
    // Index into the additional payloads, -1 for none.
    int32_t additional;
};

struct WebMCueRecord
{
    int64_t timeNs;
    uint64_t track;
    uint32_t cluster;
};

struct WebMFileIndex
{
    WebMIndexResult Build(MkvReaderAdapter& adapter);

    uint64_t timecodeScale = 1000000;
    // -1 when the file states none.
    int64_t durationNs = -1;
    std::vector<WebMTrackRecord> tracks;
    std::vector<WebMBlockRecord> blocks;
    std::vector<WebMFrameRange> frames;
    std::vector<std::vector<uint8_t>> additionals;
    std::vector<WebMCueRecord> cues;
    // Absolute file position of each cluster.
    std::vector<uint64_t> clusterPositions;

    // The first video track, or null.
    const WebMTrackRecord* FindVideoTrack() const;
    // The block index a walk starts from for a cue at or before `targetNs` of the track: the
    // first block of that track in the cue's cluster at or after the cue's time. -1 when none.
    int64_t FindCueBlock(int64_t targetNs, uint64_t track) const;
    // The first block of the track, -1 when none.
    int64_t FindFirstBlock(uint64_t track) const;
};
