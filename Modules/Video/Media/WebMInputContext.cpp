/*
 * Turns a WebM index into a stream of video frames, with the Vorbis audio between them decoded on
 * the way. A read moves the block cursor forward, returns one video frame's bytes and adds decoded
 * audio to the pending samples of the enabled tracks, which the caller takes away separately. The
 * reader, index and video track number must be filled in first, and SetUpAudioTracks needs the
 * index's tracks. Moving the cursor does not touch the decoders, so they have to be restarted
 * separately after a jump.
 */
#include "Modules/Video/Media/WebMInputContext.h"

#include <cstring>
#include <vorbis/codec.h>
#include "Modules/Video/Media/MkvReaderAdapter.h"
#include "Modules/Video/Media/VideoMediaByteSource.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

// Decoder state of one Vorbis track. libvorbis keeps pointers from the block to the dsp state and
// from there to the info, so an object must stay at its address; the context holds these by
// pointer.
struct WebMAudioTrack
{
    int64_t trackNumber = 0;
    core::string language{kMemVideo};
    int64_t packetCounter = 0;
    bool ready = false;
    bool enabled = true;
    dynamic_array<uint8_t> packet = dynamic_array<uint8_t>(kMemVideo);
    // Decoded samples not yet taken, interleaved by channel.
    dynamic_array<float> samples = dynamic_array<float>(kMemVideo);
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;

    WebMAudioTrack()
    {
        // Zeroed so the clear calls in the destructor also work on a track whose set-up stopped
        // before these were initialised.
        std::memset(&dsp, 0, sizeof(dsp));
        std::memset(&block, 0, sizeof(block));
        vorbis_info_init(&info);
        vorbis_comment_init(&comment);
    }
    ~WebMAudioTrack()
    {
        // Cleared in the reverse of set-up order, as the block and dsp state refer to what was set
        // up before them.
        vorbis_block_clear(&block);
        vorbis_dsp_clear(&dsp);
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
    }
};

namespace
{
// The packet borrows the data, which must outlive the decoder call. libvorbis accepts the
// identification header only with b_o_s set, hence `first`.
ogg_packet MakePacket(uint8_t* data, long length, int64_t number, bool first)
{
    ogg_packet packet;
    packet.packet = data;
    packet.bytes = length;
    packet.b_o_s = first ? 1 : 0;
    packet.e_o_s = 0;
    packet.granulepos = 0;
    packet.packetno = number;
    return packet;
}

// The three Vorbis headers, Xiph-laced in the codec private data: a count byte of 2, the first
// two lengths (each a run of 255s plus a last byte), then the packets back to back.
bool SplitVorbisHeaders(const std::vector<uint8_t>& data, size_t offsets[3], size_t lengths[3])
{
    if (data.empty() || data[0] != 2)
        return false;
    size_t position = 1;
    for (int h = 0; h < 2; ++h)
    {
        size_t length = 0;
        while (true)
        {
            if (position >= data.size())
                return false;
            const uint8_t byte = data[position++];
            length += byte;
            if (byte != 255)
                break;
        }
        lengths[h] = length;
    }
    offsets[0] = position;
    if (lengths[0] > data.size() - offsets[0])
        return false;
    offsets[1] = offsets[0] + lengths[0];
    if (lengths[1] > data.size() - offsets[1])
        return false;
    offsets[2] = offsets[1] + lengths[1];
    // The third length is not stored: it is whatever remains. For 1000 bytes with lengths 30 and
    // 70, the packets start at 3, 33 and 103, and the last has 897 bytes.
    lengths[2] = data.size() - offsets[2];
    return true;
}

bool SetUpVorbis(WebMAudioTrack& track, const std::vector<uint8_t>& codecPrivate)
{
    size_t offsets[3], lengths[3];
    if (!SplitVorbisHeaders(codecPrivate, offsets, lengths))
        return false;
    std::vector<uint8_t> headers(codecPrivate);
    for (int h = 0; h < 3; ++h)
    {
        ogg_packet packet = MakePacket(headers.data() + offsets[h], static_cast<long>(lengths[h]), track.packetCounter++, h == 0);
        if (h == 0 && vorbis_synthesis_idheader(&packet) != 1)
            return false;
        if (vorbis_synthesis_headerin(&track.info, &track.comment, &packet) != 0)
            return false;
    }
    // The decoder can be initialised only after all three headers have been read into the info and
    // comment.
    if (vorbis_synthesis_init(&track.dsp, &track.info) != 0)
        return false;
    if (vorbis_block_init(&track.dsp, &track.block) != 0)
        return false;
    track.ready = true;
    return true;
}

// The codec named in messages: without its "A_" prefix when something follows.
const char* CodecNameForMessage(const std::string& id)
{
    return (id.size() > 2 && id.compare(0, 2, "A_") == 0) ? id.c_str() + 2 : id.c_str();
}
} // namespace

