/*
 * Walks a WebM or Matroska file once with libwebm's callback parser and records where its blocks
 * and frames lie, without loading the frame bytes. Build feeds the parser from an AdapterReader
 * over the file and an IndexBuilder that turns callbacks into index records. A block opens at its
 * begin callback, gathers frame ranges and is committed at its end, so a cut-off block leaves no
 * record. Cues wait until the walk is over, when the cluster positions they refer to are known.
 * The Find methods then scan the finished index linearly.
 */
#include "Modules/Video/Media/WebMFileIndex.h"

#include <webm/callback.h>
#include <webm/reader.h>
#include <webm/status.h>
#include <webm/webm_parser.h>
#include "Modules/Video/Media/MkvReaderAdapter.h"

namespace
{
// The parser's reader over the adapter: reads at a running position, never past the end.
class AdapterReader final : public webm::Reader
{
public:
    AdapterReader(MkvReaderAdapter& adapter, uint64_t size) : m_Adapter(adapter), m_Size(size) {}

    webm::Status Read(std::size_t count, std::uint8_t* buffer, std::uint64_t* read) override
    {
        // A request past the end is shortened: at position 96 of 100 bytes, a count of 8 reads 4
        // and reports kOkPartial. A failed adapter read is reported as the end of the file and
        // leaves the position alone.
        const uint64_t n = Available(count);
        *read = 0;
        if (n == 0 || m_Adapter.Read(static_cast<int64_t>(m_Position), static_cast<long>(n), buffer) != 0)
            return webm::Status(webm::Status::kEndOfFile);
        m_Position += n;
        *read = n;
        return webm::Status(n == count ? webm::Status::kOkCompleted : webm::Status::kOkPartial);
    }

    webm::Status Skip(std::uint64_t count, std::uint64_t* skipped) override
    {
        const uint64_t n = Available(count);
        *skipped = n;
        // Skipping only moves the position and does not call the adapter, so passing over a large
        // frame costs no reading.
        m_Position += n;
        if (n == 0)
            return webm::Status(webm::Status::kEndOfFile);
        return webm::Status(n == count ? webm::Status::kOkCompleted : webm::Status::kOkPartial);
    }

    std::uint64_t Position() const override { return m_Position; }
    uint64_t Size() const { return m_Size; }

private:
    // Compares the count with the bytes left rather than adding it to the position, as that sum
    // could overflow.
    uint64_t Available(uint64_t count) const { return m_Position >= m_Size ? 0 : (count < m_Size - m_Position ? count : m_Size - m_Position); }

    MkvReaderAdapter& m_Adapter;
    uint64_t m_Size;
    uint64_t m_Position = 0;
};

bool IsContainerElement(webm::Id id)
{
    return id == webm::Id::kSegment || id == webm::Id::kCluster;
}

// Receives the parser's callbacks in file order and writes into the index it refers to. A status
// other than kOkCompleted returned from a callback ends the walk, and the flags below tell Build
// how far it got.
class IndexBuilder final : public webm::Callback
{
public:
    IndexBuilder(WebMFileIndex& index, uint64_t fileSize) : m_Index(index), m_FileSize(fileSize) {}

    bool headerParsed = false;
    bool segmentFound = false;
    bool clusterSeen = false;
    // Base of the cue positions: the first byte after the segment's header. Stays 0 when the
    // header size is unknown.
    uint64_t segmentDataStart = 0;
    // Committed blocks and frames: what a cut-off block added is dropped at the end.
    size_t committedFrames = 0;