WebMInputContext::WebMInputContext() : m_AudioTracks(kMemVideo), m_SuspendedFlags(kMemVideo) {}

WebMInputContext::~WebMInputContext()
{
    Release();
}

void WebMInputContext::Release()
{
    for (WebMAudioTrack* track : m_AudioTracks)
    {
        if (track)
            TOVAN_DELETE(track, kMemVideo);
    }
    m_AudioTracks.clear_dealloc();
    m_SuspendedFlags.clear_dealloc();
    if (reader)
        TOVAN_DELETE(reader, kMemVideo);
    // Reset to null so a second Release, such as the destructor's, does not delete it again.
    reader = nullptr;
    index = WebMFileIndex();
    videoTrackNumber = -1;
    timeStamp = 0;
    m_Block = 0;
    m_BlockFrame = 0;
}

void WebMInputContext::ContinueAt(size_t block)
{
    // Only the cursor moves. A block index at or past the end makes the next read return
    // kWebMReadEnd.
    m_Block = block;
    m_BlockFrame = 0;
}

bool WebMInputContext::ReadFrame(const WebMFrameRange& frame, dynamic_array<uint8_t>& into)
{
    int64_t total = 0;
    // The size comes from the file: it must fit what the source holds before it sizes a buffer.
    if (!reader || reader->Length(&total, nullptr) != 0 || frame.position > static_cast<uint64_t>(total) ||
        frame.size > static_cast<uint64_t>(total) - frame.position || frame.size > 0x7FFFFFFFull)
        return false;
    into.resize_uninitialized(frame.size);
    return reader->Read(static_cast<int64_t>(frame.position), static_cast<long>(frame.size), into.data()) == 0;
}

WebMReadResult WebMInputContext::ReadNextVideoFrame(dynamic_array<uint8_t>& video, dynamic_array<uint8_t>& alpha)
{
    video.resize_uninitialized(0);
    alpha.resize_uninitialized(0);
    bool gotFrame = false;
    while (m_Block < index.blocks.size())
    {
        const WebMBlockRecord& block = index.blocks[m_Block];
        if (static_cast<int64_t>(block.track) == videoTrackNumber && m_BlockFrame < block.frameCount)
        {
            // The next video frame ends the call without moving the cursor, so the following call
            // starts on it. By then the audio blocks between the two have been passed to their
            // decoders.
            if (gotFrame)
                return kWebMReadFrame;
            // The frame counter advances before the read, so after an error the next call goes on
            // with whatever follows this frame. Frames laced in one block share its time and alpha
            // payload.
            const WebMFrameRange& frame = index.frames[block.firstFrame + m_BlockFrame++];
            timeStamp = block.timeNs;
            if (!ReadFrame(frame, video))
                return kWebMReadError;
            if (block.additional >= 0)
            {
                const std::vector<uint8_t>& data = index.additionals[static_cast<size_t>(block.additional)];
                alpha.assign(data.data(), data.data() + data.size());
            }
            gotFrame = true;
            continue;
        }
        if (m_BlockFrame == 0 && static_cast<int64_t>(block.track) != videoTrackNumber)
        {
            for (WebMAudioTrack* track : m_AudioTracks)
            {
                if (track && track->trackNumber == static_cast<int64_t>(block.track))
                {
                    if (track->enabled && block.frameCount > 0)
                        DecodeAudioBlock(*track, block);
                    break;
                }
            }
        }
        ++m_Block;
        m_BlockFrame = 0;
    }
    // When the blocks run out after a frame, that frame is still delivered and the next call
    // reports the end.
    return gotFrame ? kWebMReadFrame : kWebMReadEnd;
}

void WebMInputContext::DecodeAudioBlock(WebMAudioTrack& track, const WebMBlockRecord& block)
{
    if (!track.ready)
        return;
    for (uint32_t i = 0; i < block.frameCount; ++i)
    {
        // A frame that cannot be read gives an empty packet, which the decoder refuses.
        if (!ReadFrame(index.frames[block.firstFrame + i], track.packet))
            track.packet.resize_uninitialized(0);
        ogg_packet packet = MakePacket(track.packet.data(), static_cast<long>(track.packet.size()), ++track.packetCounter, false);
        // A refused packet also gives up the remaining frames of this block.
        if (vorbis_synthesis(&track.block, &packet) != 0 || vorbis_synthesis_blockin(&track.dsp, &track.block) != 0)
            return;
        float** pcm = nullptr;
        // The first packet after a start or restart gives no samples, as Vorbis output needs the
        // overlap with a previous block.
        const int n = vorbis_synthesis_pcmout(&track.dsp, &pcm);
        const int channels = track.info.channels;
        if (n > 0 && channels > 0)
        {
            const size_t old = track.samples.size();
            track.samples.resize_uninitialized(old + static_cast<size_t>(n) * static_cast<size_t>(channels));
            float* out = track.samples.data() + old;
            for (int s = 0; s < n; ++s)
            {
                // Planar to interleaved: in stereo, sample 3 of channel 1 lands at 3 * 2 + 1 = 7.
                for (int c = 0; c < channels; ++c)
                    out[static_cast<size_t>(s) * channels + c] = pcm[c][s];
            }
        }
        // Tells the decoder that the samples were used; otherwise the next pcmout would return
        // them again.
        if (vorbis_synthesis_read(&track.dsp, n) != 0)
            return;
    }
}

void WebMInputContext::SetUpAudioTracks(const core::string& path)
{
    uint16_t k = 0;
    for (const WebMTrackRecord& record : index.tracks)
    {
        if (record.type != 2)
            continue;
        WebMAudioTrack* entry = nullptr;
        if (!record.hasCodecId || record.codecId.compare(0, 8, "A_VORBIS") != 0)
        {
            ErrorStringFormat("Error: Unsupported codec '%s' found in audio track %i of %s", CodecNameForMessage(record.codecId), k, path.c_str());
        }
        else
        {
            entry = TOVAN_NEW(WebMAudioTrack, kMemVideo)();
            entry->trackNumber = static_cast<int64_t>(record.number);
            entry->language = core::string(record.language.c_str(), kMemVideo);
            if (!SetUpVorbis(*entry, record.codecPrivate))
            {
                TOVAN_DELETE(entry, kMemVideo);
                entry = nullptr;
            }
        }
        m_AudioTracks.push_back(entry);
        ++k;
    }
}

const WebMAudioTrack* WebMInputContext::GetAudioTrack(uint16_t track) const
{
    return track < m_AudioTracks.size() ? m_AudioTracks[track] : nullptr;
}

void WebMInputContext::SetAudioTrackEnabled(uint16_t track, bool enabled)
{
    if (track < m_AudioTracks.size() && m_AudioTracks[track])
        m_AudioTracks[track]->enabled = enabled;
}

bool WebMInputContext::TakeAudioSamples(uint16_t track, dynamic_array<float>& out)
{
    if (track >= m_AudioTracks.size() || !m_AudioTracks[track])
        return false;
    // The samples change hands without a copy; the caller's old buffer is swapped in and emptied
    // to collect the next ones.
    out.swap(m_AudioTracks[track]->samples);
    m_AudioTracks[track]->samples.resize_uninitialized(0);
    return true;
}

uint16_t WebMInputContext::GetAudioChannelCount(uint16_t track) const
{
    const WebMAudioTrack* entry = GetAudioTrack(track);
    return entry ? static_cast<uint16_t>(entry->info.channels) : 0;
}

uint32_t WebMInputContext::GetAudioSampleRate(uint16_t track) const
{
    const WebMAudioTrack* entry = GetAudioTrack(track);
    return entry ? static_cast<uint32_t>(entry->info.rate) : 0;
}

core::string WebMInputContext::GetAudioLanguage(uint16_t track) const
{
    const WebMAudioTrack* entry = GetAudioTrack(track);
    return entry ? entry->language : core::string();
}

// Must be followed by ResumeAudio before the next call: a second suspend would save flags that are
// already cleared.
void WebMInputContext::SuspendAudio()
{
    m_SuspendedFlags.resize_uninitialized(m_AudioTracks.size());
    for (size_t t = 0; t < m_AudioTracks.size(); ++t)
    {
        m_SuspendedFlags[t] = m_AudioTracks[t] && m_AudioTracks[t]->enabled ? 1 : 0;
        if (m_AudioTracks[t])
            m_AudioTracks[t]->enabled = false;
    }
}

void WebMInputContext::ResumeAudio()
{
    for (size_t t = 0; t < m_AudioTracks.size() && t < m_SuspendedFlags.size(); ++t)
    {
        WebMAudioTrack* track = m_AudioTracks[t];
        if (!track)
            continue;
        // The saved flag wins over a SetAudioTrackEnabled call made while suspended.
        track->enabled = m_SuspendedFlags[t] != 0;
        if (track->enabled)
        {
            // Blocks passed while suspended were not decoded, so the old overlap and pending
            // samples no longer join up with what follows.
            if (track->ready)
                vorbis_synthesis_restart(&track->dsp);
            track->samples.resize_uninitialized(0);
        }
    }
}

// Unlike ResumeAudio, this covers disabled tracks too and changes no enabled flag.
void WebMInputContext::RestartAudio()
{
    for (WebMAudioTrack* track : m_AudioTracks)
    {
        if (!track)
            continue;
        if (track->ready)
            vorbis_synthesis_restart(&track->dsp);
        track->samples.resize_uninitialized(0);
    }
}