    webm::Status OnElementBegin(const webm::ElementMetadata& metadata, webm::Action* action) override
    {
        *action = webm::Action::kRead;
        // A hostile or cut-off size must not reach the parser's buffers: a segment or cluster may
        // run past the end (the walk stops there), nothing else may.
        if (metadata.size != webm::kUnknownElementSize && metadata.position != webm::kUnknownElementPosition &&
            metadata.header_size != webm::kUnknownHeaderSize && !IsContainerElement(metadata.id))
        {
            const uint64_t start = metadata.position + metadata.header_size;
            // The start is checked first so the subtraction cannot wrap. In a 1000-byte file, an
            // element whose data starts at 900 with size 200 is refused, since only 100 bytes
            // remain.
            if (start > m_FileSize || metadata.size > m_FileSize - start)
                return webm::Status(webm::Status::kEndOfFile);
        }
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnEbml(const webm::ElementMetadata&, const webm::Ebml& ebml) override
    {
        const std::string& docType = ebml.doc_type.value();
        if (docType != "webm" && docType != "matroska")
            return webm::Status(webm::Status::kInvalidElementValue);
        headerParsed = true;
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnSegmentBegin(const webm::ElementMetadata& metadata, webm::Action* action) override
    {
        *action = webm::Action::kRead;
        if (!headerParsed)
            return webm::Status(webm::Status::kInvalidElementId);
        segmentFound = true;
        if (metadata.header_size != webm::kUnknownHeaderSize)
            segmentDataStart = metadata.position + metadata.header_size;
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnInfo(const webm::ElementMetadata&, const webm::Info& info) override
    {
        // The scale is taken before the duration, which is counted in its units: 5000 at a scale
        // of 1000000 is 5000000000 ns, or 5 s. A zero scale keeps the value already held.
        if (info.timecode_scale.value() != 0)
            m_Index.timecodeScale = info.timecode_scale.value();
        if (info.duration.is_present())
        {
            const double ns = info.duration.value() * static_cast<double>(m_Index.timecodeScale);
            // Only a finite duration that fits the nanosecond count is kept.
            if (ns >= 0.0 && ns < 9.0e18)
                m_Index.durationNs = static_cast<int64_t>(ns);
        }
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnTrackEntry(const webm::ElementMetadata&, const webm::TrackEntry& entry) override
    {
        WebMTrackRecord track;
        track.number = entry.track_number.value();
        track.type = static_cast<uint64_t>(entry.track_type.value());
        // value() gives the library's default for an absent element, so is_present() is asked
        // where absence must stay visible.
        track.hasCodecId = entry.codec_id.is_present();
        track.codecId = entry.codec_id.value();
        track.codecPrivate = entry.codec_private.value();
        track.language = entry.language.is_present() ? entry.language.value() : std::string();
        track.defaultDuration = entry.default_duration.value();
        const webm::Video& video = entry.video.value();
        track.width = video.pixel_width.value();
        track.height = video.pixel_height.value();
        track.displayWidth = video.display_width.is_present() ? video.display_width.value() : track.width;
        track.displayHeight = video.display_height.is_present() ? video.display_height.value() : track.height;
        track.frameRate = video.frame_rate.value();
        track.alphaMode = video.alpha_mode.value();
        m_Index.tracks.push_back(std::move(track));
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnCuePoint(const webm::ElementMetadata&, const webm::CuePoint& point) override
    {
        // One cue point can name several tracks, so each position becomes its own pending cue. The
        // time is scaled with the timecode scale held at this moment.
        for (const webm::Element<webm::CueTrackPositions>& position : point.cue_track_positions)
            m_PendingCues.push_back({ScaledTime(point.time.value()), position.value().track.value(), position.value().cluster_position.value()});
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnClusterBegin(const webm::ElementMetadata& metadata, const webm::Cluster& cluster, webm::Action* action) override
    {
        *action = webm::Action::kRead;
        clusterSeen = true;
        m_ClusterTimecode = cluster.timecode.value();
        m_Index.clusterPositions.push_back(metadata.position);
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnSimpleBlockBegin(const webm::ElementMetadata&, const webm::SimpleBlock& block, webm::Action* action) override
    {
        return BeginBlock(block, action);
    }
    webm::Status OnSimpleBlockEnd(const webm::ElementMetadata&, const webm::SimpleBlock&) override
    {
        CommitBlock(-1);
        return webm::Status(webm::Status::kOkCompleted);
    }
    // Not committed at the block's own end: the additions belong to the surrounding group, so
    // OnBlockGroupEnd does it.
    webm::Status OnBlockBegin(const webm::ElementMetadata&, const webm::Block& block, webm::Action* action) override { return BeginBlock(block, action); }

    webm::Status OnBlockGroupEnd(const webm::ElementMetadata&, const webm::BlockGroup& group) override
    {
        int32_t additional = -1;
        const std::vector<webm::Element<webm::BlockMore>>& mores = group.additions.value().block_mores;
        // Only the first BlockMore counts, and only with an id above 0 and a payload.
        if (!mores.empty() && mores[0].value().id.value() > 0 && mores[0].value().data.is_present())
        {
            additional = static_cast<int32_t>(m_Index.additionals.size());
            m_Index.additionals.push_back(mores[0].value().data.value());
        }
        CommitBlock(additional);
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnFrame(const webm::FrameMetadata& metadata, webm::Reader* reader, std::uint64_t* remaining) override
    {
        const uint64_t position = metadata.position;
        const uint64_t size = *remaining;
        while (*remaining > 0)
        {
            uint64_t skipped = 0;
            // Skip may cover only part. With 200 bytes left of a 500-byte frame, the first call
            // skips 200, the second returns kEndOfFile, and the frame is not recorded.
            const webm::Status status = reader->Skip(*remaining, &skipped);
            *remaining -= skipped;
            if (status.code != webm::Status::kOkCompleted && status.code != webm::Status::kOkPartial)
                return status;
            if (skipped == 0)
                return webm::Status(webm::Status::kEndOfFile);
        }
        if (m_BlockOpen)
            m_Index.frames.push_back({position, size});
        return webm::Status(webm::Status::kOkCompleted);
    }

    // Cue positions are relative to the segment's data; they become cluster indices here.
    void ResolveCues(uint64_t dataStart)
    {
        for (const PendingCue& cue : m_PendingCues)
        {
            // With segment data at 52, a cue position of 4000 means the cluster at 4052. A cue
            // that matches no recorded cluster is dropped.
            const uint64_t absolute = dataStart + cue.clusterPosition;
            for (size_t c = 0; c < m_Index.clusterPositions.size(); ++c)
            {
                if (m_Index.clusterPositions[c] == absolute)
                {
                    m_Index.cues.push_back({cue.timeNs, cue.track, static_cast<uint32_t>(c)});
                    break;
                }
            }
        }
    }

private:
    struct PendingCue
    {
        int64_t timeNs;
        uint64_t track;
        uint64_t clusterPosition;
    };

    int64_t ScaledTime(int64_t timecode) const
    {
        // Saturates instead of overflowing on a hostile timecode.
        const double ns = static_cast<double>(timecode) * static_cast<double>(m_Index.timecodeScale);
        // The limit lies a little under the int64_t maximum of about 9.22e18, so the cast below
        // stays in range.
        if (!(ns < 9.0e18))
            return INT64_MAX;
        if (!(ns > -9.0e18))
            return INT64_MIN;
        return static_cast<int64_t>(ns);
    }

    webm::Status BeginBlock(const webm::Block& block, webm::Action* action)
    {
        *action = webm::Action::kRead;
        // A block before the first cluster ends the walk; without this the cluster index below
        // would wrap.
        if (m_Index.clusterPositions.empty())
            return webm::Status(webm::Status::kInvalidElementId);
        // The block's timecode is a signed offset from its cluster: 2000 and -40 at a scale of
        // 1000000 give 1960000000 ns. firstFrame is where the next OnFrame will append, and the
        // frame count stays 0 until the commit.
        m_Pending = {block.track_number, ScaledTime(static_cast<int64_t>(m_ClusterTimecode) + block.timecode),
                     static_cast<uint32_t>(m_Index.frames.size()), 0, static_cast<uint32_t>(m_Index.clusterPositions.size() - 1), -1};
        m_BlockOpen = true;
        return webm::Status(webm::Status::kOkCompleted);
    }

    void CommitBlock(int32_t additional)
    {
        if (!m_BlockOpen)
            return;
        m_BlockOpen = false;
        // The frames appended since BeginBlock belong to this block: first frame 10 and 13 frames
        // now give a count of 3.
        m_Pending.frameCount = static_cast<uint32_t>(m_Index.frames.size() - m_Pending.firstFrame);
        m_Pending.additional = additional;
        m_Index.blocks.push_back(m_Pending);
        committedFrames = m_Index.frames.size();
    }

    WebMFileIndex& m_Index;
    uint64_t m_FileSize;
    uint64_t m_ClusterTimecode = 0;
    WebMBlockRecord m_Pending{};
    bool m_BlockOpen = false;
    std::vector<PendingCue> m_PendingCues;
};

} // namespace

WebMIndexResult WebMFileIndex::Build(MkvReaderAdapter& adapter)
{
    *this = WebMFileIndex();
    int64_t total = 0;
    // An unknown or empty length is treated like a missing header, since the bounds checks of the
    // walk rely on the total.
    if (adapter.Length(&total, nullptr) != 0 || total <= 0)
        return kWebMIndexNoHeader;
    AdapterReader reader(adapter, static_cast<uint64_t>(total));
    IndexBuilder builder(*this, static_cast<uint64_t>(total));
    webm::WebmParser parser;
    const webm::Status status = parser.Feed(&builder, &reader);
    if (!builder.headerParsed)
        return kWebMIndexNoHeader;
    if (!builder.segmentFound)
        return kWebMIndexNoSegment;
    // A parse that stops before the first cluster (or finds no tracks) has no usable segment; one
    // that stops later keeps the whole blocks before the stop.
    if (tracks.empty() || (!builder.clusterSeen && !status.completed_ok() && status.code != webm::Status::kEndOfFile))
        return kWebMIndexSegmentUnreadable;
    // Drops the ranges of a block that was opened but not committed; no block record refers to
    // them.
    frames.resize(builder.committedFrames);
    builder.ResolveCues(builder.segmentDataStart);
    return kWebMIndexOk;
}

// The pointer goes into `tracks`, so it is valid only until the index is rebuilt or reset.
const WebMTrackRecord* WebMFileIndex::FindVideoTrack() const
{
    for (const WebMTrackRecord& track : tracks)
    {
        if (track.type == 1)
            return &track;
    }
    return nullptr;
}

int64_t WebMFileIndex::FindFirstBlock(uint64_t track) const
{
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        if (blocks[b].track == track)
            return static_cast<int64_t>(b);
    }
    return -1;
}

int64_t WebMFileIndex::FindCueBlock(int64_t targetNs, uint64_t track) const
{
    const WebMCueRecord* best = nullptr;
    for (const WebMCueRecord& cue : cues)
    {
        // The latest cue not after the target wins, and of equal times the later entry. With cues
        // at 0, 5 and 10 s, a target of 7 s picks 5 s.
        if (cue.track == track && cue.timeNs <= targetNs && (!best || cue.timeNs >= best->timeNs))
            best = &cue;
    }
    if (!best)
        return -1;
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        const WebMBlockRecord& block = blocks[b];
        // A cluster can hold blocks earlier than the cue or of other tracks, so both are passed
        // over.
        if (block.cluster == best->cluster && block.track == track && block.timeNs >= best->timeNs)
            return static_cast<int64_t>(b);
    }
    return -1;
}
